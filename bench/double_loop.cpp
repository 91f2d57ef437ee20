#include "double_loop.hpp"

#include <algorithm>
#include <cmath>

namespace lc::bench {

void map_grid_in_double(const CubicModel &model, const TableLayout &layout, double *mapped) {
    const double ax = model.width / 2.0;
    const double ay = model.height / 2.0;
    const double unit = std::min(model.width, model.height) / 2.0;
    const double *c = model.c;
    for (uint32_t j = 0; j < layout.rows; ++j) {
        const double dy = grid_spacing * j - ay;
        for (uint32_t i = 0; i < layout.columns; ++i) {
            const double dx = grid_spacing * i - ax;
            const double r = std::sqrt(dx * dx + dy * dy) / unit;
            const double k = c[0] + r * (c[1] + r * (c[2] + r * c[3]));
            *mapped++ = ax + dx * k;
            *mapped++ = ay + dy * k;
        }
    }
}

} // namespace lc::bench
