/*
 * Measures twice how far bilinear interpolation over the grid strays from the model: once with the
 * grid points in whole pixels, once with them at the model's exact positions. Both runs share one
 * layout, one fit limit and one exact mapping, so only the grid positions differ between them.
 * table_accuracy merges the two results into one record, while interpolation_of builds the same
 * kind of grid from a table that is already computed.
 */
#include "lens-correction/table_accuracy.hpp"

#include "lens-engineering/exact_mapping.hpp"
#include "lens-engineering/interpolation_accuracy.hpp"
#include "tools_interface/inspection.hpp"

#include <cstdio>

namespace lc::tools {

namespace {

// A grid of `layout`, each point where `position` maps it.
template <typename Point, typename Position> engineering::TableInterpolation
grid_through(const TableLayout &layout, const std::vector<Point> &points, Position position) {
    std::vector<engineering::Position> mapped;
    mapped.reserve(points.size());
    for (const auto &point : points)
        mapped.push_back(position(point));
    return {layout.columns, layout.rows, std::move(mapped)};
}

// Four decimals, kept as text: 1.5 becomes "1.5000" and 0.12346 becomes "0.1235".
Record fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return Record::number(text);
}

Record measured(const engineering::InterpolationAccuracy &accuracy, bool where_exactly) {
    Record record = Record::group();
    record.add("largest_deviation", fixed(accuracy.largest))
        .add("largest_at", Record::position(accuracy.largest_at.x, accuracy.largest_at.y));
    // The two positions at the worst pixel are added for the stored table only; the second run
    // reports just its deviations.
    if (where_exactly)
        record
            .add("exact_there",
                 Record::numbers({fixed(accuracy.exact_there.x).value, fixed(accuracy.exact_there.y).value}))
            .add("interpolated_there", Record::numbers({fixed(accuracy.interpolated_there.x).value,
                                                        fixed(accuracy.interpolated_there.y).value}));
    return record.add("mean_deviation", fixed(accuracy.mean));
}

} // namespace

engineering::TableInterpolation interpolation_of(const TransformationTable &table) {
    return grid_through(table.layout, table.points, [](const GridPoint &point) {
        return engineering::Position{static_cast<double>(point.mapped_x), static_cast<double>(point.mapped_y)};
    });
}

Record table_accuracy(ImageSize size, const CorrectionModel &model) {
    const TableLayout layout = table_layout(size.width, size.height);
    const std::vector<MappedGridPoint> grid = mapped_grid_points(layout, model);
    // Computed once here, because the lambda below runs for every pixel compared. It captures
    // `model` by reference, so `exact` must not outlive this call.
    const double fit_limit = corner_fit_factor_of(model);
    const engineering::ExactMapping exact = [&model, fit_limit](int32_t x, int32_t y) {
        return engineering::exact_model_position(model, fit_limit, x, y);
    };
    const auto stored = engineering::measure_accuracy(
        grid_through(layout, grid,
                     [](const MappedGridPoint &p) {
                         return engineering::Position{static_cast<double>(p.mapped_x), static_cast<double>(p.mapped_y)};
                     }),
        size.width, size.height, exact);
    // Without the flooring of the stored positions: what bilinear
    // interpolation alone costs.
    const auto interpolation_only = engineering::measure_accuracy(
        grid_through(layout, grid, [&exact](const MappedGridPoint &p) { return exact(p.x, p.y); }), size.width,
        size.height, exact);
    Record record = measured(stored, true);
    // The prefix keeps the second run's keys apart from the first's, as in
    // interpolation_largest_deviation. The temporary record lives until the loop ends, so its
    // values can be moved out.
    for (auto &[name, value] : measured(interpolation_only, false).members)
        record.add("interpolation_" + name, std::move(value));
    return record;
}

} // namespace lc::tools
