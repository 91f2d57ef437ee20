/*
 * Checks the table's geometry and word format with worked numbers: grid points lie 32 pixels
 * apart, each row starts with a spare cell, and a position is stored as its pixel shifted left and
 * cut to 16 bits.
 */
#include "geometry/table_layout.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace lc {
namespace {

TEST(TableLayout, GridAndPitchFollowTheSize) {
    struct Case {
        uint32_t width;
        uint32_t height;
        uint32_t columns;
        uint32_t rows;
        uint32_t pitch;
        std::size_t bytes;
    };
    // 1920 x 1080 has 1920 / 32 + 1 = 61 columns; with the spare cell that makes 62, and the pitch
    // is the next multiple of 4, 64. At 8 bytes a cell, 35 rows take 35 * 64 * 8 = 17920 bytes.
    const Case cases[] = {
        {1920, 1080, 61, 35, 64, 17920},
        {1280, 720, 41, 24, 44, 8448},
        {32, 32, 2, 2, 4, 64}, // a multiple of 32 still gets the column at x = width
        {33, 1, 3, 2, 4, 64},
        {94, 5, 4, 2, 8, 128}, // 3 steps: pitch 8
        {0, 0, 1, 1, 4, 32},
    };
    for (const Case &c : cases) {
        const TableLayout layout = table_layout(c.width, c.height);
        EXPECT_EQ(layout.columns, c.columns) << c.width << " x " << c.height;
        EXPECT_EQ(layout.rows, c.rows) << c.width << " x " << c.height;
        EXPECT_EQ(layout.pitch, c.pitch) << c.width << " x " << c.height;
        EXPECT_EQ(layout.byte_size(), c.bytes) << c.width << " x " << c.height;
    }
}

TEST(TableLayout, CellOfAGridPoint) {
    const TableLayout layout = table_layout(1920, 1080);
    EXPECT_EQ(layout.cell_index(0, 0), 1u);
    EXPECT_EQ(layout.cell_index(0, 60), 61u);
    EXPECT_EQ(layout.cell_index(34, 60), 34u * 64 + 61);
}

TEST(TableLayout, WordIsTheShiftedPixelInSixteenBits) {
    EXPECT_EQ(WordFormat(4).word(-3), 0xffd0); // -48
    EXPECT_EQ(WordFormat(4).word(1088), 17408);
    EXPECT_EQ(WordFormat(4).word(4096), 0); // 65536 truncated
    EXPECT_EQ(WordFormat(0).word(-1), 0xffff);
    EXPECT_EQ(WordFormat(16).word(5), 0);
    // 40 exceeds the width of a 32-bit integer, where C++ leaves the shift undefined, so a plain
    // 32-bit shift cannot be relied on for this 0.
    EXPECT_EQ(WordFormat(40).word(5), 0);
}

} // namespace
} // namespace lc
