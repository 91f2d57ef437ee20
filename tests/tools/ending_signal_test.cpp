// A command works on the camera's files in place and leaves nothing in the
// temporary directory, however it ends: by a signal or a closed pipe it
// ends as that signal would. Each run writes its table into a FIFO that the
// test reads: once the test's open returns, the command has loaded the
// camera and is writing, and it blocks there until the test ends it.
#include "base/handle.hpp"
#include "simulation/file_tree.hpp"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lc::test {
namespace {

std::vector<std::string> entries_of(const std::string &directory) {
    std::vector<std::string> names;
    Handle<GDir> dir(g_dir_open(directory.c_str(), 0, nullptr));
    while (const char *name = dir ? g_dir_read_name(dir.get()) : nullptr)
        names.emplace_back(name);
    return names;
}

class EndingSignal : public ::testing::Test {
  protected:
    EndingSignal() {
        String made(g_dir_make_tmp("lens-correction-signal-test-XXXXXX", nullptr));
        directory_ = made.get();
        tmpdir_ = directory_ + "/tmp";
        fifo_ = directory_ + "/table";
        mkdir(tmpdir_.c_str(), 0700);
        mkfifo(fifo_.c_str(), 0600);
    }
    ~EndingSignal() override { remove_tree(directory_); }

    SampleCamera camera;
    std::string directory_, tmpdir_, fifo_;
};

TEST_F(EndingSignal, EndsTheCommandAndLeavesNoTemporaryFiles) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        // The JSON table is far larger than what a pipe holds.
        RunningTool tool({"table", "--root", camera.root(), "--format", "json", "--output", fifo_},
                         {"TMPDIR=" + tmpdir_});
        const int fd = open(fifo_.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char some[64];
        ASSERT_EQ(read(fd, some, sizeof some), static_cast<ssize_t>(sizeof some));
        EXPECT_EQ(entries_of(tmpdir_), std::vector<std::string>{}) << "no scratch copy while the command runs";
        // A closed pipe is how `lens-correction table | head -1` ends.
        if (signal == SIGPIPE)
            close(fd);
        else
            tool.send(signal);
        EXPECT_EQ(tool.wait(), 128 + signal);
        if (signal != SIGPIPE)
            close(fd);
        EXPECT_EQ(entries_of(tmpdir_), std::vector<std::string>{});
    }
}

} // namespace
} // namespace lc::test
