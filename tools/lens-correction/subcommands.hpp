// The commands of lens-correction: each its command line and what it runs.
// Bad arguments throw UsageError, failed operations Failure.
#pragma once

#include "common/command_line.hpp"

#include <string>

namespace lc::tools {

inline constexpr const char *read_only_note = "Read-only: what the library writes stays in memory.";

struct Command {
    const char *name;    // "table"
    const char *listing; // its line in the list of commands; none for one the build leaves out
    CommandSyntax syntax;
    int (*run)(const CommandLine &line);
    // Instead of `run`, for a command with commands of its own: gets its
    // arguments unparsed (argv[0] is the command), and `name` to call
    // itself by.
    int (*dispatch)(const std::string &name, int argc, char **argv) = nullptr;
};

extern const Command show_command;
extern const Command table_command;
extern const Command point_command;
extern const Command fov_command;
extern const Command crop_factor_command;
extern const Command set_command;
extern const Command client_command;
extern const Command monitor_command;
extern const Command check_command;
extern const Command preview_command;
extern const Command distort_command;
extern const Command checkerboard_command;
extern const Command import_ptlens_command;
extern const Command import_lensfun_command;
extern const Command lenses_command;
extern const Command calibrate_command;

} // namespace lc::tools
