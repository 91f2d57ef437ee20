// lens-correction: inspect and change a product's lens-correction
// configuration, compute what the library computes from it, and talk to
// the camera's lens-correction service.
#include "common/command_errors.hpp"
#include "common/stderr_log.hpp"
#include "common/version.hpp"
#include "lens-correction/subcommands.hpp"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace lc::tools;

struct Subcommand {
    const char *name;
    const char *summary;
    int (*run)(int argc, char **argv);
};

constexpr Subcommand subcommands[] = {
    {"show", "every parameter, coefficient and control record", run_show},
    {"table", "the transformation table as text, CSV, JSON or an SVG picture", run_table},
    {"point", "the corrected position of one pixel", run_point},
    {"fov", "the field of view of the corrected image", run_fov},
    {"crop-factor", "the crop factor of four coefficients", run_crop_factor},
    {"set", "change coefficients, optical axis, alignment or mode", run_set},
    {"client", "call a method of the lens-correction service", run_client},
    {"monitor", "print every LensCorrectionUpdated of the service", run_monitor},
    {"check", "whether coefficients fold the image over; crop-factor convergence", run_check},
    {"preview", "the corrected picture of an image, through the table", run_preview},
    {"checkerboard", "a checkerboard test picture for preview", run_checkerboard},
    {"import-ptlens", "coefficients from the panorama-tools radial model", run_import_ptlens},
    {"calibrate", "coefficients and optical axis fitted to photographs of a checkerboard", run_calibrate},
};

void print_usage(FILE *out) {
    std::fputs("Usage: lens-correction COMMAND [OPTION...] [ARGUMENT...]\n\nCommands:\n", out);
    for (const auto &subcommand : subcommands)
        std::fprintf(out, "  %-14s %s\n", subcommand.name, subcommand.summary);
    std::fputs("\n'lens-correction COMMAND --help' describes a command and its options;\n"
               "'lens-correction --version' prints the version.\n"
               "Exit status: 0 success, 1 the operation failed, 2 bad arguments.\n",
               out);
}

const Subcommand *find_subcommand(const char *name) {
    for (const auto &subcommand : subcommands)
        if (std::strcmp(subcommand.name, name) == 0)
            return &subcommand;
    return nullptr;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        print_usage(stderr);
        return exit_usage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        print_usage(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        print_version("lens-correction");
        return 0;
    }
    const Subcommand *subcommand = find_subcommand(argv[1]);
    if (!subcommand) {
        std::fprintf(stderr, "lens-correction: unknown command '%s'\n", argv[1]);
        print_usage(stderr);
        return exit_usage;
    }
    const std::string program = std::string("lens-correction ") + subcommand->name;
    log_to_stderr("lens-correction");
    try {
        return subcommand->run(argc - 1, argv + 1);
    } catch (const UsageError &error) {
        std::fprintf(stderr, "%s: %s\n(see '%s --help')\n", program.c_str(), error.what(), program.c_str());
        return exit_usage;
    } catch (const Failure &error) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
        return exit_failure;
    }
}
