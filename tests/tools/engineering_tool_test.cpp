// lens-correction's engineering commands end to end: check, table
// --accuracy, preview and checkerboard, import-ptlens, run as programs on
// configuration files in a temporary directory.
#include "base/handle.hpp"
#include "harness/library_fixture.hpp"
#include "lens-engineering/checkerboard.hpp"
#include "lens-engineering/image_file.hpp"
#include "lens-engineering/table_resampling.hpp"
#include "tools/picture_files.hpp"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

namespace lc::test {
namespace {

using engineering::checkerboard_dark;
using engineering::checkerboard_light;
using engineering::read_image;

// The sample configuration with its optical axis and coefficients replaced.
std::string configuration(int axis_x, int axis_y, const char *c1 = "1", const char *c3 = "0.1") {
    std::string text = with_key(sample_configuration, "OpticalAxis", "x", std::to_string(axis_x).c_str());
    text = with_key(text, "OpticalAxis", "y", std::to_string(axis_y).c_str());
    text = with_key(text, "Coefficients", "c1", c1);
    return with_key(text, "Coefficients", "c3", c3);
}

class EngineeringTool : public ScratchFiles {};

TEST_F(EngineeringTool, CheckTellsFoldOverFromSoundSets) {
    // 100 x 100 about (50, 50): the corners at sqrt(2) = 1.41421, and both
    // alignment radii 1.
    const std::string square = file("square.conf", configuration(50, 50));
    struct Case {
        std::vector<std::string> coefficients;
        int status;
        const char *one_to_one, *fold_radius, *fold_pixel;
    };
    const Case cases[] = {
        // slope 1 - r^3 is 0 at r = 1, 1/sqrt(2) of the way to corner (0, 0)
        {{"1", "0", "0", "-0.25"}, 1, "no", "1", "15,15"},
        // c3 -0.2 is -13107 in Q(16): slope 1 - 3 * 13107/65536 r^2 is 0 at r = 1.29100, at 0.91288
        // of the way
        {{"1", "0", "-0.2", "0"}, 1, "no", "1.291", "4,4"},
        // The fit limit acts on every grid point: a zoom of the whole table.
        {{"1", "0", "0.1", "0"}, 0, "yes", "none", nullptr},
        // c3 -0.05 is -3277 in Q(16): slope 0 at r = sqrt(65536 / 9831) = 2.58191, beyond the corners
        {{"1", "0", "-0.05", "0"}, 0, "yes", "2.58191", nullptr},
        // Every point onto the axis; r k(r) falling from the axis out.
        {{"0", "0", "0", "0"}, 1, "no", "0", "50,50"},
        {{"-1", "0", "0", "0"}, 1, "no", "0", "50,50"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> arguments{"check", "--config", square, "--size", "100x100"};
        arguments.insert(arguments.end(), c.coefficients.begin(), c.coefficients.end());
        const ToolRun run = run_tool(arguments);
        SCOPED_TRACE(c.coefficients[2] + " " + c.coefficients[3]);
        EXPECT_EQ(run.status, c.status) << run.describe();
        auto values = key_values(run.out);
        EXPECT_EQ(values["one_to_one"], c.one_to_one);
        EXPECT_EQ(values["fold_radius"], c.fold_radius);
        EXPECT_EQ(values["corner_radius"], "1.41421");
        EXPECT_EQ(values["corner_pixel"], "0,0");
        EXPECT_EQ(values.count("fold_pixel"), c.fold_pixel ? 1u : 0u);
        if (c.fold_pixel) {
            EXPECT_EQ(values["fold_pixel"], c.fold_pixel);
            const std::string message = c.coefficients[0] == "0" ? "r*k(r) is 0 at every radius"
                                        : c.coefficients[0] == "-1"
                                            ? "r*k(r) does not increase from the optical axis"
                                            : std::string("folds over at radius ") + c.fold_radius;
            EXPECT_TRUE(contains(run.err, message)) << run.describe();
        }
    }
}

TEST_F(EngineeringTool, CheckCountsTheCropFactorStepsForBothAlignments) {
    // The worked values: 1920 x 1080, axis (960, 540), F 16, c3 = 0.1.
    const std::string worked = file("worked.conf", configuration(960, 540));
    const ToolRun run = run_tool({"check", "--config", worked});
    // k exceeds the fit limit 1 / k(pixel (0, 0)) everywhere: the whole table zooms by 0.706, and the
    // lens is judged at that zoom.
    ASSERT_EQ(run.status, 0) << run.describe();
    auto values = key_values(run.out);
    EXPECT_EQ(values["fit_limit_points"], values["grid_points"]);
    EXPECT_EQ(values["fit_limit_zoom"].substr(0, 5), "0.706");
    EXPECT_EQ(values["coefficients"], "1,0,0.100006103515625,0"); // 6554 / 65536
    EXPECT_EQ(values["crop_factor_alignment0"], "0.9217376708984375");
    EXPECT_EQ(values["crop_factor_alignment0_steps"], "4");
    EXPECT_EQ(values["crop_factor_alignment0_converges"], "yes");
    EXPECT_EQ(values["crop_factor_alignment1"], "0.8235321044921875");
    EXPECT_EQ(values["crop_factor_alignment1_steps"], "8");
    // 1 + 0.100006 r^2 out to the corner at sqrt(960^2 + 540^2) / 540 = 2.039729, where r^2 is
    // 1213200 / 291600 = 4.160494 and k 1.416074.
    EXPECT_EQ(values["polynomial_min"], "1");
    EXPECT_EQ(values["polynomial_max"], "1.41607");
    EXPECT_EQ(values["polynomial_max_radius"], "2.03973");

    // With 8 fractional bits the tolerance is 0: even the identity never
    // converges, though it is one-to-one.
    const std::string coarse = file("coarse.conf", with_key(configuration(960, 540), "Fixmath", "MathFracBits", "8"));
    const ToolRun identity = run_tool({"check", "--config", coarse, "1", "0", "0", "0"});
    EXPECT_EQ(identity.status, 1) << identity.describe();
    values = key_values(identity.out);
    EXPECT_EQ(values["one_to_one"], "yes");
    EXPECT_EQ(values["crop_factor_alignment0_steps"], "100");
    EXPECT_EQ(values["crop_factor_alignment0_converges"], "no");
    EXPECT_TRUE(contains(identity.err, "alignment 0 does not converge within 100 steps"));
}

TEST_F(EngineeringTool, CheckWorksOnTheSampleCamera) {
    SampleCamera camera;
    for (const char *mode : {"0", "2"}) {
        const ToolRun run = run_tool({"check", "--root", camera.root(), "--mode", mode});
        // Its c3 0.12 with c1 read-only at 1: k above the fit limit everywhere, which zooms the
        // whole table and keeps the lens.
        EXPECT_EQ(run.status, 0) << run.describe();
        auto values = key_values(run.out);
        EXPECT_EQ(values["one_to_one"], "yes") << run.describe();
        EXPECT_EQ(values["words_hold_positions"], "yes") << run.describe();
    }
}

TEST_F(EngineeringTool, AccuracyIsZeroForTheIdentityAndGrowsWithDistortion) {
    // 960 x 540 about its centre.
    const auto accuracy = [this](const char *c3) {
        const std::string conf = file(std::string("c3-") + c3 + ".conf", configuration(480, 270, "1", c3));
        const ToolRun run = run_tool({"table", "--config", conf, "--size", "960x540", "--accuracy"});
        EXPECT_EQ(run.status, 0) << run.describe();
        return key_values(run.out);
    };
    auto identity = accuracy("0");
    EXPECT_EQ(identity["largest_deviation"], "0.0000");
    EXPECT_EQ(identity["mean_deviation"], "0.0000");
    EXPECT_EQ(identity["interpolation_largest_deviation"], "0.0000");

    double previous = 0;
    for (const char *c3 : {"0.05", "0.2", "0.5"}) {
        auto values = accuracy(c3);
        const double largest = std::stod(values["interpolation_largest_deviation"]);
        EXPECT_GT(largest, previous) << "c3 " << c3;
        // Stored positions are whole pixels: flooring adds less than sqrt(2).
        EXPECT_LT(std::stod(values["largest_deviation"]), largest + std::sqrt(2.0)) << "c3 " << c3;
        EXPECT_LT(std::stod(values["interpolation_mean_deviation"]), largest);
        previous = largest;
    }

    const ToolRun both = run_tool({"table", "--config", path("c3-0.conf"), "--accuracy", "--format", "csv"});
    EXPECT_EQ(both.status, 2) << both.describe();
    EXPECT_TRUE(contains(both.err, "--format: 'csv' is not text or json"));
}

TEST_F(EngineeringTool, PreviewOfTheCheckerboardThroughTheTable) {
    const ToolRun board = run_tool({"checkerboard", "--size", "64x32", "--square", "8", path("board.png")});
    ASSERT_EQ(board.status, 0) << board.describe();
    const auto input = read_image(path("board.png"));
    EXPECT_EQ(input.samples, engineering::checkerboard(64, 32, 8).samples);

    // Without distortion every pixel stays.
    const std::string identity = file("identity.conf", configuration(32, 16, "1", "0"));
    ASSERT_EQ(
        run_tool({"preview", "--config", identity, "--size", "64x32", path("board.png"), path("same.png")}).status, 0);
    EXPECT_EQ(read_image(path("same.png")).samples, input.samples);

    // k = 0.5 about (32, 16): pixel (x, y) shows the board at (16 + x/2, 8 + y/2).
    const std::string zoom = file("zoom.conf", configuration(32, 16, "0.5", "0"));
    const ToolRun run = run_tool({"preview", "--config", zoom, "--size", "64x32", path("board.png"), path("zoom.png")});
    ASSERT_EQ(run.status, 0) << run.describe();
    const auto out = read_image(path("zoom.png"));
    ASSERT_EQ(out.width, 64u);
    ASSERT_EQ(out.height, 32u);
    const engineering::Rgb grey{128, 128, 128};
    EXPECT_EQ(out.at(0, 0), checkerboard_dark);   // (16, 8)
    EXPECT_EQ(out.at(15, 0), grey);               // (23.5, 8): between dark 23 and light 24
    EXPECT_EQ(out.at(16, 0), checkerboard_light); // (24, 8)
    EXPECT_EQ(out.at(16, 16), checkerboard_dark); // (24, 16)
    EXPECT_EQ(out.at(62, 30), checkerboard_dark); // (47, 23)

    ASSERT_EQ(run_tool({"preview", "--config", zoom, "--size", "64x32", "--grid", path("board.png"), path("grid.png")})
                  .status,
              0);
    const auto grid = read_image(path("grid.png"));
    EXPECT_EQ(grid.at(32, 5), engineering::grid_colour);
    EXPECT_EQ(grid.at(16, 0), engineering::grid_colour);
    EXPECT_EQ(grid.at(16, 16), checkerboard_dark);

    // A picture the table is not for, or an axis outside the picture, is refused.
    struct Refusal {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Refusal refusals[] = {
        {{"preview", "--config", zoom, path("absent.png"), path("x.png")}, "cannot read " + path("absent.png")},
        {{"preview", "--config", zoom, path("board.png"), path("x.png")},
         path("board.png") + " is 64x32, but the table is for 1920x1080 (--size, default 1920x1080)"},
        {{"preview", "--config", file("centre.conf", configuration(960, 540)), "--size", "64x32", path("board.png"),
          path("x.png")},
         "the optical axis (960, 540) lies outside the 64x32 image"},
        {{"distort", "--config", zoom, "--size", "640x480", path("board.png"), path("x.png")},
         "is 64x32, but the table is for 640x480"},
    };
    for (const auto &refusal : refusals) {
        const ToolRun refused = run_tool(refusal.arguments);
        EXPECT_EQ(refused.status, 2) << refused.describe();
        EXPECT_TRUE(contains(refused.err, refusal.message)) << refused.describe();
        EXPECT_FALSE(g_file_test(path("x.png").c_str(), G_FILE_TEST_EXISTS));
    }
}

std::string head_of(const std::string &path, std::size_t bytes) {
    String text;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), text.out(), &length, nullptr))
        return "";
    return std::string(text.get(), std::min<std::size_t>(length, bytes));
}

TEST_F(EngineeringTool, PicturesAreWrittenAsNamedInOneStepAndNeverOverTheirInput) {
    const std::string identity = file("identity.conf", configuration(32, 16, "1", "0"));
    const ToolRun board = run_tool({"checkerboard", "--size", "64x32", "--square", "8", path("board.png")});
    ASSERT_EQ(board.status, 0) << board.describe();
    EXPECT_EQ(board.out, "wrote " + path("board.png") + " (64x32 png)\n");
    const std::string board_bytes = head_of(path("board.png"), SIZE_MAX);

    // The format follows the name.
    const ToolRun jpeg =
        run_tool({"preview", "--config", identity, "--size", "64x32", path("board.png"), path("out.JPG")});
    ASSERT_EQ(jpeg.status, 0) << jpeg.describe();
    EXPECT_EQ(jpeg.out, "wrote " + path("out.JPG") + " (64x32 jpeg)\n");
    EXPECT_EQ(head_of(path("out.JPG"), 2), "\xff\xd8");
    const ToolRun named = run_tool({"checkerboard", "--size", "8x8", path("board.jpeg")});
    ASSERT_EQ(named.status, 0) << named.describe();
    EXPECT_EQ(head_of(path("board.jpeg"), 2), "\xff\xd8");

    // The old file is replaced, not written over: a second name of it (or
    // a reader that has it open) keeps the old picture whole.
    ASSERT_EQ(run_tool({"checkerboard", "--size", "64x32", "--square", "4", path("out.png")}).status, 0);
    ASSERT_EQ(link(path("out.png").c_str(), path("old.png").c_str()), 0);
    const std::string old_bytes = head_of(path("old.png"), SIZE_MAX);
    const ToolRun distort =
        run_tool({"distort", "--config", identity, "--size", "64x32", path("board.png"), path("out.png")});
    ASSERT_EQ(distort.status, 0) << distort.describe();
    EXPECT_EQ(distort.out, "wrote " + path("out.png") + " (64x32 png)\n");
    EXPECT_EQ(head_of(path("old.png"), SIZE_MAX), old_bytes);
    EXPECT_EQ(read_image(path("out.png")).samples, read_image(path("board.png")).samples);

    // Refused before anything is written: the input as output (by its name
    // or another), a name of no format written.
    ASSERT_EQ(link(path("board.png").c_str(), path("board-link.png").c_str()), 0);
    struct Refusal {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Refusal refusals[] = {
        {{"preview", "--config", identity, "--size", "64x32", path("board.png"), path("board.png")},
         path("board.png") + " is the input"},
        {{"distort", "--config", identity, "--size", "64x32", path("board.png"), path("board-link.png")},
         path("board-link.png") + " is the input"},
        {{"preview", "--config", identity, "--size", "64x32", path("board.png"), path("out.xyz")},
         ".xyz is not the extension of a format this tool writes"},
        {{"checkerboard", path("out.xyz")}, ".xyz is not the extension of a format this tool writes"},
    };
    for (const auto &refusal : refusals) {
        const ToolRun refused = run_tool(refusal.arguments);
        EXPECT_EQ(refused.status, 2) << refused.describe();
        EXPECT_TRUE(contains(refused.err, refusal.message)) << refused.describe();
    }
    EXPECT_EQ(head_of(path("board.png"), SIZE_MAX), board_bytes);
    EXPECT_FALSE(g_file_test(path("out.xyz").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(EngineeringTool, PictureSizesAreBoundedAndReadFromTheHeader) {
    const std::string identity = file("identity.conf", configuration(32, 16, "1", "0"));
    // A 12000x9000 picture of another size than the table's is refused
    // from its header, before a decoder would have to take it.
    const std::string large = file("large.png", png_header_only(12000, 9000));
    const ToolRun refused = run_tool({"preview", "--config", identity, large, path("x.png")});
    EXPECT_EQ(refused.status, 2) << refused.describe();
    EXPECT_TRUE(contains(refused.err, large + " is 12000x9000, but the table is for 1920x1080")) << refused.describe();

    // One of the table's size but beyond any sensor is not decoded either
    // (60000x60000 would take 10 GB), nor is a FIFO waited on.
    const std::string huge = file("huge.png", png_header_only(60000, 60000));
    const FifoWithWriter fifo(path("fifo.png"));
    struct Refusal {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Refusal refusals[] = {
        {{"preview", "--config", identity, "--size", "60000x60000", huge, path("x.png")},
         huge + ": its header gives 60000x60000, more than 16384 pixels a side"},
        {{"distort", "--config", identity, "--size", "60000x60000", huge, path("x.png")},
         huge + ": its header gives 60000x60000, more than 16384 pixels a side"},
        {{"preview", "--config", identity, fifo.path(), path("x.png")}, fifo.path() + ": not a regular file"},
        {{"preview", "--config", identity, path("."), path("x.png")}, path(".") + ": not a regular file"},
    };
    for (const auto &refusal : refusals) {
        const ToolRun run = run_tool(refusal.arguments);
        EXPECT_EQ(run.status, 2) << run.describe();
        EXPECT_TRUE(contains(run.err, refusal.message)) << run.describe();
    }

    // Every command's --size stops where the table's does.
    for (const char *command : {"preview", "distort"}) {
        const ToolRun larger =
            run_tool({command, "--config", identity, "--size", "4294967295x4294967295", huge, path("x.png")});
        EXPECT_EQ(larger.status, 2) << larger.describe();
        EXPECT_TRUE(contains(larger.err, "--size: '4294967295x4294967295' is larger than a table can be (at most "
                                         "65535 pixels a side)"))
            << larger.describe();
    }
    EXPECT_FALSE(g_file_test(path("x.png").c_str(), G_FILE_TEST_EXISTS));
}

// A picture cut off in the middle decodes with grey or black rows where it
// ends, and gdk-pixbuf says nothing: the command says it.
TEST_F(EngineeringTool, ACutOffPictureIsCorrectedWithAWarning) {
    const std::string identity = file("identity.conf", configuration(32, 16, "1", "0"));
    ASSERT_EQ(run_tool({"checkerboard", "--size", "64x32", "--square", "4", path("board.jpg")}).status, 0);
    ASSERT_EQ(run_tool({"checkerboard", "--size", "64x32", "--square", "4", path("board.png")}).status, 0);
    const ToolRun whole =
        run_tool({"preview", "--config", identity, "--size", "64x32", path("board.jpg"), path("x.png")});
    EXPECT_EQ(whole.status, 0) << whole.describe();
    EXPECT_EQ(whole.err, "");
    for (const std::string name : {"board.jpg", "board.png"}) {
        const std::string bytes = head_of(path(name), SIZE_MAX);
        const std::string cut = file("cut-" + name, bytes.substr(0, bytes.size() * 2 / 3));
        const ToolRun run = run_tool({"preview", "--config", identity, "--size", "64x32", cut, path("x.png")});
        EXPECT_EQ(run.status, 0) << run.describe();
        EXPECT_TRUE(contains(run.err, "warning: " + cut + ": cut off")) << run.describe();
    }
}

TEST_F(EngineeringTool, PreviewRunsOnTheSampleCameraWithTheShippedCheckerboard) {
    SampleCamera camera;
    const ToolRun run = run_tool({"preview", "--root", camera.root(), LC_SAMPLE_CHECKERBOARD, path("out.png")});
    ASSERT_EQ(run.status, 0) << run.describe();
    const auto out = read_image(path("out.png"));
    const auto in = read_image(LC_SAMPLE_CHECKERBOARD);
    EXPECT_EQ(out.width, in.width);
    EXPECT_EQ(out.height, in.height);
    EXPECT_EQ(in.samples, engineering::checkerboard(1920, 1080, 60).samples)
        << "the shipped picture is what 'checkerboard' makes";
}

// Where the brightness of a picture crosses half along a line of pixels
// through (x, y) in steps (dx, dy): the crossing nearest to (x, y), within
// 12 pixels, in pixels from it.
std::optional<double> edge_crossing(const engineering::RgbImage &image, int x, int y, int dx, int dy) {
    const auto brightness = [&](int i) {
        const auto px = static_cast<uint32_t>(x + i * dx), py = static_cast<uint32_t>(y + i * dy);
        const engineering::Rgb c = image.at(px, py);
        return (c[0] + c[1] + c[2]) / 3.0 - 127.5;
    };
    std::optional<double> nearest;
    for (int i = -12; i < 12; ++i) {
        const double a = brightness(i), b = brightness(i + 1);
        if ((a < 0) == (b < 0))
            continue;
        const double at = i + a / (a - b);
        if (!nearest || std::fabs(at) < std::fabs(*nearest))
            nearest = at;
    }
    return nearest;
}

// distort makes the picture the lens would make of the checkerboard; the
// preview of that picture straightens its lines again: every inner corner
// of the squares comes back within half a pixel. A corner is found where the edges beside it cross half brightness.
TEST_F(EngineeringTool, DistortThenPreviewGivesTheCheckerboardsCornersBack) {
    SampleCamera camera;
    const std::string straight = LC_SAMPLE_CHECKERBOARD;
    ASSERT_EQ(run_tool({"distort", "--root", camera.root(), straight, path("lens.png")}).status, 0);
    const ToolRun back = run_tool({"preview", "--root", camera.root(), path("lens.png"), path("back.png")});
    ASSERT_EQ(back.status, 0) << back.describe();
    const auto lens = read_image(path("lens.png"));
    const auto corrected = read_image(path("back.png"));
    const auto board = read_image(straight);
    ASSERT_EQ(corrected.width, board.width);

    // The corner's distance from where the board has it, or nothing when no
    // edge lies near.
    const auto corner_error = [](const engineering::RgbImage &image, int x, int y) -> std::optional<double> {
        // The edges of the corner's squares, 15 pixels to each side of it.
        const auto left = edge_crossing(image, x, y - 15, 1, 0), right = edge_crossing(image, x, y + 15, 1, 0);
        const auto up = edge_crossing(image, x - 15, y, 0, 1), down = edge_crossing(image, x + 15, y, 0, 1);
        if (!left || !right || !up || !down)
            return std::nullopt;
        // The board's own edges lie half a pixel before the corner.
        return std::hypot((*left + *right) / 2 + 0.5, (*up + *down) / 2 + 0.5);
    };
    constexpr int square = 60;
    int corners = 0, bent = 0;
    for (int y = square; y < 1080; y += square)
        for (int x = square; x < 1920; x += square) {
            ASSERT_EQ(corner_error(board, x, y), 0.0);
            const auto error = corner_error(corrected, x, y);
            ASSERT_TRUE(error) << "corner (" << x << ", " << y << ")";
            EXPECT_LE(*error, 0.5) << "corner (" << x << ", " << y << ")";
            const auto in_lens = corner_error(lens, x, y);
            bent += !in_lens || *in_lens > 2 ? 1 : 0;
            ++corners;
        }
    EXPECT_EQ(corners, 31 * 17);
    EXPECT_GT(bent, corners / 2) << "the lens bends the board's lines";
}

TEST_F(EngineeringTool, ImportPtlensWritesThroughTheLibraryOrNothing) {
    const std::string writable = with_key(sample_configuration, "CoefficientControlData.c1", "ReadOnly", "false");
    const std::string conf = file("dome.conf", writable);
    // a = 0.01, b = -0.05, c = 0: d = 1 - 0.01 + 0.05 = 1.04.
    const ToolRun run = run_tool({"import-ptlens", "--config", conf, "0.01", "-0.05", "0"});
    ASSERT_EQ(run.status, 0) << run.describe();
    // As stored in Q(16): 68157, 0, -3277, 655; storing them moves a pixel by 0.07 at most.
    EXPECT_TRUE(run.out.starts_with(
        "c1=1.03999328613\nc2=0\nc3=-0.0500030517578\nc4=0.00999450683594\nquantisation_shift=0.07273\n"))
        << run.out;
    // The floor alone: the limit stays idle, k being largest at the axis.
    EXPECT_TRUE(contains(run.out, "\ndeparture_within=yes\n")) << run.out;
    EXPECT_TRUE(
        contains(run.out, "\nfit_limit_points=0\ngrid_points=2135\nfit_limit_zoom=1\nconfiguration=" + conf + "\n"))
        << run.out;
    Handle<GKeyFile> written(g_key_file_new());
    ASSERT_TRUE(g_key_file_load_from_file(written.get(), conf.c_str(), G_KEY_FILE_NONE, nullptr));
    // As the library stores them in Q(16): 68157, 0, -3277, 655.
    const std::pair<const char *, double> stored[] = {
        {"c1", 68157 / 65536.0}, {"c2", 0}, {"c3", -3277 / 65536.0}, {"c4", 655 / 65536.0}};
    for (const auto &[key, value] : stored)
        EXPECT_DOUBLE_EQ(g_key_file_get_double(written.get(), "Coefficients", key, nullptr), value) << key;
    const std::string after_import = read("dome.conf");

    struct Refusal {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> messages;
    };
    const Refusal refusals[] = {
        // d = 1 - 1.5 = -0.5 below c1's minimum 0; a = 1.5 above c4's maximum 1
        {{"1.5", "0", "0"}, 2, {"refused: c1=-0.5 is outside its range [0, 2]", "refused: c4=1.5 is outside"}},
        {{"0", "0.1", "0", "1", "--dry-run"}, 0, {}},
        {{"0", "0.1"}, 2, {"expects A B C [D], got 2 arguments"}},
        {{"0", "x", "0"}, 2, {"B: 'x' is not a finite number"}},
    };
    for (const auto &refusal : refusals) {
        std::vector<std::string> arguments{"import-ptlens", "--config", conf};
        arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
        const ToolRun refused = run_tool(arguments);
        EXPECT_EQ(refused.status, refusal.status) << refused.describe();
        for (const auto &message : refusal.messages)
            EXPECT_TRUE(contains(refused.err, message)) << refused.describe();
        EXPECT_EQ(read("dome.conf"), after_import) << "a refused or dry import changed the file";
    }

    const std::string read_only = file("read-only.conf", sample_configuration);
    const ToolRun locked = run_tool({"import-ptlens", "--config", read_only, "0", "0", "0"});
    EXPECT_EQ(locked.status, 2) << locked.describe();
    EXPECT_TRUE(contains(locked.err, "refused: c1 is read-only"));
    EXPECT_EQ(read("read-only.conf"), sample_configuration);
}

// The fit limit makes the computed table jump where k crosses it: with a
// GoPro-like profile at 1280x960 the x words along y = 480 run backwards,
// though r k(r) alone rises out to the corner.
TEST(ComputedTableFolds, AreFoundByCheckAndAccuracyAndRefusedByTheImports) {
    SampleCamera camera;
    const std::string path = camera.configuration_path();
    const std::string taken_over =
        with_key(camera.configuration(), "SensorAnalysisReadStatus", "SensorAnalysisRead", "1");
    ASSERT_TRUE(g_file_set_contents(path.c_str(), taken_over.c_str(), -1, nullptr));
    ASSERT_EQ(run_tool({"set", "--root", camera.root(), "--size", "1280x960", "--optical-axis", "640,480,1100"}).status,
              0);
    const ToolRun check =
        run_tool({"check", "--root", camera.root(), "--size", "1280x960", "1.38189", "-0.40901", "0.01663", "0.01049"});
    EXPECT_EQ(check.status, 1) << check.describe();
    auto values = key_values(check.out);
    EXPECT_EQ(values["one_to_one"], "yes");
    EXPECT_EQ(values["table_sound"], "no");
    EXPECT_TRUE(contains(check.err, "the computed table folds over: grid points (576, 320) and (576, 352)"));

    const std::string before = camera.configuration();
    const ToolRun import =
        run_tool({"import-ptlens", "--root", camera.root(), "--size", "1280x960", "0.01049", "0.01663", "-0.40901"});
    EXPECT_EQ(import.status, 1) << import.describe();
    EXPECT_TRUE(contains(import.err, "nothing is written (--allow-fold writes it anyway)"));
    EXPECT_EQ(camera.configuration(), before);
    ASSERT_EQ(run_tool({"import-ptlens", "--root", camera.root(), "--size", "1280x960", "--allow-fold",
                        "--allow-departure", "0.01049", "0.01663", "-0.40901"})
                  .status,
              0);
    EXPECT_NE(camera.configuration(), before);
    const ToolRun accuracy = run_tool({"table", "--root", camera.root(), "--size", "1280x960", "--accuracy"});
    EXPECT_EQ(accuracy.status, 1) << accuracy.describe();
    EXPECT_TRUE(contains(accuracy.err, "the computed table folds over"));

    // On the sample camera as shipped: a set that folds well inside the
    // corner, and a crop factor below 0.
    SampleCamera sample;
    const std::string shipped = sample.configuration();
    const ToolRun folding = run_tool({"import-ptlens", "--root", sample.root(), "0", "-0.5", "0"});
    EXPECT_EQ(folding.status, 1) << folding.describe();
    EXPECT_TRUE(contains(folding.err, "the mapping is not one-to-one over the picture: it folds over at pixel"));
    const ToolRun set = run_tool({"set", "--root", sample.root(), "--coefficient", "c3=-0.5"});
    EXPECT_EQ(set.status, 1) << set.describe();
    EXPECT_EQ(sample.configuration(), shipped);
    const ToolRun crop = run_tool({"crop-factor", "--root", sample.root(), "-1", "0", "0.1", "0"});
    EXPECT_EQ(crop.status, 1) << crop.describe();
    EXPECT_TRUE(contains(crop.err, "the crop factor of these coefficients is -1.15"));
    EXPECT_EQ(crop.out, "");
}

// Without a profile frame the unit is ours; with one it is the profile's,
// rescaled. Nothing is clamped: a value without a Q(F) form is refused, a
// value that Q(F) rounds away is shown as stored, with the shift it costs.
TEST_F(EngineeringTool, ImportsWorkInTheProfilesUnitAndShowWhatIsStored) {
    std::string writable = with_key(sample_configuration, "CoefficientControlData.c1", "ReadOnly", "false");
    const std::string conf = file("profile.conf", writable);
    // A 3:2 full-frame profile on 1920x1080: the profile's unit is 610.6 pixels, s = 540 / 610.6.
    const ToolRun framed = run_tool({"import-ptlens", "--config", conf, "--dry-run", "--profile-aspect", "3:2",
                                     "--profile-crop", "1", "0", "-0.04", "0"});
    ASSERT_EQ(framed.status, 0) << framed.describe();
    auto values = key_values(framed.out);
    EXPECT_EQ(values["profile_unit"], "610.599");
    EXPECT_EQ(values["unit_ratio"], "0.884378");
    // -0.04 * 0.884378^2 = -0.031285, stored as -2050 / 65536
    EXPECT_EQ(values["c3"], "-0.0312805175781");
    EXPECT_EQ(values["c1"], "1.03999328613");

    const ToolRun mismatched = run_tool({"import-ptlens", "--config", conf, "--profile-crop", "1", "0", "0", "0"});
    EXPECT_EQ(mismatched.status, 2);
    EXPECT_TRUE(contains(mismatched.err, "--profile-aspect and --profile-crop go together"));

    writable = with_key(writable, "CoefficientControlData.c1", "Min", "-100000");
    writable = with_key(writable, "CoefficientControlData.c4", "Max", "100000");
    const std::string wide = file("wide.conf", writable);
    const ToolRun huge = run_tool({"import-ptlens", "--config", wide, "40000", "0", "0"});
    EXPECT_EQ(huge.status, 2) << huge.describe();
    EXPECT_TRUE(contains(huge.err, "c1=-39999 has no form in the configuration's fixed point (MathFracBits 16: "
                                   "-32768 .. 32767.9999847)"));
    EXPECT_EQ(read("wide.conf"), writable);

    const std::string coarse = file("coarse.conf", with_key(writable, "Fixmath", "MathFracBits", "8"));
    const ToolRun rounded = run_tool({"import-ptlens", "--config", coarse, "--dry-run", "0", "0.00027", "0"});
    ASSERT_EQ(rounded.status, 0) << rounded.describe();
    values = key_values(rounded.out);
    EXPECT_EQ(values["c3"], "0");
    EXPECT_GT(std::stod(values["quantisation_shift"]), 0.5); // c1 rounds too: 0.94 pixel
}

TEST(EngineeringToolHelp, EveryNewCommandHasHelpAndRefusesBadArguments) {
    for (const char *command : {"check", "preview", "distort", "checkerboard", "import-ptlens"}) {
        const ToolRun run = run_tool({command, "--help"});
        EXPECT_EQ(run.status, 0) << run.describe();
        EXPECT_TRUE(contains(run.out, std::string("Usage:\n  lens-correction ") + command)) << run.describe();
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"check", "--config", "x.conf", "1", "0"}, "expects no coefficients or all four"},
        {{"check", "--config", "x.conf", "1", "0", "z", "0"}, "C3: 'z' is not a finite number"},
        {{"preview", "in.png"}, "expects IN OUT, got 1 argument"},
        {{"preview", "--square", "10", "in.png", "out.png"}, "Unknown option --square"},
        {{"distort", "--grid", "in.png", "out.png"}, "Unknown option --grid"},
        {{"checkerboard", "--square", "0", "out.png"}, "--square: give at least 1"},
        {{"checkerboard", "--size", "20000x10", "out.png"}, "--size: at most 16384 pixels a side"},
    };
    for (const auto &c : cases) {
        const ToolRun run = run_tool(c.arguments);
        EXPECT_EQ(run.status, 2) << run.describe();
        EXPECT_TRUE(contains(run.err, c.message)) << run.describe();
    }
}

} // namespace
} // namespace lc::test
