/*
 * Accumulates distances between modelled and detected corners, per picture and over all pictures.
 * Sums of squares and counts are kept instead of averages, so that partial results can be merged
 * exactly and the root is taken on request.
 */
#include "calibration/reprojection_error.hpp"

#include <algorithm>
#include <cmath>

namespace lc::calibration {

// Without corners the error is 0, not a division by zero.
double ReprojectionError::rms() const { return corners ? std::sqrt(squares / static_cast<double>(corners)) : 0; }

void ReprojectionError::add(Position modelled, Position detected) {
    const double distance = std::hypot(modelled.x - detected.x, modelled.y - detected.y);
    ++corners;
    squares += distance * distance;
    largest = std::max(largest, distance);
}

// Merging weights by corners: one corner with squares 9 and three with squares 3 give sqrt(12 / 4)
// = 1.73, not the mean of 3 and 1.
void ReprojectionError::add(const ReprojectionError &other) {
    corners += other.corners;
    squares += other.squares;
    largest = std::max(largest, other.largest);
}

ReprojectionErrors reprojection_errors(const std::vector<std::vector<std::optional<Position>>> &modelled,
                                       const std::vector<std::vector<Position>> &detected) {
    ReprojectionErrors errors;
    // The detected corners set the loops, so `modelled` must have an entry for each of them, empty
    // or not.
    for (std::size_t picture = 0; picture < detected.size(); ++picture) {
        ReprojectionError error;
        for (std::size_t corner = 0; corner < detected[picture].size(); ++corner)
            if (const auto &position = modelled[picture][corner])
                error.add(*position, detected[picture][corner]);
        errors.overall.add(error);
        errors.pictures.push_back(error);
    }
    return errors;
}

ReprojectionErrors reprojection_errors(const std::vector<std::vector<Position>> &modelled,
                                       const std::vector<std::vector<Position>> &detected) {
    std::vector<std::vector<std::optional<Position>>> all;
    // Wraps each position in an optional, so that both overloads share one computation.
    for (const auto &picture : modelled)
        all.emplace_back(picture.begin(), picture.end());
    return reprojection_errors(all, detected);
}

} // namespace lc::calibration
