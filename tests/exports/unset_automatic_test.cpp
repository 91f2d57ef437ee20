// Mode 2 in a process whose automatic coefficients nothing has set: they
// are all 0, which the model takes as 1.0, so the table is the identity.
// The first computation of each load says so, once.
#include "harness/library_fixture.hpp"
#include "lens_correction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lc::test {
namespace {

// The tests compare whole log entries, so this text must match the library's message character for
// character; only the leading name, that of the function that computed first, varies.
std::string unset_warning(const char *function) {
    return std::string(function) +
           ": mode 2 computes with the automatic coefficients, which nothing has set in this process: all 0, which "
           "the model takes as 1.0, so nothing is corrected (the lens control sets them with "
           "lens_correction_set_auto_coefficients)";
}

class UnsetAutomaticTest : public LibraryTest {
  protected:
    void SetUp() override {
        init_with(with_key(sample_configuration, "Control", "Mode", "2"));
        lens_correction_init_table(1920, 1080);
        // Drops whatever the initialisation and the table setup logged, so that a test sees only
        // entries from its own calls.
        log.clear();
    }

    int32_t table() {
        int32_t top = 0, bottom = 0, left = 0, right = 0;
        return lens_correction_calculate_transformation_table(buffer.data(), &top, &bottom, &left, &right);
    }

    // Built with the fixture, before SetUp runs, so the size is asked for before init_with. It is
    // halved because the elements are two bytes wide.
    std::vector<uint16_t> buffer = std::vector<uint16_t>(lens_correction_table_size(1920, 1080) / 2);
};

TEST_F(UnsetAutomaticTest, TheFirstComputationOfEachLoadWarnsOnce) {
    int32_t x = 0, y = 0;
    // The point call computes first, so the warning carries its name; the table and field-of-view
    // calls after it add no entry.
    lens_correction_calculate_lens_corrected_point_i(100, 100, &x, &y);
    EXPECT_EQ(x, 100) << "the identity";
    EXPECT_EQ(y, 100);
    EXPECT_EQ(table(), 0);
    double h = 0, v = 0;
    lens_correction_calculate_lens_corrected_fov(90, 60, &h, &v);
    EXPECT_EQ(log.entries(),
              (std::vector<LogEntry>{{LOG_WARNING, unset_warning("lens_correction_calculate_lens_corrected_point_i")}}))
        << describe(log.entries());

    log.clear();
    // The update counts as a new load: of the two table computations after it the first warns
    // again, now under its own name.
    ASSERT_EQ(lens_correction_update(), 0);
    EXPECT_EQ(table(), 0);
    EXPECT_EQ(table(), 0);
    EXPECT_EQ(log.entries(),
              (std::vector<LogEntry>{{LOG_WARNING, unset_warning("lens_correction_calculate_transformation_table")}}))
        << describe(log.entries());
}

TEST_F(UnsetAutomaticTest, SetAutomaticCoefficientsOrAnotherModeWarnNothing) {
    ASSERT_EQ(lens_correction_set_mode(0), 0);
    EXPECT_EQ(table(), 0);
    ASSERT_EQ(lens_correction_set_mode(2), 0);
    // Index 2 counts from 0 and so means C3; setting this one coefficient is enough to keep mode 2
    // silent.
    const uint32_t c3[] = {2};
    const double value[] = {0.1};
    ASSERT_EQ(lens_correction_set_auto_coefficients(1, c3, value), 0);
    EXPECT_EQ(table(), 0);
    ASSERT_EQ(lens_correction_update(), 0);
    EXPECT_EQ(table(), 0) << "a reload keeps the automatic coefficients";
    EXPECT_TRUE(log.entries().empty()) << describe(log.entries());
}

TEST_F(UnsetAutomaticTest, ANewStartForgetsThem) {
    const uint32_t c3[] = {2};
    const double value[] = {0.1};
    ASSERT_EQ(lens_correction_set_auto_coefficients(1, c3, value), 0);
    // Unlike lens_correction_update, free followed by init drops the coefficients, so the next
    // table warns again.
    lens_correction_free();
    ASSERT_EQ(lens_correction_init(), 0);
    lens_correction_init_table(1920, 1080);
    log.clear();
    EXPECT_EQ(table(), 0);
    EXPECT_EQ(log.entries(),
              (std::vector<LogEntry>{{LOG_WARNING, unset_warning("lens_correction_calculate_transformation_table")}}))
        << describe(log.entries());
}

} // namespace
} // namespace lc::test
