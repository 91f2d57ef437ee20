// A read-only command works on a scratch copy of the camera in the
// temporary directory; however it ends, the copy goes with it. Each run
// writes its table into a FIFO that the test reads: once the test's open
// returns, the command has its scratch copy and is writing, and it blocks
// there until the test ends it, by a signal or by closing the FIFO.
#include "base/handle.hpp"
#include "testing/file_tree.hpp"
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

class ScratchCopy : public ::testing::Test {
  protected:
    ScratchCopy() {
        String made(g_dir_make_tmp("lens-correction-scratch-test-XXXXXX", nullptr));
        directory_ = made.get();
        tmpdir_ = directory_ + "/tmp";
        fifo_ = directory_ + "/table";
        mkdir(tmpdir_.c_str(), 0700);
        mkfifo(fifo_.c_str(), 0600);
    }
    ~ScratchCopy() override { remove_tree(directory_); }

    SampleCamera camera;
    std::string directory_, tmpdir_, fifo_;
};

TEST_F(ScratchCopy, GoesWhenASignalOrAClosedPipeEndsTheCommand) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        // The JSON table is far larger than what a pipe holds.
        RunningTool tool({"table", "--root", camera.root(), "--format", "json", "--output", fifo_},
                         {"TMPDIR=" + tmpdir_});
        const int fd = open(fifo_.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char some[64];
        ASSERT_EQ(read(fd, some, sizeof some), static_cast<ssize_t>(sizeof some));
        ASSERT_EQ(entries_of(tmpdir_).size(), 1u) << "the scratch copy is there while the command runs";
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
