// import-lensfun against liblensfun itself: a lens imported from Lensfun's
// database gives the table that Lensfun's own lfModifier mapping gives,
// within the table's whole-pixel floor, wherever the fit limit does not
// act; and the largest and RMS difference for the record. Where the limit
// acts the table departs from the lens, so the imports go on with
// --allow-departure.
#include "harness/library_fixture.hpp"
#include "harness/temp_root.hpp"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>
#include <lensfun.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace lc::test {
namespace {

struct Lens {
    const char *model;
    float focal;
};

// Full frame 3:2, APS-C with a focal length between two calibrations, a
// 4:3 profile of crop factor 2, and a 3rd-order profile.
const Lens lenses[] = {
    {"Canon EF 24mm f/2.8", 24},
    {"Canon EF-S 18-55mm f/3.5-5.6 IS", 18},
    {"Canon EF-S 18-55mm f/3.5-5.6 IS", 22.5f},
    {"Olympus M.Zuiko Digital 14-42mm f/3.5-5.6 II", 14},
    {"Schneider 80mm Xenotar f/2.8", 80},
};

struct Size {
    uint32_t width, height;
};

const Size sizes[] = {{1920, 1080}, {1280, 960}};

struct Mapped {
    int x, y;
    double mapped_x, mapped_y;
};

std::vector<Mapped> table_of(const std::string &csv) {
    std::vector<Mapped> points;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        Mapped p{};
        if (std::sscanf(line.c_str(), "%d,%d,%lf,%lf", &p.x, &p.y, &p.mapped_x, &p.mapped_y) == 4)
            points.push_back(p);
    }
    return points;
}

// c1 .. c4 as import-lensfun stored them.
std::array<double, 4> imported_coefficients(const std::string &out) {
    auto values = key_values(out);
    return {std::stod(values["c1"]), std::stod(values["c2"]), std::stod(values["c3"]), std::stod(values["c4"])};
}

// Whether the model's fit limit leaves the factor at (x, y) alone: k there
// at most the reciprocal of k at pixel (0, 0), with a margin for the fixed
// point's rounding of both.
bool fit_limit_idle(const std::array<double, 4> &c, Size size, int x, int y) {
    const double unit = std::min(size.width, size.height) / 2.0;
    const auto k = [&](double px, double py) {
        const double r = std::hypot(px - size.width / 2.0, py - size.height / 2.0) / unit;
        return c[0] + r * (c[1] + r * (c[2] + r * c[3]));
    };
    return k(x, y) < 1 / k(0, 0) - 1e-4;
}

const lfLens *find(const lfDatabase &database, const char *model) {
    for (const lfLens *const *lens = database.GetLenses(); lens && *lens; ++lens)
        if (std::string(lf_mlstr_get((*lens)->Model)) == model)
            return *lens;
    return nullptr;
}

TEST(LensfunAgreement, ImportedLensesGiveLensfunsMappingWithinTheWholePixelFloor) {
    lfDatabase database;
    ASSERT_TRUE(database.LoadDirectory(LC_LENSFUN_DATABASE));
    TempRoot directory;
    for (const Size &size : sizes)
        for (const Lens &lens : lenses) {
            const std::string name = std::string(lens.model) + " at " + std::to_string(lens.focal) + " mm, " +
                                     std::to_string(size.width) + "x" + std::to_string(size.height);
            SCOPED_TRACE(name);
            // The optical axis at the centre, where Lensfun has it.
            std::string text = with_key(sample_configuration, "CoefficientControlData.c1", "ReadOnly", "false");
            text = with_key(text, "OpticalAxis", "x", std::to_string(size.width / 2).c_str());
            text = with_key(text, "OpticalAxis", "y", std::to_string(size.height / 2).c_str());
            directory.write("/lens.conf", text);
            const std::string conf = directory.path() + "/lens.conf";
            const std::string size_text = std::to_string(size.width) + "x" + std::to_string(size.height);
            const ToolRun imported = run_tool({"import-lensfun", "--config", conf, "--size", size_text, "--lens",
                                               lens.model, "--focal", std::to_string(lens.focal), "--allow-departure"});
            ASSERT_EQ(imported.status, 0) << imported.describe();
            const ToolRun table = run_tool({"table", "--config", conf, "--size", size_text, "--format", "csv"});
            ASSERT_EQ(table.status, 0) << table.describe();
            const std::vector<Mapped> ours = table_of(table.out);
            ASSERT_EQ(ours.size(), std::size_t{((size.width + 31) / 32 + 1) * ((size.height + 31) / 32 + 1)});

            const lfLens *profile = find(database, lens.model);
            ASSERT_NE(profile, nullptr);
            lfModifier modifier(profile, profile->CropFactor, static_cast<int>(size.width),
                                static_cast<int>(size.height));
            ASSERT_TRUE(modifier.Initialize(profile, LF_PF_F32, lens.focal, 2.8f, 1000.0f, 1.0f, LF_RECTILINEAR,
                                            LF_MODIFY_DISTORTION, false) &
                        LF_MODIFY_DISTORTION);
            const std::array<double, 4> c = imported_coefficients(imported.out);
            double largest = 0, squares = 0, largest_idle = 0, squares_idle = 0;
            std::size_t idle = 0;
            for (const Mapped &p : ours) {
                // Lensfun puts the centre of a W-pixel picture at (W - 1) / 2, this model at the
                // axis W / 2: the same mapping half a pixel apart.
                alignas(16) float theirs[2];
                modifier.ApplyGeometryDistortion(static_cast<float>(p.x) - 0.5f, static_cast<float>(p.y) - 0.5f, 1, 1,
                                                 theirs);
                const double dx = theirs[0] + 0.5 - p.mapped_x, dy = theirs[1] + 0.5 - p.mapped_y;
                largest = std::max(largest, std::hypot(dx, dy));
                squares += dx * dx + dy * dy;
                if (!fit_limit_idle(c, size, p.x, p.y))
                    continue;
                ++idle;
                largest_idle = std::max(largest_idle, std::hypot(dx, dy));
                squares_idle += dx * dx + dy * dy;
                // The table floors to whole pixels: Lensfun's position lies in [ours, ours + 1),
                // give or take what Q(16) and single precision leave.
                EXPECT_GT(dx, -0.05) << p.x << "," << p.y;
                EXPECT_LT(dx, 1.05) << p.x << "," << p.y;
                EXPECT_GT(dy, -0.05) << p.x << "," << p.y;
                EXPECT_LT(dy, 1.05) << p.x << "," << p.y;
            }
            EXPECT_GT(idle, ours.size() / 4) << "too few grid points to compare";
            std::printf("%s: all %zu grid points: largest %.3f px, RMS %.3f px; the %zu where the fit limit does not "
                        "act: largest %.3f px, RMS %.3f px\n",
                        name.c_str(), ours.size(), largest, std::sqrt(squares / static_cast<double>(ours.size())), idle,
                        largest_idle, idle ? std::sqrt(squares_idle / static_cast<double>(idle)) : 0.0);
        }
}

// Where the fit limit tears the table (k above its limit on a ring), the
// import is refused and the file left as it was; normalised, the table is
// Lensfun's mapping at the printed zoom within the whole-pixel floor, at
// every grid point.
TEST(LensfunAgreement, ATornLensIsRefusedAndItsNormalisedTableIsLensfunsAtTheZoom) {
    lfDatabase database;
    ASSERT_TRUE(database.LoadDirectory(LC_LENSFUN_DATABASE));
    TempRoot directory;
    const Size size{1920, 1080};
    const char *model = "Canon EF 28-135mm f/3.5-5.6 IS USM";
    const float focal = 28;
    std::string text = with_key(sample_configuration, "CoefficientControlData.c1", "ReadOnly", "false");
    directory.write("/lens.conf", text);
    const std::string conf = directory.path() + "/lens.conf";
    const std::vector<std::string> import{"import-lensfun", "--config", conf, "--lens", model, "--focal", "28"};
    const ToolRun refused = run_tool(import);
    EXPECT_EQ(refused.status, 1) << refused.describe();
    EXPECT_TRUE(contains(refused.err, "the fit limit acts on")) << refused.describe();
    EXPECT_TRUE(contains(refused.err, "--normalise")) << refused.describe();
    EXPECT_EQ(directory.read("/lens.conf"), text) << "a refused import changed the file";

    std::vector<std::string> normalise = import;
    normalise.push_back("--normalise");
    const ToolRun normalised = run_tool(normalise);
    ASSERT_EQ(normalised.status, 0) << normalised.describe();
    auto values = key_values(normalised.out);
    EXPECT_EQ(values["fit_limit_points"], "0");
    const double zoom = std::stod(values["normalisation_scale"]);
    const ToolRun table = run_tool({"table", "--config", conf, "--format", "csv"});
    ASSERT_EQ(table.status, 0) << table.describe();

    const lfLens *profile = find(database, model);
    ASSERT_NE(profile, nullptr);
    lfModifier modifier(profile, profile->CropFactor, static_cast<int>(size.width), static_cast<int>(size.height));
    ASSERT_TRUE(modifier.Initialize(profile, LF_PF_F32, focal, 2.8f, 1000.0f, 1.0f, LF_RECTILINEAR,
                                    LF_MODIFY_DISTORTION, false) &
                LF_MODIFY_DISTORTION);
    double largest = 0;
    for (const Mapped &p : table_of(table.out)) {
        // The corrected pixel p shows what the unzoomed set shows z times as far from the axis.
        const double qx = 960 + zoom * (p.x - 960), qy = 540 + zoom * (p.y - 540);
        alignas(16) float theirs[2];
        modifier.ApplyGeometryDistortion(static_cast<float>(qx - 0.5), static_cast<float>(qy - 0.5), 1, 1, theirs);
        const double dx = theirs[0] + 0.5 - p.mapped_x, dy = theirs[1] + 0.5 - p.mapped_y;
        largest = std::max(largest, std::hypot(dx, dy));
        EXPECT_GT(dx, -0.05) << p.x << "," << p.y;
        EXPECT_LT(dx, 1.05) << p.x << "," << p.y;
        EXPECT_GT(dy, -0.05) << p.x << "," << p.y;
        EXPECT_LT(dy, 1.05) << p.x << "," << p.y;
    }
    std::printf("%s at %.0f mm normalised (zoom %s): largest %.3f px from Lensfun\n", model, focal,
                values["zoom"].c_str(), largest);
}

} // namespace
} // namespace lc::test
