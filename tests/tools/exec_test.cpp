// lens-correction-sim --exec: the README's example and other programs run
// against the simulated camera, which shows its files at the firmware's
// paths in a private namespace, relays what they log and passes on their
// exit status. And what both tools say of their version.
#include "base/handle.hpp"
#include "lens_correction.h"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

namespace lc::test {
namespace {

constexpr const char *namespace_refused = "cannot create a private mount namespace";

ToolRun run_exec(const std::vector<std::string> &command, const std::vector<std::string> &options = {},
                 char **environment = nullptr, GSpawnChildSetupFunc setup = nullptr) {
    std::vector<std::string> argv{LC_SIM_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.emplace_back("--exec");
    argv.insert(argv.end(), command.begin(), command.end());
    return run_program(argv, environment, setup);
}

#define SKIP_WITHOUT_NAMESPACES(run)                                                                                   \
    if ((run).err.find(namespace_refused) != std::string::npos)                                                        \
    GTEST_SKIP() << (run).err

// The example as the README shows its output with the sample camera.
void expect_example_output(const ToolRun &run) {
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_TRUE(contains(run.out, "table for 1920x1080: 61 columns, 35 rows, 64 cells a row, 17920 bytes"));
    EXPECT_TRUE(contains(run.out, "pixel (1230, 540) corrects to (1304, 541)"));
}

TEST(Exec, RunsTheReadmeExampleAgainstTheSampleCamera) {
    const bool machine_has_configuration = g_file_test("/etc/lens_correction", G_FILE_TEST_EXISTS);
    const ToolRun run = run_exec({LC_README_EXAMPLE});
    SKIP_WITHOUT_NAMESPACES(run);
    expect_example_output(run);
    EXPECT_EQ(g_file_test("/etc/lens_correction", G_FILE_TEST_EXISTS), machine_has_configuration);
}

void become_nobody(gpointer) {
    const gid_t nogroup = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(65534) != 0)
        _exit(125);
}

TEST(Exec, GivesAnUnprivilegedUserAUserNamespace) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the other test already runs unprivileged";
    Handle<char *> environment(g_environ_setenv(g_get_environ(), "TMPDIR", "/tmp", TRUE));
    const ToolRun run = run_exec({LC_README_EXAMPLE}, {}, environment.get(), become_nobody);
    SKIP_WITHOUT_NAMESPACES(run);
    expect_example_output(run);
}

TEST(Exec, ShowsTheCameraFilesAndKeepsTheRestOfTheSystem) {
    SampleCamera camera;
    const ToolRun run = run_exec({"sh", "-c",
                                  "cat /usr/share/product-info/product_info.conf &&"
                                  " test -s /lib/persistent/usr/share/sensor_analysis/cfe.dat &&"
                                  " test -e /etc/passwd && test -S /dev/log && test -c /dev/null &&"
                                  " echo written > /etc/lens_correction/probe"},
                                 {"--root", camera.root()});
    SKIP_WITHOUT_NAMESPACES(run);
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_TRUE(contains(run.out, "product-number = Q1785"));
    EXPECT_TRUE(g_file_test((camera.root() + "/etc/lens_correction/probe").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test("/etc/lens_correction/probe", G_FILE_TEST_EXISTS));
}

TEST(Exec, ShowsWhatTheCommandLogsOnStandardError) {
    const ToolRun run =
        run_exec({"sh", "-c", std::string("rm /etc/lens_correction/q1785/*.conf && exec ") + LC_README_EXAMPLE});
    SKIP_WITHOUT_NAMESPACES(run);
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_TRUE(contains(run.err, "readme_example: error: Failed to read lens correction configuration file"));
    EXPECT_TRUE(run.out.empty()) << run.describe();
}

TEST(Exec, PassesOnTheExitStatus) {
    const struct {
        std::vector<std::string> command;
        int status;
    } cases[] = {
        {{"true"}, 0},
        {{"sh", "-c", "exit 7"}, 7},
        {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
        {{"lens-correction-no-such-command"}, 127},
    };
    for (const auto &c : cases) {
        const ToolRun run = run_exec(c.command);
        SKIP_WITHOUT_NAMESPACES(run);
        EXPECT_EQ(run.status, c.status) << c.command.back() << "\n" << run.describe();
    }
}

TEST(Tools, PrintTheLibraryVersion) {
    const std::string version = std::string(" (liblens_correction) ") + LENS_CORRECTION_VERSION + "\n";
    for (const char *tool : {LC_TOOL_PATH, LC_SIM_PATH}) {
        const ToolRun run = run_program({tool, "--version"});
        EXPECT_EQ(run.status, 0) << run.describe();
        const String name(g_path_get_basename(tool));
        EXPECT_EQ(run.out, name.get() + version);
    }
}

TEST(Exec, NeedsACommand) {
    const ToolRun run = run_program({LC_SIM_PATH, "--exec"});
    EXPECT_EQ(run.status, 2) << run.describe();
    EXPECT_TRUE(contains(run.err, "--exec needs a command"));
}

} // namespace
} // namespace lc::test
