// A camera for the lens_correction_ family: a temporary root with the
// product-information file and a configuration, the fake camera services,
// and a capturing log. The library state is reset before and after.
#pragma once

#include "harness/fake_camera.hpp"
#include "harness/log_capture.hpp"
#include "harness/temp_root.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lc::test {

// A complete configuration: F 16, four coefficients with control data,
// axis (960, 540, 1100), alignment 0.5, no "SensorAnalysisReadStatus".
extern const char *const sample_configuration;

class LibraryTest : public ::testing::Test {
  protected:
    LibraryTest();
    ~LibraryTest() override;

    // Writes `configuration` for product q1234 / "Dome Camera 2" and runs
    // lens_correction_init, expecting `expected` as its result.
    void init_with(const std::string &configuration, int expected = 0);

    std::string configuration_on_disk() const { return root.read_configuration(); }
    // Removes the configuration file and its directory, so that every
    // write fails from then on.
    void remove_configuration() const;
    // The value of a key in the file on disk, or "" when absent.
    std::string key_on_disk(const char *group, const char *key) const;

    TempRoot root;
    FakeCamera camera;
    LogCapture log;
};

// Coefficient `index` as lens_correction_get_coefficients (or
// lens_correction_get_auto_coefficients) reads it.
double current_coefficient(uint32_t index);
double automatic_coefficient(uint32_t index);

// Replaces the text of `key`'s line in `group` of a key-file text (adding
// it when absent; a null value removes it).
std::string with_key(std::string text, const std::string &group, const std::string &key, const char *value);
// Removes a whole group.
std::string without_group(std::string text, const std::string &group);

} // namespace lc::test
