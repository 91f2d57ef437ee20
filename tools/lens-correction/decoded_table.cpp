#include "lens-correction/decoded_table.hpp"

#include "common/coefficients.hpp"
#include "common/reporting.hpp"
#include "lens_correction.h"
#include "state/model_parameters.hpp"
#include "state/state.hpp"

namespace lc::tools {

TransformationTable compute_table(const Geometry &geometry) {
    TransformationTable table;
    table.size = geometry.size;
    table.mode = geometry.mode;
    table.hw_frac_bits = lens_state.hw_frac_bits;
    table.layout = table_layout(geometry.size.width, geometry.size.height);
    lens_correction_get_optical_axis(&table.axis_x, &table.axis_y);
    table.coefficients = library_coefficients(geometry.mode == automatic_mode, model_coefficient_count);

    std::vector<uint16_t> buffer(table.layout.byte_size() / sizeof(uint16_t));
    Margins margins{};
    if (lens_correction_calculate_transformation_table(buffer.data(), &margins.top, &margins.bottom, &margins.left,
                                                       &margins.right) != 0)
        throw Failure("the library refused the table: the optical axis (" + std::to_string(table.axis_x) + ", " +
                      std::to_string(table.axis_y) + ") or the image size is unusable");
    if (geometry.mode == automatic_mode)
        table.margins = margins;

    for (uint32_t row = 0; row < table.layout.rows; ++row)
        for (uint32_t column = 0; column < table.layout.columns; ++column) {
            const std::size_t word = table.layout.cell_index(row, column) * words_per_cell;
            table.points.push_back({grid_position(column), grid_position(row),
                                    table_word_pixel(buffer[word], table.hw_frac_bits),
                                    table_word_pixel(buffer[word + 1], table.hw_frac_bits)});
        }
    return table;
}

} // namespace lc::tools
