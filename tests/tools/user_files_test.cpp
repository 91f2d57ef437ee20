// The tools read the user's files as the library does: whatever sits at a
// path (a FIFO without a writer, a device, a huge sparse file) is answered
// at once, and a change edits only the values it is about, in the file's
// own line ends.
#include "base/handle.hpp"
#include "simulation/file_tree.hpp"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

namespace lc::test {
namespace {

// Each test gets a sample camera and a temporary directory of its own, places an awkward file in
// one of them, runs a tool on it as a child process and checks the exit status and part of the
// output. The builders fifo() and sparse() return the path of what they made, so a table of cases
// can treat them and /dev/zero alike. A case that reuses a name needs the earlier file unlinked
// first.
constexpr const char *sensor_analysis = "/lib/persistent/usr/share/sensor_analysis/cfe.dat";

// Changes the first occurrence only. A missing `from` fails the test but returns the text
// unchanged, since replace() at npos would throw.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Expects bare newlines: a line already ending in "\r\n" would come out as "\r\r\n".
std::string crlf(const std::string &text) {
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

class UserFiles : public ::testing::Test {
  public:
    UserFiles() {
        String made(g_dir_make_tmp("lens-correction-user-files-XXXXXX", nullptr));
        directory_ = made.get();
    }
    ~UserFiles() override { remove_tree(directory_); }

    std::string path(const char *name) const { return directory_ + "/" + name; }

    // Nothing opens the writing end, so a plain blocking open for reading would wait forever.
    // mkfifo does not replace an existing file.
    std::string fifo(const char *name) const {
        mkfifo(path(name).c_str(), 0600);
        return path(name);
    }
    // 10 GiB of which only the first 12 bytes, x, y and r, are data.
    std::string sparse(const char *name) const {
        const int fd = open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int32_t triple[3] = {962, 538, 1100};
        EXPECT_EQ(write(fd, triple, sizeof triple), static_cast<ssize_t>(sizeof triple));
        // Extends the length without writing data; the rest reads as zeros. off_t comes before the
        // shift because 10 << 30 (10737418240) overflows a 32-bit int.
        EXPECT_EQ(ftruncate(fd, off_t{10} << 30), 0);
        close(fd);
        return path(name);
    }

    SampleCamera camera;
    std::string directory_;
};

TEST_F(UserFiles, AConfigurationThatIsNoRegularFileOrTooLargeIsRefusedAtOnce) {
    const struct {
        const char *name;
        std::function<std::string(UserFiles &)> make;
        const char *message;
    } cases[] = {
        {"fifo", [](UserFiles &t) { return t.fifo("config.conf"); }, "is not a regular file"},
        {"device", [](UserFiles &) { return std::string("/dev/zero"); }, "is not a regular file"},
        {"sparse", [](UserFiles &t) { return t.sparse("config.conf"); }, "is larger than 1048576 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.make(*this);
        const ToolRun run = run_tool({"show", "--config", file});
        EXPECT_EQ(run.status, 1) << run.describe();
        EXPECT_TRUE(contains(run.err, c.message));
        // The next case may reuse the name: opening a leftover FIFO for writing in sparse() would
        // block for want of a reader. After the device case there is nothing to remove.
        unlink(path("config.conf").c_str());
    }
}

TEST_F(UserFiles, ASensorAnalysisIsReadAsTheLibraryReadsIt) {
    const struct {
        const char *name;
        std::function<std::string(UserFiles &)> make;
        const char *first_start;
        int status; // 1 when the start cannot take the file over
    } cases[] = {
        {"fifo", [](UserFiles &t) { return t.fifo("cfe.dat"); }, "could not be read", 1},
        {"device", [](UserFiles &) { return std::string("/dev/zero"); }, "could not be read", 1},
        {"sparse", [](UserFiles &t) { return t.sparse("cfe.dat"); }, "taken over from", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.make(*this);
        const ToolRun given = run_tool({"show", "--root", camera.root(), "--sensor-analysis", file});
        EXPECT_EQ(given.status, c.status) << given.describe();
        EXPECT_TRUE(contains(given.out, c.first_start));

        // The same file where the camera keeps its sensor analysis.
        const std::string under_root = camera.root() + sensor_analysis;
        // symlink() fails on an existing name: first the camera's own file goes, on later passes
        // the previous case's link.
        unlink(under_root.c_str());
        ASSERT_EQ(symlink(file.c_str(), under_root.c_str()), 0);
        const ToolRun found = run_tool({"show", "--root", camera.root()});
        EXPECT_EQ(found.status, c.status) << found.describe();
        EXPECT_TRUE(contains(found.out, c.first_start));
        unlink(path("cfe.dat").c_str());
    }
}

TEST_F(UserFiles, TheSimulatorRefusesAConfigurationThatIsAFifoAtOnce) {
    const std::string configuration = camera.configuration_path();
    unlink(configuration.c_str());
    ASSERT_EQ(mkfifo(configuration.c_str(), 0600), 0);
    // run_program returns only once the program has ended, so the test also relies on the
    // simulator exiting instead of serving.
    const ToolRun run = run_program({LC_SIM_PATH, "--root", camera.root()});
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_TRUE(contains(run.err, "is not a regular file"));
}

TEST_F(UserFiles, AChangeToACrlfFileEditsOnlyItsValues) {
    const std::string before = crlf(camera.configuration());
    const std::string file = path("camera.conf");
    ASSERT_TRUE(g_file_set_contents(file.c_str(), before.data(), static_cast<gssize>(before.size()), nullptr));

    const ToolRun run = run_tool({"set", "--config", file, "--coefficient", "c3=0.2", "--mode", "1"});
    EXPECT_EQ(run.status, 0) << run.describe();
    String after;
    ASSERT_TRUE(g_file_get_contents(file.c_str(), after.out(), nullptr, nullptr));
    // Comparing the whole text catches a change to any other line or line end. 0.2 is stored in
    // 65536ths: 0.2 * 65536 = 13107.2, kept as 13107, and 13107 / 65536 = 0.1999969482421875.
    EXPECT_EQ(after.get(),
              replaced(replaced(before, "c3=0.12\r\n", "c3=0.1999969482421875\r\n"), "Mode=0\r\n", "Mode=1\r\n"));
}

} // namespace
} // namespace lc::test
