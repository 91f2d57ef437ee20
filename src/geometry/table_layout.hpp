// Layout of the transformation table: a grid point every 32 pixels from
// (0, 0) up to and including the first multiple of 32 at or past each
// edge; 8-byte cells whose first two 16-bit words hold the mapped x and y;
// rows of `pitch` cells whose cell 0 is left alone.
#pragma once

#include "lens_correction.h"

#include <cstddef>
#include <cstdint>

namespace lc {

inline constexpr uint32_t grid_spacing = 32;
inline constexpr std::size_t words_per_cell = 4;

struct TableLayout {
    uint32_t columns; // grid points per row
    uint32_t rows;
    uint32_t pitch; // cells per row

    constexpr std::size_t cell_index(uint32_t row, uint32_t column) const {
        return std::size_t{row} * pitch + 1 + column;
    }
    constexpr std::size_t byte_size() const { return std::size_t{rows} * pitch * words_per_cell * 2; }
};

// The public header owns the layout's formulas, so that callers size their
// buffers by the very rule the table is written with.
inline TableLayout table_layout(uint32_t width, uint32_t height) {
    return {lens_correction_table_columns(width), lens_correction_table_rows(height),
            lens_correction_table_pitch(width)};
}

// The pixel coordinate of a grid index; wraps like every other coordinate
// for sizes near the top of the uint32 range.
constexpr int32_t grid_position(uint32_t index) { return static_cast<int32_t>(index * grid_spacing); }

// A whole-pixel position in the table's fixed point: shifted left by the
// hardware's fractional bits and truncated to 16 bits (two's complement for
// negative positions). A shift count outside 0 .. 31 leaves nothing in the
// word.
class WordFormat {
  public:
    constexpr explicit WordFormat(int hw_frac_bits)
        : shift_(valid(hw_frac_bits) ? static_cast<unsigned>(hw_frac_bits) : 0u),
          mask_(valid(hw_frac_bits) ? 0xffffu : 0u) {}

    constexpr uint16_t word(int32_t pixel) const {
        return static_cast<uint16_t>((static_cast<uint32_t>(pixel) << shift_) & mask_);
    }

  private:
    static constexpr bool valid(int bits) { return bits >= 0 && bits <= 31; }

    unsigned shift_;
    uint32_t mask_;
};

// The whole-pixel position a word holds, for the 0 .. 15 fractional bits a
// configuration may have: the inverse of WordFormat::word for positions
// that fit.
constexpr int32_t table_word_pixel(uint16_t word, int hw_frac_bits) {
    return static_cast<int32_t>(static_cast<int16_t>(word)) >> hw_frac_bits;
}

// The whole-pixel positions that WordFormat::word keeps: -2^(15 - hw) ..
// 2^(15 - hw) - 1 for the 0 .. 15 fractional bits a configuration may
// have, -2048 .. 2047 at 4; others keep only 0.
struct WordRange {
    int32_t lowest;
    int32_t highest;

    constexpr bool holds(int32_t pixel) const { return offset(pixel) <= span(); }

    // How far above `lowest` a position lies, wrapped to 32 bits. Since
    // span() + 1 is a power of two, the offsets of many positions or'ed
    // together exceed span() exactly when one of them lies outside.
    constexpr uint32_t offset(int32_t pixel) const {
        return static_cast<uint32_t>(pixel) - static_cast<uint32_t>(lowest);
    }
    constexpr uint32_t span() const { return static_cast<uint32_t>(highest) - static_cast<uint32_t>(lowest); }
};

constexpr WordRange table_word_range(int hw_frac_bits) {
    if (hw_frac_bits < 0 || hw_frac_bits > 15)
        return {0, 0};
    const int32_t half = int32_t{1} << (15 - hw_frac_bits);
    return {-half, half - 1};
}

} // namespace lc
