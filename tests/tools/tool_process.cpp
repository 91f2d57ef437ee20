/*
 * Starts the tool, the simulator and other programs as child processes for the tests, and gives
 * them a camera directory of their own. run_program waits for the end and returns everything at
 * once, while Simulator and RunningTool keep the child's pid so that a test can act while it runs,
 * and end and reap it on destruction. Exit states are given as a shell does: the exit code, or 128
 * plus the signal's number. A SampleCamera must outlive the processes that use its root.
 */
#include "tools/tool_process.hpp"

#include "base/handle.hpp"
#include "simulation/file_tree.hpp"

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace lc::test {
namespace {

// The result points into the caller's strings, which must stay alive and unchanged until the spawn
// call is done. The closing null pointer marks the end of the list.
std::vector<char *> argv_of(std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

std::string ToolRun::describe() const {
    return "exit status " + std::to_string(status) + "\n--- stdout\n" + out + "--- stderr\n" + err;
}

ToolRun run_tool(const std::vector<std::string> &arguments) {
    std::vector<std::string> command{LC_TOOL_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command);
}

ToolRun run_program(const std::vector<std::string> &command, char **environment, GSpawnChildSetupFunc setup) {
    std::vector<std::string> arguments = command;
    auto argv = argv_of(arguments);
    String out, err;
    int wait_status = 0;
    Error error;
    // This fails only when the program cannot be started. A program that runs and exits with an
    // error is a normal result, left for the caller to judge by its status.
    if (!g_spawn_sync(nullptr, argv.data(), environment, G_SPAWN_SEARCH_PATH, setup, nullptr, out.out(), err.out(),
                      &wait_status, error.out()))
        throw std::runtime_error("cannot run " + command.front() + ": " + error->message);
    ToolRun run;
    // A program ended by SIGTERM, signal 15, gives 143.
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    run.out = out.get();
    run.err = err.get();
    return run;
}

// Splits at the first equals sign, so "a=b=c" gives "a" the value "b=c". Lines without one are
// skipped, and of a repeated key the last value stays.
std::map<std::string, std::string> key_values(const std::string &text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    return values;
}

// Works on a copy, so tests can change the configuration without touching the sample or each
// other.
SampleCamera::SampleCamera() {
    String made(g_dir_make_tmp("lens-correction-tools-test-XXXXXX", nullptr));
    if (!made)
        throw std::runtime_error("cannot make a temporary directory");
    directory_ = made.get();
    root_ = directory_ + "/camera";
    if (!lc::copy_tree(LC_SAMPLE_CAMERA, root_))
        throw std::runtime_error("cannot copy the sample camera");
}

SampleCamera::~SampleCamera() { lc::remove_tree(directory_); }

std::string SampleCamera::configuration_path() const {
    return root_ + "/etc/lens_correction/q1785/simulated-dome-camera.conf";
}

// A file that cannot be read gives the same empty string as an empty one.
std::string SampleCamera::configuration() const {
    String contents;
    g_file_get_contents(configuration_path().c_str(), contents.out(), nullptr, nullptr);
    return contents ? contents.get() : "";
}

// Reads the file anew on each call, so it sees what the simulator has just written. The value is
// returned as its raw text; a missing file, group or key gives an empty string.
std::string SampleCamera::key(const char *group, const char *key) const {
    Handle<GKeyFile> file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), configuration_path().c_str(), G_KEY_FILE_NONE, nullptr))
        return {};
    String value(g_key_file_get_value(file.get(), group, key, nullptr));
    return value ? value.get() : "";
}

Simulator::Simulator(const std::string &root, const std::vector<std::string> &extra) {
    // The bus address comes from the environment, so a private bus must have been set up there
    // before a Simulator is made.
    std::vector<std::string> command{LC_SIM_PATH, "--root", root, "--bus", g_getenv("DBUS_SYSTEM_BUS_ADDRESS")};
    command.insert(command.end(), extra.begin(), extra.end());
    auto argv = argv_of(command);
    int out = -1;
    Error error;
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_,
                                  nullptr, &out, nullptr, error.out()))
        throw std::runtime_error(std::string("cannot start the simulator: ") + error->message);
    // It prints its report once its names are owned; the end of the pipe
    // before "ready" means it gave up.
    std::string line;
    char c;
    while (read(out, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        // Leaves the loop with "ready" still in `line`, which is how the check after the loop
        // tells success from a pipe that ended early.
        if (line == "ready")
            break;
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            report_[line.substr(0, equals)] = line.substr(equals + 1);
        line.clear();
    }
    close(out);
    // A constructor that throws gets no destructor call, so the child has to be ended and reaped
    // here.
    if (line != "ready") {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        g_spawn_close_pid(pid_);
        throw std::runtime_error("the simulator did not start");
    }
}

// Waits for the process to be gone, so its names on the bus are free for the next test's
// simulator.
Simulator::~Simulator() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
}

RunningTool::RunningTool(const std::vector<std::string> &arguments, const std::vector<std::string> &environment)
    : RunningTool(LC_TOOL_PATH, arguments, environment) {}

RunningTool::RunningTool(const char *program, const std::vector<std::string> &arguments,
                         const std::vector<std::string> &environment) {
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto argv = argv_of(command);
    Handle<char *> envp(g_get_environ());
    for (const auto &setting : environment) {
        const auto equals = setting.find('=');
        // g_environ_setenv takes over the array and may return another, so the handle gives it up
        // first and then holds the result. The tool inherits the test's environment with these
        // settings replaced or added.
        envp.reset(g_environ_setenv(envp.release(), setting.substr(0, equals).c_str(),
                                    setting.substr(equals + 1).c_str(), TRUE));
    }
    Error error;
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), envp.get(),
                                  static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr,
                                  nullptr, &pid_, nullptr, &out_, &err_, error.out()))
        throw std::runtime_error(std::string("cannot run the tool: ") + error->message);
}

// Once wait() has reaped the child, its pid may belong to another process, so it is signalled only
// if it has not been.
RunningTool::~RunningTool() {
    if (!reaped_) {
        kill(pid_, SIGTERM);
        wait();
    }
    close_out();
    close(err_);
}

void RunningTool::send(int signal) const { kill(pid_, signal); }

void RunningTool::close_out() {
    if (out_ >= 0)
        close(out_);
    // Marks the descriptor as closed. A test may close it early and the destructor calls this
    // again, when the number could already stand for another file.
    out_ = -1;
}

// Call it once per child, as the pid is given up here. It does not read the pipes, so a tool with
// more output than they hold must have it read first or it never ends.
int RunningTool::wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads single bytes so that nothing after the newline is taken from the next call. At the end of
// the pipe it returns what it has, so an ended pipe and an empty line look the same.
std::string RunningTool::read_line(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace lc::test
