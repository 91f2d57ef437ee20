// The tools under test run as the user runs them: as programs, with their
// output captured. The simulated camera runs on the test binary's private
// bus.
#pragma once

#include "harness/temp_root.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace lc::test {

struct ToolRun {
    int status = -1; // exit status
    std::string out;
    std::string err;
    // For failure messages.
    std::string describe() const;
};

// Whether `text` holds `part`, showing both when it does not.
inline ::testing::AssertionResult contains(const std::string &text, const std::string &part) {
    if (text.find(part) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "'" << part << "' is not in:\n" << text;
}

// Runs lens-correction with `arguments` to its end.
ToolRun run_tool(const std::vector<std::string> &arguments);

// Runs any program to its end: `command` searched in PATH, with the test's
// environment or `environment`, `setup` run in the child before the exec.
ToolRun run_program(const std::vector<std::string> &command, char **environment = nullptr,
                    GSpawnChildSetupFunc setup = nullptr);

// The key=value lines of a tool's output.
std::map<std::string, std::string> key_values(const std::string &text);

// A test's own directory of files, removed afterwards.
class ScratchFiles : public ::testing::Test {
  protected:
    // Writes `text` as the file `name` of the directory; its path.
    std::string file(const std::string &name, const std::string &text) {
        directory_.write("/" + name, text);
        return path(name);
    }
    std::string path(const std::string &name) const { return directory_.path() + "/" + name; }
    std::string read(const std::string &name) const { return directory_.read("/" + name); }

  private:
    TempRoot directory_;
};

// A copy of the sample camera in a temporary directory, removed afterwards.
class SampleCamera {
  public:
    SampleCamera();
    ~SampleCamera();
    SampleCamera(const SampleCamera &) = delete;
    SampleCamera &operator=(const SampleCamera &) = delete;

    const std::string &root() const { return root_; }
    std::string configuration_path() const;
    std::string configuration() const;
    // A key's value in the configuration on disk, or "" when absent.
    std::string key(const char *group, const char *key) const;

  private:
    std::string directory_;
    std::string root_;
};

// lens-correction-sim serving `root` on the private bus until destroyed.
class Simulator {
  public:
    explicit Simulator(const std::string &root, const std::vector<std::string> &extra = {});
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // What it printed before "ready" (key=value lines).
    const std::map<std::string, std::string> &report() const { return report_; }

  private:
    GPid pid_ = 0;
    std::map<std::string, std::string> report_;
};

// A program that is still running, with its standard output and error as
// pipes, for the tool's monitor.
class RunningTool {
  public:
    // `environment` ("NAME=value") is added to the test's own.
    explicit RunningTool(const std::vector<std::string> &arguments, const std::vector<std::string> &environment = {});
    // Another program than lens-correction, `command` searched in PATH.
    RunningTool(const char *program, const std::vector<std::string> &arguments,
                const std::vector<std::string> &environment = {});
    ~RunningTool();
    RunningTool(const RunningTool &) = delete;
    RunningTool &operator=(const RunningTool &) = delete;

    // Blocks until a whole line has come (without its newline); "" at the end.
    std::string read_out_line() { return read_line(out_); }
    std::string read_err_line() { return read_line(err_); }
    // Waits for the end; the exit status, 128 + the signal that ended it.
    int wait();
    void send(int signal) const;
    // Closes the reading end of its standard output.
    void close_out();

  private:
    static std::string read_line(int fd);
    GPid pid_ = 0;
    int out_ = -1;
    int err_ = -1;
    bool reaped_ = false;
};

} // namespace lc::test
