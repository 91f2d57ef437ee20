// Every option of the tools, one row of one table each. A long name may
// stand in two rows where commands describe it differently; no command
// takes both.
#pragma once

#include <glib.h>

#include <cstddef>

namespace lc::tools {

enum class Option {
    // Where the camera is: every command that loads a configuration.
    root,
    config,
    product_name,
    block_type,
    sensor_analysis,
    online,
    // What the computing commands compute with.
    size,
    mode,
    automatic,
    // table, and what prints a record (show, point, check)
    format,
    output,
    margins,
    accuracy,
    allow_wrap,
    report_format, // show, point, fov, crop-factor, check, calibrate
    outside,
    before_table,
    allow_fold,
    allow_departure,
    normalise, // import-ptlens, import-lensfun
    // set
    coefficient,
    optical_axis,
    alignment,
    new_mode,
    axis_size,
    // preview, checkerboard, import-ptlens, monitor
    grid,
    picture_size,
    square,
    dry_run,
    count,
    // import-ptlens, import-lensfun, lenses
    profile_aspect,
    profile_crop,
    camera_crop,
    lens,
    maker,
    focal,
    database,
    // import-lensfun, lenses: choosing among the entries of one name
    lens_crop,
    mount,
    allow_extrapolation,
    // calibrate
    board,
    board_square,
    terms,
    fix_axis,
    write,
    nothing_written,
    table_size,
    scale_axis,
    jobs,
    // lens-correction-sim
    served_root,
    bus,
    served_block_type,
    lens_automatic,
};

inline constexpr std::size_t option_count = static_cast<std::size_t>(Option::lens_automatic) + 1;

struct OptionSpec {
    const char *name; // the long name
    GOptionArg kind;  // NONE, STRING, FILENAME or STRING_ARRAY
    const char *help;
    const char *value_name; // nullptr for a flag
};

const OptionSpec &option_spec(Option option);

// Options shown under a heading of their own in --help.
struct OptionGroup {
    const char *name;  // "camera": --help-camera
    const char *title; // "Camera options:"
    const char *help;  // the line of --help-camera
    Option first, last;
};

inline constexpr OptionGroup camera_options{
    "camera", "Camera options (default: the library's normal lookup over the system bus):", "Show the camera options",
    Option::root, Option::online};

} // namespace lc::tools
