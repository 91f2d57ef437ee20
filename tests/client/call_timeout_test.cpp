// A service that never answers: each call returns after its bound with a
// failure. The call bound is shortened, so as not to wait out the default.
#include "client/client_test_support.hpp"
#include "client/last_call_error.hpp"

namespace lc::test {
namespace {

constexpr BusBounds short_call{default_bus_bounds.setup_ms, 1000, default_bus_bounds.lookup_ms};

TEST(CallTimeout, SynchronousSetAlignmentFailsWithoutAServiceError) {
    FakeLensCorrection service;
    service.never_answer("SetAlignment");
    BusBoundsScope bounds(short_call);
    Client client = make_client(ClientMode::synchronous);
    ASSERT_TRUE(client);
    EXPECT_EQ(lens_correction_client_set_alignment(client.get(), 0.5), -1);
    EXPECT_EQ(service.calls("SetAlignment").size(), 1u);
    EXPECT_TRUE(g_error_matches(last_call_error(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT));
    // What a C caller reads: D-Bus's name for a call left without a reply.
    EXPECT_STREQ(lens_correction_client_last_error_name(), "org.freedesktop.DBus.Error.NoReply");
    EXPECT_STREQ(lens_correction_client_last_error(), "org.freedesktop.DBus.Error.NoReply: no reply within 1000 ms");
}

TEST(CallTimeout, PrivateContextGetParametersFails) {
    FakeLensCorrection service;
    service.never_answer("GetParameters");
    BusBoundsScope bounds(short_call);
    Client client = make_client(ClientMode::private_context);
    ASSERT_TRUE(client);
    uint32_t param_u, count;
    double *values = nullptr;
    int32_t param_i1, param_i2;
    EXPECT_EQ(lens_correction_client_get_parameters(client.get(), &param_u, &count, &values, &param_i1, &param_i2), -1);
    EXPECT_EQ(values, nullptr);
    EXPECT_TRUE(g_error_matches(last_call_error(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT));
}

} // namespace
} // namespace lc::test
