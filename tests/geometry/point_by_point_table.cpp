/*
 * Fills the table with one model evaluation per grid point and remembers the first whose mapped
 * pixel a word cannot hold, for comparison with the faster kernels.
 */
#include "point_by_point_table.hpp"

#include "geometry/radial_model.hpp"

namespace lc {

std::optional<UnfitPosition> fill_table_point_by_point(uint16_t *table, const TableLayout &layout,
                                                       const CorrectionModel &model, int hw_frac_bits,
                                                       double &fit_limit) {
    const int hw = hw_frac_bits;
    // With 12 bits half is 8, so pixels -8 to 7 fit; the upper end is excluded.
    const int64_t half = hw >= 0 && hw <= 15 ? int64_t{1} << (15 - hw) : 0;
    const auto fits = [half](int32_t pixel) { return half == 0 ? pixel == 0 : pixel >= -half && pixel < half; };
    std::optional<UnfitPosition> unfit;
    for (uint32_t j = 0; j < layout.rows; ++j) {
        for (uint32_t i = 0; i < layout.columns; ++i) {
            const MappedPixel m = apply_radial_model(model, fit_limit, grid_position(i), grid_position(j));
            // Carried to the next point, because pixel (0, 0) can change the limit for those after
            // it.
            fit_limit = m.fit_limit;
            const int32_t mx = m.x;
            const int32_t my = m.y;
            uint16_t *cell = table + layout.cell_index(j, i) * words_per_cell;
            cell[0] = WordFormat(hw).word(mx);
            cell[1] = WordFormat(hw).word(my);
            if (!unfit && !(fits(mx) && fits(my)))
                unfit = UnfitPosition{grid_position(i), grid_position(j), mx, my};
        }
    }
    return unfit;
}

} // namespace lc
