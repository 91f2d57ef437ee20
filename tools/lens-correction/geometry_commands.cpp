// point, fov and crop-factor: one computation each, printed as key=value
// lines.
#include "common/number_parsing.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/geometry_setup.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"

#include <array>
#include <cstdio>

namespace lc::tools {
namespace {

constexpr const char *read_only_note = "Read-only: offline the library runs on a scratch copy of the files.";

const CommandSpec point_spec{"lens-correction point", "X Y", "Print the corrected position of pixel (X, Y).",
                             read_only_note};
const CommandSpec fov_spec{"lens-correction fov", "HFOV VFOV",
                           "Print the field of view of the corrected image, in degrees.", read_only_note};
const CommandSpec crop_spec{"lens-correction crop-factor", "C1 C2 C3 C4",
                            "Print the scale that keeps the alignment radius in place for these coefficients.",
                            read_only_note};

// `parse` turns the arguments into the computation, so that bad arguments
// are refused before the library is set up.
template <typename Parse>
int run_computation(const CommandSpec &syntax, std::size_t count, int argc, char **argv, Parse parse) {
    CameraOptions camera;
    GeometryOptions geometry_options;
    const auto arguments =
        parse_options(syntax, argc, argv, geometry_entries(geometry_options), {camera_option_group(camera)});
    if (!arguments)
        return 0;
    expect_arguments(syntax, *arguments, count, count);
    const auto compute = parse(*arguments);
    CameraSession session(camera, Access::read_only);
    prepare_geometry(geometry_options);
    compute();
    return 0;
}

} // namespace

int run_point(int argc, char **argv) {
    return run_computation(point_spec, 2, argc, argv, [](const std::vector<std::string> &args) {
        const int32_t x = parse_int32("X", args[0]);
        const int32_t y = parse_int32("Y", args[1]);
        return [=] {
        int32_t out_x = 0, out_y = 0;
        lens_correction_calculate_lens_corrected_point_i(x, y, &out_x, &out_y);
        std::printf("x=%d\ny=%d\n", out_x, out_y);
        };
    });
}

int run_fov(int argc, char **argv) {
    return run_computation(fov_spec, 2, argc, argv, [](const std::vector<std::string> &args) {
        const double hfov = parse_double("HFOV", args[0]);
        const double vfov = parse_double("VFOV", args[1]);
        return [=] {
        double out_h = 0, out_v = 0;
        lens_correction_calculate_lens_corrected_fov(hfov, vfov, &out_h, &out_v);
        std::printf("hfov=%s\nvfov=%s\n", format_double(out_h).c_str(), format_double(out_v).c_str());
        };
    });
}

int run_crop_factor(int argc, char **argv) {
    return run_computation(crop_spec, 4, argc, argv, [](const std::vector<std::string> &args) {
        std::array<double, 4> c{};
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] = parse_double("C" + std::to_string(i + 1), args[i]);
        return [=] {
        std::printf("crop_factor=%s\n", format_double(lens_correction_calculate_crop_factor(c[0], c[1], c[2], c[3]))
                                            .c_str());
        };
    });
}

} // namespace lc::tools
