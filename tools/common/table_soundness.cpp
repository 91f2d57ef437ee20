/*
 * Judges whether the correction table for an image size can be used, and words the reason when it
 * cannot. judge_current_table has the library set up the table, then judge_table recomputes its
 * grid points from the current model and tests them for folds, for positions the table's words
 * cannot hold, and for distance from the smooth mapping or a lens profile. The resulting
 * TableJudgement feeds both the report record and the refusal text, so the two agree. The refusal
 * functions return text; require_sound_table throws it.
 */
#include "common/table_soundness.hpp"

#include "common/reporting.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lc::tools {
namespace {

std::string point_text(int32_t x, int32_t y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// Two decimals are enough beside a tolerance in pixels. An infinite departure prints as "inf", and
// longer text is cut at 31 characters.
std::string pixels(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

int64_t coordinate(const MappedGridPoint &p, bool along_row) { return along_row ? p.mapped_x : p.mapped_y; }

// The steps along one grid line, from point `first` on, `stride` apart.
std::optional<TableFlaw> first_flaw_on_line(const std::vector<MappedGridPoint> &points, std::size_t first,
                                            std::size_t stride, uint32_t count, bool along_row) {
    // Written as i + 1 < count because count - 1 would wrap for an unsigned count of 0; a line of
    // one point has no step to judge.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const MappedGridPoint &from = points[first + i * stride], &to = points[first + (i + 1) * stride];
        // 64 bits: the positions may lie anywhere in 32.
        const int64_t wide = coordinate(to, along_row) - coordinate(from, along_row);
        // Positions must strictly increase, so two equal ones are a flaw too. The difference of
        // two 32-bit values can fall below INT32_MIN: from 2000000000 to -2000000000 is
        // -4000000000, stored as -2147483648. Only the size is lost, and the sign still says
        // backwards.
        if (wide <= 0)
            return TableFlaw{along_row, from, to, static_cast<int32_t>(std::max<int64_t>(wide, INT32_MIN))};
    }
    return std::nullopt;
}

// Whether the fit limit changes the factor of grid point (x, y): the
// library's own steps, pixel (0, 0) held to the limit it sets itself.
bool limit_acts(const CorrectionModel &model, int32_t limit_q, int32_t x, int32_t y) {
    const ModelFrame &frame = model.frame;
    const int f = frame.frac_bits;
    const AxisOffset ox = axis_offset(x, frame.axis_x, model.scale, frame);
    const AxisOffset oy = axis_offset(y, frame.axis_y, model.scale, frame);
    const int32_t k = positive_polynomial_at(model.coefficients, ox, oy, f);
    const int32_t limit = x == 0 && y == 0 ? corner_fit_limit(k, f) : limit_q;
    // The limit counts as acting only if it changes the integer factor, so a limit that leaves k
    // as it is does not count.
    return limited_factor(k, limit, f) != k;
}

// Measures how far the grid points lie from where `mapping` puts them: the largest distance with
// its point, and the root mean square over all points. On a tie the earlier point stays.
template <typename Mapping> Departure departure_from(const std::vector<MappedGridPoint> &points, Mapping mapping) {
    Departure departure;
    double squares = 0;
    for (const MappedGridPoint &p : points) {
        const engineering::Position there = mapping(engineering::Position{double(p.x), double(p.y)});
        const double dx = p.mapped_x - there.x, dy = p.mapped_y - there.y;
        const double distance = std::hypot(dx, dy);
        squares += dx * dx + dy * dy;
        // Not a number (a mapping with no value there) departs too.
        if (!(distance <= departure.largest)) {
            // Infinity stands in for NaN because every later comparison with a stored NaN would
            // fail, and the last point would win instead of the first one without a value.
            departure.largest = std::isnan(distance) ? INFINITY : distance;
            departure.at = p;
            departure.mapping_there = there;
        }
    }
    // Without points the division would be 0/0, so the result is set to 0.
    departure.rms = points.empty() ? 0 : std::sqrt(squares / static_cast<double>(points.size()));
    return departure;
}

std::string at_size(ImageSize size) {
    return " (" + std::to_string(size.width) + "x" + std::to_string(size.height) + ")";
}

const char *const any_set_remedy = "a set whose largest k over the picture is 1 leaves the limit idle";

} // namespace

// Looks for the first place where neighbouring grid points stop advancing, along rows in x and
// along columns in y. `points` must hold the grid row by row; a count that does not match the
// layout gives no verdict, since the strides below would join the wrong points.
std::optional<TableFlaw> first_table_flaw(ImageSize size, const std::vector<MappedGridPoint> &points) {
    const TableLayout layout = table_layout(size.width, size.height);
    const uint32_t columns = layout.columns, rows = layout.rows;
    if (points.size() != std::size_t{columns} * rows)
        return std::nullopt;
    // Every line judged whole, then the first flaw in grid order.
    std::optional<TableFlaw> first;
    // Orders flaws by the grid index of their starting point, and puts the row flaw first where
    // both start at the same point. With 5 columns, the point in row 1, column 2 has index 7.
    const auto earlier = [columns](const TableFlaw &a, const TableFlaw &b) {
        const auto index = [columns](const MappedGridPoint &p) {
            return (int64_t{p.y} / grid_spacing) * columns + p.x / grid_spacing;
        };
        return index(a.from) < index(b.from) || (index(a.from) == index(b.from) && a.along_row && !b.along_row);
    };
    // Rows are searched before columns, so a later find may still replace an earlier one: a row
    // flaw starting at index 12 gives way to a column flaw starting at index 3.
    const auto keep = [&](std::optional<TableFlaw> flaw) {
        if (flaw && (!first || earlier(*flaw, *first)))
            first = flaw;
    };
    // A row's points are adjacent in the vector; a column's are `columns` apart, starting in the
    // first row.
    for (uint32_t row = 0; row < rows; ++row)
        keep(first_flaw_on_line(points, std::size_t{row} * columns, 1, columns, true));
    for (uint32_t column = 0; column < columns; ++column)
        keep(first_flaw_on_line(points, column, columns, rows, false));
    return first;
}

std::string describe_flaw(const TableFlaw &flaw) {
    const char *axis = flaw.along_row ? "x" : "y";
    return "the computed table folds over: grid points " + point_text(flaw.from.x, flaw.from.y) + " and " +
           point_text(flaw.to.x, flaw.to.y) + " map to " + axis + " " +
           std::to_string(coordinate(flaw.from, flaw.along_row)) + " and " +
           std::to_string(coordinate(flaw.to, flaw.along_row)) +
           (flaw.step == 0 ? " (the same position)" : " (backwards)");
}

// The profile wins only when it is not less than or equal to the model, so a tie goes to the
// model. It must return a reference to the member itself: callers compare its address with that of
// `model` to learn which of the two they got.
const Departure &TableJudgement::largest_departure() const {
    return profile && !(profile->largest <= model.largest) ? *profile : model;
}

// Writes the larger departure in full, then a summary for the model and, if there was one, for the
// profile. The names become keys such as departure_largest in the text form, so renaming one
// changes what scripts read.
void add_departure(Record &record, const TableJudgement &judgement) {
    const Departure &d = judgement.largest_departure();
    const auto summary = [](const Departure &of) {
        return Record::group()
            .add("largest", Record::real(of.largest, 4))
            .add("rms", Record::real(of.rms, 4))
            .add("at", Record::position(of.at.x, of.at.y));
    };
    record
        .add("departure", Record::group()
                              .add("largest", Record::real(d.largest, 4))
                              .add("at", Record::position(d.at.x, d.at.y))
                              .add("table", Record::position(d.at.mapped_x, d.at.mapped_y))
                              .add("lens", Record::numbers({format_digits(d.mapping_there.x, 7),
                                                            format_digits(d.mapping_there.y, 7)}))
                              .add("of", Record::text(&d == &judgement.model ? "model" : "profile"))
                              .add("tolerance", Record::real(departure_tolerance))
                              .add("within", Record::flag(!judgement.departs())))
        .add("model_departure", summary(judgement.model));
    if (judgement.profile)
        record.add("profile_departure", summary(*judgement.profile));
    record.add("fit_limit_points", Record::integer(judgement.limited_points))
        .add("grid_points", Record::integer(judgement.grid_points))
        .add("fit_limit_zoom", Record::real(judgement.limit_zoom, 6));
}

// Gives the floating-point geometry behind the integer model, converting each value with the same
// number of fraction bits. The values are matched to the fields of ModelGeometry by position, so
// the order here must follow that struct.
engineering::ModelGeometry smooth_model(const CorrectionModel &model, ImageSize size) {
    const int f = model.frame.frac_bits;
    const CoefficientSet &c = model.coefficients;
    return {{q_to_double(c.c1, f), q_to_double(c.c2, f), q_to_double(c.c3, f), q_to_double(c.c4, f)},
            q_to_double(model.scale, f),
            q_to_double(model.frame.axis_x, f),
            q_to_double(model.frame.axis_y, f),
            q_to_double(model.frame.norm_radius, f),
            size.width,
            size.height};
}

// Gathers every finding without refusing anything; which of them matter is decided later by the
// allowances. `model` carries its own fraction bits for the computation, while `hw_frac_bits`
// decides the range of the table's words. A null `profile` leaves the model as the only measure.
TableJudgement judge_table(ImageSize size, const CorrectionModel &model, int hw_frac_bits, const LensMapping *profile) {
    const std::vector<MappedGridPoint> points = mapped_grid_points(table_layout(size.width, size.height), model);
    const engineering::ModelGeometry smooth = smooth_model(model, size);
    TableJudgement judgement{engineering::analyse_fold_over(smooth),
                             first_table_flaw(size, points),
                             table_word_range(hw_frac_bits),
                             std::nullopt,
                             {},
                             std::nullopt,
                             static_cast<uint32_t>(points.size()),
                             0};
    // Only the first point that does not fit is kept, as an example for the message; one
    // coordinate out of range is enough.
    for (const MappedGridPoint &p : points)
        if (!judgement.words.holds(p.mapped_x) || !judgement.words.holds(p.mapped_y)) {
            judgement.first_unfit = p;
            break;
        }
    const int32_t limit_q = fit_limit_in_q(corner_fit_factor_of(model), model.frame.frac_bits);
    for (const MappedGridPoint &p : points)
        judgement.limited_points += limit_acts(model, limit_q, p.x, p.y) ? 1 : 0;
    // A limit that acts on every grid point multiplies every factor by
    // itself: it zooms the whole table about the axis, as it is meant to
    // (pixel (0, 0) keeps its place), and the lens's mapping is kept. Such a
    // table is judged against the lens at that zoom; one that the limit
    // changes in part only, against the lens itself, where its tear shows.
    if (judgement.limited_points == judgement.grid_points && !points.empty())
        judgement.limit_zoom = q_to_double(limit_q, model.frame.frac_bits);
    const engineering::Position axis = engineering::optical_axis(smooth);
    // Taken only after limit_zoom has been settled, because at_zoom copies the value.
    const double zoom = judgement.limit_zoom;
    // Scales a position about the optical axis. With the axis at x 960 and a zoom of 0.5, a
    // position at x 1160 moves to 960 + 0.5 * 200 = 1060. A zoom of 1 changes nothing.
    const auto at_zoom = [axis, zoom](engineering::Position there) {
        return engineering::Position{axis.x + zoom * (there.x - axis.x), axis.y + zoom * (there.y - axis.y)};
    };
    judgement.model = departure_from(points, [&smooth, &at_zoom](engineering::Position p) {
        return at_zoom(engineering::camera_position(smooth, p));
    });
    if (profile)
        judgement.profile =
            departure_from(points, [profile, &at_zoom](engineering::Position p) { return at_zoom((*profile)(p)); });
    return judgement;
}

// Refuses a size whose farthest grid point cannot be written as a 32-bit fixed-point number. With
// 20 fraction bits the largest whole pixel is 2147483647 >> 20 = 2047, so a table reaching pixel
// 2048 is refused.
void require_size_in_fixed_point(ImageSize size) {
    const int f = inspection::snapshot().parameters.frame.frac_bits;
    // A fraction bit count outside 0 to 30 leaves no room for a whole pixel and cannot be shifted
    // by sensibly, so the limit becomes 0 and any grid of more than one point is refused.
    const int64_t largest = f >= 0 && f < 31 ? int64_t{INT32_MAX} >> f : 0;
    const TableLayout layout = table_layout(size.width, size.height);
    const int64_t far = int64_t{std::max(layout.columns, layout.rows) - 1} * grid_spacing;
    if (far > largest)
        throw UsageError("--size: " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                         " has no form in the configuration's fixed point: its table reaches pixel " +
                         std::to_string(far) + ", and MathFracBits " + std::to_string(f) + " holds at most " +
                         std::to_string(largest));
}

// Names the fold of the smooth mapping first, as the more basic cause. Only if that mapping is
// one-to-one does a flaw in the computed integer table get reported.
std::optional<std::string> describe_fold(const TableJudgement &judgement, ImageSize size) {
    const engineering::FoldOver &fold = judgement.fold;
    if (!fold.one_to_one) {
        const std::string where =
            fold.fold_pixel ? " at pixel " + point_text(fold.fold_pixel->x, fold.fold_pixel->y) : "";
        return "the mapping is not one-to-one over the picture: it folds over" + where + ", radius " +
               format_digits(fold.fold_radius.value_or(0), 6) + ", inside the farthest corner " +
               point_text(fold.corner.pixel.x, fold.corner.pixel.y) + " at radius " +
               format_digits(fold.corner.model_radius, 6) + at_size(size);
    }
    if (judgement.flaw)
        return describe_flaw(*judgement.flaw) + at_size(size);
    return std::nullopt;
}

// Call it only for a judgement that departs, since the text states that the tolerance is exceeded
// without checking it.
std::string describe_departure(const TableJudgement &judgement, ImageSize size, const char *limit_remedy) {
    const Departure &d = judgement.largest_departure();
    const bool from_profile = &d != &judgement.model;
    const std::string zoom =
        judgement.limit_zoom == 1 ? "" : " at the fit limit's zoom of " + format_digits(judgement.limit_zoom, 6);
    std::string text = "the computed table departs from the " +
                       std::string(from_profile ? "lens profile's mapping" : "model without the fit limit") + zoom +
                       " by " + pixels(d.largest) + " pixels at grid point " + point_text(d.at.x, d.at.y) +
                       ", mapped to " + point_text(d.at.mapped_x, d.at.mapped_y) + " instead of (" +
                       pixels(d.mapping_there.x) + ", " + pixels(d.mapping_there.y) + "): more than the tolerance of " +
                       pixels(departure_tolerance) + " pixels" + at_size(size);
    // Null chooses the general advice, while an empty text leaves the advice out altogether.
    const std::string remedy = limit_remedy ? limit_remedy : any_set_remedy;
    // Mentioned only when the limit acts on part of the grid. At 0 points it has no share in the
    // departure, and at all of them it is a plain zoom, already named in the text above.
    if (judgement.limited_points > 0 && judgement.limited_points < judgement.grid_points)
        text += "; the fit limit acts on " + std::to_string(judgement.limited_points) + " of " +
                std::to_string(judgement.grid_points) + " grid points" + (remedy.empty() ? "" : ": " + remedy);
    return text;
}

// Gives the first reason that is not allowed, in the order fold, word range, departure. Each
// allowance lifts its own check only: a folding table written with --allow-fold can still be
// refused for its departure.
std::optional<std::string> judgement_refusal(const TableJudgement &judgement, ImageSize size, TableAllowances allow,
                                             const char *limit_remedy) {
    const std::string nothing = "; nothing is written (";
    if (!allow.fold)
        if (const auto fold = describe_fold(judgement, size))
            return *fold + nothing + "--allow-fold writes it anyway)";
    if (judgement.first_unfit && !allow.wrap) {
        const MappedGridPoint &p = *judgement.first_unfit;
        return "the table's 16-bit words cannot hold its positions (" + std::to_string(judgement.words.lowest) +
               " .. " + std::to_string(judgement.words.highest) + " pixels): grid point " + point_text(p.x, p.y) +
               " maps to " + point_text(p.mapped_x, p.mapped_y) + at_size(size) + nothing +
               "--allow-wrap writes it anyway)";
    }
    if (judgement.departs() && !allow.departure)
        return describe_departure(judgement, size, limit_remedy) + nothing + "--allow-departure writes it anyway)";
    return std::nullopt;
}

// The size is checked before the library is asked for a table, so one without a fixed-point form
// ends in a UsageError first. The parameters are read after the table is set up.
TableJudgement judge_current_table(ImageSize size, const LensMapping *profile) {
    require_size_in_fixed_point(size);
    lens_correction_init_table(size.width, size.height);
    return judge_table(size, current_correction_model(inspection::snapshot().parameters),
                       inspection::snapshot().parameters.hw_frac_bits, profile);
}

std::optional<std::string> table_refusal(ImageSize size, TableAllowances allow, const LensMapping *profile,
                                         const char *limit_remedy) {
    return judgement_refusal(judge_current_table(size, profile), size, allow, limit_remedy);
}

// An unsound table becomes a Failure, exit status 1, while a size that does not fit the fixed
// point passes through as a UsageError, status 2.
void require_sound_table(ImageSize size, TableAllowances allow) {
    if (auto refusal = table_refusal(size, allow))
        throw Failure(std::move(*refusal));
}

} // namespace lc::tools
