// The library's transformation table, decoded into whole-pixel positions,
// with what a reader needs to make sense of it.
#pragma once

#include "geometry/table_layout.hpp"
#include "lens-correction/geometry_setup.hpp"

#include <cstdio>
#include <optional>
#include <vector>

namespace lc::tools {

struct GridPoint {
    int32_t x, y;               // the grid point, a multiple of 32
    int32_t mapped_x, mapped_y; // where the table maps it
};

struct Margins {
    int32_t top, bottom, left, right;
};

struct TransformationTable {
    ImageSize size;
    int32_t mode = 0;
    int32_t hw_frac_bits = 0;
    TableLayout layout{};
    int32_t axis_x = 0, axis_y = 0;
    std::vector<double> coefficients; // the set the mode uses, c1 .. c4
    std::optional<Margins> margins;   // mode 2 only
    std::vector<GridPoint> points;    // row by row, columns left to right

    const GridPoint &at(uint32_t row, uint32_t column) const { return points[row * layout.columns + column]; }
};

// Throws Failure when the library refuses the table.
TransformationTable compute_table(const Geometry &geometry);

using TableWriter = void (*)(const TransformationTable &table, FILE *out);

void write_table_text(const TransformationTable &table, FILE *out);
void write_table_csv(const TransformationTable &table, FILE *out);
void write_table_json(const TransformationTable &table, FILE *out);
void write_table_svg(const TransformationTable &table, FILE *out);
void write_margins(const TransformationTable &table, FILE *out);

} // namespace lc::tools
