/*
 * Decides whether a computed grid of mapped points may be written. Rows are walked in x and
 * columns in y for steps that fold back or change too sharply, and the positions are tried against
 * the range of the table's words. The refusal path first checks the size against the fixed point,
 * then gives it to the library, judges the resulting grid and turns the first objection that is
 * not allowed into text, which is returned or thrown.
 */
#include "common/table_soundness.hpp"

#include "common/library_view.hpp"
#include "common/reporting.hpp"
#include "lens_correction.h"

#include <algorithm>
#include <cstdlib>

namespace lc::tools {
namespace {

std::string point_text(int32_t x, int32_t y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

int64_t coordinate(const MappedGridPoint &p, bool along_row) { return along_row ? p.mapped_x : p.mapped_y; }

// The steps along one grid line, from point `first` on, `stride` apart.
std::optional<TableFlaw> first_flaw_on_line(const std::vector<MappedGridPoint> &points, std::size_t first,
                                            std::size_t stride, uint32_t count, bool along_row, double spacing) {
    // Empty until one step has passed, so the first step of a line is checked for order only.
    std::optional<int32_t> previous;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        // Stride 1 walks a row, stride `columns` a column: with 61 columns, i = 2 in column 3
        // compares index 3 + 2 * 61 = 125 with 186.
        const MappedGridPoint &from = points[first + i * stride], &to = points[first + (i + 1) * stride];
        // 64 bits: the positions may lie anywhere in 32.
        const int64_t wide = coordinate(to, along_row) - coordinate(from, along_row);
        // Clamping keeps the sign, so a step too wide for 32 bits still counts in its own
        // direction.
        const auto step = static_cast<int32_t>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
        // Equal positions count as a fold too. Returning here leaves only positive steps for
        // max_step_change.
        if (step <= 0)
            return TableFlaw{TableFlaw::Kind::order, along_row, from, to, step, std::nullopt, 0};
        if (previous) {
            const int32_t bound = max_step_change(step, *previous, spacing);
            if (std::abs(int64_t{step} - *previous) > bound)
                return TableFlaw{TableFlaw::Kind::jump, along_row, from, to, step, previous, bound};
        }
        previous = step;
    }
    return std::nullopt;
}

} // namespace

// At 1920x1080 the spacing is 32 / 540, so steps of 36 and 40 give 2 + 2 * 0.0593 * 40 = 6.7, cut
// to 6, and their change of 4 passes. Taking the larger step gives growth and shrinkage the same
// bound.
int32_t max_step_change(int32_t step, int32_t previous_step, double spacing_in_units) {
    const double change = 2 + 2 * spacing_in_units * std::max(step, previous_step);
    // Converting a double beyond the int32_t range is undefined, hence the cap.
    return change < INT32_MAX ? static_cast<int32_t>(change) : INT32_MAX;
}

double grid_spacing_in_units(ImageSize size) { return grid_spacing / (std::min(size.width, size.height) / 2.0); }

std::optional<TableFlaw> first_table_flaw(ImageSize size, const std::vector<MappedGridPoint> &points) {
    const TableLayout layout = table_layout(size.width, size.height);
    const uint32_t columns = layout.columns, rows = layout.rows;
    const double spacing = grid_spacing_in_units(size);
    // The walks below index by this layout, so points whose count differs from it are not walked
    // and give no flaw.
    if (points.size() != std::size_t{columns} * rows)
        return std::nullopt;
    // Every line judged whole, then the first flaw in grid order.
    std::optional<TableFlaw> first;
    // Orders flaws by the row-major index of their starting point: with 61 columns, (736, 480) is
    // 15 * 61 + 23 = 938. From the same point, the step along the row comes first.
    const auto earlier = [columns](const TableFlaw &a, const TableFlaw &b) {
        const auto index = [columns](const MappedGridPoint &p) {
            return (int64_t{p.y} / grid_spacing) * columns + p.x / grid_spacing;
        };
        return index(a.from) < index(b.from) || (index(a.from) == index(b.from) && a.along_row && !b.along_row);
    };
    // Each line yields its own first flaw, so the earliest of those is the earliest of the grid: a
    // column flaw starting in row 2 replaces a row flaw found in row 5.
    const auto keep = [&](std::optional<TableFlaw> flaw) {
        if (flaw && (!first || earlier(*flaw, *first)))
            first = flaw;
    };
    for (uint32_t row = 0; row < rows; ++row)
        keep(first_flaw_on_line(points, std::size_t{row} * columns, 1, columns, true, spacing));
    for (uint32_t column = 0; column < columns; ++column)
        keep(first_flaw_on_line(points, column, columns, rows, false, spacing));
    return first;
}

std::string describe_flaw(const TableFlaw &flaw) {
    const char *axis = flaw.along_row ? "x" : "y";
    const std::string places = "grid points " + point_text(flaw.from.x, flaw.from.y) + " and " +
                               point_text(flaw.to.x, flaw.to.y) + " map to " + axis + " " +
                               std::to_string(coordinate(flaw.from, flaw.along_row)) + " and " +
                               std::to_string(coordinate(flaw.to, flaw.along_row));
    if (flaw.kind == TableFlaw::Kind::order)
        return "the computed table folds over: " + places + (flaw.step == 0 ? " (the same position)" : " (backwards)");
    return "the computed table jumps: " + places + ", a step of " + std::to_string(flaw.step) +
           " pixels after one of " + std::to_string(*flaw.previous_step) + " (at most " +
           std::to_string(flaw.max_change) + " pixels of change)";
}

TableSoundness judge_table(ImageSize size, const std::vector<MappedGridPoint> &points, int hw_frac_bits) {
    TableSoundness soundness{first_table_flaw(size, points), table_word_range(hw_frac_bits), std::nullopt};
    for (const MappedGridPoint &p : points)
        if (!soundness.words.holds(p.mapped_x) || !soundness.words.holds(p.mapped_y)) {
            soundness.first_unfit = p;
            break;
        }
    return soundness;
}

void require_size_in_fixed_point(ImageSize size) {
    const int f = library_view().math_frac_bits;
    // With 20 fraction bits, 2147483647 >> 20 leaves 2047 whole pixels: 1920x1080 reaches pixel
    // 1920 and passes, 3840x2160 reaches 3840 and is refused. Outside 0 to 30 bits the limit is 0,
    // which also avoids an invalid shift.
    const int64_t largest = f >= 0 && f < 31 ? int64_t{INT32_MAX} >> f : 0;
    const TableLayout layout = table_layout(size.width, size.height);
    const int64_t far = int64_t{std::max(layout.columns, layout.rows) - 1} * grid_spacing;
    if (far > largest)
        throw UsageError("--size: " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                         " has no form in the configuration's fixed point: its table reaches pixel " +
                         std::to_string(far) + ", and MathFracBits " + std::to_string(f) + " holds at most " +
                         std::to_string(largest));
}

std::optional<std::string> table_refusal(ImageSize size, bool allow_fold, bool allow_wrap) {
    require_size_in_fixed_point(size);
    lens_correction_init_table(size.width, size.height);
    const TableLayout layout = table_layout(size.width, size.height);
    const TableSoundness soundness =
        judge_table(size, library_grid(layout, current_model()), library_view().hw_frac_bits);
    const std::string at_size = " (" + std::to_string(size.width) + "x" + std::to_string(size.height) + ")";
    if (soundness.flaw && !allow_fold)
        return describe_flaw(*soundness.flaw) + at_size + "; nothing is written (--allow-fold writes it anyway)";
    // Also reached when a fold was found but allowed, since the two permissions are independent.
    if (soundness.first_unfit && !allow_wrap) {
        const MappedGridPoint &p = *soundness.first_unfit;
        return "the table's 16-bit words cannot hold its positions (" + std::to_string(soundness.words.lowest) +
               " .. " + std::to_string(soundness.words.highest) + " pixels): grid point " + point_text(p.x, p.y) +
               " maps to " + point_text(p.mapped_x, p.mapped_y) + at_size +
               "; nothing is written (--allow-wrap writes it anyway)";
    }
    return std::nullopt;
}

void require_sound_table(ImageSize size, bool allow_fold, bool allow_wrap) {
    if (auto refusal = table_refusal(size, allow_fold, allow_wrap))
        throw Failure(std::move(*refusal));
}

} // namespace lc::tools
