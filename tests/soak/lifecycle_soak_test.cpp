// Starts and ends of the library, with client handles of both modes made,
// used and freed in between, in a process that never runs a main context.
#include "client/client_test_support.hpp"
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "soak/heap_trend.hpp"
#include "soak/soak_limits.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace lc::test {
namespace {

constexpr long cycles = 10000;
// The first sample ends the warm-up.
constexpr long sample_every = 500;

class LifecycleSoak : public LibraryTest {
  protected:
    FakeLensCorrection service;
};

TEST_F(LifecycleSoak, HeapStaysFlatWithoutAMainLoop) {
    root.write_configuration(sample_configuration);
    HeapTrend trend(cycles / sample_every);
    for (long i = 1; i <= cycles; ++i) {
        ASSERT_EQ(lens_correction_init(), 0) << "cycle " << i;
        {
            Client synchronous = make_client(ClientMode::synchronous);
            Client private_context = make_client(ClientMode::private_context);
            ASSERT_TRUE(synchronous && private_context) << "cycle " << i;
            ASSERT_EQ(lens_correction_client_set_mode(synchronous.get(), 1), 0);
            ASSERT_EQ(lens_correction_client_set_mode(private_context.get(), 2), 0);
        }
        lens_correction_free();
        camera.device_info()->clear_calls();
        camera.image_control()->clear_calls();
        service.service().clear_calls();
        log.clear();
        if (i % sample_every == 0)
            trend.sample(i);
    }
    std::printf("%ld inits with two handles made and freed, no main context run: %s (limit %.2f)\n", cycles,
                trend.summary().c_str(), allowed_bytes_per_cycle);
    EXPECT_LE(trend.bytes_per_cycle(), allowed_bytes_per_cycle);
    EXPECT_FALSE(g_main_context_pending(nullptr)) << "something waits for a main loop that never runs";
}

} // namespace
} // namespace lc::test
