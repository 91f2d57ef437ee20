// lens-correction: inspect and change a product's lens-correction
// configuration, compute what the library computes from it, and talk to
// the camera's lens-correction service.
#include "common/interruption.hpp"
#include "common/reporting.hpp"
#include "common/user_locale.hpp"
#include "common/version.hpp"
#include "lens-correction/subcommands.hpp"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace lc::tools;

// The order here is the order of the help text. An entry without a listing is left out of that
// text but is still found by name.
const Command *const commands[] = {
    &show_command,          &table_command,          &point_command,
    &fov_command,           &crop_factor_command,    &set_command,
    &client_command,        &monitor_command,        &check_command,
    &preview_command,       &distort_command,        &checkerboard_command,
    &import_ptlens_command, &import_lensfun_command, &lenses_command,
    &calibrate_command,
};

void print_usage(FILE *out) {
    std::fputs("Usage: lens-correction COMMAND [OPTION...] [ARGUMENT...]\n\nCommands:\n", out);
    // A command this build leaves out has no listing.
    for (const Command *command : commands)
        if (command->listing)
            std::fprintf(out, "  %-14s %s\n", command->name, command->listing);
    std::fprintf(out,
                 "\n'lens-correction COMMAND --help' describes a command and its options;\n"
                 "'lens-correction --version' prints the version.\n%s\n",
                 exit_status_rule);
}

// Names must match exactly; abbreviations are not accepted. Null means no such command.
const Command *find_command(const char *name) {
    for (const Command *command : commands)
        if (std::strcmp(command->name, name) == 0)
            return command;
    return nullptr;
}

int run_command(int argc, char **argv) {
    if (argc < 2) {
        print_usage(stderr);
        return exit_usage;
    }
    // Help that was asked for goes to stdout with status 0, whereas a missing or unknown command
    // prints the same text to stderr and returns exit_usage.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
        print_usage(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        print_version("lens-correction");
        return 0;
    }
    const Command *command = find_command(argv[1]);
    if (!command) {
        std::fprintf(stderr, "lens-correction: unknown command '%s'\n", argv[1]);
        print_usage(stderr);
        return exit_usage;
    }
    const std::string program = std::string("lens-correction ") + command->name;
    log_to_stderr("lens-correction");
    // The arguments are passed on from argv[1], so the command's name takes the place of the
    // program's. A command with its own dispatch gets them unparsed; for the others, a parse that
    // yields no command line ends with status 0 without running anything.
    return run_reporting(program, [&] {
        if (command->dispatch)
            return command->dispatch(program, argc - 1, argv + 1);
        const auto line = CommandLine::parse(program, command->syntax, argc - 1, argv + 1);
        return line ? command->run(*line) : 0;
    });
}

} // namespace

int main(int argc, char **argv) {
    // The locale comes first because option texts may be converted from its character set while a
    // command reads them.
    use_the_users_locale();
    take_ending_signals();
    // The status is kept while a pending signal is dealt with, after the command has returned and
    // its locals are released.
    const int status = run_command(argc, argv);
    end_by_pending_signal();
    return status;
}
