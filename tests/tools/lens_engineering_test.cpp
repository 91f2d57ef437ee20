// The analyses behind lens-correction's engineering commands, in process:
// fold-over and polynomial range on hand-worked sets, the crop-factor
// iteration against the library's worked values, the exact mapping and the
// interpolated table, the resampled picture, the panorama-tools import.
#include "geometry/radial_model.hpp"
#include "harness/temp_root.hpp"
#include "lens-engineering/checkerboard.hpp"
#include "lens-engineering/exact_mapping.hpp"
#include "lens-engineering/fold_over.hpp"
#include "lens-engineering/image_file.hpp"
#include "lens-engineering/interpolation_accuracy.hpp"
#include "lens-engineering/ptlens_coefficients.hpp"
#include "lens-engineering/table_resampling.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace lc::engineering {
namespace {

// 200 x 100 with the axis in the middle: norm radius 50, the corners at
// sqrt(5) = 2.2360680 from the axis.
ModelGeometry small_image(std::array<double, 4> c, double scale = 1) { return {c, scale, 100, 50, 50, 200, 100}; }

TEST(FoldOver, FindsTheFirstRadiusWhereTheMappedRadiusTurnsBack) {
    struct Case {
        const char *name;
        std::array<double, 4> c;
        double scale;
        std::optional<double> fold_radius;
        bool one_to_one;
        std::optional<PixelPosition> fold_pixel;
    };
    const Case cases[] = {
        // r k(r) = r - r^4/32: slope 1 - r^3/8 is 0 at r = 2, inside the corner; on the way to
        // corner (0, 0) that is 2/sqrt(5) of the way: (10.56, 5.28).
        {"folds", {1, 0, 0, -1.0 / 32}, 1, 2.0, false, PixelPosition{11, 5}},
        {"gentle barrel", {1, 0, 0.1, 0}, 1, std::nullopt, true, std::nullopt},
        // slope 1 - 0.15 r^2: 0 at sqrt(1/0.15) = 2.5819889, beyond the corner.
        {"gentle pincushion", {1, 0, -0.05, 0}, 1, 2.5819889, true, std::nullopt},
        // slope 1 - 0.3 r^2: 0 at 1.8257419, inside.
        {"strong pincushion", {1, 0, -0.1, 0}, 1, 1.8257419, false, PixelPosition{18, 9}},
        // Scaled by 0.5 the corner is at 1.118 for the model: no longer reached.
        {"strong pincushion, scaled", {1, 0, -0.1, 0}, 0.5, 1.8257419, true, std::nullopt},
        // slope 3 - 6r + 3r^2 = 3 (1 - r)^2 only touches 0: r k(r) = (r - 1)^3 + 1 keeps increasing.
        {"touching", {3, -3, 1, 0}, 1, std::nullopt, true, std::nullopt},
        {"identity", {1, 0, 0, 0}, 1, std::nullopt, true, std::nullopt},
        // Every point onto the axis, and r k(r) falling or flat from the axis out: folded at once.
        {"collapsed", {0, 0, 0, 0}, 1, 0.0, false, PixelPosition{100, 50}},
        {"turned inside out", {-1, 0, 0, 0}, 1, 0.0, false, PixelPosition{100, 50}},
        {"falling past a flat start", {0, -0.5, 0, 0}, 1, 0.0, false, PixelPosition{100, 50}},
        // slope 2 * 0.5 r rises from 0 at the axis: increasing.
        {"rising from a flat start", {0, 0.5, 0, 0}, 1, std::nullopt, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FoldOver fold = analyse_fold_over(small_image(c.c, c.scale));
        ASSERT_EQ(fold.fold_radius.has_value(), c.fold_radius.has_value());
        if (c.fold_radius) {
            EXPECT_NEAR(*fold.fold_radius, *c.fold_radius, 1e-6);
        }
        EXPECT_EQ(fold.one_to_one, c.one_to_one);
        EXPECT_NEAR(fold.corner.model_radius, 2.2360680 * c.scale, 1e-6);
        EXPECT_EQ(fold.corner.pixel.x, 0);
        EXPECT_EQ(fold.corner.pixel.y, 0);
        ASSERT_EQ(fold.fold_pixel.has_value(), c.fold_pixel.has_value());
        if (c.fold_pixel) {
            EXPECT_EQ(fold.fold_pixel->x, c.fold_pixel->x);
            EXPECT_EQ(fold.fold_pixel->y, c.fold_pixel->y);
        }
    }
}

TEST(FoldOver, FarthestCornerFollowsAnOffCentreAxis) {
    ModelGeometry g = small_image({1, 0, 0, 0});
    g.axis_x = 30;
    g.axis_y = 20;
    const FarthestCorner corner = farthest_corner(g);
    EXPECT_EQ(corner.pixel.x, 199);
    EXPECT_EQ(corner.pixel.y, 99);
    EXPECT_NEAR(corner.model_radius, std::hypot(169.0, 79.0) / 50, 1e-12);
}

TEST(PolynomialRange, TakesTheEndsAndTheTurnsInside) {
    // k = 1 + 0.1 r^2 over 0 .. sqrt(5): 1 at the axis, 1.5 at the corner.
    const PolynomialRange barrel = polynomial_range(small_image({1, 0, 0.1, 0}));
    EXPECT_DOUBLE_EQ(barrel.min_value, 1);
    EXPECT_DOUBLE_EQ(barrel.min_radius, 0);
    EXPECT_NEAR(barrel.max_value, 1.5, 1e-12);
    EXPECT_NEAR(barrel.max_radius, 2.2360680, 1e-6);
    // k = 1 + 0.4 r - 0.1 r^2 turns at r = 2 with 1.4; at the corner 1.3944.
    const PolynomialRange turning = polynomial_range(small_image({1, 0.4, -0.1, 0}));
    EXPECT_NEAR(turning.max_value, 1.4, 1e-9);
    EXPECT_NEAR(turning.max_radius, 2, 1e-6);
    EXPECT_DOUBLE_EQ(turning.min_value, 1);
}

// The worked values of the model: 1920 x 1080, F 16, axis (960, 540), as
// explicit values.
TEST(WorkedFrame, ExactMappingIsTheModelBeforeFlooring) {
    const CoefficientSet c{65536, 0, 6554, 0};
    // k(0.5) = 67175: 270 pixels right of the axis become 270 * 67175 / 65536.
    const ModelFrame frame{16, 960 << 16, 540 << 16, 540 << 16};
    const Position worked = exact_model_position({c, 65536, frame}, 1.0, 1230, 540);
    EXPECT_DOUBLE_EQ(worked.x, 960 + 18137250.0 / 65536);
    EXPECT_DOUBLE_EQ(worked.y, 540);

    // Pixel (0, 0) first, as the table evaluates it, then both agree with
    // the library's floored mapping everywhere.
    double limit = 1.0;
    for (const auto &[x, y] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 0}, {1, 1}, {1919, 1079}, {17, 1000}, {960, 540}, {-40, 1200}, {1230, 540}}) {
        const MappedPixel m = apply_radial_model({c, 60407, frame}, limit, x, y);
        const int32_t mx = m.x, my = m.y;
        const Position exact = exact_model_position({c, 60407, frame}, limit, x, y);
        limit = m.fit_limit;
        EXPECT_EQ(static_cast<int32_t>(std::floor(exact.x)), mx) << x << "," << y;
        EXPECT_EQ(static_cast<int32_t>(std::floor(exact.y)), my) << x << "," << y;
    }
}

// A 3 x 2 grid (pixels 0 .. 64 by 0 .. 32).
TableInterpolation grid_of(const std::function<Position(double, double)> &map) {
    std::vector<Position> mapped;
    for (double y : {0.0, 32.0})
        for (double x : {0.0, 32.0, 64.0})
            mapped.push_back(map(x, y));
    return {3, 2, mapped};
}

TEST(TableInterpolation, IsBilinearBetweenGridPoints) {
    const TableInterpolation table({3, 2, {{0, 0}, {40, 0}, {64, 8}, {0, 32}, {32, 32}, {64, 40}}});
    struct Case {
        int32_t x, y;
        Position expected;
    };
    const Case cases[] = {
        {0, 0, {0, 0}},     {32, 0, {40, 0}},
        {16, 0, {20, 0}},   {16, 16, {18, 16}}, // (0 + 40 + 0 + 32) / 4, (0 + 0 + 32 + 32) / 4
        {48, 8, {51, 12}},                      // x: 52 * 3/4 + 48 * 1/4; y: 4 * 3/4 + 36 * 1/4
        {64, 32, {64, 40}},                     // the last grid line belongs to the cell before it
    };
    for (const auto &c : cases) {
        const Position got = table.at(c.x, c.y);
        EXPECT_DOUBLE_EQ(got.x, c.expected.x) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(got.y, c.expected.y) << c.x << "," << c.y;
    }
}

TEST(InterpolationAccuracy, IsZeroForTheIdentityAndTheChordErrorOfACurve) {
    const auto identity = [](int32_t x, int32_t y) { return Position{double(x), double(y)}; };
    const InterpolationAccuracy none = measure_accuracy(grid_of([](double x, double y) {
                                                            return Position{x, y};
                                                        }),
                                                        64, 32, identity);
    EXPECT_EQ(none.largest, 0);
    EXPECT_EQ(none.mean, 0);

    // x -> x^2 / 64 through grid values 0, 16, 64: the chord lies 4 pixels
    // above the curve in each cell's middle; the mean over x = 0 .. 63 of
    // x/2 - x^2/64 (and its twin in the second cell) is 170.5 / 64.
    const auto square = [](int32_t x, int32_t y) { return Position{double(x) * x / 64, double(y)}; };
    const InterpolationAccuracy curve = measure_accuracy(grid_of([](double x, double y) {
                                                             return Position{x * x / 64, y};
                                                         }),
                                                         64, 1, square);
    EXPECT_DOUBLE_EQ(curve.largest, 4);
    EXPECT_EQ(curve.largest_at.x, 16);
    EXPECT_EQ(curve.largest_at.y, 0);
    EXPECT_DOUBLE_EQ(curve.exact_there.x, 4);
    EXPECT_DOUBLE_EQ(curve.interpolated_there.x, 8);
    EXPECT_DOUBLE_EQ(curve.mean, 170.5 / 64);
}

TEST(Resampling, IdentityKeepsThePictureAndTheGridIsDrawnEvery32Pixels) {
    const RgbImage board = checkerboard(64, 32, 8);
    EXPECT_EQ(board.at(0, 0), checkerboard_light);
    EXPECT_EQ(board.at(8, 0), checkerboard_dark);
    EXPECT_EQ(board.at(8, 8), checkerboard_light);
    const TableInterpolation identity = grid_of([](double x, double y) { return Position{x, y}; });
    EXPECT_EQ(resample_through_table(board, identity).samples, board.samples);

    const RgbImage gridded = resample_through_table(board, identity, {true});
    for (const auto &[x, y] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 5}, {32, 7}, {9, 0}})
        EXPECT_EQ(gridded.at(x, y), grid_colour) << x << "," << y;
    EXPECT_EQ(gridded.at(9, 9), board.at(9, 9));
}

TEST(Resampling, ConstantFactorOneHalfDoublesThePictureAboutTheAxis) {
    // k = 0.5 about (32, 16): pixel (x, y) takes the input at (16 + x/2, 8 + y/2).
    const RgbImage board = checkerboard(64, 32, 8);
    const TableInterpolation zoom = grid_of([](double x, double y) {
        return Position{32 + (x - 32) / 2, 16 + (y - 16) / 2};
    });
    const RgbImage out = resample_through_table(board, zoom);
    const Rgb grey{128, 128, 128}; // half way between pixels 23 (dark) and 24 (light), rounded
    struct Case {
        uint32_t x, y;
        Rgb expected;
    };
    const Case cases[] = {
        {0, 0, checkerboard_dark},   // (16, 8): square (2, 1)
        {1, 0, checkerboard_dark},   // (16.5, 8): both neighbours dark
        {15, 0, grey},               // (23.5, 8)
        {16, 0, checkerboard_light}, // (24, 8): square (3, 1)
        {16, 16, checkerboard_dark}, // (24, 16): square (3, 2)
        {62, 30, checkerboard_dark}, // (47, 23): square (5, 2)
    };
    for (const auto &c : cases)
        EXPECT_EQ(out.at(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(Resampling, SourcesOutsideTheInputAreBlack) {
    const RgbImage white = checkerboard(64, 32, 64);
    const TableInterpolation outward = grid_of([](double x, double y) {
        return Position{32 + (x - 32) * 2, 16 + (y - 16) * 2};
    });
    const RgbImage out = resample_through_table(white, outward);
    EXPECT_EQ(out.at(0, 0), outside_colour); // from (-32, -16)
    EXPECT_EQ(out.at(32, 16), checkerboard_light);
}

TEST(PtlensImport, ReordersTheTermsAndCompletesD) {
    struct Case {
        PtlensModel model;
        std::array<double, 4> expected;
    };
    const Case cases[] = {
        // d = 1 - 0.01 + 0.05 - 0 = 1.04
        {{0.01, -0.05, 0, std::nullopt}, {1.04, 0, -0.05, 0.01}},
        {{0.02, 0, -0.1, 1.1}, {1.1, -0.1, 0, 0.02}},
        {{0, 0, 0, std::nullopt}, {1, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        const auto got = coefficients_from_ptlens(c.model);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << "c" << i + 1;
    }
}

TEST(ImageFile, PngKeepsEveryPixelAndUnreadableFilesAreNamed) {
    lc::test::TempRoot directory;
    RgbImage picture = checkerboard(5, 3, 2);
    picture.set(4, 2, {12, 200, 77});
    const std::string path = directory.path() + "/picture.png";
    write_png(picture, path);
    const RgbImage back = read_image(path);
    EXPECT_EQ(back.width, 5u);
    EXPECT_EQ(back.height, 3u);
    EXPECT_EQ(back.samples, picture.samples);

    directory.write("/not-a-picture.png", "hello");
    try {
        read_image(directory.path() + "/not-a-picture.png");
        FAIL() << "read a text file as a picture";
    } catch (const ImageFileError &error) {
        EXPECT_NE(std::string(error.what()).find("not-a-picture.png"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace lc::engineering
