/*
 * Looks up mapped positions between grid points: each coordinate is split into a cell and a
 * fraction, then the cell's four corners are blended along x and after that along y.
 */
#include "lens-engineering/table_interpolation.hpp"

#include "tools_interface/inspection.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lc::engineering {
namespace {

// The cell a coordinate lies in, and how far across it (0 .. 1). The last
// grid line belongs to the cell before it.
struct CellPosition {
    uint32_t index;
    double fraction;
};

CellPosition cell_position(double coordinate, uint32_t points) {
    const double clamped = std::max(coordinate, 0.0);
    // The index of the last cell; the constructor's minimum of 2 points keeps the subtraction from
    // wrapping. With 3 points, coordinate 64 gives cell 1 and fraction 1, not cell 2, whose
    // right-hand corner would lie past the table.
    const double last = points - 2;
    const auto index = static_cast<uint32_t>(std::min(std::floor(clamped / grid_spacing), last));
    return {index, (clamped - index * double{grid_spacing}) / grid_spacing};
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

} // namespace

TableInterpolation::TableInterpolation(uint32_t columns, uint32_t rows, std::vector<Position> mapped)
    : columns_(columns), rows_(rows), mapped_(std::move(mapped)) {
    // Tests mapped_, as the parameter has already been moved from.
    if (columns < 2 || rows < 2 || mapped_.size() != std::size_t{columns} * rows)
        throw std::invalid_argument("a table has at least 2 x 2 grid points, one position each");
}

Position TableInterpolation::at(Position p) const {
    const CellPosition cx = cell_position(p.x, columns_);
    const CellPosition cy = cell_position(p.y, rows_);
    const Position &a = point(cy.index, cx.index), &b = point(cy.index, cx.index + 1);
    const Position &c = point(cy.index + 1, cx.index), &d = point(cy.index + 1, cx.index + 1);
    return {mix(mix(a.x, b.x, cx.fraction), mix(c.x, d.x, cx.fraction), cy.fraction),
            mix(mix(a.y, b.y, cx.fraction), mix(c.y, d.y, cx.fraction), cy.fraction)};
}

} // namespace lc::engineering
