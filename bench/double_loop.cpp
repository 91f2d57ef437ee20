/*
 * Maps each grid point by scaling its offset from the axis with a cubic in its radius, evaluated
 * by Horner's rule.
 */
#include "double_loop.hpp"

#include <cmath>

namespace lc::bench {

void map_grid_in_double(const ModelGeometry &model, const TableLayout &layout, double *mapped) {
    const double ax = model.axis_x;
    const double ay = model.axis_y;
    // Dividing by norm_radius / scale applies the model's scale to the radius before the cubic
    // sees it.
    const double unit = model.norm_radius / model.scale;
    const double *c = model.coefficients.data();
    for (uint32_t j = 0; j < layout.rows; ++j) {
        const double dy = grid_spacing * j - ay;
        for (uint32_t i = 0; i < layout.columns; ++i) {
            const double dx = grid_spacing * i - ax;
            const double r = std::sqrt(dx * dx + dy * dy) / unit;
            const double k = c[0] + r * (c[1] + r * (c[2] + r * c[3]));
            *mapped++ = ax + dx * model.scale * k;
            *mapped++ = ay + dy * model.scale * k;
        }
    }
}

} // namespace lc::bench
