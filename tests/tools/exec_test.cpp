// lens-correction-sim --exec: the README's example and other programs run
// against the simulated camera, which shows its files at the firmware's
// paths in a private namespace, relays what they log and passes on their
// exit status. And what both tools say of their version.
#include "base/handle.hpp"
#include "lens_correction.h"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <grp.h>
#include <signal.h>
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

// A picture that does not hold the camera's optical axis would have every
// table refused: the camera does not start, and says why.
TEST(Exec, RefusesAPictureThatDoesNotHoldTheOpticalAxis) {
    const ToolRun run = run_exec({"true"}, {"--size=64x48"});
    SKIP_WITHOUT_NAMESPACES(run);
    EXPECT_NE(run.status, 0) << run.describe();
    EXPECT_TRUE(contains(run.err,
                         "the optical axis (962, 538) of "
                         "/etc/lens_correction/q1785/simulated-dome-camera.conf lies outside a 64x48 picture"));
    EXPECT_EQ(run_exec({"true"}, {"--size=963x539"}).status, 0);
}

void become_nobody(gpointer) {
    const gid_t nogroup = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(65534) != 0)
        _exit(125);
}

// Whether the unprivileged user can run the programs of this build and
// read the sample camera: not from a checkout in a directory only its
// owner may enter.
bool reachable_by_nobody(char **environment) {
    const ToolRun probe = run_program({"sh", "-c", "test -x \"$0\" && test -x \"$1\" && test -r \"$2/.\"", LC_SIM_PATH,
                                       LC_README_EXAMPLE, LC_SAMPLE_CAMERA},
                                      environment, become_nobody);
    return probe.status == 0;
}

TEST(Exec, GivesAnUnprivilegedUserAUserNamespace) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the other test already runs unprivileged";
    Handle<char *> environment(g_environ_setenv(g_get_environ(), "TMPDIR", "/tmp", TRUE));
    if (!reachable_by_nobody(environment.get()))
        GTEST_SKIP() << "the build is in a directory the unprivileged user (uid 65534) cannot enter; "
                        "build in a checkout others may enter to run this test";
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

// A directory of the test's own, for what the simulator and its command
// leave there.
class Scratch {
  public:
    Scratch() : path_(String(g_dir_make_tmp("lc-exec-test-XXXXXX", nullptr)).get()) {}
    ~Scratch() { run_program({"rm", "-rf", path_}); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    const std::string &path() const { return path_; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (Handle<GDir> dir{g_dir_open(path_.c_str(), 0, nullptr)})
            while (const char *name = g_dir_read_name(dir.get()))
                names.emplace_back(name);
        return names;
    }

  private:
    std::string path_;
};

// Whether process `pid` still exists; one that does is killed, so that a
// failing test leaves nothing running.
bool outlived(pid_t pid) {
    if (pid <= 0 || kill(pid, 0) != 0)
        return false;
    kill(pid, SIGKILL);
    return true;
}

pid_t pid_in(const std::string &path) {
    gchar *text = nullptr;
    const bool read = g_file_get_contents(path.c_str(), &text, nullptr, nullptr);
    const String owned(text);
    return read ? static_cast<pid_t>(std::atoi(owned.get())) : 0;
}

TEST(Exec, EndsWhatTheCommandLeavesRunning) {
    const Scratch scratch;
    const std::string dir = scratch.path();
    // One in the command's process group, one a daemon in a session of its
    // own; neither holds the output that the test reads to its end.
    const std::string quiet = " < /dev/null > /dev/null 2>&1 & echo $! > " + dir;
    const ToolRun run =
        run_exec({"sh", "-c", "sleep 1000" + quiet + "/child; setsid sleep 1000" + quiet + "/daemon; exit 3"});
    SKIP_WITHOUT_NAMESPACES(run);
    EXPECT_EQ(run.status, 3) << run.describe();
    // Under an emulator that cannot make the simulator a subreaper, it says
    // so, and only the process group is ended.
    const bool adopts = run.err.find("cannot become the child subreaper") == std::string::npos;
    for (const char *left : {"child", "daemon"}) {
        const pid_t pid = pid_in(dir + "/" + left);
        EXPECT_GT(pid, 0) << left;
        const bool may_outlive = !adopts && std::string(left) == "daemon";
        EXPECT_TRUE(!outlived(pid) || may_outlive) << "the command's " << left << " outlived the simulator";
    }
    if (!adopts)
        GTEST_SKIP() << "only the process group checked: " << run.err;
}

TEST(Exec, EndsTheCommandAndCleansUpOnHangUp) {
    const Scratch scratch;
    RunningTool simulator(LC_SIM_PATH, {"--exec", "sh", "-c", "echo $$; exec sleep 1000"},
                          {"TMPDIR=" + scratch.path()});
    const std::string line = simulator.read_out_line();
    if (line.empty()) {
        const std::string err = simulator.read_err_line();
        if (err.find(namespace_refused) != std::string::npos)
            GTEST_SKIP() << err;
        FAIL() << "the command did not start: " << err;
    }
    const auto command = static_cast<pid_t>(std::atoi(line.c_str()));
    simulator.send(SIGHUP);
    EXPECT_EQ(simulator.wait(), 128 + SIGHUP);
    EXPECT_FALSE(outlived(command)) << "the command outlived the simulator";
    // Its copy of the camera, the bus daemon's directory, the log socket's.
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{});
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
