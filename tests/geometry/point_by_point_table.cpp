#include "point_by_point_table.hpp"

#include "geometry/radial_model.hpp"
#include "state/state.hpp"

namespace lc {

void fill_table_point_by_point(uint16_t *table, const TableLayout &layout, const CorrectionModel &model) {
    const int hw = lens_state.hw_frac_bits;
    for (uint32_t j = 0; j < layout.rows; ++j) {
        for (uint32_t i = 0; i < layout.columns; ++i) {
            int32_t mx = 0;
            int32_t my = 0;
            apply_radial_model(model.coefficients, model.scale, grid_position(i), grid_position(j), &mx, &my);
            uint16_t *cell = table + layout.cell_index(j, i) * words_per_cell;
            cell[0] = WordFormat(hw).word(mx);
            cell[1] = WordFormat(hw).word(my);
        }
    }
}

} // namespace lc
