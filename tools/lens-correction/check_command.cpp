// check: whether a coefficient set is sound for an image: one-to-one out to
// the farthest corner, with a crop-factor iteration that converges, and
// with a table whose 16-bit words hold its positions.
#include "common/number_parsing.hpp"
#include "common/output.hpp"
#include "common/record.hpp"
#include "common/reporting.hpp"
#include "fixmath/q_format.hpp"
#include "geometry/crop_factor.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/decoded_table.hpp"
#include "lens-correction/model_under_study.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens-engineering/fold_over.hpp"
#include "state/state.hpp"

#include <string>

namespace lc::tools {
namespace {

constexpr const char *description =
    "Without coefficients the set the mode uses is checked (mode 2: the automatic set and its crop factor).\n"
    "The mapping is one-to-one while r*k(r) keeps increasing, from the axis (so c1 must be positive, or\n"
    "c1 0 and the next term positive) up to the first radius where c1 + 2*c2*r + 3*c3*r^2 + 4*c4*r^3\n"
    "changes sign; radii are in units of half the smaller image side, scaled as the model scales them.\n"
    "The crop-factor iteration is run for alignments 0 and 1.\n"
    "The table's 16-bit words hold positions from -2^(15-HWFracBits) to 2^(15-HWFracBits)-1 pixels\n"
    "(word_min, word_max); position_min and position_max are those of the table for the image size.\n"
    "Exit status: 0 sound; 1 the image folds over, an iteration does not converge or the words do not\n"
    "hold the positions; 2 bad usage. Read-only: the library runs on a scratch copy of the files.";

std::string pixel_text(engineering::PixelPosition p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

bool report_fold_over(const engineering::ModelGeometry &geometry, Record &record) {
    const auto fold = engineering::analyse_fold_over(geometry);
    record.flag("one_to_one", fold.one_to_one);
    if (fold.fold_radius)
        record.real("fold_radius", *fold.fold_radius, 6);
    else
        record.none("fold_radius");
    record.real("corner_radius", fold.corner.model_radius, 6)
        .position("corner_pixel", fold.corner.pixel.x, fold.corner.pixel.y);
    if (fold.fold_pixel)
        record.position("fold_pixel", fold.fold_pixel->x, fold.fold_pixel->y);
    switch (fold.shape) {
    case engineering::MappedRadius::constant:
        report("r*k(r) is 0 at every radius: the mapping puts the whole image onto the optical axis");
        break;
    case engineering::MappedRadius::not_rising_at_axis:
        report("r*k(r) does not increase from the optical axis out (k(r) is not positive there): the mapping "
               "is not one-to-one");
        break;
    case engineering::MappedRadius::increasing:
        if (fold.fold_pixel)
            report("the mapping folds over at radius %s, pixel %s, inside the farthest corner %s at radius %s",
                   format_digits(*fold.fold_radius, 6).c_str(), pixel_text(*fold.fold_pixel).c_str(),
                   pixel_text(fold.corner.pixel).c_str(), format_digits(fold.corner.model_radius, 6).c_str());
        break;
    }
    const auto range = engineering::polynomial_range(geometry);
    record.real("polynomial_min", range.min_value, 6)
        .real("polynomial_min_radius", range.min_radius, 6)
        .real("polynomial_max", range.max_value, 6)
        .real("polynomial_max_radius", range.max_radius, 6);
    return fold.one_to_one;
}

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

bool report_crop_factor(const CoefficientSet &set, Record &record) {
    const int f = lens_state.math_frac_bits;
    bool all_converge = true;
    for (const int alignment : {0, 1}) {
        CropFactorInputs inputs = crop_factor_inputs(set);
        inputs.alignment = q_from_double(alignment, f);
        const CropFactorIteration iteration = iterate_crop_factor(set, alignment_radius(inputs), f);
        const std::string key = "crop_factor_alignment" + std::to_string(alignment);
        record.real(key, q_to_double(iteration.scale, f))
            .integer(key + "_steps", iteration.replacements)
            .flag(key + "_converges", iteration.converges());
        if (!iteration.converges())
            report("the crop-factor iteration for alignment %d %s", alignment, describe(iteration.end));
        all_converge = all_converge && iteration.converges();
    }
    return all_converge;
}

bool report_word_range(const Geometry &geometry, const CorrectionModel &model, Record &record) {
    const WordFit fit = word_fit(table_layout(geometry.size.width, geometry.size.height), model);
    record.integer("hw_frac_bits", lens_state.hw_frac_bits)
        .integer("word_min", fit.range.lowest)
        .integer("word_max", fit.range.highest)
        .integer("position_min", fit.lowest)
        .integer("position_max", fit.highest)
        .flag("words_hold_positions", fit.fits());
    if (fit.largest_fitting_hw)
        record.integer("hw_frac_bits_max", *fit.largest_fitting_hw);
    else
        record.none("hw_frac_bits_max");
    if (!fit.fits())
        report("the table's 16-bit words cannot hold its positions with HWFracBits %d: they span %d .. %d, the "
               "words hold %d .. %d%s",
               lens_state.hw_frac_bits, fit.lowest, fit.highest, fit.range.lowest, fit.range.highest,
               fit.largest_fitting_hw
                   ? (" (HWFracBits " + std::to_string(*fit.largest_fitting_hw) + " or fewer hold them)").c_str()
                   : "");
    return fit.fits();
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
    const RecordFormat format = record_format(line.text(Option::record_format));
    const auto given = given_coefficients(line.arguments());
    CameraSession session(line, Access::read_only);
    const Geometry geometry = prepare_geometry(line);
    const CorrectionModel model = model_under_study(geometry, given);
    const engineering::ModelGeometry analysed = model_geometry(model, geometry);
    Record record;
    record.reals("coefficients", {analysed.coefficients.begin(), analysed.coefficients.end()})
        .real("scale", analysed.scale);
    const bool one_to_one = report_fold_over(analysed, record);
    const bool converges = report_crop_factor(model.coefficients, record);
    const bool fits = report_word_range(geometry, model, record);
    Output out;
    record.write(out.get(), format);
    out.finish();
    return one_to_one && converges && fits ? 0 : exit_failure;
}

} // namespace

const Command check_command{
    "check",
    "whether coefficients fold the image over; crop-factor convergence; the table's word range",
    {"[C1 C2 C3 C4]",
     "Check coefficients for an image size: fold-over, polynomial range, crop-factor convergence, word range.",
     description,
     0,
     4,
     {Option::size, Option::mode, Option::automatic, Option::record_format},
     &camera_options},
    run_check};

} // namespace lc::tools
