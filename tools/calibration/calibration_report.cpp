/*
 * Turns a finished CalibrationReport into one tree of records and hands it to write_record with
 * the format asked for. Small helpers turn each kind of value into text with a set precision, and
 * report_tree puts the results in order, from the fit through the table and OpenCV's reference to
 * the single pictures. Nothing is fitted here, but a few figures are derived on the way, such as
 * the ratio of the two rms errors. Optional results that are absent are left out, given as none or
 * marked skipped, so that a zero is not taken for a measurement.
 */
#include "calibration/calibration_report.hpp"

#include "common/record.hpp"

#include <glib.h>

#include <utility>

namespace lc::calibration {
namespace {

using tools::Record;

// format must hold exactly one conversion for a double. g_ascii_formatd keeps the decimal point in
// all locales, which scripts reading the JSON depend on.
std::string formatted(const char *format, double value) {
    char text[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_formatd(text, sizeof text, format, value);
    return text;
}

Record pixels(double value) { return Record::number(formatted("%.4f", value)); }
Record coefficient(double value) { return Record::number(formatted("%.7g", value)); }
// The library's fixed-point values read back exactly.
Record exact(double value) { return Record::number(formatted("%.17g", value)); }
Record count(std::size_t value) { return Record::number(std::to_string(value)); }

Record position(Position p) { return Record::numbers({formatted("%.2f", p.x), formatted("%.2f", p.y)}); }

// each chooses the precision: coefficient for fitted values, exact for the table's. Only the text
// is taken out of the Record it returns, to be gathered in one record of four numbers.
Record coefficients(const std::array<double, 4> &c, Record (*each)(double)) {
    std::vector<std::string> values;
    for (double v : c)
        values.push_back(each(v).value);
    return Record::numbers(std::move(values));
}

// The prefix lets several sets of errors stand in one group: with table_ the keys are
// table_corners, table_rms and table_largest, beside the plain ones of the fit.
void add_errors(Record &group, const ReprojectionError &errors, const std::string &prefix = "") {
    group.add(prefix + "corners", count(errors.corners));
    group.add(prefix + "rms", pixels(errors.rms()));
    group.add(prefix + "largest", pixels(errors.largest));
}

Record report_tree(const CalibrationReport &r) {
    Record root = Record::group();
    if (r.provenance) {
        Record from = Record::group();
        from.add("tool", Record::text(r.provenance->tool));
        from.add("date", Record::text(r.provenance->date));
        root.add("provenance", std::move(from));
    }
    root.add("units", Record::text("errors, axis, focal length and standard errors of the axis in pixels; radii in "
                                   "the model's unit (norm_radius pixels); coverage in percent of the picture"));
    root.add("board", Record::text(std::to_string(r.board.columns) + "x" + std::to_string(r.board.rows)));
    root.add("square", Record::number(formatted("%g", r.board.square)));
    root.add("picture_size", Record::text(std::to_string(r.size.width) + "x" + std::to_string(r.size.height)));
    root.add("norm_radius", Record::number(formatted("%g", engineering::norm_radius_for(r.size.width, r.size.height))));
    root.add("pictures_with_board", count(r.pictures_with_board()));

    const ModelFit &fit = r.result.fit;
    root.add("terms", Record::text(r.terms));
    root.add("coefficients", coefficients(fit.model.coefficients, coefficient));
    root.add("scale", Record::text(scale_rule_name(r.result.rule)));
    root.add("optical_axis", position(optical_axis(fit.model)));
    root.add("optical_axis_fitted", Record::flag(r.axis_fitted));
    // The fitted focal length is divided by the first coefficient: 1000 with a coefficient of 1.25
    // is reported as 800.00. The coefficient must not be zero.
    root.add("focal_length", Record::number(formatted("%.2f", fit.focal_length / fit.model.coefficients[0])));
    root.add("start", Record::text(start_name(fit.start)));
    root.add("starts", count(fit.starts));
    // The order of the tests matters: plausible is read only once pinhole is known to hold a
    // value. A start that was tried and left no value counts as failed.
    root.add("pinhole_start", Record::text(!fit.pinhole_tried       ? "not needed"
                                           : !fit.pinhole           ? "failed"
                                           : fit.pinhole->plausible ? "plausible"
                                                                    : "implausible"));
    if (fit.pinhole) {
        root.add("pinhole_rms", pixels(fit.pinhole->rms));
        root.add("pinhole_focal_length", Record::number(formatted("%.2f", fit.pinhole->focal)));
    }
    root.add("iterations", count(static_cast<std::size_t>(fit.iterations)));
    root.add("converged", Record::flag(fit.converged));
    add_errors(root, r.fit);
    root.add("coefficient_errors", coefficients(r.standard_errors.coefficients, coefficient));
    // The key stays, with none as its value, when the errors carry no axis, so a reader can count
    // on finding it.
    root.add("optical_axis_errors", r.standard_errors.axis
                                        ? Record::numbers({formatted("%.3f", (*r.standard_errors.axis)[0]),
                                                           formatted("%.3f", (*r.standard_errors.axis)[1])})
                                        : Record::none());
    root.add(
        "standard_errors_from",
        Record::text(fit.jackknife ? "jackknife over " + std::to_string(fit.poses.size()) + " views" : "jacobian"));
    // Given even when the errors above come from the jackknife, so that the two estimates can be
    // compared.
    root.add("optical_axis_errors_jacobian", r.jacobian_errors.axis
                                                 ? Record::numbers({formatted("%.3f", (*r.jacobian_errors.axis)[0]),
                                                                    formatted("%.3f", (*r.jacobian_errors.axis)[1])})
                                                 : Record::none());
    // share is a fraction: 0.625 is reported as 62.5.
    root.add("coverage", Record::number(formatted("%.1f", 100 * r.coverage.share)));
    root.add("radius_range", Record::numbers({formatted("%.4g", r.coverage.smallest_radius),
                                              formatted("%.4g", r.coverage.largest_radius)}));
    root.add("extrapolated", Record::flag(r.coverage.extrapolated()));
    // An absent list means that no gate objected; sound() reads the same vector.
    if (!r.gates.empty()) {
        Record unsound = Record::list("unsound");
        for (const auto &gate : r.gates)
            unsound.items.push_back(Record::text(gate));
        root.add("unsound", std::move(unsound));
    }

    // As the check command names them.
    root.add("one_to_one", Record::flag(r.fold.one_to_one));
    // The value is none without a fold radius, while fold_pixel below is left out altogether
    // without a pixel.
    root.add("fold_radius",
             r.fold.fold_radius ? Record::number(formatted("%.6g", *r.fold.fold_radius)) : Record::none());
    root.add("corner_radius", Record::number(formatted("%.6g", r.fold.corner.model_radius)));
    if (r.fold.fold_pixel)
        root.add("fold_pixel",
                 Record::numbers({std::to_string(r.fold.fold_pixel->x), std::to_string(r.fold.fold_pixel->y)}));

    Record table = Record::group();
    if (r.table) {
        table.add("coefficients", coefficients(r.table->coefficients, exact));
        table.add("optical_axis", Record::numbers({std::to_string(r.table->axis_x), std::to_string(r.table->axis_y)}));
        table.add("mode", count(static_cast<std::size_t>(r.table->mode)));
        add_errors(table, r.table->errors);
        add_errors(table, r.table->errors_fit_boards, "fit_boards_");
    } else {
        table.add("skipped", Record::text("the configuration cannot take the fit"));
    }
    root.add("table", std::move(table));

    Record opencv = Record::group();
    if (const auto &reference = r.reference) {
        add_errors(opencv, reference->errors.overall);
        // Above 1 the fit has the larger error of the two: 0.30 px against OpenCV's 0.25 px gives
        // 1.200.
        opencv.add("rms_ratio", Record::number(formatted("%.3f", r.fit.rms() / reference->errors.overall.rms())));
        opencv.add("plausible", Record::flag(reference_plausible(*reference, r.fit, r.size)));
        opencv.add("focal_length",
                   Record::numbers({formatted("%.2f", reference->focal_x), formatted("%.2f", reference->focal_y)}));
        opencv.add("principal_point", position(reference->principal_point));
        std::vector<std::string> distortion;
        for (double d : reference->distortion)
            distortion.push_back(formatted("%.6g", d));
        opencv.add("distortion", Record::numbers(std::move(distortion)));
    } else {
        opencv.add("skipped", Record::text("OpenCV's calibration failed on these corners"));
    }
    root.add("opencv", std::move(opencv));

    Record pictures = Record::list("picture");
    for (const auto &picture : r.pictures) {
        Record item = Record::group();
        item.add("file", Record::text(picture.file));
        item.add("board", Record::flag(picture.board));
        // A picture without a board ends after file and board, for its errors and pose would mean
        // nothing.
        if (picture.board) {
            add_errors(item, picture.fit);
            std::vector<std::string> rotation, translation;
            for (int i = 0; i < 3; ++i) {
                rotation.push_back(formatted("%.6f", picture.pose.rotation[i]));
                translation.push_back(formatted("%.3f", picture.pose.translation[i]));
            }
            item.add("rotation", Record::numbers(std::move(rotation)));
            item.add("translation", Record::numbers(std::move(translation)));
            // Errors through the table and by OpenCV are given for a picture only where the report
            // as a whole has that result; otherwise there is nothing for them to describe.
            if (r.table)
                add_errors(item, picture.table, "table_");
            if (r.reference) {
                add_errors(item, picture.reference, "opencv_");
                item.add("opencv_distance", Record::number(formatted("%.1f", picture.distance)));
            }
        }
        pictures.items.push_back(std::move(item));
    }
    root.add("pictures", std::move(pictures));

    if (!r.refusals.empty()) {
        Record refused = Record::list("refused");
        for (const auto &reason : r.refusals)
            refused.items.push_back(Record::text(reason));
        root.add("refused", std::move(refused));
    }
    // This flag is there in every report, and the path follows only when there is one.
    root.add("written", Record::flag(r.written_to.has_value()));
    if (r.written_to)
        root.add("configuration", Record::text(*r.written_to));
    return root;
}

} // namespace

std::size_t CalibrationReport::pictures_with_board() const {
    std::size_t found = 0;
    // Each bool adds 0 or 1.
    for (const auto &picture : pictures)
        found += picture.board;
    return found;
}

// refusals and table play no part here: a sound fit may still be one that the configuration cannot
// take.
bool CalibrationReport::sound() const { return fold.one_to_one && result.fit.converged && gates.empty(); }

// The tree is complete before out is passed on, so an exception while building it leaves out
// untouched.
void write_report(const CalibrationReport &report, tools::RecordFormat format, FILE *out) {
    tools::write_record(report_tree(report), format, out);
}

} // namespace lc::calibration
