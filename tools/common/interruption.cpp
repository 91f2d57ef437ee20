/*
 * Blocks the ending signals and has one detached thread collect them with sigwait, which either
 * calls the registered handler or ends the process by the signal. A SIGPIPE from a write is
 * directed at the writing thread and stays pending there, so the waiting thread does not see it
 * and the end of main has to look for it.
 */
#include "common/interruption.hpp"

#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace lc::tools {
namespace {

struct Registry {
    std::mutex mutex;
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

// Restores the default action and unblocks the signal before raising it, so that the parent
// process sees a death by signal. The exit is a fallback: SIGTERM, 15, would give status 143.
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
            // Copied and called without the lock, so that a handler may itself call
            // set_interruption_handler without a deadlock.
            const auto handler = r.handler;
            lock.unlock();
            handler();
            continue;
        }
        end_by(signal);
    }
}

} // namespace

void take_ending_signals() {
    const sigset_t set = ending_signals();
    // Blocked before the thread is made, because new threads inherit the mask and sigwait needs
    // the signals blocked.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(wait_for_signals).detach();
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
    // Flushed first, as this last write may be the one that meets the closed pipe.
    std::fflush(stdout);
    if (write_raised_sigpipe())
        end_by(SIGPIPE);
}

} // namespace lc::tools
