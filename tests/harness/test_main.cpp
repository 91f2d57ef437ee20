// Main of every test binary: the private system bus lives for the whole run.
#include "harness/log_capture.hpp"
#include "harness/private_bus.hpp"

#include <gtest/gtest.h>

namespace {

class PrivateBusEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { lc::test::PrivateBus::instance().start(); }
    void TearDown() override { lc::test::PrivateBus::instance().stop(); }
};

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    lc::set_log_sink(lc::test::log_to_stderr);
    ::testing::AddGlobalTestEnvironment(new PrivateBusEnvironment);
    return RUN_ALL_TESTS();
}
