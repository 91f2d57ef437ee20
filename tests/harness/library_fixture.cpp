/*
 * Gives each test a fresh library state over a temporary root, and lets it read results back both
 * from the library and from the disk. A test calls init_with, which writes a configuration and
 * initialises from it. The coefficient readers then go through the public getters, while
 * key_on_disk parses the file itself, so stored values and written text can be checked apart.
 * with_key and without_group derive variants of the sample text, and their results can be fed back
 * in to combine several edits.
 */
#include "harness/library_fixture.hpp"

#include "base/handle.hpp"
#include "lens_correction.h"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <glib/gstdio.h>

#include <cmath>

namespace lc::test {

const char *const sample_configuration = R"(# Lens correction of the Dome Camera 2
[Fixmath]
MathFracBits=16
HWFracBits=4

[Coefficients]
NbrCoeffs=4
# barrel distortion
c1=1
c2=0
c3=0.1
c4=0

[Control]
Mode=0
DisableImageStabilization=0

[CoefficientControlData.c1]
ReadOnly=true
DefaultValue=1
Max=2
Min=0
Resolution=0.001

[CoefficientControlData.c2]
ReadOnly=false
DefaultValue=0
Max=1
Min=-1
Resolution=0.001

[CoefficientControlData.c3]
ReadOnly=false
DefaultValue=0.05
Max=1
Min=-1
Resolution=0.001

[CoefficientControlData.c4]
ReadOnly=false
DefaultValue=0
Max=1
Min=-1
Resolution=0.001

[Alignment]
CropFactor=0.5
AlignmentSupport=true

[OpticalAxis]
x=960
y=540
r=1100
ReadOnly=false
)";

// The members are constructed before this body runs, so the temporary root and the log capture are
// already in place when the library is freed. The destructor body likewise runs while they still
// exist.
LibraryTest::LibraryTest() {
    lens_correction_free();
    lens_state = LensCorrectionState{};
    reset_corner_fit_factor();
    root.write_product_info("product-name = Dome\nproduct-number = Q1234\n");
}

LibraryTest::~LibraryTest() {
    lens_correction_free();
    lens_state = LensCorrectionState{};
    reset_corner_fit_factor();
}

void LibraryTest::init_with(const std::string &configuration, int expected) {
    root.write_configuration(configuration);
    // A failed ASSERT leaves only this function, so the calling test goes on unless it checks for
    // the failure.
    ASSERT_EQ(lens_correction_init(), expected);
}

void LibraryTest::remove_configuration() const {
    const std::string file = root.under(root.configuration_path());
    String directory(g_path_get_dirname(file.c_str()));
    // The file has to go first, because g_rmdir removes only an empty directory.
    ASSERT_EQ(g_unlink(file.c_str()), 0) << file;
    ASSERT_EQ(g_rmdir(directory.get()), 0) << directory.get();
}

double current_coefficient(uint32_t index) {
    // NaN compares unequal to everything, so a getter that fails without writing cannot satisfy a
    // caller's comparison.
    double value = std::nan("");
    EXPECT_EQ(lens_correction_get_coefficients(1, &index, &value), 0) << "coefficient " << index;
    return value;
}

double automatic_coefficient(uint32_t index) {
    double value = std::nan("");
    EXPECT_EQ(lens_correction_get_auto_coefficients(1, &index, &value), 0) << "coefficient " << index;
    return value;
}

std::string LibraryTest::key_on_disk(const char *group, const char *key) const {
    Handle<GKeyFile> file(g_key_file_new());
    const std::string text = configuration_on_disk();
    if (!g_key_file_load_from_data(file.get(), text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr))
        return {};
    // The raw text is returned, so "0.1" and "0.10" differ here. A key with an empty value looks
    // the same as an absent one.
    String value(g_key_file_get_value(file.get(), group, key, nullptr));
    return value ? value.get() : "";
}

namespace {

// Edits a key-file text through GKeyFile, comments kept.
template <typename Edit> std::string edited(const std::string &text, Edit edit) {
    Handle<GKeyFile> file(g_key_file_new());
    g_key_file_load_from_data(file.get(), text.c_str(), text.size(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    edit(file.get());
    String data(g_key_file_to_data(file.get(), nullptr, nullptr));
    return data.get();
}

} // namespace

std::string with_key(std::string text, const std::string &group, const std::string &key, const char *value) {
    return edited(text, [&](GKeyFile *file) {
        if (value)
            g_key_file_set_value(file, group.c_str(), key.c_str(), value);
        else
            g_key_file_remove_key(file, group.c_str(), key.c_str(), nullptr);
    });
}

std::string without_group(std::string text, const std::string &group) {
    return edited(text, [&](GKeyFile *file) { g_key_file_remove_group(file, group.c_str(), nullptr); });
}

} // namespace lc::test
