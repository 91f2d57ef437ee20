// calibrate: the coefficients and the optical axis fitted to photographs of
// a checkerboard, checked for fold-over and through the table the library
// computes from them, beside OpenCV's own calibration of the same corners.
#include "calibration/calibration_pictures.hpp"
#include "calibration/calibration_report.hpp"
#include "calibration/picture_search.hpp"
#include "calibration/result_gates.hpp"
#include "calibration/table_view.hpp"
#include "common/number_parsing.hpp"
#include "common/output.hpp"
#include "common/parameter_checks.hpp"
#include "common/reporting.hpp"
#include "common/table_soundness.hpp"
#include "common/version.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/decoded_table.hpp"
#include "lens-correction/saved_changes.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens-correction/table_accuracy.hpp"
#include "lens-engineering/image_file.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"
#include "tools_interface/storage.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace lc::tools {
namespace {

using namespace calibration;

// Figures in this help text are written out by hand: the least number of views is min_pictures and
// the exit statuses are those run_calibrate returns, so a change to either needs one here.
constexpr const char *description =
    "COLSxROWS counts the board's inner corners (a board of 10 x 7 squares has 9x6). The pictures that show\n"
    "the board must have the size the table is computed for; a picture without the whole board is reported\n"
    "with the reason and skipped, and at least 3 different views must show it. One camera is fitted to all\n"
    "views (a focal length, the optical axis as principal point and distortion centre, a pose per view),\n"
    "from the best of several checked starts. The report gives the fit's reprojection error and standard\n"
    "errors, the coverage of the picture, whether the mapping is one-to-one, the same corners through the\n"
    "table the library computes from the configuration with the fit stored in it, and OpenCV's calibration\n"
    "of the same corners for comparison (flagged when implausible). Errors are in pixels.\n"
    "--write stores c1..c4 and the optical axis through the library in memory and saves only those keys\n"
    "into the configuration; when the control data refuses a value nothing is written. Without --write\n"
    "nothing is written (--dry-run).\n"
    "Exit status: 0 success, 1 the fit failed or is unsound (folds over, did not converge, an error far above\n"
    "the detector's, a picture that stands out, a view twice, too little coverage, a table that wraps),\n"
    "2 bad arguments or a value the configuration refuses. --allow-fold and --allow-wrap write a fit whose\n"
    "computed table folds over or wraps all the same.\n"
    "A file that is no picture (not a regular file, larger than 512 MiB, or over 16384 pixels a side by its\n"
    "header) is skipped with the reason too. The pictures are searched by one worker per CPU the process may\n"
    "use, as many at once as fit in about 400 MB, or by --jobs workers.\n"
    "Example:\n"
    "  lens-correction calibrate --root camera --board 9x6 --square 25 shots/*.jpg";

// Fewer pictures leave the boards' perspective and the distortion apart
// poorly, and OpenCV's model undetermined.
constexpr std::size_t min_pictures = 3;
// The count handed to the library's coefficient calls. The arrays that go with it, in StoredValues
// and store, have four elements, so it must not exceed 4.
constexpr auto model_terms = static_cast<uint32_t>(model_coefficient_count);

// Filled once by parse and constant afterwards; the initial values hold where an option is absent.
// Only c2 and c4 have a flag, because parse_terms refuses a list without c1 or c3.
struct Settings {
    BoardGeometry board;
    bool fit_c2 = true, fit_c4 = true;
    bool fix_axis = false;
    RecordFormat format = RecordFormat::text;
    bool write = false;
    std::optional<ImageSize> table_size; // --table-size, when given
    bool scale_axis = false;
    bool allow_fold = false, allow_wrap = false;
    unsigned jobs = 0; // --jobs; 0 for one per allowed CPU
    std::vector<std::string> images;

    // Built from the flags, not from the text given, so order and repeats in --terms do not show:
    // "c4,c3,c1" is reported as "c1,c3,c4".
    std::string terms() const { return std::string("c1") + (fit_c2 ? ",c2" : "") + ",c3" + (fit_c4 ? ",c4" : ""); }
};

// Either pointer is null when its option was not given. The board's size is then an error, whereas
// a missing --square makes the side of a square 1, so that lengths come out in squares.
BoardGeometry parse_board(const char *board, const char *square) {
    if (!board)
        throw UsageError("--board COLSxROWS is required");
    const ImageSize corners = parse_size("--board", board);
    if (corners.width < 3 || corners.height < 3)
        throw UsageError(std::string("--board: '") + board + "' has fewer than 3x3 inner corners");
    BoardGeometry geometry{corners.width, corners.height, 1};
    if (square) {
        geometry.square = parse_double("--square", square);
        // Written as a negated comparison so that a NaN, which compares false with everything,
        // would be refused along with zero and negative lengths.
        if (!(geometry.square > 0))
            throw UsageError(std::string("--square: '") + square + "' is not a length above 0");
    }
    return geometry;
}

// The set drops repeats and order. An empty piece, from "c1,,c3" or a comma at the end, goes into
// the set as an empty term and is refused like any unknown one.
void parse_terms(const std::string &text, Settings &settings) {
    std::set<std::string> terms;
    std::size_t start = 0;
    // The loop takes the pieces that end in a comma; the last piece has none and is inserted after
    // it. For "c1,c3" the loop inserts "c1" and leaves start at 3, and the rest, "c3", follows.
    for (std::size_t end; (end = text.find(',', start)) != std::string::npos; start = end + 1)
        terms.insert(text.substr(start, end - start));
    terms.insert(text.substr(start));
    for (const auto &term : terms)
        if (term != "c1" && term != "c2" && term != "c3" && term != "c4")
            throw UsageError("--terms: '" + term + "' is not one of c1, c2, c3, c4");
    if (!terms.count("c1") || !terms.count("c3"))
        throw UsageError("--terms: '" + text + "' leaves out c1 or c3, which every fit has");
    settings.fit_c2 = terms.count("c2") > 0;
    settings.fit_c4 = terms.count("c4") > 0;
}

// The vectors corners and files run in parallel, one entry for each picture with a board. The
// vector pictures is longer when some were skipped, so its indices do not fit the other two:
// whoever joins them has to count the entries whose board flag is set.
struct Detection {
    ImageSize size;
    std::vector<PictureResult> pictures;        // every picture, in the order given
    std::vector<std::vector<Position>> corners; // the pictures with a board
    std::vector<std::string> files;             // of the pictures with a board
};

std::string size_text(ImageSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// The board most of the pictures show, when they show one of another
// size than --board: what to give it instead.
std::optional<std::string> board_seen_instead(const std::map<std::string, std::size_t> &other_sizes,
                                              std::size_t skipped) {
    // With equal counts max_element returns the first, here the smallest key as text; for an empty
    // map it returns end, which the next test catches before it is dereferenced.
    const auto most = std::max_element(other_sizes.begin(), other_sizes.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    // The size is suggested when at least half of the skipped pictures show it: with 5 skipped, 3
    // of one size are enough (6 is not below 5) and 2 are not (4 is).
    if (most == other_sizes.end() || 2 * most->second < skipped)
        return std::nullopt;
    return most->first;
}

// Searches the pictures in parallel and keeps only their corners. The
// pictures that show the board set the size; one without it, or a file
// that is no picture, is skipped with the reason, whatever its size.
Detection detect_boards(const Settings &settings) {
    Detection detection;
    std::optional<std::string> first_with_board;
    std::size_t unreadable = 0, skipped = 0;
    std::map<std::string, std::size_t> other_sizes;
    for (auto &picture : search_pictures(settings.images, settings.board, settings.jobs)) {
        // An unreadable file gets no entry in detection.pictures; it is only counted, for the
        // totals in the messages below.
        if (picture.unreadable) {
            report("%s: skipped", picture.unreadable->c_str());
            ++unreadable;
            continue;
        }
        // Damage is only warned of: the picture goes on and its corners, if found, take part in
        // the fit.
        if (!picture.damage.empty())
            report("warning: %s: %s", picture.file.c_str(), picture.damage.c_str());
        // Entered without a board or figures. The flag is set below once corners are found, and
        // fit_and_check and check_through_table fill in the figures later.
        PictureResult result{picture.file, false, {}, {}, {}, 0, {}};
        if (picture.search.corners) {
            if (!first_with_board) {
                first_with_board = picture.file;
                detection.size = picture.size;
            } else if (picture.size.width != detection.size.width || picture.size.height != detection.size.height) {
                // A picture that shows the board in another size ends the command instead of being
                // skipped, because the fit, the coverage and the table are all computed for the
                // one size in detection.size.
                throw UsageError("all pictures must have one size: " + picture.file + " is " + size_text(picture.size) +
                                 ", " + *first_with_board + " is " + size_text(detection.size));
            }
            result.board = true;
            // Corners and file name are pushed together, after the size test, which keeps the two
            // vectors parallel.
            detection.corners.push_back(std::move(*picture.search.corners));
            detection.files.push_back(picture.file);
        } else {
            report("%s (%s): skipped: %s", picture.file.c_str(), size_text(picture.size).c_str(),
                   board_miss_reason(picture.search, settings.board).c_str());
            ++skipped;
            // Only whole boards of another size are counted. For a part of a board the numbers
            // seen are those of the part, and suggesting them for --board would mislead.
            if (picture.search.miss == BoardMiss::other_size)
                ++other_sizes[std::to_string(picture.search.columns_seen) + "x" +
                              std::to_string(picture.search.rows_seen)];
        }
        detection.pictures.push_back(std::move(result));
    }
    // Skipped pictures are in the list too, so it is empty only when no file could be read at all.
    // That is an error in the arguments, unlike too few boards below, which is a Failure.
    if (detection.pictures.empty())
        throw UsageError("none of the " + std::to_string(unreadable) + " files named is a picture this tool reads");
    // The total in the message covers every file named: with 2 boards found, 3 pictures skipped
    // and 1 file unreadable it says "only 2 of 6".
    if (detection.corners.size() < min_pictures) {
        const std::string size = std::to_string(settings.board.columns) + "x" + std::to_string(settings.board.rows);
        std::string message = "only " + std::to_string(detection.corners.size()) + " of " +
                              std::to_string(detection.pictures.size() + unreadable) + " pictures show the whole " +
                              size + " board; the fit needs at least " + std::to_string(min_pictures);
        if (const auto seen = board_seen_instead(other_sizes, skipped))
            message += ": they show a " + *seen + " board, give --board " + *seen;
        else if (skipped > 0)
            message += ": see why each was skipped above, and check --board";
        throw Failure(message);
    }
    return detection;
}

// What calibrate stores: c1..c4, and the optical axis in whole pixels
// unless it was kept.
struct StoredValues {
    std::array<double, 4> coefficients;
    // Empty means that the axis is to be left alone: refusals and store then neither test nor set
    // it.
    std::optional<std::array<int32_t, 2>> axis;
};

// Rounding happens only here. The fit's own errors are computed with the fractional axis of the
// model, while the check through the table uses the whole pixels the library is given; an axis at
// 959.6 is stored as 960.
StoredValues values_to_store(const ModelGeometry &model, bool axis_fitted) {
    StoredValues values{model.coefficients, std::nullopt};
    if (axis_fitted)
        values.axis = {
            {static_cast<int32_t>(std::lround(model.axis_x)), static_cast<int32_t>(std::lround(model.axis_y))}};
    return values;
}

// lens_correction_set_optical_axis adds the unit's offsets when the
// configuration says so; they are taken off first, so that the axis stored
// is the axis measured. The radius stays as it is.
std::array<int32_t, 3> axis_to_give(const std::array<int32_t, 2> &axis) {
    const AxisArguments given = optical_axis_arguments(axis[0], axis[1]);
    return {given.x, given.y, given.r};
}

// A value the configuration already holds is no change, read-only or not.
bool holds_coefficient(uint32_t index, double value) {
    double current = 0;
    // A coefficient that cannot be read counts as not held, so that the caller goes on to ask
    // whether the configuration would refuse the new one.
    if (lens_correction_get_coefficients(1, &index, &current) != 0)
        return false;
    // The value is taken to the library's fixed-point grid and back before the exact comparison.
    // With 16 fraction bits, for instance, the grid's step is 1/65536, and a fitted double
    // compared directly would hardly ever equal a stored one.
    const int f = state_copy().math_frac_bits;
    return q_to_double(q_from_double(value, f), f) == current;
}

// Compares the axis itself, not the arguments axis_to_give makes of it, which may have the unit's
// offsets taken off.
bool holds_axis(const std::array<int32_t, 2> &axis) {
    int32_t x = 0, y = 0;
    lens_correction_get_optical_axis(&x, &y);
    return x == axis[0] && y == axis[1];
}

// Why the configuration of the running session cannot take the values, for
// pictures of `size` (recorded as the table size, which the axis test
// reads).
std::vector<std::string> refusals(const StoredValues &values, ImageSize size) {
    // Must come before optical_axis_refusal. The size stays recorded after the return, and
    // check_through_table goes on to store the values under it.
    lens_correction_init_table(size.width, size.height);
    // Each reason is collected rather than the first alone, so one run tells everything the
    // configuration objects to. An empty list means that store may be called.
    std::vector<std::string> reasons;
    for (uint32_t i = 0; i < model_terms; ++i)
        if (!holds_coefficient(i, values.coefficients[i]))
            if (const auto reason = coefficient_refusal(i, values.coefficients[i]))
                reasons.push_back(*reason);
    if (values.axis && !holds_axis(*values.axis)) {
        const auto given = axis_to_give(*values.axis);
        if (const auto reason = optical_axis_refusal(given[0], given[1], given[2]))
            reasons.push_back(*reason);
    }
    return reasons;
}

// What the library was given, to be saved with --write.
ChangedParameters store(const StoredValues &values) {
    // The four numbers are the coefficients' indices, passed to the library below and kept for
    // save_changes. They name all four coefficients even when --terms left one out; that one is
    // stored with the value the model has for it.
    ChangedParameters changed{{0, 1, 2, 3}, false, false, false};
    if (lens_correction_set_coefficients(model_terms, changed.coefficients.data(), values.coefficients.data()) != 0)
        throw Failure("cannot store the coefficients (see the messages above)");
    // An axis the configuration already holds is not set again, and its flag stays false, so
    // saving does not count it as changed.
    if (values.axis && !holds_axis(*values.axis)) {
        const auto given = axis_to_give(*values.axis);
        if (lens_correction_set_optical_axis(given[0], given[1], given[2]) != 0)
            throw Failure("cannot store the optical axis (see the messages above)");
        changed.optical_axis = true;
    }
    return changed;
}

// The library's informational messages about the fit it holds in memory ("optical
// axis set to ...") would read as if the camera had changed.
LogSink shown_sink = nullptr;

// Syslog priorities grow as messages matter less: LOG_WARNING is 4, so errors and warnings pass,
// while notices (5) and information (6) are dropped. The sink replaced may be null, in which case
// nothing is passed on.
void without_information(int priority, const char *message) noexcept {
    if (priority <= LOG_WARNING && shown_sink)
        shown_sink(priority, message);
}

// Swaps the log sink for the lifetime of the object and puts the old one back at the end of the
// scope, also when an exception leaves it. The old sink is kept in one global, so two guards must
// not be nested: the inner one would save without_information as the sink to show, which would
// then call itself.
class InformationHidden {
  public:
    InformationHidden() { shown_sink = set_log_sink(without_information); }
    ~InformationHidden() { set_log_sink(shown_sink); }
    InformationHidden(const InformationHidden &) = delete;
    InformationHidden &operator=(const InformationHidden &) = delete;
};

// On the staged copy: the fit stored, the table the library computes then,
// and the detected corners against the ideal ones through that table. Mode
// 2 would use the automatic coefficients, so the table is computed in mode
// 0 then (a change --write does not save). What was stored, or nothing when
// the configuration refuses the fit.
// What the pictures beside a written configuration are drawn from.
struct Drawings {
    std::vector<std::vector<Position>> modelled; // the fit's corners, picture by picture
    // Stays empty when the configuration refuses the values, as no table is computed then;
    // write_record leaves out the corrected picture in that case.
    std::optional<engineering::TableInterpolation> table;
};

// Needs report.result and report.pictures filled in already. It changes the session as well as the
// report: after a return with a value, the fit is in the library's memory, and the refusals, the
// table's errors and its gate are in the report.
std::optional<ChangedParameters> check_through_table(const StoredValues &values, const Detection &detection,
                                                     const Settings &settings, CalibrationReport &report,
                                                     Drawings &drawings) {
    const BoardGeometry &board = settings.board;
    report.refusals = refusals(values, detection.size);
    if (!report.refusals.empty())
        return std::nullopt;
    std::optional<ChangedParameters> stored;
    {
        // The block limits the hiding to the storing, so messages from computing the table are
        // shown as usual.
        const InformationHidden quiet;
        stored = store(values);
        if (lens_correction_get_mode() == automatic_mode && lens_correction_set_mode(0) != 0)
            throw Failure("cannot compute the table in mode 0 in memory");
    }
    TableCheck check;
    // Read back from the library instead of copied from the values given, so that the report shows
    // what the library holds.
    lens_correction_get_coefficients(model_terms, nullptr, check.coefficients.data());
    const TransformationTable table =
        compute_table({{detection.size.width, detection.size.height}, lens_correction_get_mode()});
    if (auto refusal =
            table_refusal({detection.size.width, detection.size.height}, {settings.allow_fold, settings.allow_wrap}))
        report.gates.push_back(std::move(*refusal));
    check.axis_x = table.axis_x;
    check.axis_y = table.axis_y;
    check.mode = table.mode;
    // The interpolation lives in drawings, where it outlasts this function for write_record; the
    // two lambdas below capture the reference to it.
    const engineering::TableInterpolation &interpolation = drawings.table.emplace(interpolation_of(table));
    // Takes the ideal corners of the boards as placed, maps them through the table into the
    // camera's picture and measures them against the detected corners.
    const auto seen_from = [&](const std::vector<Homography> &boards) {
        return reprojection_errors(through_table(interpolation, detection.size, ideal_corners(boards, board)),
                                   detection.corners);
    };
    const std::vector<Homography> &fitted = report.result.fit.boards;
    const Mapping through = [&interpolation](Position p) { return interpolation.at(p); };
    // The boards were placed for the model, not for the table's interpolation, so they are placed
    // again with the fit's homographies as the start. The errors with the fit's own boards are
    // kept beside these: there, a difference between table and model is not taken up by moving the
    // boards.
    const auto placed = seen_from(refit_boards(through, detection.corners, board, detection.size, fitted));
    check.errors = placed.overall;
    check.errors_fit_boards = seen_from(fitted).overall;
    report.table = check;
    // Counts pictures with a board only, in step with placed.pictures, as in fit_and_check.
    std::size_t found = 0;
    for (auto &picture : report.pictures)
        if (picture.board)
            picture.table = placed.pictures[found++];
    return stored;
}

// Nothing when --help was shown.
Settings parse(const CommandLine &line) {
    Settings settings;
    settings.board = parse_board(line.text(Option::board), line.text(Option::board_square));
    if (const char *terms = line.text(Option::terms))
        parse_terms(terms, settings);
    settings.format = record_format(line.text(Option::report_format));
    if (line.flag(Option::write) && line.flag(Option::nothing_written))
        throw UsageError("--write and --dry-run exclude each other");
    settings.fix_axis = line.flag(Option::fix_axis);
    settings.write = line.flag(Option::write);
    if (const char *table = line.text(Option::table_size))
        settings.table_size = parse_size("--table-size", table);
    settings.scale_axis = line.flag(Option::scale_axis);
    settings.allow_fold = line.flag(Option::allow_fold);
    settings.allow_wrap = line.flag(Option::allow_wrap);
    // The table's size is what the axis is scaled to, so --scale-axis means nothing without it.
    if (settings.scale_axis && !settings.table_size)
        throw UsageError("--scale-axis needs --table-size");
    if (const char *jobs = line.text(Option::jobs)) {
        settings.jobs = parse_uint32("--jobs", jobs);
        // Inside Settings 0 stands for an option not given, so a 0 typed by the user is refused
        // rather than taken as one worker per CPU.
        if (settings.jobs == 0)
            throw UsageError("--jobs: give at least 1");
    }
    settings.images = line.arguments();
    return settings;
}

// The configured axis, which must lie in the pictures.
Position configured_axis(ImageSize size) {
    // Reads the axis from the running session, so it has to be called before store puts a fitted
    // one there.
    int32_t x = 0, y = 0;
    lens_correction_get_optical_axis(&x, &y);
    if (!axis_within_table(x, y, size.width, size.height))
        throw UsageError("the configured optical axis (" + std::to_string(x) + ", " + std::to_string(y) +
                         ") is not inside the " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                         " pictures");
    return {double(x), double(y)};
}

// OpenCV reports what goes wrong inside it as exceptions of its own.
template <typename Work> auto guarded(Work work) -> decltype(work()) {
    // Handlers are tried in order. The tool's own two exceptions are passed on first, so that the
    // last handler cannot put its prefix before their messages or turn a UsageError into a
    // Failure, which has another exit status.
    try {
        return work();
    } catch (const UsageError &) {
        throw;
    } catch (const Failure &) {
        throw;
    } catch (const std::exception &error) {
        throw Failure(std::string("the calibration failed: ") + error.what());
    }
}

// The fit and every figure of the report, in the running staged session;
// what it stored there.
std::optional<ChangedParameters> fit_and_check(const Settings &settings, const Detection &detection,
                                               CalibrationReport &report, Drawings &drawings) {
    // The steps build on each other: the fit, its errors and coverage, the reference, the gates,
    // and last the check through the table, which stores the values in the session and adds to
    // what the report already has.
    FitSettings fit_settings{detection.size, settings.fit_c2, settings.fit_c4, std::nullopt};
    if (settings.fix_axis)
        fit_settings.fixed_axis = configured_axis(detection.size);
    report.result = choose_scale(fit_model(detection.corners, settings.board, fit_settings));
    const ModelFit &fit = report.result.fit;
    const StoredValues values = values_to_store(fit.model, !settings.fix_axis);

    // The fit's corners straight from the model, without a table: the ideal corners of each board
    // taken to the camera's picture. They have the order of detection.corners, picture by picture
    // and corner by corner, which the comparison below relies on.
    std::vector<std::vector<Position>> modelled;
    for (const auto &picture : ideal_corners(fit.boards, settings.board)) {
        modelled.emplace_back();
        for (const auto &corner : picture)
            modelled.back().push_back(camera_position(fit.model, corner));
    }
    const auto errors = reprojection_errors(modelled, detection.corners);
    report.fit = errors.overall;
    report.fold = engineering::analyse_fold_over(fit.model);
    report.coverage = coverage(detection.corners, detection.size, optical_axis(fit.model), fit.model.norm_radius);
    report.standard_errors = standard_errors(report.result, !settings.fix_axis);
    // A copy, so that exchanging the covariance leaves the reported fit as it is. The two sets of
    // standard errors then differ by the covariance alone.
    ScaledFit by_jacobian = report.result;
    by_jacobian.fit.shape_covariance = fit.jacobian_covariance;
    report.jacobian_errors = standard_errors(by_jacobian, !settings.fix_axis);
    report.reference = calibrate_reference(detection.corners, settings.board, detection.size);
    std::optional<double> reference_rms;
    // OpenCV's error serves as a yardstick for the gates only when its calibration is sane by
    // itself. An insane one is still reported, and tell_what_is_wrong warns when it is implausible
    // beside the fit.
    if (report.reference && reference_sane(*report.reference, detection.size))
        reference_rms = report.reference->errors.overall.rms();
    // Assigned, not appended, so this must stay ahead of check_through_table, which adds the
    // table's refusal to the same list.
    report.gates = failed_gates({detection.files, detection.corners, errors, report.coverage, reference_rms});
    // Index among the pictures with a board, which is how errors, poses and reference are ordered.
    // With the second of three pictures skipped, the third takes entry 1. It has to advance once
    // for each such picture, whether or not there is a reference.
    std::size_t found = 0;
    for (auto &picture : report.pictures)
        if (picture.board) {
            picture.fit = errors.pictures[found];
            picture.pose = fit.poses[found];
            if (report.reference) {
                picture.reference = report.reference->errors.pictures[found];
                picture.distance = report.reference->distances[found];
            }
            ++found;
        }
    drawings.modelled = modelled;
    return check_through_table(values, detection, settings, report, drawings);
}

// The parameter hides the function of the same name, hence the qualified tools::report. It only
// prints: whether the result is sound or refused is decided from the report by run_calibrate.
void tell_what_is_wrong(const CalibrationReport &report) {
    for (const auto &reason : report.refusals)
        tools::report("refused: %s", reason.c_str());
    if (!report.fold.one_to_one)
        tools::report("the fitted mapping folds over inside the picture: fit fewer terms (--terms c1,c3) or take "
                      "pictures with the board in the picture's corners");
    if (!report.result.fit.converged)
        tools::report("the fit did not converge: check --board, and take more pictures from other places and angles");
    for (const auto &gate : report.gates)
        tools::report("unsound: %s", gate.c_str());
    // Radii are in units of the model's norm radius and are multiplied by it to give pixels: with
    // a norm radius of 540 px, a largest radius of 1.5 is 810 px from the axis.
    if (report.coverage.extrapolated())
        tools::report("warning: the corners reach radius %.3g of the model (%.0f px from the axis), the picture's "
                      "corners %.3g: beyond, the correction is extrapolated",
                      report.coverage.largest_radius,
                      report.coverage.largest_radius *
                          engineering::norm_radius_for(report.size.width, report.size.height),
                      report.coverage.corner_radius);
    if (const auto quarter = report.coverage.bare_quarter())
        tools::report("warning: the boards cover %.1f %% of the picture and leave its %s quarter bare (%.0f %%): the "
                      "axis and the coefficients rest on the other side; put the board there too",
                      100 * report.coverage.share, quarter_name(*quarter),
                      100 * report.coverage.quarter_shares[*quarter]);
    if (report.reference && !reference_plausible(*report.reference, report.fit, report.size))
        tools::report("warning: OpenCV's own calibration of these corners is implausible (it diverged): its figures "
                      "are no yardstick");
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    // With a year of four digits the text has 20 characters and a terminating null, which fits the
    // 32 bytes.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Beside the configuration written, in NAME.calibration/: the report as a
// JSON record with where it came from, the corners' errors as an SVG, each
// picture with its corners, and the first corrected through the table.
void write_record(CalibrationReport &report, const Detection &detection, const BoardGeometry &board,
                  const Drawings &drawings, const std::string &configuration) {
    const std::string directory = configuration + ".calibration";
    // Succeeds too when the directory is there already, so a later calibration of the same
    // configuration writes into it again.
    if (g_mkdir_with_parents(directory.c_str(), 0755) != 0)
        throw Failure("cannot make " + directory + ": " + g_strerror(errno));
    // Set for the JSON record only and taken away at the end, so that the report run_calibrate
    // prints afterwards does not carry it.
    report.provenance =
        Provenance{std::string("lens-correction calibrate (liblens_correction) ") + LENS_CORRECTION_VERSION, utc_now()};
    const std::string record = directory + "/record.json";
    {
        // Closes the file at the end of the block, also on an exception; unique_ptr does not call
        // fclose for a null pointer, so the failed open below needs no special care.
        std::unique_ptr<FILE, int (*)(FILE *)> out(std::fopen(record.c_str(), "w"), std::fclose);
        if (!out)
            throw Failure("cannot write " + record + ": " + g_strerror(errno));
        write_report(report, RecordFormat::json, out.get());
        if (std::ferror(out.get()))
            throw Failure("cannot write " + record);
    }
    write_residual_svg(detection.corners, drawings.modelled, detection.size, directory + "/residuals.svg");
    // The numbers count the pictures with a board, not the files named: if the second of three was
    // skipped, the third is drawn in corners-2.png.
    for (std::size_t i = 0; i < detection.files.size(); ++i)
        write_corner_picture(detection.files[i], detection.corners[i], board,
                             directory + "/corners-" + std::to_string(i + 1) + ".png");
    if (drawings.table && !detection.files.empty())
        write_corrected_picture(detection.files.front(), *drawings.table, directory + "/corrected.png");
    report.provenance.reset();
    tools::report("the record and its pictures are in %s", directory.c_str());
}

// The table's size when it is not the pictures': an axis fitted on them is
// written only scaled (--scale-axis), and only for the same aspect ratio,
// where the coefficients, in units of half the smaller side, stay.
std::optional<ImageSize> other_table_size(const Settings &settings, ImageSize pictures) {
    const auto &table = settings.table_size;
    if (!table || (table->width == pictures.width && table->height == pictures.height))
        return std::nullopt;
    // When nothing is written, or the configured axis stays, no axis has to be scaled, so neither
    // --scale-axis nor the same aspect ratio is asked for.
    if (!settings.write || settings.fix_axis)
        return table;
    const std::string sizes =
        "the optical axis is fitted on " + size_text(pictures) + " pictures, the table is " + size_text(*table);
    if (!settings.scale_axis)
        throw UsageError(sizes + ": give --scale-axis to write it scaled, --fix-axis to keep the configured one, "
                                 "or take the pictures at the table's size");
    // Compares the ratios by cross products, with half a percent allowed for rounded sizes. For
    // 1920x1080 pictures, a 1366x768 table gives 1475280 against 1474560, a difference of 720
    // where 7376 is allowed; a 640x480 table gives 691200 against 921600 and is refused.
    if (std::fabs(double(table->width) * pictures.height - double(table->height) * pictures.width) >
        0.005 * double(table->width) * pictures.height)
        throw UsageError(sizes + ", of another aspect ratio: take the pictures at the table's size");
    return table;
}

// The fitted axis, scaled to the table, stored in memory in
// place of the pictures' one; the reason when the configuration refuses it.
std::optional<std::string> store_scaled_axis(const ModelGeometry &model, ImageSize pictures, ImageSize table) {
    // One factor, from the widths, serves both directions, which holds because other_table_size
    // has let through only tables of nearly the same aspect ratio.
    const double s = double(table.width) / pictures.width;
    // Whole coordinates are pixel centres, so half a pixel is added to measure from the picture's
    // edge and taken off after scaling. From 1920 to 960 wide, 963.2 becomes 963.7 * 0.5 - 0.5 =
    // 481.35 and is stored as 481.
    const std::array<int32_t, 2> axis{static_cast<int32_t>(std::lround((model.axis_x + 0.5) * s - 0.5)),
                                      static_cast<int32_t>(std::lround((model.axis_y + 0.5) * s - 0.5))};
    // Records the table's size in place of the pictures', because the axis test that follows reads
    // it. The check through the table has to be finished by then.
    lens_correction_init_table(table.width, table.height);
    const auto given = axis_to_give(axis);
    if (const auto reason = optical_axis_refusal(given[0], given[1], given[2]))
        return reason;
    const InformationHidden quiet;
    if (lens_correction_set_optical_axis(given[0], given[1], given[2]) != 0)
        throw Failure("cannot store the scaled optical axis (see the messages above)");
    tools::report("the optical axis (%.2f, %.2f) of the %s pictures is written scaled to the %s table: (%d, %d)",
                  model.axis_x, model.axis_y, size_text(pictures).c_str(), size_text(table).c_str(), axis[0], axis[1]);
    return std::nullopt;
}

// Farther than this share of the pictures' side from their centre, the
// configured axis is no decentred sensor's but that of a table of another
// size.
constexpr double farthest_decentring = 0.2;

// --write without --table-size stores the axis fitted in the pictures'
// pixels: said when the configuration's own axis shows that it serves a
// table of another size.
void warn_of_another_table(const Settings &settings, ImageSize pictures) {
    // Nothing to warn of when no axis will be written, or when --table-size was given and
    // other_table_size has dealt with the difference.
    if (!settings.write || settings.table_size || settings.fix_axis)
        return;
    int32_t x = 0, y = 0;
    lens_correction_get_optical_axis(&x, &y);
    // For 1920x1080 pictures the axis may lie up to 384 px across and 216 px down from (960, 540).
    // An axis at (320, 240) is 640 px off and brings the warning. It must be read before the fit
    // is stored, or it would be the fitted one.
    if (std::fabs(x - pictures.width / 2.0) <= farthest_decentring * pictures.width &&
        std::fabs(y - pictures.height / 2.0) <= farthest_decentring * pictures.height)
        return;
    tools::report("warning: the configuration's optical axis (%d, %d) is far from the centre of the %s pictures: if "
                  "it serves a table of another size, the axis written (the pictures' own) is wrong there; give "
                  "--table-size WxH with --scale-axis, or take the pictures at the table's size",
                  x, y, size_text(pictures).c_str());
}

int run_calibrate(const CommandLine &line) {
    // Parsed before the session is opened, so a mistake in these options ends the command without
    // touching the configuration.
    const Settings settings = parse(line);
    // Staged in every mode: the fit is stored in memory for the table;
    // --write saves only those keys into the camera's file.
    CameraSession session(line, Access::staged);
    Detection detection = guarded([&settings] { return detect_boards(settings); });
    // Done before the fit, so that a table size that cannot be served is refused without waiting
    // for it.
    const auto table_size = other_table_size(settings, detection.size);
    warn_of_another_table(settings, detection.size);

    CalibrationReport report;
    report.board = settings.board;
    report.size = detection.size;
    report.terms = settings.terms();
    report.axis_fitted = !settings.fix_axis;
    // Only the list of pictures is moved out; the corners, files and size left in detection are
    // still needed by the fit and by write_record.
    report.pictures = std::move(detection.pictures);
    Drawings drawings;
    const auto stored = guarded([&] { return fit_and_check(settings, detection, report, drawings); });
    tell_what_is_wrong(report);
    // A copy that can be changed: a scaled axis sets its flag below.
    std::optional<ChangedParameters> changed = stored;
    if (settings.write && report.sound() && changed && table_size && !settings.fix_axis) {
        if (const auto reason = store_scaled_axis(report.result.fit.model, detection.size, *table_size)) {
            tools::report("refused: %s", reason->c_str());
            // The refusal in the list keeps the save below from running and makes the exit status
            // exit_usage.
            report.refusals.push_back(*reason);
        }
        // Set here because store leaves the flag false when the pictures' axis equals the
        // configured one, while the scaled axis is another value. After a refusal it has no
        // effect, as nothing is saved.
        changed->optical_axis = true;
    }
    if (settings.write && report.sound() && changed && report.refusals.empty()) {
        save_changes(session, *changed, "lens-correction calibrate");
        // Set after the save has returned, so the report names a file only once it is written, and
        // before write_record, which puts the same report into the record.
        report.written_to = session.configuration_path();
        if (changed->optical_axis && session.first_start().recorded == 0)
            tools::report("note: the configuration waits for the camera's first start (SensorAnalysisRead=0), which "
                          "replaces this optical axis with the sensor analysis's");
        // The configuration is saved by now: a failure here ends the command with an error but
        // does not take the new values back.
        guarded([&] { write_record(report, detection, settings.board, drawings, *report.written_to); });
    }
    Output out;
    write_report(report, settings.format, out.get());
    out.finish();
    // Tested ahead of the refusals, so a fit that is both unsound and refused exits with
    // exit_failure. The report has been printed in either case.
    if (!report.sound())
        return exit_failure;
    return report.refusals.empty() ? 0 : exit_usage;
}

} // namespace

// The options listed here are those parse reads, beside the shared camera_options; a new one has
// to be added in both places.
const Command calibrate_command{"calibrate",
                                "coefficients and optical axis fitted to photographs of a checkerboard",
                                {"IMAGE...",
                                 "Fit the coefficients and the optical axis to photographs of a checkerboard.",
                                 description,
                                 1,
                                 SIZE_MAX,
                                 {Option::board, Option::board_square, Option::terms, Option::fix_axis,
                                  Option::report_format, Option::write, Option::nothing_written, Option::table_size,
                                  Option::scale_axis, Option::allow_fold, Option::allow_wrap, Option::jobs},
                                 &camera_options},
                                run_calibrate};

} // namespace lc::tools
