// Each board placed by a free homography, eight unknowns, for a given map
// from the corrected picture to the camera's: the table's check places the
// boards anew for the table's own interpolation.
#include "calibration/fit_frames.hpp"

#include <opencv2/calib3d.hpp>

#include <cmath>

namespace lc::calibration {
namespace {

constexpr int max_iterations = 200;
constexpr int homography_parameters = 8; // the bottom right element is 1
using Placement = std::array<double, homography_parameters>;

Homography homography(const Placement &g) { return {{g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], 1}}; }

// A homography's position at board point b, and its derivative by the
// eight elements: d(u)/d(g[j]) = (du[j][0], du[j][1]).
struct HomographyPoint {
    Position u;
    double du[homography_parameters][2];

    HomographyPoint(const Placement &g, Position b) {
        const double w = g[6] * b.x + g[7] * b.y + 1;
        u = {(g[0] * b.x + g[1] * b.y + g[2]) / w, (g[3] * b.x + g[4] * b.y + g[5]) / w};
        const double parts[homography_parameters][2] = {{b.x / w, 0},
                                                        {b.y / w, 0},
                                                        {1 / w, 0},
                                                        {0, b.x / w},
                                                        {0, b.y / w},
                                                        {0, 1 / w},
                                                        {-u.x * b.x / w, -u.y * b.x / w},
                                                        {-u.x * b.y / w, -u.y * b.y / w}};
        std::copy(&parts[0][0], &parts[0][0] + 2 * homography_parameters, &du[0][0]);
    }
};

// d(camera position)/d(corrected position), row by row.
using Derivative = std::array<double, 4>;

// A map from the corrected picture to the camera's, both in the picture
// frame, with its derivative.
using FrameMapping = std::function<Position(Position u, Derivative &d)>;

// One board placed for a mapping: residuals in pixels.
class PlacementResiduals : public cv::LMSolver::Callback {
  public:
    PlacementResiduals(const FrameMapping &mapping, const BoardView &view, double pixels)
        : mapping_(mapping), view_(view), pixels_(pixels) {}

    bool compute(cv::InputArray param, cv::OutputArray err, cv::OutputArray jacobian) const override {
        Placement g;
        std::copy_n(param.getMat().ptr<double>(), homography_parameters, g.begin());
        const int rows = 2 * static_cast<int>(view_.board.size());
        err.create(rows, 1, CV_64F);
        cv::Mat e = err.getMat();
        cv::Mat J;
        if (jacobian.needed()) {
            jacobian.create(rows, homography_parameters, CV_64F);
            J = jacobian.getMat();
        }
        for (std::size_t i = 0; i < view_.board.size(); ++i) {
            const int row = 2 * static_cast<int>(i);
            const HomographyPoint point(g, view_.board[i]);
            Derivative m;
            const Position q = mapping_(point.u, m);
            e.at<double>(row) = pixels_ * (q.x - view_.seen[i].x);
            e.at<double>(row + 1) = pixels_ * (q.y - view_.seen[i].y);
            if (J.empty())
                continue;
            for (int j = 0; j < homography_parameters; ++j) {
                J.at<double>(row, j) = pixels_ * (m[0] * point.du[j][0] + m[1] * point.du[j][1]);
                J.at<double>(row + 1, j) = pixels_ * (m[2] * point.du[j][0] + m[3] * point.du[j][1]);
            }
        }
        return true;
    }

  private:
    const FrameMapping &mapping_;
    const BoardView &view_;
    double pixels_;
};

// Places the board for the mapping, starting from and updating g; whether
// the solver converged.
bool place_board(const FrameMapping &mapping, const BoardView &view, double pixels, Placement &g) {
    cv::Mat parameters(homography_parameters, 1, CV_64F, g.data());
    const int iterations =
        cv::LMSolver::create(cv::makePtr<PlacementResiduals>(mapping, view, pixels), max_iterations)->run(parameters);
    return iterations >= 0;
}

} // namespace

std::vector<Homography> refit_boards(const Mapping &mapping, const std::vector<std::vector<Position>> &pictures,
                                     const BoardGeometry &board, ImageSize size, const std::vector<Homography> &start) {
    const std::vector<Position> corners = board_points(board);
    const Frame on_board = board_frame(board), in_picture = picture_frame(size);
    // The mapping in the picture frame, its derivative by central
    // differences: it may be any continuous map (the table's interpolation
    // is piecewise bilinear).
    constexpr double step = 0.01; // pixels
    const FrameMapping in_frame = [&](Position u, Derivative &m) {
        const Position p = in_picture.out(u);
        const auto at = [&](double dx, double dy) { return mapping({p.x + dx, p.y + dy}); };
        const Position right = at(step, 0), left = at(-step, 0), down = at(0, step), up = at(0, -step);
        m = {(right.x - left.x) / (2 * step), (down.x - up.x) / (2 * step), (right.y - left.y) / (2 * step),
             (down.y - up.y) / (2 * step)};
        return in_picture.in(mapping(p));
    };
    std::vector<Homography> placed;
    for (std::size_t picture = 0; picture < pictures.size(); ++picture) {
        BoardView view;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Position ideal = start[picture](corners[i]);
            if (ideal.x >= 0 && ideal.y >= 0 && ideal.x <= size.width - 1.0 && ideal.y <= size.height - 1.0) {
                view.board.push_back(on_board.in(corners[i]));
                view.seen.push_back(in_picture.in(pictures[picture][i]));
            }
        }
        const Homography first = in_picture.to_frame().after(start[picture].after(on_board.from_frame()));
        if (view.board.size() < 4 || std::fabs(first.h[8]) < 1e-12) {
            placed.push_back(start[picture]);
            continue;
        }
        Placement g;
        for (int j = 0; j < homography_parameters; ++j)
            g[j] = first.h[j] / first.h[8];
        place_board(in_frame, view, in_picture.unit, g);
        placed.push_back(in_picture.from_frame().after(homography(g).after(on_board.to_frame())));
    }
    return placed;
}

} // namespace lc::calibration
