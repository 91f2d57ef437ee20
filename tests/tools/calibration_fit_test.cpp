// The calibration's fit on corners made from a known model: what it
// recovers from exact corners, how noise on the corners degrades it, how
// the scale of the result is chosen, and how boards are placed anew for
// the table's mapping.
#include "calibration/model_scale.hpp"
#include "calibration/reprojection_error.hpp"
#include "calibration/result_gates.hpp"
#include "lens-engineering/radial_polynomial.hpp"
#include "tools/synthetic_board.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace lc::test {
namespace {

using calibration::FitSettings;
using calibration::ModelFit;

constexpr ImageSize size{640, 480};
constexpr std::array<double, 4> barrel{1, 0.01, -0.09, 0.015};

constexpr Position truth_axis{327.3, 236.8};

ModelGeometry model(const std::array<double, 4> &c, Position axis = truth_axis) { return picture_model(c, axis, size); }

// The fit's own view of its corners.
calibration::ReprojectionErrors fit_errors(const ModelFit &fit, const std::vector<std::vector<Position>> &corners) {
    std::vector<std::vector<Position>> modelled;
    for (const auto &picture : calibration::ideal_corners(fit.boards, test_board)) {
        modelled.emplace_back();
        for (const auto &corner : picture)
            modelled.back().push_back(camera_position(fit.model, corner));
    }
    return calibration::reprojection_errors(modelled, corners);
}

TEST(CalibrationFit, RecoversTheModelFromExactCorners) {
    struct Case {
        const char *name;
        std::array<double, 4> c;
        bool c2, c4, fix_axis;
    };
    const Case cases[] = {
        {"barrel, all four terms", barrel, true, true, false},
        {"c1 and c3 alone", {1, 0, -0.06, 0}, false, false, false},
        {"pincushion", {1, 0, 0.05, -0.004}, false, true, false},
        {"axis kept", barrel, true, true, true},
    };
    const auto poses = board_poses(size, truth_axis);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ModelGeometry truth = model(c.c);
        FitSettings settings{size, c.c2, c.c4, std::nullopt};
        if (c.fix_axis)
            settings.fixed_axis = optical_axis(truth);
        const auto corners = camera_corners(truth, poses);
        const ModelFit fit = calibration::fit_model(corners, test_board, settings);
        EXPECT_TRUE(fit.converged);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(fit.model.coefficients[i], c.c[i], 1e-5) << "c" << i + 1;
        EXPECT_NEAR(fit.model.axis_x, truth.axis_x, 1e-3);
        EXPECT_NEAR(fit.model.axis_y, truth.axis_y, 1e-3);
        EXPECT_LT(fit_errors(fit, corners).overall.rms(), 1e-4);
    }
}

TEST(CalibrationFit, NoiseOnTheCornersDegradesTheFitInProportion) {
    const ModelGeometry truth = model(barrel);
    const auto exact = camera_corners(truth, board_poses(size, truth_axis));
    // One pattern of noise, scaled: the errors it causes grow with it.
    std::mt19937 random(18);
    std::normal_distribution<double> normal;
    std::vector<std::vector<Position>> pattern;
    for (const auto &picture : exact) {
        pattern.emplace_back();
        for (std::size_t i = 0; i < picture.size(); ++i)
            pattern.back().push_back({normal(random), normal(random)});
    }
    for (const double sigma : {0.02, 0.1, 0.3}) {
        SCOPED_TRACE(sigma);
        auto noisy = exact;
        for (std::size_t p = 0; p < noisy.size(); ++p)
            for (std::size_t i = 0; i < noisy[p].size(); ++i) {
                noisy[p][i].x += sigma * pattern[p][i].x;
                noisy[p][i].y += sigma * pattern[p][i].y;
            }
        const ModelFit fit = calibration::fit_model(noisy, test_board, {size, true, true, std::nullopt});
        EXPECT_TRUE(fit.converged);
        // Per corner the noise is sigma sqrt(2); the fit absorbs a little.
        const double rms = fit_errors(fit, noisy).overall.rms();
        EXPECT_GT(rms, 1.2 * sigma);
        EXPECT_LT(rms, 1.45 * sigma);
        for (int i = 1; i < 4; ++i)
            EXPECT_LT(std::fabs(fit.model.coefficients[i] - barrel[i]), 0.05 * sigma) << "c" << i + 1;
        EXPECT_LT(std::hypot(fit.model.axis_x - truth.axis_x, fit.model.axis_y - truth.axis_y), 8 * sigma);
    }
}

TEST(CalibrationFit, ChoosesAScaleThatTheCornerFitLimitLeavesAlone) {
    const auto poses = board_poses(size, truth_axis);
    struct Case {
        const char *name;
        std::array<double, 4> c;
        calibration::ScaleRule rule;
    };
    const Case cases[] = {
        // k at most 1 over the picture, and below 1 at pixel (0, 0): c1 = 1 stays.
        {"barrel", barrel, calibration::ScaleRule::axis},
        // k above 1 everywhere but at the axis: the library would divide it
        // by k at pixel (0, 0), so the scale makes that 1.
        {"pincushion", {1, 0, 0.05, -0.004}, calibration::ScaleRule::origin},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto corners = camera_corners(model(c.c), poses);
        const ModelFit fit = calibration::fit_model(corners, test_board, {size, true, true, std::nullopt});
        const auto scaled = calibration::choose_scale(fit);
        EXPECT_EQ(scaled.rule, c.rule);
        const ModelGeometry &m = scaled.fit.model;
        const double k_origin =
            engineering::radial_factor(m.coefficients)(std::hypot(m.axis_x, m.axis_y) / m.norm_radius);
        if (c.rule == calibration::ScaleRule::axis) {
            EXPECT_EQ(m.coefficients[0], 1);
            EXPECT_LT(k_origin, 1);
        } else {
            EXPECT_GT(m.coefficients[0], 0.5);
            EXPECT_LT(m.coefficients[0], 1);
            EXPECT_NEAR(k_origin, 1, 1e-9);
        }
        // The same camera positions: only the corrected picture's scale moved.
        EXPECT_LT(fit_errors(scaled.fit, corners).overall.rms(), 1e-4);
    }
}

TEST(CalibrationFit, PlacesTheBoardsAnewForAShiftedMapping) {
    // The table's whole pixels take every position down by half a pixel on
    // average: a shift of the corrected picture, which placing the boards
    // anew absorbs, while with the fit's boards it shows in full.
    const ModelGeometry truth = model(barrel);
    const auto corners = camera_corners(truth, board_poses(size, truth_axis));
    const ModelFit fit = calibration::fit_model(corners, test_board, {size, true, true, std::nullopt});
    const calibration::Mapping shifted = [&truth](Position p) {
        const Position seen = camera_position(truth, p);
        return Position{seen.x - 0.5, seen.y - 0.5};
    };
    const auto errors = [&](const std::vector<Homography> &boards) {
        std::vector<std::vector<Position>> modelled;
        for (const auto &picture : calibration::ideal_corners(boards, test_board)) {
            modelled.emplace_back();
            for (const auto &corner : picture)
                modelled.back().push_back(shifted(corner));
        }
        return calibration::reprojection_errors(modelled, corners).overall;
    };
    EXPECT_NEAR(errors(fit.boards).rms(), std::sqrt(0.5), 1e-3);
    const auto placed = calibration::refit_boards(shifted, corners, test_board, size, fit.boards);
    EXPECT_LT(errors(placed).rms(), 0.01);
}

// Corners with noise of sigma pixels, one fixed pattern.
std::vector<std::vector<Position>> with_noise(std::vector<std::vector<Position>> corners, double sigma) {
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0, sigma);
    for (auto &picture : corners)
        for (auto &p : picture)
            p = {p.x + normal(random), p.y + normal(random)};
    return corners;
}

// Where the lens barely distorts, the boards' perspective alone places the
// axis: it is the pinhole's principal point as well.
TEST(CalibrationFit, FindsAnOffCentreAxisWhateverTheDistortion) {
    struct Case {
        const char *name;
        std::array<double, 4> c;
        Position axis;
        ImageSize size;
    };
    const Case cases[] = {
        {"no distortion", {1, 0, 0, 0}, {900.5, 600.5}, {1920, 1080}},
        {"no distortion, elsewhere", {1, 0, 0, 0}, {1040.5, 490.5}, {1920, 1080}},
        {"mild barrel, decentred", {1, 0, -0.01, 0.001}, {1080.5, 480.5}, {1920, 1080}},
        {"mild barrel, 4000x3000", {1, 0, -0.01, 0.001}, {2100.5, 1410.5}, {4000, 3000}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ModelGeometry truth = picture_model(c.c, c.axis, c.size);
        // About a corner detector's precision on sharp pictures.
        const auto corners = with_noise(camera_corners(truth, spread_poses(truth, c.size, 15)), 0.02);
        const ModelFit fit = calibration::fit_model(corners, test_board, {c.size, true, true, std::nullopt});
        EXPECT_TRUE(fit.converged);
        EXPECT_LT(std::hypot(fit.model.axis_x - c.axis.x, fit.model.axis_y - c.axis.y), 1.0)
            << fit.model.axis_x << ", " << fit.model.axis_y;
        for (int i = 1; i < 4; ++i)
            EXPECT_NEAR(fit.model.coefficients[i], c.c[i], 0.002) << "c" << i + 1;
        // Per corner the noise is 0.02 sqrt(2).
        EXPECT_LT(fit_errors(fit, corners).overall.rms(), 0.03);
    }
}

// Converged means at the minimum: the error grows when the axis is kept a
// little away from where the fit put it (the rest fitted anew), and a fit
// that the iteration limit stops says it did not converge.
TEST(CalibrationFit, ConvergedMeansAtTheMinimum) {
    // Where the axis rests on the boards' perspective alone, its valley is
    // at its flattest.
    const ImageSize hd{1920, 1080};
    const ModelGeometry truth = picture_model({1, 0, 0, 0}, {900.5, 600.5}, hd);
    const auto corners = with_noise(camera_corners(truth, spread_poses(truth, hd, 15)), 0.05);
    FitSettings settings{hd, true, true, std::nullopt};
    const ModelFit fit = calibration::fit_model(corners, test_board, settings);
    ASSERT_TRUE(fit.converged);
    const double at_fit = fit_errors(fit, corners).overall.rms();
    for (const auto &[dx, dy] : {std::pair{-0.5, 0.0}, {0.5, 0.0}, {0.0, -0.5}, {0.0, 0.5}}) {
        FitSettings kept = settings;
        kept.fixed_axis = Position{fit.model.axis_x + dx, fit.model.axis_y + dy};
        const ModelFit beside = calibration::fit_model(corners, test_board, kept);
        EXPECT_GT(fit_errors(beside, corners).overall.rms(), at_fit) << dx << ", " << dy;
    }
    settings.iteration_limit = 2;
    const ModelFit stopped = calibration::fit_model(corners, test_board, settings);
    EXPECT_FALSE(stopped.converged);
    // Eight views give the jackknife's standard errors.
    EXPECT_TRUE(fit.jackknife);
}

// The gates that need no pictures: a picture that stands out, and boards
// that cover too little of the picture; corners of the test's poses.
TEST(CalibrationGates, NameThePictureThatStandsOutAndTooLittleCoverage) {
    const ModelGeometry truth = model(barrel);
    const auto corners = camera_corners(truth, board_poses(size, truth_axis));
    std::vector<std::string> files;
    calibration::ReprojectionErrors errors;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        files.push_back("shot" + std::to_string(i) + ".png");
        calibration::ReprojectionError e;
        for (std::size_t j = 0; j < corners[i].size(); ++j)
            e.add({corners[i][j].x + 0.1, corners[i][j].y}, corners[i][j]);
        errors.pictures.push_back(e);
        errors.overall.add(e);
    }
    const auto covered = calibration::coverage(corners, size, optical_axis(truth), truth.norm_radius);
    EXPECT_GT(covered.share, 0.3);
    EXPECT_LT(covered.share, 0.9);
    EXPECT_TRUE(covered.extrapolated());
    EXPECT_TRUE(calibration::failed_gates({files, corners, errors, covered, std::nullopt}).empty());

    // One picture 1 px off everywhere: named, with what to do.
    auto standing_out = errors;
    calibration::ReprojectionError bad;
    for (const auto &p : corners[3])
        bad.add({p.x + 1, p.y}, p);
    standing_out.pictures[3] = bad;
    standing_out.overall = {};
    for (const auto &picture : standing_out.pictures)
        standing_out.overall.add(picture);
    const auto failed = calibration::failed_gates({files, corners, standing_out, covered, std::nullopt});
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("shot3.png fits at 1.00 px against a median of 0.10 px: leave it out"), std::string::npos)
        << failed[0];
    // Far above OpenCV's error on the same corners the fit itself failed,
    // and no picture is blamed.
    const auto solver = calibration::failed_gates({files, corners, standing_out, covered, 0.05});
    ASSERT_EQ(solver.size(), 1u);
    EXPECT_NE(solver[0].find("the fit failed: the corners lie 0.37 px from the model where OpenCV's calibration of "
                             "the same corners reaches 0.05 px"),
              std::string::npos)
        << solver[0];
    EXPECT_TRUE(calibration::failed_gates({files, corners, errors, covered, 0.05}).empty());

    // Boards on the left only leave the right quarters bare.
    std::vector<std::vector<Position>> left;
    for (const auto &picture : corners)
        if (std::all_of(picture.begin(), picture.end(), [](Position p) { return p.x < size.width / 2.0; }))
            left.push_back(picture);
    ASSERT_FALSE(left.empty());
    const auto one_side = calibration::coverage(left, size, optical_axis(truth), truth.norm_radius);
    ASSERT_TRUE(one_side.bare_quarter());
    EXPECT_NE(std::string(calibration::quarter_name(*one_side.bare_quarter())).find("right"), std::string::npos);
    EXPECT_FALSE(covered.bare_quarter());

    // The middle pose alone, three times over: the same view, and little
    // of the picture.
    const std::vector<std::vector<Position>> middle(3, corners[0]);
    const calibration::ReprojectionErrors three{{errors.pictures[0], errors.pictures[0], errors.pictures[0]},
                                                errors.pictures[0]};
    const auto narrow = calibration::coverage(middle, size, optical_axis(truth), truth.norm_radius);
    EXPECT_LT(narrow.share, 0.2);
    const auto gates = calibration::failed_gates({{"a.png", "b.png", "c.png"}, middle, three, narrow, std::nullopt});
    const auto mentions = [&gates](const std::string &text) {
        return std::any_of(gates.begin(), gates.end(),
                           [&text](const std::string &gate) { return gate.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(mentions("a.png and b.png show the same view"));
    EXPECT_TRUE(mentions("different views of the board; the fit needs at least 3"));
    EXPECT_TRUE(mentions("put the board near every corner and edge"));
}

} // namespace
} // namespace lc::test
