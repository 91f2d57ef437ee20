// A signal that would end the tool (SIGINT, SIGTERM, SIGHUP, SIGPIPE) is
// taken by a thread of its own, which ends the process by that signal, or
// lets a command that stops by itself handle it. The signals are blocked
// in every other thread, so a write into a closed pipe fails with EPIPE
// instead; the process ends by that SIGPIPE once the command has returned
// (end_by_pending_signal).
#pragma once

#include <functional>
#include <string>

namespace lc::tools {

// Call first in main, before any thread starts.
void take_ending_signals();

// While set, such a signal calls `handler` on the waiting thread instead of
// ending the process (a command that stops by itself when interrupted).
void set_interruption_handler(std::function<void()> handler);

// Whether a write of this thread met a closed pipe since the process began.
bool write_raised_sigpipe();

// At the end of main: flushes standard output and, when a write raised
// SIGPIPE meanwhile, ends the process by it, as it would have ended then.
void end_by_pending_signal();

} // namespace lc::tools
