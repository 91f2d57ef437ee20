/*
 * Takes every picture's ideal corners through the table and keeps an empty slot for a corner
 * outside the picture, so the result has the shape of its input and indices still match.
 */
#include "calibration/table_view.hpp"

namespace lc::calibration {

std::vector<std::vector<std::optional<Position>>> through_table(const engineering::TableInterpolation &table,
                                                                ImageSize size,
                                                                const std::vector<std::vector<Position>> &ideal) {
    // The last pixel's index is the bound: at width 640, x = 639 is looked up and x = 639.5 is
    // not.
    const double right = size.width - 1.0, bottom = size.height - 1.0;
    std::vector<std::vector<std::optional<Position>>> result;
    for (const auto &picture : ideal) {
        std::vector<std::optional<Position>> seen;
        for (const auto &p : picture)
            if (p.x >= 0 && p.y >= 0 && p.x <= right && p.y <= bottom)
                seen.push_back(table.at(p));
            else
                seen.push_back(std::nullopt);
        result.push_back(std::move(seen));
    }
    return result;
}

} // namespace lc::calibration
