/*
 * Holds the name, value kind and help text of the tools' options in one constant table and hands
 * out single rows by enumerator. The enumerator's numeric value is the row number, so the table
 * and the Option enum must run in the same order from first to last. Callers pick rows by
 * enumerator and not by long name, because one name can stand in several rows with different help.
 * The table is constant data with no setup step, so a row can be asked for at any time.
 */
#include "common/options.hpp"

#include <iterator>

namespace lc::tools {
namespace {

// Row n describes the Option whose value is n: Option::size is 6 and finds the general image size,
// while axis_size is 24 and picture_size is 26, both spelled "size" too. Insert or move a row
// together with its enumerator, since two swapped rows still compile and give each option the
// other's name and help. Numbers and pairs are declared as STRING, which leaves their parsing and
// range checks to the commands. The kind also fixes the variable GLib writes to: a gboolean for
// NONE, a string for STRING and FILENAME, a string array for STRING_ARRAY. A flag has no value
// name, hence nullptr.
constexpr OptionSpec option_table[] = {
    {"root", G_OPTION_ARG_FILENAME, "Camera root: the firmware's files are looked up under DIR", "DIR"},
    {"config", G_OPTION_ARG_FILENAME, "Work on one configuration file", "FILE"},
    {"product-name", G_OPTION_ARG_STRING, "Product name (default: from the root's product data)", "NAME"},
    {"block-type", G_OPTION_ARG_STRING, "Camera block type offline (default: none, so alignment is not supported)",
     "TYPE"},
    {"sensor-analysis", G_OPTION_ARG_FILENAME,
     "The sensor analysis a first start takes over (default: the camera's own; with --config none)", "FILE"},
    {"online", G_OPTION_ARG_NONE,
     "With --root: ask the camera's services on the system bus for the product name and block type", nullptr},

    {"size", G_OPTION_ARG_STRING, "Image size (default 1920x1080)", "WxH"},
    {"mode", G_OPTION_ARG_STRING, "Compute in this mode (0, 1 or 2) instead of the configured one; nothing is written",
     "M"},
    {"auto", G_OPTION_ARG_STRING,
     "Automatic coefficients for mode 2 (default: the current ones; 'unset': none, as a camera process has them "
     "until its lens control sets them)",
     "C1,C2,C3,C4|unset"},

    {"format", G_OPTION_ARG_STRING, "text, csv, json, svg or raw (default text)", "FORMAT"},
    {"output", G_OPTION_ARG_FILENAME, "Write to FILE instead of stdout", "FILE"},
    {"margins", G_OPTION_ARG_NONE, "Print only the mode-2 margins", nullptr},
    {"accuracy", G_OPTION_ARG_NONE, "Print how far the interpolated table strays from the model", nullptr},
    {"allow-wrap", G_OPTION_ARG_NONE,
     "Go on when the table's 16-bit words cannot hold every position (those words wrap)", nullptr},
    {"format", G_OPTION_ARG_STRING, "text (default) or json", "FORMAT"},
    {"outside", G_OPTION_ARG_NONE, "Compute a pixel outside the image too", nullptr},
    {"before-table", G_OPTION_ARG_NONE,
     "Answer as a process does before it computes any table (default: after the table for --size)", nullptr},
    {"allow-fold", G_OPTION_ARG_NONE, "Write a set whose mapping or computed table folds over all the same", nullptr},
    {"allow-departure", G_OPTION_ARG_NONE,
     "Write a set whose computed table departs from the lens by more than 2 pixels all the same", nullptr},
    {"normalise", G_OPTION_ARG_NONE,
     "Rescale the set so that its largest k over the picture is 1 (the corrected picture zoomed), leaving the "
     "fit limit idle",
     nullptr},

    {"coefficient", G_OPTION_ARG_STRING_ARRAY, "Set a coefficient, e.g. c3=0.12 (repeatable)", "cN=VALUE"},
    {"optical-axis", G_OPTION_ARG_STRING, "Set the optical axis", "X,Y,R"},
    {"alignment", G_OPTION_ARG_STRING, "Set the alignment (clamped to 0 .. 1)", "A"},
    {"mode", G_OPTION_ARG_STRING, "Set the correction mode (0, 1 or 2)", "M"},
    {"size", G_OPTION_ARG_STRING, "Image size the optical axis must lie in (default 1920x1080)", "WxH"},

    {"grid", G_OPTION_ARG_NONE, "Draw the table's grid lines", nullptr},
    {"size", G_OPTION_ARG_STRING, "Picture size (default 1920x1080)", "WxH"},
    {"square", G_OPTION_ARG_STRING, "Side of a square in pixels (default 60)", "N"},
    {"dry-run", G_OPTION_ARG_NONE, "Convert and check, but write nothing", nullptr},
    {"count", G_OPTION_ARG_STRING, "Stop after N updates", "N"},

    {"profile-aspect", G_OPTION_ARG_STRING, "Aspect ratio of the pictures the profile was calibrated on", "W:H"},
    {"profile-crop", G_OPTION_ARG_STRING, "Crop factor of the camera the profile was calibrated on", "C"},
    {"crop-factor", G_OPTION_ARG_STRING, "Crop factor of this camera's sensor (default: the profile's)", "C"},
    // Names as given, taken as UTF-8 whatever the locale's character set.
    {"lens", G_OPTION_ARG_FILENAME, "The lens model as the database spells it, in any of its languages", "MODEL"},
    {"maker", G_OPTION_ARG_FILENAME, "The lens maker, where lenses of several makers have the model", "MAKER"},
    {"focal", G_OPTION_ARG_STRING, "Focal length in millimetres", "MM"},
    {"database", G_OPTION_ARG_FILENAME, "Lensfun database directory (default: the installed one)", "DIR"},
    {"profile-crop", G_OPTION_ARG_STRING, "The lens's profile calibrated at this crop factor, where there are several",
     "C"},
    {"mount", G_OPTION_ARG_FILENAME, "The lens for this mount, where the database has it for several", "MOUNT"},
    {"allow-extrapolation", G_OPTION_ARG_NONE,
     "Import a profile whose picture reaches more than 5 % beyond the radius it was calibrated on", nullptr},

    {"board", G_OPTION_ARG_STRING, "Inner corners of the checkerboard", "COLSxROWS"},
    {"square", G_OPTION_ARG_STRING, "Side of a square, in millimetres (default 1)", "MM"},
    {"terms", G_OPTION_ARG_STRING, "Coefficients to fit, with c1 and c3 (default c1,c2,c3,c4)", "LIST"},
    {"fix-axis", G_OPTION_ARG_NONE, "Keep the configuration's optical axis", nullptr},
    {"write", G_OPTION_ARG_NONE, "Store the result in the configuration", nullptr},
    {"dry-run", G_OPTION_ARG_NONE, "Write nothing (the default)", nullptr},
    {"table-size", G_OPTION_ARG_STRING, "Size of the table the configuration serves (default: the pictures')", "WxH"},
    {"scale-axis", G_OPTION_ARG_NONE, "Write the axis scaled from the pictures' size to --table-size", nullptr},
    {"jobs", G_OPTION_ARG_STRING, "Pictures searched at once (default: one per CPU the process may use)", "N"},

    {"root", G_OPTION_ARG_FILENAME, "Camera root to serve, used in place", "DIR"},
    {"bus", G_OPTION_ARG_STRING, "Serve on this bus instead of a private one", "ADDRESS"},
    {"block-type", G_OPTION_ARG_STRING, "Camera block type (default quib-sim)", "TYPE"},
    {"auto", G_OPTION_ARG_STRING, "Automatic coefficients of the lens (default: the current ones)", "C1,C2,C3,C4"},
};

// Compares the number of rows only; their order and their texts are not checked. option_count
// comes from the last enumerator, lens_automatic, which is 52, so 53 rows are needed. An option
// added after lens_automatic must also replace it in the definition of option_count, or a
// forgotten row would go unnoticed here and the lookup below would read past the table's end.
static_assert(std::size(option_table) == option_count, "one row per Option");

} // namespace

// The index is used without a range check, so `option` must be one of the named enumerators and
// not a number cast to Option. The reference points into static storage: it stays valid for the
// whole run, and callers may keep it or its strings without copying. Neighbouring enumerators are
// neighbouring rows, so a group such as camera_options, root to online, covers rows 0 to 5.
const OptionSpec &option_spec(Option option) { return option_table[static_cast<std::size_t>(option)]; }

} // namespace lc::tools
