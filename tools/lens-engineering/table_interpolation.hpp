// The transformation table as a dewarp block reads it: the mapped positions
// of the grid points every 32 pixels, interpolated bilinearly in between.
#pragma once

#include "lens-engineering/exact_mapping.hpp"

#include <cstdint>
#include <vector>

namespace lc::engineering {

class TableInterpolation {
  public:
    // `mapped` holds columns x rows positions, row by row; at least two of
    // each, as every table has.
    TableInterpolation(uint32_t columns, uint32_t rows, std::vector<Position> mapped);

    // The mapped position of pixel (x, y), which must lie within the grid.
    Position at(int32_t x, int32_t y) const { return at(Position{double(x), double(y)}); }
    // The same between pixels.
    Position at(Position p) const;

    uint32_t columns() const { return columns_; }
    uint32_t rows() const { return rows_; }
    // The mapped position of a grid point.
    const Position &point(uint32_t row, uint32_t column) const { return mapped_[row * columns_ + column]; }

  private:
    uint32_t columns_, rows_;
    std::vector<Position> mapped_;
};

} // namespace lc::engineering
