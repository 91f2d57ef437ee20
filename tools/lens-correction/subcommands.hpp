// The subcommands of lens-correction. Each parses its own arguments
// (argv[0] is the subcommand's name) and returns the exit status; bad
// arguments throw UsageError, failed operations Failure.
#pragma once

namespace lc::tools {

int run_show(int argc, char **argv);
int run_table(int argc, char **argv);
int run_point(int argc, char **argv);
int run_fov(int argc, char **argv);
int run_crop_factor(int argc, char **argv);
int run_set(int argc, char **argv);
int run_client(int argc, char **argv);
int run_monitor(int argc, char **argv);
int run_check(int argc, char **argv);
int run_preview(int argc, char **argv);
int run_checkerboard(int argc, char **argv);
int run_import_ptlens(int argc, char **argv);
int run_calibrate(int argc, char **argv);

} // namespace lc::tools
