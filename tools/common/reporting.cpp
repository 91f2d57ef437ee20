/*
 * Prints a tool's own errors and the library's log messages on standard error, and turns
 * exceptions into exit statuses. Two names are shared state: tool_name leads the library's
 * messages, program_name those of the running command. Both have defaults, so a message printed
 * before either is set still has a prefix.
 */
#include "common/reporting.hpp"

#include "tools_interface/handle.hpp"
#include "tools_interface/storage.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace lc::tools {
namespace {

const char *tool_name = "lens-correction";
std::string program_name = "lens-correction";

const char *priority_label(int priority) {
    // In syslog's scale a smaller number is more severe, so this takes LOG_EMERG to LOG_ERR;
    // notices and below get no label.
    if (priority <= LOG_ERR)
        return "error: ";
    if (priority == LOG_WARNING)
        return "warning: ";
    return "";
}

void stderr_sink(int priority, const char *message) noexcept { print_log_message(tool_name, priority, message); }

} // namespace

void print_log_message(const char *origin, int priority, const char *message) noexcept {
    // Some of the library's messages end in a newline of their own.
    int length = static_cast<int>(std::strlen(message));
    while (length > 0 && message[length - 1] == '\n')
        --length;
    std::fprintf(stderr, "%s: %s%.*s\n", origin, priority_label(priority), length, message);
}

void log_to_stderr(const char *tool) {
    tool_name = tool;
    set_log_sink(stderr_sink);
}

int run_reporting(const std::string &program, const std::function<int()> &command) {
    // Set before the command runs, so that report() calls inside it already carry its name.
    program_name = program;
    try {
        return command();
    } catch (const UsageError &error) {
        std::fprintf(stderr, "%s: %s\n(see '%s --help')\n", program.c_str(), error.what(), program.c_str());
        return exit_usage;
    } catch (const Failure &error) {
        report("%s", error.what());
        return exit_failure;
    } catch (const BrokenPipe &) {
        return exit_failure;
    }
}

void report(const char *format, ...) {
    va_list args;
    va_start(args, format);
    String message(g_strdup_vprintf(format, args));
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", program_name.c_str(), message.get());
}

} // namespace lc::tools
