// point, fov and crop-factor: one computation each, printed as key=value
// lines. The arguments are refused before the library is set up.
#include "common/number_parsing.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/geometry_setup.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"

#include <array>
#include <cstdio>

namespace lc::tools {
namespace {

// The library on the camera, with the geometry of the command line.
struct GeometrySession {
    explicit GeometrySession(const CommandLine &line) : session(line, Access::read_only) { prepare_geometry(line); }
    CameraSession session;
};

int run_point(const CommandLine &line) {
    const int32_t x = parse_int32("X", line.argument(0));
    const int32_t y = parse_int32("Y", line.argument(1));
    const GeometrySession session(line);
    int32_t out_x = 0, out_y = 0;
    lens_correction_calculate_lens_corrected_point_i(x, y, &out_x, &out_y);
    std::printf("x=%d\ny=%d\n", out_x, out_y);
    return 0;
}

int run_fov(const CommandLine &line) {
    const double hfov = parse_double("HFOV", line.argument(0));
    const double vfov = parse_double("VFOV", line.argument(1));
    const GeometrySession session(line);
    double out_h = 0, out_v = 0;
    lens_correction_calculate_lens_corrected_fov(hfov, vfov, &out_h, &out_v);
    std::printf("hfov=%s\nvfov=%s\n", format_double(out_h).c_str(), format_double(out_v).c_str());
    return 0;
}

int run_crop_factor(const CommandLine &line) {
    std::array<double, 4> c{};
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = parse_double("C" + std::to_string(i + 1), line.argument(i));
    const GeometrySession session(line);
    std::printf("crop_factor=%s\n",
                format_double(lens_correction_calculate_crop_factor(c[0], c[1], c[2], c[3])).c_str());
    return 0;
}

const std::vector<Option> geometry_options{Option::size, Option::mode, Option::automatic};

} // namespace

const Command point_command{
    "point",
    "the corrected position of one pixel",
    {"X Y", "Print the corrected position of pixel (X, Y).", read_only_note, 2, 2, geometry_options, &camera_options},
    run_point};

const Command fov_command{"fov",
                          "the field of view of the corrected image",
                          {"HFOV VFOV", "Print the field of view of the corrected image, in degrees.", read_only_note,
                           2, 2, geometry_options, &camera_options},
                          run_fov};

const Command crop_factor_command{"crop-factor",
                                  "the crop factor of four coefficients",
                                  {"C1 C2 C3 C4",
                                   "Print the scale that keeps the alignment radius in place for these coefficients.",
                                   read_only_note, 4, 4, geometry_options, &camera_options},
                                  run_crop_factor};

} // namespace lc::tools
