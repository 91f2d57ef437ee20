// How the tool's client commands fail: a value the service refuses is bad
// usage and names the service's D-Bus error; an error of the service, no
// service on the bus, or no answer within the client's 10 s is a failed
// call, each said as it is.
#include "harness/fake_lens_correction.hpp"
#include "harness/log_capture.hpp"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

namespace lc::test {
namespace {

TEST(ClientCommand, SaysWhetherTheServiceRefusedFailedOrDidNotAnswer) {
    LogCapture log;
    const ToolRun absent = run_tool({"client", "set-mode", "1"});
    EXPECT_EQ(absent.status, 1) << absent.describe();
    EXPECT_TRUE(
        contains(absent.err, "SetMode: the service is not on the bus (org.freedesktop.DBus.Error.ServiceUnknown)"));

    FakeLensCorrection service;
    struct Case {
        const char *error_name; // nullptr: no answer
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"com.quib.LensCorrection.Error.InvalidValue", 2,
         "SetMode: the service refused the call with com.quib.LensCorrection.Error.InvalidValue (scripted error)"},
        {"com.quib.LensCorrection.Error.NotSupported", 2,
         "the service refused the call with com.quib.LensCorrection.Error.NotSupported"},
        {"com.quib.LensCorrection.Error.Failed", 1,
         "SetMode: the service refused the call with com.quib.LensCorrection.Error.Failed (scripted error)"},
        {nullptr, 1, "SetMode: the service did not answer within 10 s"},
    };
    for (const auto &c : cases) {
        if (c.error_name)
            service.fail("SetMode", c.error_name);
        else
            service.never_answer("SetMode");
        const ToolRun run = run_tool({"client", "set-mode", "1"});
        EXPECT_EQ(run.status, c.status) << run.describe();
        EXPECT_TRUE(contains(run.err, c.message)) << run.describe();
        // Said once, in the tool's words, not again in the library's line.
        EXPECT_FALSE(contains(run.err, "lens_correction_client_set_mode")) << run.describe();
    }
}

} // namespace
} // namespace lc::test
