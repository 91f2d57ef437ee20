// Months of a camera process in a few minutes: set, get, reload and table
// computation, over and over, with the heap measured.
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "soak/memory_in_use.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace lc {
namespace {

constexpr int cycles = 100000;
constexpr int warm_up = 1000;
constexpr std::size_t allowed_growth = 16 * 1024;

class ParameterSoak : public test::LibraryTest {};

TEST_F(ParameterSoak, MemoryStaysFlat) {
    init_with(test::sample_configuration);
    lens_correction_init_table(1920, 1080);
    std::vector<uint16_t> table(35 * 64 * 4);
    int32_t margins[4] = {};
    const uint32_t index = 2;
    std::size_t after_warm_up = 0;
    for (int i = 0; i < cycles; ++i) {
        const double value = (i % 2) ? 0.1 : 0.05;
        ASSERT_EQ(lens_correction_set_coefficients(1, &index, &value), 0) << "cycle " << i;
        double read = 0;
        ASSERT_EQ(lens_correction_get_coefficients(1, &index, &read), 0);
        ASSERT_NEAR(read, value, 1e-4);
        if (i % 100 == 0) {
            ASSERT_EQ(lens_correction_set_mode(static_cast<uint32_t>(i / 100 % 3)), 0);
        }
        if (i % 10 == 0) {
            ASSERT_EQ(lens_correction_update(), 0) << "cycle " << i;
        }
        ASSERT_EQ(lens_correction_calculate_transformation_table(table.data(), &margins[0], &margins[1], &margins[2],
                                                                 &margins[3]),
                  0);
        // The fake camera and the log keep what they saw; the library must not.
        camera.device_info()->clear_calls();
        log.clear();
        if (i == warm_up)
            after_warm_up = test::heap_in_use();
    }
    const std::size_t at_end = test::heap_in_use();
    const long long growth = static_cast<long long>(at_end) - static_cast<long long>(after_warm_up);
    std::printf("%d cycles of set, get, reload and table: heap %zu bytes after %d cycles, %zu at the end (%+lld)\n",
                cycles, after_warm_up, warm_up, at_end, growth);
    EXPECT_LE(growth, static_cast<long long>(allowed_growth));
}

} // namespace
} // namespace lc
