// check: whether a coefficient set is sound for an image: one-to-one out to
// the farthest corner, and with a crop-factor iteration that converges.
#include "common/number_parsing.hpp"
#include "common/reporting.hpp"
#include "fixmath/q_format.hpp"
#include "geometry/crop_factor.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/model_under_study.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens-engineering/fold_over.hpp"
#include "state/state.hpp"

#include <cstdio>
#include <string>

namespace lc::tools {
namespace {

constexpr const char *description =
    "Without coefficients the set the mode uses is checked (mode 2: the automatic set and its crop factor).\n"
    "The mapping is one-to-one while r*k(r) keeps increasing, that is up to the first radius where\n"
    "c1 + 2*c2*r + 3*c3*r^2 + 4*c4*r^3 changes sign; radii are in units of half the smaller image side,\n"
    "scaled as the model scales them. The crop-factor iteration is run for alignments 0 and 1.\n"
    "Exit status: 0 sound, 1 the image folds over or an iteration does not converge, 2 bad arguments.\n"
    "Read-only: offline the library runs on a scratch copy of the files.";

std::string number(double value) { return format_digits(value, 6); }

std::string pixel(engineering::PixelPosition p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

const char *describe(CropFactorEnd end) {
    switch (end) {
    case CropFactorEnd::converged:
        return "converges";
    case CropFactorEnd::axis_on_edge:
        return "converges (alignment radius 0, scale 1.0)";
    case CropFactorEnd::mapped_radius_zero:
        return "does not converge: the mapped radius became 0";
    case CropFactorEnd::exhausted:
        break;
    }
    return "does not converge within 100 steps";
}

bool report_fold_over(const engineering::ModelGeometry &geometry) {
    const auto fold = engineering::analyse_fold_over(geometry);
    std::printf("one_to_one=%s\n", fold.one_to_one ? "yes" : "no");
    std::printf("fold_radius=%s\n", fold.fold_radius ? number(*fold.fold_radius).c_str() : "none");
    std::printf("corner_radius=%s\ncorner_pixel=%s\n", number(fold.corner.model_radius).c_str(),
                pixel(fold.corner.pixel).c_str());
    if (fold.fold_pixel) {
        std::printf("fold_pixel=%s\n", pixel(*fold.fold_pixel).c_str());
        report("the mapping folds over at radius %s, pixel (%d, %d), inside the farthest corner (%d, %d) at radius %s",
               number(*fold.fold_radius).c_str(), fold.fold_pixel->x, fold.fold_pixel->y, fold.corner.pixel.x,
               fold.corner.pixel.y, number(fold.corner.model_radius).c_str());
    }
    const auto range = engineering::polynomial_range(geometry);
    std::printf("polynomial_min=%s\npolynomial_min_radius=%s\npolynomial_max=%s\npolynomial_max_radius=%s\n",
                number(range.min_value).c_str(), number(range.min_radius).c_str(), number(range.max_value).c_str(),
                number(range.max_radius).c_str());
    return fold.one_to_one;
}

bool report_crop_factor(const CoefficientSet &set) {
    const int f = lens_state.math_frac_bits;
    bool all_converge = true;
    for (const int alignment : {0, 1}) {
        CropFactorInputs inputs = crop_factor_inputs(set);
        inputs.alignment = q_from_double(alignment, f);
        const CropFactorIteration iteration = iterate_crop_factor(set, alignment_radius(inputs), f);
        std::printf("crop_factor_alignment%d=%s\ncrop_factor_alignment%d_steps=%d\n"
                    "crop_factor_alignment%d_converges=%s\n",
                    alignment, format_double(q_to_double(iteration.scale, f)).c_str(), alignment,
                    iteration.replacements, alignment, iteration.converges() ? "yes" : "no");
        if (!iteration.converges())
            report("the crop-factor iteration for alignment %d %s", alignment, describe(iteration.end));
        all_converge = all_converge && iteration.converges();
    }
    return all_converge;
}

std::optional<std::array<double, 4>> given_coefficients(const std::vector<std::string> &arguments) {
    if (arguments.empty())
        return std::nullopt;
    if (arguments.size() != 4)
        throw UsageError("expects no coefficients or all four, C1 C2 C3 C4, got " + std::to_string(arguments.size()));
    std::array<double, 4> c{};
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = parse_double("C" + std::to_string(i + 1), arguments[i]);
    return c;
}

int run_check(const CommandLine &line) {
    const auto given = given_coefficients(line.arguments());
    CameraSession session(line, Access::read_only);
    const Geometry geometry = prepare_geometry(line);
    const CorrectionModel model = model_under_study(geometry, given);
    const engineering::ModelGeometry analysed = model_geometry(model, geometry);
    std::printf("coefficients=%s\nscale=%s\n", join_doubles(analysed.coefficients.data(), 4).c_str(),
                format_double(analysed.scale).c_str());
    const bool one_to_one = report_fold_over(analysed);
    const bool converges = report_crop_factor(model.coefficients);
    return one_to_one && converges ? 0 : exit_failure;
}

} // namespace

const Command check_command{
    "check",
    "whether coefficients fold the image over; crop-factor convergence",
    {"[C1 C2 C3 C4]",
     "Check coefficients for an image size: fold-over, polynomial range, crop-factor convergence.",
     description,
     0,
     4,
     {Option::size, Option::mode, Option::automatic},
     &camera_options},
    run_check};

} // namespace lc::tools
