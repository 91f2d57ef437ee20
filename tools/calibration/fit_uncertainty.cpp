#include "calibration/fit_uncertainty.hpp"

#include "calibration/camera_solver.hpp"

#include <cmath>

namespace lc::calibration {
namespace {

constexpr std::array<int, 5> shape_order{c2_term, c3_term, c4_term, axis_x_term, axis_y_term};

double unit_of(int shape, double pixels) { return shape >= 3 ? pixels : 1; }

} // namespace

ShapeCovariance jacobian_covariance(const IntrinsicMask &mask, const Camera &camera,
                                    const std::vector<BoardView> &views, double pixels) {
    ShapeCovariance covariance{};
    const auto inverse = intrinsic_covariance(mask, camera, views, pixels);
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
    std::vector<std::array<double, 5>> shapes;
    for (std::size_t left_out = 0; left_out < n; ++left_out) {
        Camera fewer = camera;
        fewer.poses.erase(fewer.poses.begin() + static_cast<std::ptrdiff_t>(left_out));
        std::vector<BoardView> others = views;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(left_out));
        if (!solve_camera(mask, fewer, others, pixels, iteration_limit).converged)
            return std::nullopt;
        std::array<double, 5> shape;
        for (int a = 0; a < 5; ++a)
            shape[a] = fewer.intrinsics[shape_order[a]] * unit_of(a, pixels);
        shapes.push_back(shape);
    }
    std::array<double, 5> mean{};
    for (const auto &shape : shapes)
        for (int a = 0; a < 5; ++a)
            mean[a] += shape[a] / static_cast<double>(n);
    ShapeCovariance covariance{};
    const double factor = static_cast<double>(n - 1) / static_cast<double>(n);
    for (const auto &shape : shapes)
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b)
                if (mask[shape_order[a]] && mask[shape_order[b]])
                    covariance[a * 5 + b] += factor * (shape[a] - mean[a]) * (shape[b] - mean[b]);
    return covariance;
}

} // namespace lc::calibration
