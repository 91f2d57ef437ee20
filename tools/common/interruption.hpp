// However a tool ends, its scratch directories go: their owners remove them
// on every normal path, and a signal that would end the process (SIGINT,
// SIGTERM, SIGHUP, SIGPIPE) is taken by a thread of its own, which removes
// what is still registered and then ends the process by that signal. The
// signals are blocked in every other thread, so a write into a closed pipe
// fails with EPIPE instead; the process ends by that SIGPIPE once the
// command has returned and cleaned up (end_by_pending_signal).
#pragma once

#include <functional>
#include <string>

namespace lc::tools {

// Call first in main, before any thread starts.
void remove_scratch_on_signals();

// A scratch directory made by `make` (which returns its path), registered
// before a signal can come between making and registering it.
std::string make_registered_scratch(const std::function<std::string()> &make);
void remove_registered_scratch(const std::string &path);

// While set, such a signal calls `handler` on the waiting thread instead of
// ending the process (a command that stops by itself when interrupted).
void set_interruption_handler(std::function<void()> handler);

// Whether a write of this thread met a closed pipe since the process began.
bool write_raised_sigpipe();

// At the end of main: flushes standard output and, when a write raised
// SIGPIPE meanwhile, ends the process by it, as it would have ended then.
void end_by_pending_signal();

} // namespace lc::tools
