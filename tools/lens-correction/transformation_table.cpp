/*
 * Has the library compute a table into a buffer of 16-bit words and decodes the words into grid
 * points in whole pixels. The calculation call receives neither size nor mode, so the library must
 * already be set up for the geometry passed in.
 */
#include "lens-correction/transformation_table.hpp"

#include "common/command_errors.hpp"
#include "lens_correction.h"
#include "state/state.hpp"

namespace lc::tools {
namespace {

// A stored word back to whole pixels: the word is the position shifted
// left by the hardware's fractional bits, in 16-bit two's complement.
int32_t word_to_pixels(uint16_t word, int32_t hw_frac_bits) {
    // The cast to int16_t must come first, to bring back the sign. With 4 fractional bits 1600
    // gives 100, and 0xFFF8, which is -8, gives -1: the shift rounds down, not towards zero.
    return static_cast<int32_t>(static_cast<int16_t>(word)) >> hw_frac_bits;
}

std::vector<double> coefficients_in_use(int32_t mode) {
    const uint32_t count = std::min<uint32_t>(lens_correction_get_number_coefficients(), 4);
    std::vector<double> values(count);
    if (count == 0)
        return values;
    // Mode 2 has its own set of coefficients, read through a separate getter.
    if (mode == 2)
        lens_correction_get_auto_coefficients(count, nullptr, values.data());
    else
        lens_correction_get_coefficients(count, nullptr, values.data());
    return values;
}

} // namespace

TransformationTable compute_table(const Geometry &geometry) {
    TransformationTable table;
    table.size = geometry.size;
    table.mode = geometry.mode;
    table.hw_frac_bits = lens_state.hw_frac_bits;
    table.layout = table_layout(geometry.size.width, geometry.size.height);
    lens_correction_get_optical_axis(&table.axis_x, &table.axis_y);
    table.coefficients = coefficients_in_use(geometry.mode);

    std::vector<uint16_t> buffer(table.layout.byte_size() / sizeof(uint16_t));
    Margins margins{};
    if (lens_correction_calculate_transformation_table(buffer.data(), &margins.top, &margins.bottom, &margins.left,
                                                       &margins.right) != 0)
        throw Failure("the library refused the table: the optical axis (" + std::to_string(table.axis_x) + ", " +
                      std::to_string(table.axis_y) + ") or the image size is unusable");
    if (geometry.mode == 2)
        table.margins = margins;

    // Has to precede the decoding, which shifts by this number; a negative shift is undefined.
    if (table.hw_frac_bits < 0 || table.hw_frac_bits > 15)
        throw Failure("HWFracBits " + std::to_string(table.hw_frac_bits) + " leaves no pixels in a 16-bit word");
    for (uint32_t row = 0; row < table.layout.rows; ++row)
        for (uint32_t column = 0; column < table.layout.columns; ++column) {
            // Cells are found through the layout because a row's pitch can exceed its columns.
            // Appending row by row sets the order the writers rely on.
            const std::size_t word = table.layout.cell_index(row, column) * words_per_cell;
            table.points.push_back({grid_position(column), grid_position(row),
                                    word_to_pixels(buffer[word], table.hw_frac_bits),
                                    word_to_pixels(buffer[word + 1], table.hw_frac_bits)});
        }
    return table;
}

} // namespace lc::tools
