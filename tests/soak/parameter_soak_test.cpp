// Months of a camera process in a few minutes: set, get, reload and table
// computation, over and over, with the heap sampled along the way. Built
// twice: one binary runs the global default main context after every cycle
// as an application's main loop would, the other never runs it, like a
// program that only calls the library.
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "soak/heap_trend.hpp"
#include "soak/soak_limits.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#ifndef SOAK_RUNS_MAIN_CONTEXT
#error "SOAK_RUNS_MAIN_CONTEXT must be 0 or 1"
#endif

namespace lc {
namespace {

constexpr bool runs_main_context = SOAK_RUNS_MAIN_CONTEXT;
constexpr long cycles = 50000;
// The first sample ends the warm-up.
constexpr long sample_every = 2500;

class ParameterSoak : public test::LibraryTest {};

TEST_F(ParameterSoak, HeapStaysFlat) {
    init_with(test::sample_configuration);
    lens_correction_init_table(1920, 1080);
    std::vector<uint16_t> table(35 * 64 * 4);
    int32_t margins[4] = {};
    const uint32_t index = 2;
    test::HeapTrend trend(cycles / sample_every);
    for (long i = 1; i <= cycles; ++i) {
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
        if (runs_main_context)
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        if (i % sample_every == 0)
            trend.sample(i);
    }
    std::printf("%ld cycles of set, get, reload and table, %s: %s (limit %.2f)\n", cycles,
                runs_main_context ? "default main context run after each" : "no main context run",
                trend.summary().c_str(), test::allowed_bytes_per_cycle);
    EXPECT_LE(trend.bytes_per_cycle(), test::allowed_bytes_per_cycle);
    if (!runs_main_context) {
        EXPECT_FALSE(g_main_context_pending(nullptr)) << "something waits for a main loop that never runs";
    }
}

} // namespace
} // namespace lc
