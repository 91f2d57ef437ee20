// Every setter that writes the configuration reports a failed write with
// -1 and keeps the new value, which the getters then return.
#include "harness/library_fixture.hpp"
#include "lens_correction.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace lc {
namespace {

using test::sample_configuration;

class FailedWrite : public test::LibraryTest {};

// The configuration is removed only after the load, so the state is initialised and the setters
// get as far as the write, where taking the lock fails. A return of -1 therefore does not mean
// that the value was refused.
TEST_F(FailedWrite, EverySetterReportsItAndKeepsTheNewValue) {
    init_with(sample_configuration);
    remove_configuration();
    const uint32_t c2 = 1, c3 = 2;
    const double half = 0.5;
    const struct {
        const char *setter;
        std::function<int()> set;
        std::function<void()> expect_kept;
    } cases[] = {
        {"set_coefficients", [&] { return lens_correction_set_coefficients(1, &c2, &half); },
         [&] { EXPECT_EQ(test::current_coefficient(c2), 0.5); }},
        {"set_coefficients of nothing", [] { return lens_correction_set_coefficients(0, nullptr, nullptr); }, [] {}},
        // The defaults, 0.05 for c3 in Q(16).
        {"set_default_coefficients", [] { return lens_correction_set_default_coefficients(); },
         [&] { EXPECT_EQ(test::current_coefficient(c3), 3277 / 65536.0); }},
        {"set_mode", [] { return lens_correction_set_mode(1); }, [] { EXPECT_EQ(lens_correction_get_mode(), 1); }},
        {"set_alignment", [] { return lens_correction_set_alignment(0.75); },
         [] {
             // Starts at a value the getter should not return, so that one which left it untouched
             // would fail the check; the axis below does the same with -99.
             double alignment = -1;
             EXPECT_EQ(lens_correction_get_alignment(&alignment), 0);
             EXPECT_EQ(alignment, 0.75);
         }},
        {"set_optical_axis", [] { return lens_correction_set_optical_axis(10, 20, 30); },
         [] {
             int32_t x = -99, y = -99;
             lens_correction_get_optical_axis(&x, &y);
             EXPECT_EQ(std::pair(x, y), std::pair(10, 20));
         }},
    };
    // The cases run in order on one state, each building on what the last one kept: the defaults
    // replace the 0.5 just set for c2. Clearing the log first ties the message found to this call,
    // as an earlier case leaves the same one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setter);
        log.clear();
        EXPECT_EQ(c.set(), -1);
        c.expect_kept();
        // The message is matched by its beginning only, since rfind from position 0 finds nothing
        // further in, and whatever follows it may vary. Other entries may stand beside it.
        bool logged = false;
        for (const auto &entry : log.entries())
            logged |= entry.priority == LOG_ERR && entry.text.rfind("write_configuration_file: cannot lock", 0) == 0;
        EXPECT_TRUE(logged) << test::describe(log.entries());
    }
    // Automatic values are never written, so nothing can fail.
    EXPECT_EQ(lens_correction_set_auto_coefficients(1, &c2, &half), 0);
}

} // namespace
} // namespace lc
