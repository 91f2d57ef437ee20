#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "support/glib_handle.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <set>

#ifndef CONFIGURATION_WRITE_LOOP
#error "CONFIGURATION_WRITE_LOOP must name the writer program"
#endif

namespace lc {
namespace {

using test::sample_configuration;

class CrashSafeWrite : public test::LibraryTest {
  protected:
    // Every complete content the writer loop can leave: the file as shipped
    // and what a write of each mode makes of it.
    std::set<std::string> complete_contents() {
        std::set<std::string> contents = {sample_configuration};
        init_with(sample_configuration);
        for (uint32_t mode : {1u, 2u, 0u}) {
            EXPECT_EQ(lens_correction_set_mode(mode), 0);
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

    // Removes the temporary files of interrupted writes; returns how many.
    int remove_leftovers() {
        const std::string directory = root.under("/etc/lens_correction/q1234");
        int count = 0;
        GDir *dir = g_dir_open(directory.c_str(), 0, nullptr);
        while (const char *name = dir ? g_dir_read_name(dir) : nullptr) {
            if (std::string(name) != "dome-camera-2.conf") {
                unlink((directory + "/" + name).c_str());
                ++count;
            }
        }
        if (dir)
            g_dir_close(dir);
        return count;
    }
};

TEST_F(CrashSafeWrite, KilledWriterLeavesACompleteLoadableFile) {
    const std::set<std::string> complete = complete_contents();
    ASSERT_EQ(complete.size(), 4u);
    root.write_configuration(sample_configuration);
    const std::string path = root.under(root.configuration_path());

    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delay_us(0, 20000);
    constexpr int kills = 100;
    int interrupted = 0;
    for (int i = 0; i < kills; ++i) {
        const GPid pid = start_writer();
        g_usleep(delay_us(random));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        g_spawn_close_pid(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

        const std::string content = root.read_configuration();
        ASSERT_EQ(complete.count(content), 1u) << "kill " << i << " left:\n" << content;
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        ASSERT_EQ(info.st_mode & 07777, 0644u);
        ASSERT_EQ(lens_correction_init(), 0) << "kill " << i;
        lens_correction_free();
        interrupted += remove_leftovers();
    }
    std::printf("%d kills of the writer: every file complete and loadable, mode 0644; "
                "%d kills interrupted a write and left its temporary file\n",
                kills, interrupted);
}

} // namespace
} // namespace lc
