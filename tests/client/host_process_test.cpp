// A host process that uses the client without any update callback, when the
// bus restarts under it: it lives on, and its handle works again once the
// bus is back. Run as a child, so that a death is observed, not suffered.
#include "client/client_test_support.hpp"
#include "harness/fake_camera.hpp"
#include "harness/private_bus.hpp"
#include "harness/test_timeouts.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace lc::test {
namespace {

class HostProcess {
  public:
    explicit HostProcess(const std::string &mode) {
        const char *argv[] = {BUS_RESTART_HOST, mode.c_str(), nullptr};
        Error error;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                      nullptr, &pid_, &in_, &out_, nullptr, error.out()))
            ADD_FAILURE() << "cannot start the host: " << error->message;
    }
    ~HostProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0)
            close(in_);
        if (out_ >= 0)
            close(out_);
    }
    HostProcess(const HostProcess &) = delete;
    HostProcess &operator=(const HostProcess &) = delete;

    // The next line the host prints; empty when it ends its output first or
    // prints nothing for a long while.
    std::string read_line() {
        const gint64 deadline = g_get_monotonic_time() + gint64{scaled_ms(10000)} * 1000;
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const gint64 left_ms = (deadline - g_get_monotonic_time()) / 1000;
            pollfd readable{out_, POLLIN, 0};
            if (left_ms <= 0 || poll(&readable, 1, static_cast<int>(left_ms)) <= 0)
                return {};
            char chunk[256];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    void send(const std::string &line) {
        const std::string text = line + "\n";
        EXPECT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The exit status, or 128 + the signal that ended it.
    int wait_for_exit() {
        int status = 0;
        const gint64 deadline = g_get_monotonic_time() + gint64{scaled_ms(10000)} * 1000;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (g_get_monotonic_time() > deadline)
                return -1;
            g_usleep(1000);
        }
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    GPid pid_ = 0;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

class HostProcessTest : public ::testing::TestWithParam<ClientMode> {
  protected:
    std::unique_ptr<FakeCamera> camera = std::make_unique<FakeCamera>();
    std::unique_ptr<FakeLensCorrection> service = std::make_unique<FakeLensCorrection>();
};

TEST_P(HostProcessTest, SurvivesABusRestartAndCallsAgain) {
    HostProcess host(GetParam() == ClientMode::synchronous ? "synchronous" : "private_context");
    ASSERT_EQ(host.read_line(), "ready 0");

    service.reset();
    camera.reset();
    PrivateBus::instance().stop();
    EXPECT_EQ(host.read_line(), "closed") << "the host did not live through the loss of its connection";
    PrivateBus::instance().start();
    service = std::make_unique<FakeLensCorrection>();

    host.send("call");
    EXPECT_EQ(host.read_line(), "call 0");
    EXPECT_EQ(host.wait_for_exit(), 0);
    EXPECT_EQ(service->calls("ResetToDefaults").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothModes, HostProcessTest,
                         ::testing::Values(ClientMode::private_context, ClientMode::synchronous), mode_name);

} // namespace
} // namespace lc::test
