// The table's 16-bit words hold -2^(15 - HWFracBits) .. 2^(15 - HWFracBits)
// - 1 pixels: at HWFracBits 4 a 3840 x 2160 table does not fit. Every
// command that makes the table says so and fails, unless told to go on
// with the wrapped words; with HWFracBits 3 every one of them succeeds.
#include "harness/library_fixture.hpp"
#include "harness/temp_root.hpp"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

namespace lc::test {
namespace {

// The sample camera's lens set for 3840 x 2160 about its centre.
std::string uhd_configuration(const char *hw_frac_bits) {
    std::string text = with_key(sample_configuration, "Fixmath", "HWFracBits", hw_frac_bits);
    text = with_key(text, "OpticalAxis", "x", "1920");
    text = with_key(text, "OpticalAxis", "y", "1080");
    return with_key(text, "OpticalAxis", "r", "2200");
}

class WordRange : public ::testing::Test {
  protected:
    WordRange() {
        root_.write("/four.conf", uhd_configuration("4"));
        root_.write("/three.conf", uhd_configuration("3"));
        board = path("board.png");
        EXPECT_EQ(run_tool({"checkerboard", "--size", "3840x2160", board}).status, 0);
    }
    std::string path(const std::string &name) const { return root_.path() + "/" + name; }

    TempRoot root_;
    std::string board;
};

TEST_F(WordRange, CommandsThatMakeTheTableFailWhenItsWordsWrapUnlessAllowed) {
    const std::string wraps = path("four.conf");
    const std::vector<std::vector<std::string>> commands{
        {"table", "--format", "csv"},
        {"table", "--accuracy"},
        {"check"},
        {"preview", board, path("corrected.png")},
        {"distort", board, path("distorted.png")},
    };
    for (auto arguments : commands) {
        SCOPED_TRACE(arguments.back());
        arguments.insert(arguments.begin() + 1, {"--config", wraps, "--size", "3840x2160"});
        const ToolRun run = run_tool(arguments);
        EXPECT_EQ(run.status, 1) << run.describe();
        if (arguments[0] != "check") {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_TRUE(contains(run.err, "the table's 16-bit words cannot hold its positions with HWFracBits 4 "
                                      "(-2048 .. 2047 pixels): grid point (2112, 0) maps to (2069, 238); the "
                                      "positions span -5 .. 3844, HWFracBits 3 or fewer hold them"));
        // The library's own warning names the same point; check makes no table.
        EXPECT_EQ(contains(run.err, "warning: calculate_transformation_table_value: grid point (2112, 0) is "
                                    "mapped to (2069, 238)"),
                  arguments[0] != "check");
    }
    EXPECT_FALSE(g_file_test(path("corrected.png").c_str(), G_FILE_TEST_EXISTS));

    // The words as the hardware would get them: wrapped past 2047.
    const ToolRun wrapped =
        run_tool({"table", "--config", wraps, "--size", "3840x2160", "--format", "csv", "--allow-wrap"});
    ASSERT_EQ(wrapped.status, 0) << wrapped.describe();
    EXPECT_TRUE(contains(wrapped.out, "\n2112,0,-2027,238\n")) << "2069 - 4096";
    EXPECT_TRUE(contains(wrapped.err, "warning: calculate_transformation_table_value: grid point (2112, 0)"));
}

TEST_F(WordRange, CheckReportsTheRangeAndTheFractionalBitsThatHoldThePositions) {
    const std::string fits = path("three.conf");
    const ToolRun check = run_tool({"check", "--config", fits, "--size", "3840x2160"});
    EXPECT_EQ(check.status, 0) << check.describe();
    auto values = key_values(check.out);
    EXPECT_EQ(values["hw_frac_bits"], "3");
    EXPECT_EQ(values["word_min"], "-4096");
    EXPECT_EQ(values["word_max"], "4095");
    EXPECT_EQ(values["position_min"], "-5");
    EXPECT_EQ(values["position_max"], "3844");
    EXPECT_EQ(values["words_hold_positions"], "yes");
    EXPECT_EQ(values["hw_frac_bits_max"], "3");

    for (auto arguments : std::vector<std::vector<std::string>>{
             {"table", "--format", "csv"}, {"table", "--accuracy"}, {"preview", board, path("corrected.png")}}) {
        arguments.insert(arguments.begin() + 1, {"--config", fits, "--size", "3840x2160"});
        const ToolRun run = run_tool(arguments);
        EXPECT_EQ(run.status, 0) << run.describe();
        EXPECT_EQ(run.err, "");
    }
}

} // namespace
} // namespace lc::test
