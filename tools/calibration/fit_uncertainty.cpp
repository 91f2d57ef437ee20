/*
 * Turns a solved camera into a 5 by 5 covariance of its shape, in two independent ways. One picks
 * the shape's entries out of the solver's intrinsic covariance; the other solves again on subsets
 * of the views and takes the spread of the results. Both go through the same order of terms and
 * the same change of units, so their matrices compare entry by entry.
 */
#include "calibration/fit_uncertainty.hpp"

#include "calibration/camera_solver.hpp"

#include <algorithm>
#include <cmath>
#include <future>

namespace lc::calibration {
namespace {

constexpr std::array<int, 5> shape_order{c2_term, c3_term, c4_term, axis_x_term, axis_y_term};

// The solver holds the axis in units of the model's radius, so entries 3 and 4 of shape_order are
// multiplied by that radius in pixels; the coefficients have no unit.
double unit_of(int shape, double pixels) { return shape >= 3 ? pixels : 1; }

} // namespace

ShapeCovariance jacobian_covariance(const IntrinsicMask &mask, const Camera &camera,
                                    const std::vector<BoardView> &views, double pixels) {
    ShapeCovariance covariance{};
    const auto inverse = intrinsic_covariance(mask, camera, views, pixels);
    // Without an inverse the result is all zeros, which a caller cannot tell from a shape with no
    // error.
    if (!inverse)
        return covariance;
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            covariance[a * 5 + b] =
                (*inverse)(shape_order[a], shape_order[b]) * unit_of(a, pixels) * unit_of(b, pixels);
    return covariance;
}

std::optional<ShapeCovariance> jackknife_covariance(const IntrinsicMask &mask, const Camera &camera,
                                                    const std::vector<BoardView> &views, double pixels,
                                                    int iteration_limit) {
    const std::size_t n = views.size();
    if (n < fewest_jackknife_views)
        return std::nullopt;
    // Views taken out a group at a time, round robin: with more views than
    // groups the cost stays in proportion to the views.
    const std::size_t groups = std::min(n, jackknife_groups);
    // Each group's fit on a thread of its own.
    std::vector<std::future<std::optional<std::array<double, 5>>>> solving;
    // `group` is captured by value because the loop changes it while the threads run; all else is
    // shared by reference and only read.
    for (std::size_t group = 0; group < groups; ++group)
        solving.push_back(std::async(std::launch::async, [&, group]() -> std::optional<std::array<double, 5>> {
            Camera fewer = camera;
            fewer.poses.clear();
            std::vector<BoardView> others;
            // With 23 views and 10 groups, group 0 leaves out views 0, 10 and 20, and group 3
            // leaves out 3 and 13. Poses and views are pushed together so that their indices still
            // match.
            for (std::size_t v = 0; v < n; ++v)
                if (v % groups != group) {
                    fewer.poses.push_back(camera.poses[v]);
                    others.push_back(views[v]);
                }
            if (!solve_camera(mask, fewer, others, pixels, iteration_limit).converged)
                return std::nullopt;
            std::array<double, 5> shape;
            for (int a = 0; a < 5; ++a)
                shape[a] = fewer.intrinsics[shape_order[a]] * unit_of(a, pixels);
            return shape;
        }));
    std::vector<std::array<double, 5>> shapes;
    bool all = true;
    for (auto &s : solving) {
        auto shape = s.get();
        all = all && shape.has_value();
        if (shape)
            shapes.push_back(*shape);
    }
    if (!all)
        return std::nullopt;
    // Every group has a shape by now, so dividing by `groups` gives the true mean.
    std::array<double, 5> mean{};
    for (const auto &shape : shapes)
        for (int a = 0; a < 5; ++a)
            mean[a] += shape[a] / static_cast<double>(groups);
    ShapeCovariance covariance{};
    // The subsets share most of their views and so differ little; the factor, 0.9 for 10 groups,
    // replaces the usual 1/(g - 1) to make up for that.
    const double factor = static_cast<double>(groups - 1) / static_cast<double>(groups);
    for (const auto &shape : shapes)
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b)
                if (mask[shape_order[a]] && mask[shape_order[b]])
                    covariance[a * 5 + b] += factor * (shape[a] - mean[a]) * (shape[b] - mean[b]);
    return covariance;
}

} // namespace lc::calibration
