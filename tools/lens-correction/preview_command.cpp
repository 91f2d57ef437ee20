// preview, distort and checkerboard: the corrected picture of an image as
// the dewarp block would make it from the table, the picture the lens
// would make of a straight one, and a test picture to feed them.
#include "common/number_parsing.hpp"
#include "common/output.hpp"
#include "common/reporting.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens-correction/table_accuracy.hpp"
#include "lens-engineering/checkerboard.hpp"
#include "lens-engineering/image_file.hpp"
#include "lens-engineering/table_resampling.hpp"

#include <sys/stat.h>

#include <cstdio>

namespace lc::tools {
namespace {

// Shared by the help of preview and distort, each of which puts its own sentences in front.
constexpr const char *picture_notes =
    "IN must have the size the configuration is made for (--size, default 1920x1080), and the optical axis\n"
    "must lie in it. The table is computed for that size and interpolated bilinearly between its grid\n"
    "points, as the dewarp block does; when its 16-bit words cannot hold its positions the command fails\n"
    "unless --allow-wrap. IN may be any format gdk-pixbuf reads, e.g. a picture from 'lens-correction\n"
    "checkerboard'; its size is read from its header before it is decoded. OUT may not be IN; its format is\n"
    "the one its extension names (PNG without one), and it is replaced in one step, so that it holds either\n"
    "the old picture or the whole new one. Prints 'wrote OUT (WxH FORMAT)'.\n"
    "Read-only: what the library writes stays in memory.";

// preview_command keeps a pointer into this string, so the string must be defined above it:
// objects within a file are initialised in order of definition. The same holds for
// distort_description.
const std::string preview_description =
    std::string("IN is sampled bilinearly where the table maps each pixel; positions outside it are black.\n"
                "--grid draws the table's grid lines, every 32 pixels, in red.\n") +
    picture_notes;

const std::string distort_description =
    std::string("Each pixel of OUT takes IN where the interpolated table maps onto that pixel, so that preview of\n"
                "OUT gives IN back; pixels onto which no position maps are black.\n") +
    picture_notes;

// The side of a square in pixels when --square is absent; a 1920x1080 picture then has 32 by 18
// squares.
constexpr uint32_t default_square = 60;
// Far beyond any sensor, and within what gdk-pixbuf and memory take.
constexpr uint32_t largest_side = 16384;

// A picture the user names that cannot be read is a bad argument.
engineering::PictureFile open_input(const std::string &path) {
    try {
        return engineering::PictureFile::open(path);
    } catch (const engineering::ImageFileError &error) {
        throw UsageError(error.what());
    }
}

// A picture that decodes only in part is corrected all the same, with a
// warning: what is missing is drawn grey or black, and the rest is right.
engineering::RgbImage decode_input(const engineering::PictureFile &file) {
    try {
        // Two outcomes are kept apart: text in `damage` comes with an image that can be used,
        // while an exception means there is none.
        std::string damage;
        engineering::RgbImage image = file.decode(&damage);
        if (!damage.empty())
            report("warning: %s: %s", file.path().c_str(), damage.c_str());
        return image;
    } catch (const engineering::ImageFileError &error) {
        throw UsageError(error.what());
    }
}

// Refused before any work: a name whose extension is of no format the
// tool writes.
std::string output_format(const std::string &path) {
    try {
        return engineering::image_format_for(path);
    } catch (const engineering::ImageFileError &error) {
        throw UsageError(error.what());
    }
}

// An error here is a Failure and not a UsageError, since callers have already had the name's
// extension checked by output_format. The line on stdout is printed after the picture is written,
// so a failed write is never announced as done.
void write_output(const engineering::RgbImage &image, const std::string &path) {
    std::string format;
    try {
        format = engineering::write_image(image, path);
    } catch (const engineering::ImageFileError &error) {
        throw Failure(error.what());
    }
    Output out;
    std::fprintf(out.get(), "wrote %s (%ux%u %s)\n", path.c_str(), image.width, image.height, format.c_str());
    out.finish();
}

// Whether the two names are one file (the same name, or a link to it).
bool same_file(const std::string &a, const std::string &b) {
    if (a == b)
        return true;
    // stat follows symbolic links, and hard links share an inode, so device and inode together
    // identify the file under either kind of link. When OUT does not exist yet its stat fails, and
    // the names count as different.
    struct stat first = {};
    struct stat second = {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

enum class Direction { correct, distort };

// The common path of preview and distort. The cheap refusals come first (same file, unknown
// format, wrong size), then the decoding, and last the camera session and the table, so a bad
// argument is reported before the costly work starts.
int run_through_table(const CommandLine &line, Direction direction) {
    const std::string in = line.argument(0), out = line.argument(1);
    if (same_file(in, out))
        throw UsageError(out + " is the input: write the picture to another file");
    // Called for its exception alone; write_output gets the format again from write_image.
    output_format(out);
    const ImageSize size = image_size(line.text(Option::size));
    // From the header: a picture of another size is refused before it is
    // decoded, however large it is.
    const engineering::PictureFile file = open_input(in);
    const engineering::ImageDimensions header = file.dimensions();
    // Both sides must be equal, since the table is computed for one size and the picture is not
    // scaled: 1280x720 is refused against the default 1920x1080, although the proportions agree.
    if (size.width != header.width || size.height != header.height)
        throw UsageError(in + " is " + std::to_string(header.width) + "x" + std::to_string(header.height) +
                         ", but the table is for " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                         " (--size, default 1920x1080): give --size for a configuration made for that picture");
    const engineering::RgbImage input = decode_input(file);
    // Opened before the geometry is prepared and the table computed, and kept until the function
    // returns.
    CameraSession session(line, Access::read_only);
    const TransformationTable table = compute_table(prepare_geometry(line));
    // Has to precede the interpolation: a table whose words cannot hold its positions stops the
    // command here, before OUT is touched, unless --allow-wrap is given.
    require_words_hold_positions(table, line.flag(Option::allow_wrap));
    const engineering::TableInterpolation interpolation = interpolation_of(table);
    // Correcting looks up, for each output pixel, the position the table gives in the input;
    // distorting needs the inverse of that mapping. The grid is drawn in the first case only, and
    // distort does not offer --grid.
    write_output(direction == Direction::correct
                     ? engineering::resample_through_table(input, interpolation, {line.flag(Option::grid)})
                     : engineering::resample_through_inverse(input, interpolation),
                 out);
    return 0;
}

int run_preview(const CommandLine &line) { return run_through_table(line, Direction::correct); }
int run_distort(const CommandLine &line) { return run_through_table(line, Direction::distort); }

// Draws its picture from the options alone, with neither a camera session nor a table.
int run_checkerboard(const CommandLine &line) {
    const ImageSize picture = image_size(line.text(Option::picture_size));
    // The limit itself is allowed: 16384 passes and 16385 is refused. The check comes before the
    // picture is made, so an absurd size does not reach the allocation.
    if (picture.width > largest_side || picture.height > largest_side)
        throw UsageError("--size: at most " + std::to_string(largest_side) + " pixels a side");
    const char *square = line.text(Option::square);
    // Zero can only come from the user, as the default is 60; it is refused below because squares
    // without a side cannot tile a picture.
    const uint32_t side = square ? parse_uint32("--square", square) : default_square;
    if (side == 0)
        throw UsageError("--square: give at least 1");
    // Refuses an unusable extension before the picture is drawn.
    output_format(line.argument(0));
    write_output(engineering::checkerboard(picture.width, picture.height, side), line.argument(0));
    return 0;
}

} // namespace

// The two 2s are the least and the greatest number of arguments; run_through_table reads arguments
// 0 and 1 on the strength of them.
const Command preview_command{
    "preview",
    "the corrected picture of an image, through the table",
    {"IN OUT",
     "Write the corrected picture of IN to OUT: each pixel taken from IN where the table maps it.",
     preview_description.c_str(),
     2,
     2,
     {Option::size, Option::mode, Option::automatic, Option::grid, Option::allow_wrap},
     &camera_options},
    run_preview};

// Takes the options of preview except --grid, which the inverse resampling has no use for.
const Command distort_command{"distort",
                              "the picture the lens would make of a straight one (the inverse of preview)",
                              {"IN OUT",
                               "Write to OUT the picture the lens makes of the straight picture IN.",
                               distort_description.c_str(),
                               2,
                               2,
                               {Option::size, Option::mode, Option::automatic, Option::allow_wrap},
                               &camera_options},
                              run_distort};

// Uses Option::picture_size where the other two use Option::size: here the size is that of the
// picture to draw, not of a configuration. It has no camera options, as it opens no session.
const Command checkerboard_command{"checkerboard",
                                   "a checkerboard test picture for preview and distort",
                                   {"OUT",
                                    "Write a black and white checkerboard to OUT, a test picture for preview.",
                                    "OUT's format is the one its extension names (PNG without one).",
                                    1,
                                    1,
                                    {Option::picture_size, Option::square}},
                                   run_checkerboard};

} // namespace lc::tools
