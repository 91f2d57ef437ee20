#include "common/interruption.hpp"

#include "testing/file_tree.hpp"

#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace lc::tools {
namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::string> scratch;
    std::function<void()> handler;
};

Registry &registry() {
    static Registry *made = new Registry; // outlives every static destructor
    return *made;
}

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&set, signal);
    return set;
}

// The owner may still be writing into a directory while it goes.
void remove_while_present(const std::string &path) {
    for (int attempt = 0; attempt < 100 && g_file_test(path.c_str(), G_FILE_TEST_EXISTS); ++attempt)
        remove_tree(path);
}

[[noreturn]] void end_by(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void wait_for_signals() {
    const sigset_t set = ending_signals();
    int signal = 0;
    while (sigwait(&set, &signal) == 0) {
        Registry &r = registry();
        std::unique_lock lock(r.mutex);
        if (r.handler) {
            const auto handler = r.handler;
            lock.unlock();
            handler();
            continue;
        }
        // Held to the end: nothing new is registered while the process goes.
        for (const std::string &path : r.scratch)
            remove_while_present(path);
        end_by(signal);
    }
}

} // namespace

void remove_scratch_on_signals() {
    const sigset_t set = ending_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(wait_for_signals).detach();
}

std::string make_registered_scratch(const std::function<std::string()> &make) {
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    std::string path = make();
    r.scratch.insert(path);
    return path;
}

void remove_registered_scratch(const std::string &path) {
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    remove_tree(path);
    r.scratch.erase(path);
}

void set_interruption_handler(std::function<void()> handler) {
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.handler = std::move(handler);
}

bool write_raised_sigpipe() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

void end_by_pending_signal() {
    std::fflush(stdout);
    if (write_raised_sigpipe())
        end_by(SIGPIPE);
}

} // namespace lc::tools
