// The one judgement of a table, through every command that makes it: the
// table the library computes against the smooth model of the same set and
// the profile's own mapping; a fold of the mapping over the picture; the
// same verdict from set, the imports, check and table --accuracy.
#include "base/handle.hpp"
#include "harness/library_fixture.hpp"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lc::test {
namespace {

// c1 writable, axis at the centre of 1920x1080.
std::string centred(const char *c3 = "0") {
    std::string text = with_key(sample_configuration, "CoefficientControlData.c1", "ReadOnly", "false");
    return with_key(text, "Coefficients", "c3", c3);
}

class TableJudgement : public ScratchFiles {};

// Lensfun's Canon EF 28-135mm f/3.5-5.6 IS USM at 28 mm, a 3:2 full-frame
// ptlens profile, on 1920x1080 of a full-frame camera: k is largest at the
// axis (1.027) and exceeds the fit limit of pixel (0, 0) on a ring, where
// the table tears (column 832 maps rows 320, 352, 384 to 315, 343, 377;
// Lensfun gives 315.4, 347.9, 380.4).
const std::vector<std::string> canon_28_135 = {"--profile-aspect", "3:2", "--profile-crop", "1", "0.015307",
                                               "-0.042304",        "0"};
// As import-ptlens stores it.
const std::vector<std::string> canon_28_135_stored = {"1.02699279785", "0", "-0.0330810546875", "0.0105895996094"};

TEST_F(TableJudgement, ATearOfTheFitLimitIsRefusedByCheckAccuracyAndTheImport) {
    const std::string conf = file("lens.conf", centred());
    const std::string before = read("lens.conf");

    std::vector<std::string> check{"check", "--config", conf};
    check.insert(check.end(), canon_28_135_stored.begin(), canon_28_135_stored.end());
    const ToolRun checked = run_tool(check);
    EXPECT_EQ(checked.status, 1) << checked.describe();
    auto values = key_values(checked.out);
    EXPECT_EQ(values["one_to_one"], "yes");
    EXPECT_EQ(values["table_sound"], "no");
    EXPECT_EQ(values["table_flaw"], "departs");
    EXPECT_GT(std::stod(values["departure_largest"]), 4.0) << checked.out;
    EXPECT_GT(std::stoi(values["fit_limit_points"]), 0) << checked.out;
    EXPECT_TRUE(contains(checked.err, "departs from the model without the fit limit by"));

    std::vector<std::string> accuracy{"table", "--config", conf, "--accuracy", "--format", "json"};
    accuracy.insert(accuracy.end(), canon_28_135_stored.begin(), canon_28_135_stored.end());
    const ToolRun accurate = run_tool(accuracy);
    EXPECT_EQ(accurate.status, 1) << accurate.describe();
    EXPECT_TRUE(contains(accurate.out, "\"within\": false")) << accurate.out;
    EXPECT_TRUE(contains(accurate.err, "departs from the model without the fit limit by"));

    std::vector<std::string> import{"import-ptlens", "--config", conf};
    import.insert(import.end(), canon_28_135.begin(), canon_28_135.end());
    const ToolRun refused = run_tool(import);
    EXPECT_EQ(refused.status, 1) << refused.describe();
    EXPECT_TRUE(contains(refused.err, "grid points: --normalise zooms the set")) << refused.describe();
    EXPECT_TRUE(contains(refused.err, "nothing is written (--allow-departure writes it anyway)"));
    EXPECT_TRUE(contains(refused.out, "departure_within=no\n")) << refused.out;
    EXPECT_EQ(read("lens.conf"), before) << "a refused import changed the file";

    // Zoomed so that k is 1 at the axis: the limit idle, the table within the floor of the
    // profile at that zoom.
    import.push_back("--normalise");
    const ToolRun normalised = run_tool(import);
    ASSERT_EQ(normalised.status, 0) << normalised.describe();
    values = key_values(normalised.out);
    EXPECT_EQ(values["c1"], "1");
    EXPECT_EQ(values["fit_limit_points"], "0");
    EXPECT_EQ(values["departure_within"], "yes");
    EXPECT_LT(std::stod(values["profile_departure_largest"]), 1.45) << normalised.out;
    EXPECT_NEAR(std::stod(values["zoom"]), 1.027, 0.001) << normalised.out;
    EXPECT_NE(read("lens.conf"), before);

    // As the profile gives it, when asked for.
    import.back() = "--allow-departure";
    ASSERT_EQ(run_tool(import).status, 0);
    const ToolRun table = run_tool({"table", "--config", conf, "--format", "csv"});
    ASSERT_EQ(table.status, 0) << table.describe();
    for (const char *torn : {"\n832,320,829,315\n", "\n832,352,826,343\n", "\n832,384,826,377\n"})
        EXPECT_TRUE(contains(table.out, torn));
}

TEST_F(TableJudgement, SetAndCheckGiveOneVerdictBesideTheFoldBoundary) {
    // c1 1, c3 alone, 1920x1080 about its centre: r k(r) turns at 1 / sqrt(-3 c3), the farthest
    // corner is at 2.03973. The grid's last row, y 1088, lies 8 pixels past the picture and past
    // the turn for c3 -0.0798: it does not count against a mapping one-to-one in the picture.
    struct Case {
        const char *c3;
        bool one_to_one;
    };
    const Case cases[] = {{"-0.0798", true},  {"-0.08", true},   {"-0.0801", true},
                          {"-0.0802", false}, {"-0.081", false}, {"-0.085", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.c3);
        const std::string conf = file("fold.conf", centred());
        const std::string before = read("fold.conf");
        const ToolRun checked = run_tool({"check", "--config", conf, "1", "0", c.c3, "0"});
        auto values = key_values(checked.out);
        EXPECT_EQ(values["one_to_one"], c.one_to_one ? "yes" : "no") << checked.describe();
        EXPECT_EQ(values["table_sound"], "yes") << checked.describe();
        const ToolRun set = run_tool({"set", "--config", conf, "--coefficient", std::string("c3=") + c.c3});
        EXPECT_EQ(set.status, c.one_to_one ? 0 : 1) << set.describe();
        if (!c.one_to_one) {
            EXPECT_TRUE(contains(set.err, "the mapping is not one-to-one over the picture")) << set.describe();
            EXPECT_EQ(read("fold.conf"), before);
        }
        std::vector<std::string> import{"import-ptlens", "--config", conf, "--dry-run", "0", c.c3, "0", "1"};
        EXPECT_EQ(run_tool(import).status, c.one_to_one ? 0 : 1);
    }
}

TEST_F(TableJudgement, TheImportsRecordsParseAsJson) {
    const std::string conf = file("lens.conf", centred());
    std::vector<std::string> import{"import-ptlens", "--config", conf, "--dry-run", "--format", "json", "--normalise"};
    import.insert(import.end(), canon_28_135.begin(), canon_28_135.end());
    const ToolRun run = run_tool(import);
    ASSERT_EQ(run.status, 0) << run.describe();
    const std::string script = "import json,sys\n"
                               "d=json.load(sys.stdin)\n"
                               "print(d['c1'], d['fit_limit_points'], d['departure']['within'], "
                               "d['profile_departure']['largest'] < 1.45, d['unit_ratio'] > 0.88)\n";
    const std::string input = file("import.json", run.out);
    const std::string wrapped = "import sys\nsys.stdin=open(sys.argv[1])\n" + script;
    const char *argv[] = {"python3", "-c", wrapped.c_str(), input.c_str(), nullptr};
    String out, err;
    int status = -1;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                             out.out(), err.out(), &status, nullptr));
    ASSERT_EQ(status, 0) << err.get() << run.out;
    EXPECT_EQ(std::string(out.get()), "1 0 True True True\n");
}

} // namespace
} // namespace lc::test
