/*
 * Turns the library's log messages into lines on standard error: the installed sink supplies the
 * stored program name, and a shared printer adds the priority label and a single line end.
 */
#include "common/stderr_log.hpp"

#include "platform/log.hpp"

#include <cstdio>
#include <cstring>

namespace lc::tools {
namespace {

const char *program_name = "lens-correction";

// Syslog numbers fall as severity rises, so `<=` also labels critical, alert and emergency
// messages as errors.
const char *priority_label(int priority) {
    if (priority <= LOG_ERR)
        return "error: ";
    if (priority == LOG_WARNING)
        return "warning: ";
    return "";
}

void stderr_sink(int priority, const char *message) { print_log_message(program_name, priority, message); }

} // namespace

void print_log_message(const char *origin, int priority, const char *message) {
    // Some of the library's messages end in a newline of their own.
    int length = static_cast<int>(std::strlen(message));
    while (length > 0 && message[length - 1] == '\n')
        --length;
    std::fprintf(stderr, "%s: %s%.*s\n", origin, priority_label(priority), length, message);
}

void log_to_stderr(const char *program) {
    // Stored before the sink goes in, so the sink's first message already carries this name.
    program_name = program;
    set_log_sink(stderr_sink);
}

} // namespace lc::tools
