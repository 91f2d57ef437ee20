/*
 * Each call takes a fresh snapshot of the library's parameters, so a result does not follow later
 * changes.
 */
#include "common/library_view.hpp"

#include "exports/inspection.hpp"

namespace lc::tools {

LibraryView library_view() {
    const GeometryParameters p = inspection::snapshot().parameters;
    // Filled by position: the order must stay that of LibraryView's members, as swapped integers
    // of one type would still compile.
    return {p.frame.frac_bits,   p.hw_frac_bits, p.frame.axis_x, p.frame.axis_y,
            p.frame.norm_radius, p.table_width,  p.table_height};
}

CorrectionModel configured_model() { return inspection::model_in_use(inspection::snapshot().parameters); }

CorrectionModel current_model() { return current_correction_model(inspection::snapshot().parameters); }

std::vector<MappedGridPoint> library_grid(const TableLayout &layout, const CorrectionModel &model) {
    return mapped_grid_points(layout, model);
}

} // namespace lc::tools
