#include "base/handle.hpp"
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "platform/file_replacement.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>

#ifndef CONFIGURATION_WRITE_LOOP
#error "CONFIGURATION_WRITE_LOOP must name the writer program"
#endif

namespace lc {
namespace {

using test::sample_configuration;

constexpr const char *file_name = "dome-camera-2.conf";
constexpr const char *foreign_name = "dome-camera-2.conf.tmp-backup.old";

// Kills until this many have landed inside a write, at most max_kills.
constexpr std::size_t wanted_interrupted = 20;
constexpr int max_kills = 2000;

class CrashSafeWrite : public test::LibraryTest {
  protected:
    // Large enough (a third of a mebibyte of comments) that writing it takes
    // long enough for kills to land inside writes.
    static std::string large_configuration() {
        std::string text = "# Calibration log\n";
        for (int i = 0; text.size() < 320 * 1024; ++i)
            text += "# step " + std::to_string(i) + ": residual within tolerance, nothing to adjust\n";
        return text + sample_configuration;
    }

    // Every complete content the writer loop can leave: the file as written
    // here and what a write of each mode makes of it, each loadable. Also
    // measures how long one write takes on this machine, in microseconds.
    std::set<std::string> complete_contents(const std::string &configuration, int64_t &write_us) {
        std::set<std::string> contents = {configuration};
        init_with(configuration);
        write_us = 0;
        for (uint32_t mode : {1u, 2u, 0u}) {
            const int64_t before = g_get_monotonic_time();
            EXPECT_EQ(lens_correction_set_mode(mode), 0);
            write_us = std::max(write_us, g_get_monotonic_time() - before);
            EXPECT_EQ(lens_correction_update(), 0);
            contents.insert(configuration_on_disk());
        }
        lens_correction_free();
        return contents;
    }

    // Starts the loop and waits until it has loaded the configuration.
    GPid start_writer() {
        const char *argv[] = {CONFIGURATION_WRITE_LOOP, root.path().c_str(), nullptr};
        GPid pid = 0;
        int out = -1;
        Error error;
        EXPECT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                             nullptr, nullptr, &pid, nullptr, &out, nullptr, error.out()));
        char ready[6] = {};
        EXPECT_EQ(read(out, ready, 5), 5);
        close(out);
        return pid;
    }

    // The writer's temporary files present in the directory.
    std::set<std::string> leftovers() const {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(root.under("/etc/lens_correction/q1234"))) {
            const std::string name = entry.path().filename();
            if (is_temporary_of(name, file_name))
                names.insert(name);
        }
        return names;
    }
};

// A kill inside a write leaves that write's temporary file; an in-place
// writer would leave half a file instead, which the content check catches.
TEST_F(CrashSafeWrite, KilledWriterLeavesACompleteLoadableFileAndOneLeftoverAtMost) {
    const std::string configuration = large_configuration();
    int64_t write_us = 0;
    const std::set<std::string> complete = complete_contents(configuration, write_us);
    ASSERT_EQ(complete.size(), 4u);
    root.write_configuration(configuration);
    root.write("/etc/lens_correction/q1234/" + std::string(foreign_name), "keep me");
    const std::string path = root.under(root.configuration_path());
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // The lock every writer of the configuration takes: the directory's.
    const FileDescriptor directory(open(root.under("/etc/lens_correction/q1234").c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(directory.get(), 0);

    std::mt19937 random(20261222);
    // Kills spread over a few writes, however fast or slow (an emulator, a
    // loaded machine) this one writes.
    std::uniform_int_distribution<int64_t> delay_us(0, std::max<int64_t>(20000, 4 * write_us));
    std::set<std::string> interrupted;
    int kills = 0;
    const auto start = std::chrono::steady_clock::now();
    while (kills < max_kills && interrupted.size() < wanted_interrupted) {
        const GPid pid = start_writer();
        g_usleep(delay_us(random));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        g_spawn_close_pid(pid);
        ++kills;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

        const std::string content = root.read_configuration();
        ASSERT_EQ(complete.count(content), 1u) << "kill " << kills << " left " << content.size() << " bytes";
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        ASSERT_EQ(info.st_mode & 07777, 0640u);
        // A killed writer's lock ends with it.
        ASSERT_EQ(flock(directory.get(), LOCK_EX | LOCK_NB), 0) << "kill " << kills << " left the lock held";
        ASSERT_EQ(flock(directory.get(), LOCK_UN), 0);
        // Each write removes what earlier kills left.
        const std::set<std::string> present = leftovers();
        ASSERT_LE(present.size(), 1u) << "kill " << kills;
        interrupted.insert(present.begin(), present.end());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // However the lock is taken, the killed writers left none behind.
    ASSERT_EQ(lens_correction_init(), 0);
    EXPECT_EQ(lens_correction_set_mode(1), 0) << test::describe(log.entries());
    EXPECT_EQ(root.read("/etc/lens_correction/q1234/" + std::string(foreign_name)), "keep me");
    ASSERT_GE(interrupted.size(), wanted_interrupted)
        << "only " << interrupted.size() << " of " << kills << " kills landed inside a write: "
        << "this run cannot tell a crash-safe writer from one that is not";
    std::printf("%d kills of the writer in %.1f s, %zu inside a write: every file complete and loadable, mode 0640, "
                "no lock left held, at most one temporary file left at a time\n",
                kills, seconds, interrupted.size());
}

} // namespace
} // namespace lc
