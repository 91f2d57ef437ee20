// preview and checkerboard: the corrected picture of an image as the
// dewarp block would make it from the table, and a test picture to feed it.
#include "common/number_parsing.hpp"
#include "common/reporting.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens-correction/table_accuracy.hpp"
#include "lens-engineering/checkerboard.hpp"
#include "lens-engineering/image_file.hpp"
#include "lens-engineering/table_resampling.hpp"

namespace lc::tools {
namespace {

constexpr const char *preview_description =
    "The table is computed for IN's size and interpolated bilinearly between its grid points, as the\n"
    "dewarp block does; IN is sampled bilinearly, and positions outside it are black.\n"
    "--grid draws the table's grid lines, every 32 pixels, in red.\n"
    "IN may be any format gdk-pixbuf reads, e.g. a picture from 'lens-correction checkerboard'.\n"
    "Read-only: offline the library runs on a scratch copy of the files.";

constexpr uint32_t default_square = 60;
// Far beyond any sensor, and within what gdk-pixbuf and memory take.
constexpr uint32_t largest_side = 16384;

engineering::RgbImage read_input(const std::string &path) {
    try {
        return engineering::read_image(path);
    } catch (const engineering::ImageFileError &error) {
        throw Failure(error.what());
    }
}

void write_output(const engineering::RgbImage &image, const std::string &path) {
    try {
        engineering::write_png(image, path);
    } catch (const engineering::ImageFileError &error) {
        throw Failure(error.what());
    }
}

int run_preview(const CommandLine &line) {
    const engineering::RgbImage input = read_input(line.argument(0));
    CameraSession session(line, Access::read_only);
    const TransformationTable table = compute_table(prepare_geometry(line, ImageSize{input.width, input.height}));
    write_output(engineering::resample_through_table(input, interpolation_of(table), {line.flag(Option::grid)}),
                 line.argument(1));
    return 0;
}

int run_checkerboard(const CommandLine &line) {
    const ImageSize picture = image_size(line.text(Option::picture_size));
    if (picture.width > largest_side || picture.height > largest_side)
        throw UsageError("--size: at most " + std::to_string(largest_side) + " pixels a side");
    const char *square = line.text(Option::square);
    const uint32_t side = square ? parse_uint32("--square", square) : default_square;
    if (side == 0)
        throw UsageError("--square: give at least 1");
    write_output(engineering::checkerboard(picture.width, picture.height, side), line.argument(0));
    return 0;
}

} // namespace

const Command preview_command{
    "preview",
    "the corrected picture of an image, through the table",
    {"IN OUT",
     "Write the corrected picture of IN to OUT (PNG): each pixel taken from IN where the table maps it.",
     preview_description,
     2,
     2,
     {Option::mode, Option::automatic, Option::grid},
     &camera_options},
    run_preview};

const Command checkerboard_command{"checkerboard",
                                   "a checkerboard test picture for preview",
                                   {"OUT",
                                    "Write a black and white checkerboard to OUT (PNG), a test picture for preview.",
                                    nullptr,
                                    1,
                                    1,
                                    {Option::picture_size, Option::square}},
                                   run_checkerboard};

} // namespace lc::tools
