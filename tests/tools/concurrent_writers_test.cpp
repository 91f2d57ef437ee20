// Commands that write one configuration at the same moment each keep what
// they changed: every writer edits the file as the one before it left it.
#include "base/handle.hpp"
#include "simulation/file_tree.hpp"
#include "tools/tool_process.hpp"

#include <glib-unix.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lc::test {
namespace {

constexpr int barrier_fd = 3; // in the child: ends when every command may go
constexpr int ready_fd = 4;   // in the child: one byte once it waits

// Waits, after saying so, for the barrier, then runs lens-correction with
// its arguments, its messages to the file named by $0.
constexpr const char *waiting_script = "printf x >&4; exec 4>&-; read -r _ <&3; exec 3<&- \"$@\" >/dev/null 2>\"$0\"";

struct Started {
    GPid pid = 0;
    std::string messages; // where its standard error goes
};

class ConcurrentWriters : public ::testing::Test {
  public:
    ConcurrentWriters() {
        String made(g_dir_make_tmp("lens-correction-writers-XXXXXX", nullptr));
        directory_ = made.get();
    }
    ~ConcurrentWriters() override { remove_tree(directory_); }

    std::string path(const std::string &name) const { return directory_ + "/" + name; }

    // A copy of the sample camera's configuration.
    std::string configuration(const std::string &name) const {
        const std::string file = path(name);
        const std::string text = camera_.configuration();
        EXPECT_TRUE(g_file_set_contents(file.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr));
        return file;
    }

    // Runs every command at once: each is started and waits until all of
    // them wait, then the barrier opens for all. The exit statuses, each
    // with its messages when it failed.
    std::vector<std::string> run_together(const std::vector<std::vector<std::string>> &commands) const {
        int barrier[2], ready[2];
        EXPECT_TRUE(g_unix_open_pipe(barrier, FD_CLOEXEC, nullptr));
        EXPECT_TRUE(g_unix_open_pipe(ready, FD_CLOEXEC, nullptr));
        std::vector<Started> started;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            Started one{0, path("messages-" + std::to_string(i))};
            std::vector<std::string> command{"/bin/sh", "-c", waiting_script, one.messages, LC_TOOL_PATH};
            command.insert(command.end(), commands[i].begin(), commands[i].end());
            std::vector<char *> argv;
            for (auto &word : command)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            const int source_fds[] = {barrier[0], ready[1]};
            const int target_fds[] = {barrier_fd, ready_fd};
            Error error;
            EXPECT_TRUE(g_spawn_async_with_pipes_and_fds(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                                         nullptr, nullptr, -1, -1, -1, source_fds, target_fds, 2,
                                                         &one.pid, nullptr, nullptr, nullptr, error.out()))
                << (error ? error->message : "");
            started.push_back(one);
        }
        close(barrier[0]);
        close(ready[1]);
        for (std::size_t waiting = 0; waiting < started.size();) {
            char c = 0;
            const ssize_t n = read(ready[0], &c, 1);
            if (n <= 0)
                break;
            ++waiting;
        }
        close(ready[0]);
        close(barrier[1]); // every command goes
        std::vector<std::string> results;
        for (const Started &one : started) {
            int status = 0;
            waitpid(one.pid, &status, 0);
            g_spawn_close_pid(one.pid);
            String messages;
            g_file_get_contents(one.messages.c_str(), messages.out(), nullptr, nullptr);
            const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            results.push_back(exited ? "0" : "status " + std::to_string(status) + ": " + messages.get());
        }
        return results;
    }

    // A key's value in a configuration, or "" when absent.
    static std::string key(const std::string &file, const char *group, const char *name) {
        Handle<GKeyFile> loaded(g_key_file_new());
        if (!g_key_file_load_from_file(loaded.get(), file.c_str(), G_KEY_FILE_NONE, nullptr))
            return "";
        String value(g_key_file_get_value(loaded.get(), group, name, nullptr));
        return value ? value.get() : "";
    }

  private:
    SampleCamera camera_;
    std::string directory_;
};

// Twenty pairs of `set`s, each pair on its own copy of the configuration,
// and ten of import-ptlens beside `set --mode 2`, all started together.
TEST_F(ConcurrentWriters, TwoCommandsOnOneFileAtOnceKeepBothChanges) {
    constexpr int set_pairs = 20, import_pairs = 10;
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> set_files, import_files;
    for (int i = 0; i < set_pairs; ++i) {
        set_files.push_back(configuration("set-" + std::to_string(i) + ".conf"));
        commands.push_back({"set", "--config", set_files.back(), "--coefficient", "c2=0.25"});
        commands.push_back({"set", "--config", set_files.back(), "--mode", "1"});
    }
    for (int i = 0; i < import_pairs; ++i) {
        import_files.push_back(configuration("import-" + std::to_string(i) + ".conf"));
        commands.push_back({"import-ptlens", "--config", import_files.back(), "0.01", "-0.05", "0"});
        commands.push_back({"set", "--config", import_files.back(), "--mode", "2"});
    }
    const std::vector<std::string> results = run_together(commands);
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], "0") << "command " << i;
    int lost = 0;
    for (const std::string &file : set_files)
        lost += key(file, "Coefficients", "c2") != "0.25" || key(file, "Control", "Mode") != "1";
    for (const std::string &file : import_files)
        lost += key(file, "Coefficients", "c1") != "1.0399932861328125" || key(file, "Control", "Mode") != "2";
    EXPECT_EQ(lost, 0) << "of " << set_pairs + import_pairs << " files, " << lost << " lost a change";
}

} // namespace
} // namespace lc::test
