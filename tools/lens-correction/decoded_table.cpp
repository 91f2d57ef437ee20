/*
 * Has the library fill its transformation table, then decodes the words into pixel positions and
 * works out whether 16 bits could hold them. compute_table sets the order: it reads the axis and
 * coefficients, lets the library calculate, then maps the same grid through the model to obtain
 * the positions before they were cut. word_fit compares those with the word range, and the last
 * two functions turn a bad fit into a message or an exception. The library must already be set up
 * for the geometry passed in.
 */
#include "lens-correction/decoded_table.hpp"

#include "common/coefficients.hpp"
#include "common/reporting.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"

#include <algorithm>
#include <climits>

namespace lc::tools {

WordFit word_fit(const TableLayout &layout, const CorrectionModel &model) {
    return word_fit(mapped_grid_points(layout, model));
}

WordFit word_fit(const std::vector<MappedGridPoint> &mapped) {
    const int hw = inspection::snapshot().parameters.hw_frac_bits;
    // The extremes start inverted so that the first point replaces both. With no points they stay
    // inverted and the fit counts as holding.
    WordFit fit{hw, table_word_range(hw), INT32_MAX, INT32_MIN, std::nullopt, std::nullopt};
    for (const MappedGridPoint &p : mapped) {
        fit.lowest = std::min({fit.lowest, p.mapped_x, p.mapped_y});
        fit.highest = std::max({fit.highest, p.mapped_x, p.mapped_y});
        // Only the first misfit is kept, yet the loop runs on because lowest and highest must
        // cover the whole grid.
        if (!fit.first_unfit && !(fit.range.holds(p.mapped_x) && fit.range.holds(p.mapped_y)))
            fit.first_unfit = p;
    }
    // More fractional bits leave fewer for whole pixels, so counting down from 15 finds the
    // largest number that works. Both extremes fitting means that everything between them fits.
    // The answer stays empty if even 0 bits are too many.
    for (int hw = 15; hw >= 0 && !fit.largest_fitting_hw; --hw)
        if (table_word_range(hw).holds(fit.lowest) && table_word_range(hw).holds(fit.highest))
            fit.largest_fitting_hw = hw;
    return fit;
}

TransformationTable compute_table(const Geometry &geometry) {
    TransformationTable table;
    table.size = geometry.size;
    table.mode = geometry.mode;
    table.hw_frac_bits = inspection::snapshot().parameters.hw_frac_bits;
    table.layout = table_layout(geometry.size.width, geometry.size.height);
    lens_correction_get_optical_axis(&table.axis_x, &table.axis_y);
    table.coefficients = library_coefficients(geometry.mode == automatic_mode, model_coefficient_count);
    table.automatic = geometry.automatic;

    std::vector<uint16_t> &buffer = table.buffer;
    // The layout gives its size in bytes, while the buffer counts 16-bit words.
    buffer.assign(table.layout.byte_size() / sizeof(uint16_t), 0);
    Margins margins{};
    const int32_t result = lens_correction_calculate_transformation_table(buffer.data(), &margins.top, &margins.bottom,
                                                                          &margins.left, &margins.right);
    // The set and scale the table was filled with.
    table.mapped = mapped_grid_points(table.layout, correction_model_for_mode(inspection::snapshot().parameters));
    table.fit = word_fit(table.mapped);
    // A table whose words wrap fails but is filled; the caller judges it.
    if (result != 0 && table.fit.fits())
        throw Failure("the library refused the table: the optical axis (" + std::to_string(table.axis_x) + ", " +
                      std::to_string(table.axis_y) + ") or the image size is unusable");
    // The library is handed the four margin addresses in every mode, but the values are kept only
    // for the automatic one.
    if (geometry.mode == automatic_mode)
        table.margins = margins;

    for (uint32_t row = 0; row < table.layout.rows; ++row)
        for (uint32_t column = 0; column < table.layout.columns; ++column) {
            // A cell's place in the buffer comes from the layout, with x in its first word and y
            // in the second. The points are appended without gaps, row by row, which is what
            // TransformationTable::at counts on.
            const std::size_t word = table.layout.cell_index(row, column) * words_per_cell;
            table.points.push_back({grid_position(column), grid_position(row),
                                    table_word_pixel(buffer[word], table.hw_frac_bits),
                                    table_word_pixel(buffer[word + 1], table.hw_frac_bits)});
        }
    return table;
}

std::string unfit_words(const WordFit &fit) {
    // Call this only when fits() is false: first_unfit is read without a test.
    const MappedGridPoint &p = *fit.first_unfit;
    const std::string holds = fit.largest_fitting_hw
                                  ? "HWFracBits " + std::to_string(*fit.largest_fitting_hw) + " or fewer hold them"
                                  : "no HWFracBits holds them";
    return "the table's 16-bit words cannot hold its positions with HWFracBits " + std::to_string(fit.hw_frac_bits) +
           " (" + std::to_string(fit.range.lowest) + " .. " + std::to_string(fit.range.highest) +
           " pixels): grid point (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") maps to (" +
           std::to_string(p.mapped_x) + ", " + std::to_string(p.mapped_y) + "); the positions span " +
           std::to_string(fit.lowest) + " .. " + std::to_string(fit.highest) + ", " + holds;
}

void require_words_hold_positions(const TransformationTable &table, bool allow_wrap) {
    // With allow_wrap the table goes on as it is, so its decoded points may differ from the
    // positions in `mapped`.
    if (!table.fit.fits() && !allow_wrap)
        throw Failure(unfit_words(table.fit) + " (--allow-wrap goes on with the wrapped words)");
}

} // namespace lc::tools
