// preview and checkerboard: the corrected picture of an image as the
// dewarp block would make it from the table, and a test picture to feed it.
#include "common/command_errors.hpp"
#include "common/number_parsing.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens-correction/table_accuracy.hpp"
#include "lens-engineering/checkerboard.hpp"
#include "lens-engineering/image_file.hpp"
#include "lens-engineering/table_resampling.hpp"

#include <algorithm>
#include <cstring>

namespace lc::tools {
namespace {

const CommandSpec preview_syntax{
    "lens-correction preview", "IN OUT",
    "Write the corrected picture of IN to OUT (PNG): each pixel taken from IN where the table maps it.",
    "The table is computed for IN's size and interpolated bilinearly between its grid points, as the\n"
    "dewarp block does; IN is sampled bilinearly, and positions outside it are black.\n"
    "--grid draws the table's grid lines, every 32 pixels, in red.\n"
    "IN may be any format gdk-pixbuf reads, e.g. a picture from 'lens-correction checkerboard'.\n"
    "Read-only: offline the library runs on a scratch copy of the files."};

const CommandSpec checkerboard_syntax{"lens-correction checkerboard", "OUT",
                                      "Write a black and white checkerboard to OUT (PNG), a test picture for "
                                      "preview.",
                                      nullptr};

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

// The geometry options without --size: the picture decides it.
std::vector<GOptionEntry> entries_without_size(GeometryOptions &options) {
    auto entries = geometry_entries(options);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const GOptionEntry &entry) { return std::strcmp(entry.long_name, "size") == 0; }),
                  entries.end());
    return entries;
}

} // namespace

int run_preview(int argc, char **argv) {
    CameraOptions camera;
    GeometryOptions geometry_options;
    gboolean grid = FALSE;
    auto entries = entries_without_size(geometry_options);
    entries.push_back({"grid", 0, 0, G_OPTION_ARG_NONE, &grid, "Draw the table's grid lines", nullptr});
    const auto arguments = parse_options(preview_syntax, argc, argv, entries, {camera_option_group(camera)});
    if (!arguments)
        return 0;
    expect_arguments(preview_syntax, *arguments, 2, 2);
    const engineering::RgbImage input = read_input((*arguments)[0]);

    CameraSession session(camera, Access::read_only);
    geometry_options.size.value = g_strdup_printf("%ux%u", input.width, input.height);
    const TransformationTable table = compute_table(prepare_geometry(geometry_options));
    write_output(engineering::resample_through_table(input, interpolation_of(table), {grid != FALSE}),
                 (*arguments)[1]);
    return 0;
}

int run_checkerboard(int argc, char **argv) {
    OptionString size, square;
    const std::vector<GOptionEntry> entries{
        {"size", 0, 0, G_OPTION_ARG_STRING, &size.value, "Picture size (default 1920x1080)", "WxH"},
        {"square", 0, 0, G_OPTION_ARG_STRING, &square.value, "Side of a square in pixels (default 60)", "N"},
    };
    const auto arguments = parse_options(checkerboard_syntax, argc, argv, entries);
    if (!arguments)
        return 0;
    expect_arguments(checkerboard_syntax, *arguments, 1, 1);
    const ImageSize picture = size ? parse_size("--size", size.value) : default_image_size;
    if (picture.width > largest_side || picture.height > largest_side)
        throw UsageError("--size: at most " + std::to_string(largest_side) + " pixels a side");
    const uint32_t side = square ? parse_uint32("--square", square.value) : default_square;
    if (side == 0)
        throw UsageError("--square: give at least 1");
    write_output(engineering::checkerboard(picture.width, picture.height, side), (*arguments)[0]);
    return 0;
}

} // namespace lc::tools
