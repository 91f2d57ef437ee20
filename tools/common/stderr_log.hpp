// The library logs to syslog; a tool shows those messages to its user on
// standard error instead, prefixed with the tool's name and the priority.
#pragma once

namespace lc::tools {

// Installs the sink; `program` must outlive the process's use of it.
void log_to_stderr(const char *program);

// Prints one message as the sink does, for `origin` in place of the tool.
void print_log_message(const char *origin, int priority, const char *message);

} // namespace lc::tools
