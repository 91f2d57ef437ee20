#include "lens-engineering/table_interpolation.hpp"

#include "geometry/table_layout.hpp"

#include <algorithm>
#include <stdexcept>

namespace lc::engineering {
namespace {

// The cell a coordinate lies in, and how far across it (0 .. 1). The last
// grid line belongs to the cell before it.
struct CellPosition {
    uint32_t index;
    double fraction;
};

CellPosition cell_position(int32_t coordinate, uint32_t points) {
    const uint32_t clamped = static_cast<uint32_t>(std::max(coordinate, 0));
    const uint32_t index = std::min(clamped / grid_spacing, points - 2);
    return {index, (static_cast<double>(clamped) - index * double{grid_spacing}) / grid_spacing};
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

} // namespace

TableInterpolation::TableInterpolation(uint32_t columns, uint32_t rows, std::vector<Position> mapped)
    : columns_(columns), rows_(rows), mapped_(std::move(mapped)) {
    if (columns < 2 || rows < 2 || mapped_.size() != std::size_t{columns} * rows)
        throw std::invalid_argument("a table has at least 2 x 2 grid points, one position each");
}

Position TableInterpolation::at(int32_t x, int32_t y) const {
    const CellPosition cx = cell_position(x, columns_);
    const CellPosition cy = cell_position(y, rows_);
    const Position &a = point(cy.index, cx.index), &b = point(cy.index, cx.index + 1);
    const Position &c = point(cy.index + 1, cx.index), &d = point(cy.index + 1, cx.index + 1);
    return {mix(mix(a.x, b.x, cx.fraction), mix(c.x, d.x, cx.fraction), cy.fraction),
            mix(mix(a.y, b.y, cx.fraction), mix(c.y, d.y, cx.fraction), cy.fraction)};
}

} // namespace lc::engineering
