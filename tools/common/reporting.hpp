// How a tool tells its user what went wrong: a bad command line (exit
// status 2) or an operation that did not succeed (exit status 1), each
// with the message that names what is wrong, on standard error after the
// command's name; and the library's own messages, which would go to syslog.
#pragma once

#include <glib.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace lc::tools {

inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Shows the library's messages on standard error, prefixed with `tool`
// and the priority; `tool` must outlive the process's use of it.
void log_to_stderr(const char *tool);

// Prints one message as that sink does, for `origin` in place of the tool.
void print_log_message(const char *origin, int priority, const char *message);

// Runs `command`, named `program` in every message, and returns its exit
// status; a UsageError or Failure it throws is reported and gives 2 or 1.
int run_reporting(const std::string &program, const std::function<int()> &command);

// "<program>: <message>" on standard error, for the command run_reporting
// runs.
void report(const char *format, ...) G_GNUC_PRINTF(1, 2);

} // namespace lc::tools
