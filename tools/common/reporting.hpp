// How a tool tells its user what went wrong, by one rule for every
// command: exit status 2 for bad usage or a refused value (UsageError),
// 1 for an operation that failed or a result that is unsound (Failure),
// each with the message that names what is wrong on standard error after
// the command's name; and the library's own messages, which would go to
// syslog.
#pragma once

#include <glib.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace lc::tools {

inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

// The rule as --help and the manual page state it.
inline constexpr const char *exit_status_rule =
    "Exit status: 0 success; 1 the operation failed or its result is unsound; 2 bad usage or a refused value.";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The reader of the output has gone: nothing more to say to anyone.
struct BrokenPipe {};

// Shows the library's messages on standard error, prefixed with `tool`
// and the priority; `tool` must outlive the process's use of it.
void log_to_stderr(const char *tool);

// Prints one message as that sink does, for `origin` in place of the tool.
void print_log_message(const char *origin, int priority, const char *message) noexcept;

// Runs `command`, named `program` in every message, and returns its exit
// status; a UsageError or Failure it throws is reported and gives 2 or 1,
// a BrokenPipe gives 1 without a word.
int run_reporting(const std::string &program, const std::function<int()> &command);

// "<program>: <message>" on standard error, for the command run_reporting
// runs.
void report(const char *format, ...) G_GNUC_PRINTF(1, 2);

} // namespace lc::tools
