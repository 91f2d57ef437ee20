// Lensfun's geometry distortion over the table's grid, one call per grid
// point, for comparison; an empty stand-in when the build did not find the
// library.
#pragma once

#include "double_loop.hpp"

#include <memory>

namespace lc::bench {

class LensfunGrid {
  public:
    static const bool available;

    // The cubic as Lensfun's PTLens model (a = C4, b = C3, c = C2): the
    // same operations per point, whatever its constant term.
    explicit LensfunGrid(const ModelGeometry &model);
    ~LensfunGrid();

    bool ready() const;

    // Every grid point's distorted position, x then y, in grid order.
    void map(const TableLayout &layout, float *mapped) const;

  private:
    struct Modifier;
    std::unique_ptr<Modifier> modifier_;
};

} // namespace lc::bench
