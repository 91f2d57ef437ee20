// check: whether a coefficient set is sound for an image: one-to-one out to
// the farthest corner, with a crop-factor iteration that converges, and
// with a table whose 16-bit words hold its positions and that stays within
// the tolerance of the model without the fit limit.
#include "common/number_parsing.hpp"
#include "common/output.hpp"
#include "common/record.hpp"
#include "common/reporting.hpp"
#include "common/table_soundness.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/decoded_table.hpp"
#include "lens-correction/model_under_study.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens-engineering/fold_over.hpp"
#include "tools_interface/inspection.hpp"

#include <string>

namespace lc::tools {
namespace {

// The slope quoted in the text is the derivative of r*k(r) with k(r) = c1 + c2*r + c3*r^2 +
// c4*r^3. With c1 = 1, c2 = -0.25 and the rest 0 it is 1 - 0.5*r, which reaches zero at r = 2, the
// fold radius. For the word range, 4 fraction bits give 2^11, so positions run from -2048 to 2047
// pixels. The text repeats limits and key names that the code uses, so a change to either has to
// be made in both.
constexpr const char *description =
    "Without coefficients the set the mode uses is checked (mode 2: the automatic set and its crop factor).\n"
    "The mapping is one-to-one while r*k(r) keeps increasing, from the axis (so c1 must be positive, or\n"
    "c1 0 and the next term positive) up to the first radius where c1 + 2*c2*r + 3*c3*r^2 + 4*c4*r^3\n"
    "changes sign; radii are in units of half the smaller image side, scaled as the model scales them.\n"
    "The table the library computes for the set, fit limit and whole pixels included, must keep every\n"
    "pair of neighbouring grid points in order (x along a row, y down a column) and stay within 2 pixels\n"
    "of the same set and scale without the fit limit, in real numbers, at every grid point (table_sound;\n"
    "else table_flaw, folds between table_flaw_from and table_flaw_to, or departs). departure_largest is\n"
    "the largest distance and departure_at its grid point; fit_limit_points counts the grid points whose\n"
    "factor the fit limit changes. The grid points past the right and bottom edges count: the dewarp\n"
    "interpolates the last rows and columns of the picture from them. The same judgement refuses a set in\n"
    "set and the imports.\n"
    "The crop-factor iteration is run for alignments 0 and 1.\n"
    "The table's 16-bit words hold positions from -2^(15-HWFracBits) to 2^(15-HWFracBits)-1 pixels\n"
    "(word_min, word_max); position_min and position_max are those of the table for the image size.\n"
    "Exit status: 0 sound; 1 the image folds over, an iteration does not converge or the words do not\n"
    "hold the positions; 2 bad usage. Read-only: what the library writes stays in memory.";

std::string pixel_text(engineering::PixelPosition p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// Turns a fold-over analysis made by the caller into record keys and a message, and returns its
// one_to_one verdict. The verdict does not depend on which message is printed, or on whether one
// is.
bool report_fold_over(const engineering::ModelGeometry &geometry, const engineering::FoldOver &fold, Record &record) {
    record.add("one_to_one", Record::flag(fold.one_to_one))
        .add("fold_radius", fold.fold_radius ? Record::real(*fold.fold_radius, 6) : Record::none())
        .add("corner_radius", Record::real(fold.corner.model_radius, 6))
        .add("corner_pixel", Record::position(fold.corner.pixel.x, fold.corner.pixel.y));
    // Unlike fold_radius, which is written as none when there is no value, this key is left out
    // altogether, so a reader of the record must not expect it.
    if (fold.fold_pixel)
        record.add("fold_pixel", Record::position(fold.fold_pixel->x, fold.fold_pixel->y));
    switch (fold.shape) {
    case engineering::MappedRadius::constant:
        report("r*k(r) is 0 at every radius: the mapping puts the whole image onto the optical axis");
        break;
    case engineering::MappedRadius::not_rising_at_axis:
        report("r*k(r) does not increase from the optical axis out (k(r) is not positive there): the mapping "
               "is not one-to-one");
        break;
    case engineering::MappedRadius::increasing:
        // A fold radius without a fold pixel gives no message here; the record alone shows it. The
        // message dereferences fold_radius, so a fold pixel must come with a fold radius.
        if (fold.fold_pixel)
            report("the mapping folds over at radius %s, pixel %s, inside the farthest corner %s at radius %s",
                   format_digits(*fold.fold_radius, 6).c_str(), pixel_text(*fold.fold_pixel).c_str(),
                   pixel_text(fold.corner.pixel).c_str(), format_digits(fold.corner.model_radius, 6).c_str());
        break;
    }
    // Recorded for information in every case; the range has no part in the verdict.
    const auto range = engineering::polynomial_range(geometry);
    record.add("polynomial_min", Record::real(range.min_value, 6))
        .add("polynomial_min_radius", Record::real(range.min_radius, 6))
        .add("polynomial_max", Record::real(range.max_value, 6))
        .add("polynomial_max_radius", Record::real(range.max_radius, 6));
    return fold.one_to_one;
}

// The exhausted case leaves the switch for the last return, which also gives a value outside the
// enumeration a text. The 100 steps are written out here, not taken from the iteration, so the two
// must be kept in step.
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

// Runs the crop-factor iteration for both alignments whatever mode the camera is in, and returns
// true only if both converge. The keys are built from the alignment, for example
// crop_factor_alignment1_steps.
bool report_crop_factor(const CoefficientSet &set, Record &record) {
    const int f = inspection::snapshot().parameters.frame.frac_bits;
    bool all_converge = true;
    for (const int alignment : {0, 1}) {
        // A fresh copy for each round, so the alignment set below never reaches the library's own
        // parameters.
        GeometryParameters p = inspection::snapshot().parameters;
        // The parameters hold fixed-point numbers: with 10 fraction bits, alignment 1 is stored as
        // 1024, and a resulting scale of 1536 is recorded as 1.5.
        p.alignment = q_from_double(alignment, f);
        const CropFactorIteration iteration = inspection::crop_factor_iteration(p, set);
        const std::string key = "crop_factor_alignment" + std::to_string(alignment);
        record.add(key, Record::real(q_to_double(iteration.scale, f)))
            .add(key + "_steps", Record::integer(iteration.replacements))
            .add(key + "_converges", Record::flag(iteration.converges()));
        if (!iteration.converges())
            report("the crop-factor iteration for alignment %d %s", alignment, describe(iteration.end));
        // Accumulated instead of returned early, so that the second alignment is run and recorded
        // even when the first one fails.
        all_converge = all_converge && iteration.converges();
    }
    return all_converge;
}

// Checks whether the table's positions for this image size fit its 16-bit words. More fraction
// bits mean finer steps but a shorter range: 3 bits reach 4095 pixels, 4 bits only 2047. A
// position of 3000 therefore fits the first and not the second, and hw_frac_bits_max tells the
// user which setting would still do, or none.
bool report_word_range(const Geometry &geometry, const CorrectionModel &model, Record &record) {
    const WordFit fit = word_fit(table_layout(geometry.size.width, geometry.size.height), model);
    record.add("hw_frac_bits", Record::integer(fit.hw_frac_bits))
        .add("word_min", Record::integer(fit.range.lowest))
        .add("word_max", Record::integer(fit.range.highest))
        .add("position_min", Record::integer(fit.lowest))
        .add("position_max", Record::integer(fit.highest))
        .add("words_hold_positions", Record::flag(fit.fits()))
        .add("hw_frac_bits_max", fit.largest_fitting_hw ? Record::integer(*fit.largest_fitting_hw) : Record::none());
    if (!fit.fits())
        report("%s", unfit_words(fit).c_str());
    return fit.fits();
}

// The mapping the library's table computes, fit limit included.
bool report_table(const TableJudgement &judgement, ImageSize size, Record &record) {
    const auto &flaw = judgement.flaw;
    // Either fault makes the table unsound. When both are present, table_flaw and the message name
    // the fold, because the branches below test for it first.
    const bool sound = !flaw && !judgement.departs();
    record.add("table_sound", Record::flag(sound));
    if (flaw)
        record.add("table_flaw", Record::text("folds"))
            .add("table_flaw_from", Record::position(flaw->from.x, flaw->from.y))
            .add("table_flaw_to", Record::position(flaw->to.x, flaw->to.y));
    else if (!sound)
        record.add("table_flaw", Record::text("departs"));
    // Added for sound and folded tables as well, so the departure can be read even where it is not
    // the flaw named.
    add_departure(record, judgement);
    if (flaw)
        report("%s", describe_flaw(*flaw).c_str());
    else if (!sound)
        report("%s", describe_departure(judgement, size).c_str());
    return sound;
}

// Runs the four checks on one coefficient set and writes a single record. The session has to exist
// before the geometry is prepared and must outlive the checks, since they read parameters from the
// loaded library.
int run_check(const CommandLine &line) {
    const RecordFormat format = record_format(line.text(Option::report_format));
    const auto given = given_coefficients(line.arguments());
    CameraSession session(line, Access::read_only);
    const Geometry geometry = prepare_geometry(line);
    const CorrectionModel model = model_under_study(geometry, given);
    // The fold-over analysis works on this form of the model, while the table, crop-factor and
    // word checks take the model itself.
    const engineering::ModelGeometry analysed = smooth_model(model, geometry.size);
    Record record = Record::group();
    record.add("coefficients", Record::reals({analysed.coefficients.begin(), analysed.coefficients.end()}))
        .add("scale", Record::real(analysed.scale));
    const TableJudgement judgement = judge_table(geometry.size, model, inspection::snapshot().parameters.hw_frac_bits);
    // Each result gets a variable of its own. Joining the calls with && would stop at the first
    // failure and leave the later checks out of the record and the messages.
    const bool one_to_one = report_fold_over(analysed, judgement.fold, record);
    const bool grid_sound = report_table(judgement, geometry.size, record);
    const bool converges = report_crop_factor(model.coefficients, record);
    const bool fits = report_word_range(geometry, model, record);
    Output out;
    write_record(record, format, out.get());
    out.finish();
    // One failed check is enough for the failure status, and by then the whole record has been
    // written, so a script can read the reasons from it.
    return one_to_one && grid_sound && converges && fits ? 0 : exit_failure;
}

} // namespace

// The handler reads only the report format from the line itself and passes the line on to the
// session and the geometry setup for the other options.
const Command check_command{
    "check",
    "whether coefficients fold the image over; crop-factor convergence; the table's word range",
    {"[C1 C2 C3 C4]",
     "Check coefficients for an image size: fold-over, polynomial range, crop-factor convergence, word range.",
     description,
     0,
     4,
     {Option::size, Option::mode, Option::automatic, Option::report_format},
     &camera_options},
    run_check};

} // namespace lc::tools
