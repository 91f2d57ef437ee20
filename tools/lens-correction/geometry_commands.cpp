// point, fov and crop-factor: one computation each, printed as a record.
// The arguments are refused before the library is set up where they can
// be, and where the model has no answer for them.
#include "common/number_parsing.hpp"
#include "common/output.hpp"
#include "common/record.hpp"
#include "common/reporting.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/geometry_setup.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"

#include <array>

namespace lc::tools {
namespace {

// The library on the camera, with the geometry of the command line; the
// record is written when the command has made it.
struct GeometryRun {
    explicit GeometryRun(const CommandLine &line)
        : format(record_format(line.text(Option::report_format))), session(line, Access::read_only),
          geometry(prepare_geometry(line)) {}
    void write(const Record &record) {
        Output out;
        write_record(record, format, out.get());
        out.finish();
    }
    RecordFormat format;
    CameraSession session;
    Geometry geometry;
};

// An angle of view is more than nothing and less than a half turn.
double angle(const char *what, const std::string &text) {
    const double value = parse_double(what, text);
    if (!(value > 0 && value < 180))
        throw UsageError(std::string(what) + ": " + text +
                         " is not an angle of view in degrees, above 0 and below 180");
    return value;
}

int run_point(const CommandLine &line) {
    const int32_t x = parse_int32("X", line.argument(0));
    const int32_t y = parse_int32("Y", line.argument(1));
    const ImageSize size = image_size(line.text(Option::size));
    const bool inside =
        x >= 0 && y >= 0 && static_cast<uint32_t>(x) < size.width && static_cast<uint32_t>(y) < size.height;
    if (!inside && !line.flag(Option::outside))
        throw UsageError("(" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                         std::to_string(size.width) + "x" + std::to_string(size.height) + " image: X 0 .. " +
                         std::to_string(size.width - 1) + ", Y 0 .. " + std::to_string(size.height - 1) +
                         " (--outside computes it anyway)");
    GeometryRun run(line);
    int32_t out_x = 0, out_y = 0;
    lens_correction_calculate_lens_corrected_point_i(x, y, &out_x, &out_y);
    run.write(Record::group().add("x", Record::integer(out_x)).add("y", Record::integer(out_y)));
    return 0;
}

int run_fov(const CommandLine &line) {
    const double hfov = angle("HFOV", line.argument(0));
    const double vfov = angle("VFOV", line.argument(1));
    GeometryRun run(line);
    double out_h = 0, out_v = 0;
    lens_correction_calculate_lens_corrected_fov(hfov, vfov, &out_h, &out_v);
    run.write(Record::group().add("hfov", Record::real(out_h)).add("vfov", Record::real(out_v)));
    return 0;
}

int run_crop_factor(const CommandLine &line) {
    std::array<double, 4> c{};
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = parse_double("C" + std::to_string(i + 1), line.argument(i));
    GeometryRun run(line);
    run.write(Record::group().add("crop_factor",
                                  Record::real(lens_correction_calculate_crop_factor(c[0], c[1], c[2], c[3]))));
    return 0;
}

const std::vector<Option> geometry_options{Option::size, Option::mode, Option::automatic, Option::report_format};

} // namespace

const Command point_command{"point",
                            "the corrected position of one pixel",
                            {"X Y",
                             "Print the corrected position of pixel (X, Y) of the image.",
                             "The pixel must lie in the image (--size, default 1920x1080), unless --outside.\n"
                             "Read-only: what the library writes stays in memory.",
                             2,
                             2,
                             {Option::size, Option::mode, Option::automatic, Option::report_format, Option::outside},
                             &camera_options},
                            run_point};

const Command fov_command{"fov",
                          "the field of view of the corrected image",
                          {"HFOV VFOV",
                           "Print the field of view of the corrected image, in degrees (each above 0, below 180).",
                           read_only_note, 2, 2, geometry_options, &camera_options},
                          run_fov};

const Command crop_factor_command{"crop-factor",
                                  "the crop factor of four coefficients",
                                  {"C1 C2 C3 C4",
                                   "Print the scale that keeps the alignment radius in place for these coefficients.",
                                   read_only_note, 4, 4, geometry_options, &camera_options},
                                  run_crop_factor};

} // namespace lc::tools
