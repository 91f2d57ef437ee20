/*
 * Applies a 3x3 projective matrix to a point, and multiplies two such maps into one.
 */
#include "calibration/homography.hpp"

namespace lc::calibration {

Position Homography::operator()(Position p) const {
    // Scaling all of h scales w too, so the mapped position stays the same.
    const double w = h[6] * p.x + h[7] * p.y + h[8];
    return {(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
}

Homography Homography::after(const Homography &first) const {
    Homography product;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            double sum = 0;
            for (int i = 0; i < 3; ++i)
                sum += h[row * 3 + i] * first.h[i * 3 + column];
            product.h[row * 3 + column] = sum;
        }
    // Not rescaled: h[8] may differ from 1, so refit_boards divides by it.
    return product;
}

} // namespace lc::calibration
