// The shipped system-bus policy is one that dbus-daemon takes.
#include "base/handle.hpp"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lc::test {
namespace {

// The configuration includes the shipped policy from LC_DBUS_DIR, so a daemon that comes up and
// prints its address has parsed that policy. The socket lies in a fresh temporary directory, which
// keeps this daemon apart from the machine's own system bus.
TEST(SystemBusPolicy, DbusDaemonAcceptsIt) {
    String directory(g_dir_make_tmp("lens-correction-policy-XXXXXX", nullptr));
    const std::string dir = directory.get();
    const std::string config = dir + "/bus.conf";
    String text(g_strdup_printf("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>system</type><listen>unix:path=%s/socket</listen>\n"
                                "<include>%s/com.quib.LensCorrection.conf</include></busconfig>\n",
                                dir.c_str(), LC_DBUS_DIR));
    ASSERT_TRUE(g_file_set_contents(config.c_str(), text.get(), -1, nullptr));
    const std::string config_arg = "--config-file=" + config;
    const char *argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--nosyslog", "--print-address=1", nullptr};
    GPid pid = 0;
    int out = -1, err = -1;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char **>(argv), nullptr,
                                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                         nullptr, nullptr, &pid, nullptr, &out, &err, nullptr));
    // The read blocks until the daemon writes its address line. If it exits first, the pipe ends
    // and the address stays empty.
    std::string address;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n')
        address += c;
    std::string complaints;
    // Standard error is read to its end only when there is no address: a running daemon keeps that
    // pipe open, and this loop would never finish.
    if (address.empty())
        while (read(err, &c, 1) == 1)
            complaints += c;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
    close(out);
    close(err);
    // g_rmdir removes only an empty directory, so both files go first.
    g_unlink(config.c_str());
    g_unlink((dir + "/socket").c_str());
    g_rmdir(dir.c_str());
    EXPECT_FALSE(address.empty()) << complaints;
}

} // namespace
} // namespace lc::test
