// lens-correction-sim --exec: the README's example and other programs run
// against the simulated camera, which shows its files at the firmware's
// paths in a private namespace, relays what they log and passes on their
// exit status. And what both tools say of their version.
#include "base/handle.hpp"
#include "harness/test_timeouts.hpp"
#include "lens_correction.h"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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

// A sleep that the test can find among the machine's processes: inside
// the simulator's PID namespace the command's own process ids mean nothing
// outside. `n` tells the sleeps of one test apart.
std::string marked_sleep(int n) { return "sleep 1000." + std::to_string(getpid()) + std::to_string(n); }

// The processes whose command line holds `text`.
std::vector<pid_t> processes_with(const std::string &text) {
    std::vector<pid_t> found;
    Handle<GDir> proc(g_dir_open("/proc", 0, nullptr));
    while (const char *name = proc ? g_dir_read_name(proc.get()) : nullptr) {
        guint64 pid = 0;
        if (!g_ascii_string_to_unsigned(name, 10, 1, G_MAXINT, &pid, nullptr))
            continue;
        gchar *text_read = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(("/proc/" + std::string(name) + "/cmdline").c_str(), &text_read, &length, nullptr))
            continue;
        const String owned(text_read);
        std::string line(text_read, length);
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(text) != std::string::npos)
            found.push_back(static_cast<pid_t>(pid));
    }
    return found;
}

// Whether a process whose command line holds `text` still exists; those
// that do are killed, so that a failing test leaves nothing running.
bool outlived(const std::string &text) {
    const std::vector<pid_t> left = processes_with(text);
    for (const pid_t pid : left)
        kill(pid, SIGKILL);
    return !left.empty();
}

// Looks, for a bounded time, until a process's command line holds `text`
// (or none does any more).
bool seen_within_bound(const std::string &text, bool running) {
    const gint64 deadline = g_get_monotonic_time() + gint64{scaled_ms(10000)} * 1000;
    while (processes_with(text).empty() == running) {
        if (g_get_monotonic_time() > deadline)
            return false;
        g_usleep(10 * 1000);
    }
    return true;
}
bool started_soon(const std::string &text) { return seen_within_bound(text, true); }
bool all_ended(const std::string &text) { return seen_within_bound(text, false); }

TEST(Exec, EndsWhatTheCommandLeavesRunning) {
    // One in the command's process group, one a daemon in a session of its
    // own; neither holds the output that the test reads to its end.
    const std::string quiet = " < /dev/null > /dev/null 2>&1 &";
    const std::string child = marked_sleep(1), daemon = marked_sleep(2);
    const ToolRun run = run_exec({"sh", "-c", child + quiet + " setsid " + daemon + quiet + " exit 3"});
    SKIP_WITHOUT_NAMESPACES(run);
    EXPECT_EQ(run.status, 3) << run.describe();
    // Under an emulator that cannot make the simulator a subreaper, it says
    // so, and only the process group is ended.
    const bool adopts = run.err.find("cannot become the child subreaper") == std::string::npos;
    EXPECT_FALSE(outlived(child)) << "the command's child outlived the simulator";
    EXPECT_TRUE(!outlived(daemon) || !adopts) << "the command's daemon outlived the simulator";
    if (!adopts)
        GTEST_SKIP() << "only the process group checked: " << run.err;
}

TEST(Exec, EndsTheCommandAndCleansUpOnHangUp) {
    const Scratch scratch;
    const std::string command = marked_sleep(3);
    RunningTool simulator(LC_SIM_PATH, {"--exec", "sh", "-c", "echo started; exec " + command},
                          {"TMPDIR=" + scratch.path()});
    const std::string line = simulator.read_out_line();
    if (line.empty()) {
        const std::string err = simulator.read_err_line();
        if (err.find(namespace_refused) != std::string::npos)
            GTEST_SKIP() << err;
        FAIL() << "the command did not start: " << err;
    }
    simulator.send(SIGHUP);
    EXPECT_EQ(simulator.wait(), 128 + SIGHUP);
    EXPECT_FALSE(outlived(command)) << "the command outlived the simulator";
    // Its copy of the camera, the bus daemon's directory, the log socket's.
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{});
}

// Killed outright, the simulator cannot end anything itself: what it
// started dies with it all the same, a daemon of the command's in a
// session of its own, one that ignores SIGTERM and the simulator's bus
// daemon included; what it left in the temporary directory goes at the
// next start, and only that.
TEST(Exec, EverythingEndsWithAKilledSimulatorAndItsDirectoriesGoAtTheNextStart) {
    const Scratch scratch;
    const std::string quiet = " < /dev/null > /dev/null 2>&1 &";
    const std::string daemon = marked_sleep(4), stubborn = marked_sleep(5);
    RunningTool simulator(LC_SIM_PATH,
                          {"--exec", "sh", "-c",
                           "setsid " + daemon + quiet + " sh -c 'trap \"\" TERM; " + stubborn + "'" + quiet +
                               " echo started; exec " + marked_sleep(6) + " > /dev/null 2>&1"},
                          {"TMPDIR=" + scratch.path()});
    if (simulator.read_out_line().empty()) {
        const std::string err = simulator.read_err_line();
        if (err.find(namespace_refused) != std::string::npos)
            GTEST_SKIP() << err;
        FAIL() << "the command did not start: " << err;
    }
    // The simulator's bus daemon has its configuration in the scratch
    // directory, the sleeps their marks.
    for (const std::string &started : {daemon, stubborn, scratch.path()})
        ASSERT_TRUE(started_soon(started)) << started;
    simulator.send(SIGKILL);
    EXPECT_EQ(simulator.wait(), 128 + SIGKILL);
    std::string said;
    for (std::string line; !(line = simulator.read_err_line()).empty();)
        said += line + "\n";
    // Under an emulator that cannot run a PID namespace, it says so, and
    // only the directories are checked.
    const bool own_pids = said.find("cannot create a PID namespace") == std::string::npos;
    for (const std::string &left : {daemon, stubborn, marked_sleep(6), scratch.path()}) {
        EXPECT_TRUE(!own_pids || all_ended(left)) << left << " outlived the simulator";
        outlived(left);
    }

    EXPECT_FALSE(scratch.entries().empty()) << "nothing left to remove";
    const std::string users = scratch.path() + "/lens-correction-sim-of-the-user";
    ASSERT_EQ(g_mkdir(users.c_str(), 0700), 0);
    Handle<char *> environment(g_environ_setenv(g_get_environ(), "TMPDIR", scratch.path().c_str(), TRUE));
    const ToolRun next = run_exec({"true"}, {}, environment.get());
    EXPECT_EQ(next.status, 0) << next.describe();
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"lens-correction-sim-of-the-user"});
    if (!own_pids)
        GTEST_SKIP() << "only the directories checked: " << said;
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
