// Whether the table the library computes can go to a camera: its mapping,
// fit limit included, must keep every pair of neighbouring grid points in
// order (x along a row, y down a column) without a jump, and its 16-bit
// words must hold every position. The one judgement that check, table
// --accuracy, crop-factor and every command that writes coefficients
// make.
#pragma once

#include "common/number_parsing.hpp"
#include "geometry/correction_model.hpp"
#include "geometry/table_layout.hpp"
#include "geometry/transformation_table.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lc::tools {

// A step is the distance, in one coordinate, between the mapped positions
// of two neighbouring grid points 32 pixels apart. It must be positive,
// and it may differ from the step before it on the same grid line by at
// most max_step_change of the two: 2 pixels, what the whole-pixel flooring
// can change a step by, plus the larger step times twice the grid spacing
// in the model's unit (32 / 540 at 1080 lines: 2 + 0.119 step). A smooth
// mapping r k(r) changes its steps by its second derivative over the
// first, times the spacing, and that ratio stays below 2 for the cubics of
// real lenses (at 1920x1080 the steps of c3 up to 0.5 change by 4 pixels
// or less); the fit limit's jump where k crosses it does not.
int32_t max_step_change(int32_t step, int32_t previous_step, double spacing_in_units);

// The spacing of the grid in the model's unit, half the smaller side.
double grid_spacing_in_units(ImageSize size);

struct TableFlaw {
    enum class Kind { order, jump } kind;
    bool along_row; // x steps along a row, else y steps down a column
    MappedGridPoint from, to;
    int32_t step;
    std::optional<int32_t> previous_step; // a jump only
    int32_t max_change = 0;               // a jump only
};

// The first flaw of the grid of the table for `size`, row by row and along
// each row left to right, the step to the right before the step down;
// `points` in grid order.
std::optional<TableFlaw> first_table_flaw(ImageSize size, const std::vector<MappedGridPoint> &points);

// "the computed table folds over: grid points (736, 480) and (768, 480)
// map to x 845 and 839" and the like.
std::string describe_flaw(const TableFlaw &flaw);

struct TableSoundness {
    std::optional<TableFlaw> flaw;
    WordRange words{};
    std::optional<MappedGridPoint> first_unfit; // a position its word cannot hold
};

TableSoundness judge_table(ImageSize size, const std::vector<MappedGridPoint> &points, int hw_frac_bits);

// Throws UsageError when the grid's last column or row for `size` (the
// first multiple of 32 at or past the far edge) has no form in the loaded
// configuration's fixed point: every position there would wrap.
void require_size_in_fixed_point(ImageSize size);

// The table of the loaded configuration's current coefficients for
// `size`, as modes 0 and 1 compute it (mode 2 uses the automatic set,
// which the lens control gives at run time and no file holds): throws
// Failure naming the first flaw or the
// first position its word cannot hold, unless allowed. Records `size` with
// lens_correction_init_table; the size is checked with
// require_size_in_fixed_point first. For every command that writes coefficients,
// after the library took them and before the file is replaced.
void require_sound_table(ImageSize size, bool allow_fold, bool allow_wrap);

// The same judgement as a message for a command that collects its
// refusals: nothing when the table may be written.
std::optional<std::string> table_refusal(ImageSize size, bool allow_fold, bool allow_wrap);

} // namespace lc::tools
