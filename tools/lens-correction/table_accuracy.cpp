#include "lens-correction/table_accuracy.hpp"

#include "camera/inspection.hpp"
#include "lens-engineering/interpolation_accuracy.hpp"

namespace lc::tools {

namespace {

// The table's grid, each point where `position` maps it.
template <typename Position>
engineering::TableInterpolation grid_through(const TransformationTable &table, Position position) {
    std::vector<engineering::Position> mapped;
    mapped.reserve(table.points.size());
    for (const auto &point : table.points)
        mapped.push_back(position(point));
    return {table.layout.columns, table.layout.rows, std::move(mapped)};
}

} // namespace

engineering::TableInterpolation interpolation_of(const TransformationTable &table) {
    return grid_through(table, [](const GridPoint &point) {
        return engineering::Position{static_cast<double>(point.mapped_x), static_cast<double>(point.mapped_y)};
    });
}

void write_table_accuracy(const TransformationTable &table, FILE *out) {
    // The set and scale the table was filled with; corner_fit_factor is the
    // one the table's pixel (0, 0) left.
    const inspection::Snapshot now = inspection::snapshot();
    const CorrectionModel model = inspection::model_in_use(now.parameters);
    const engineering::ExactMapping exact = [&model, &now](int32_t x, int32_t y) {
        return engineering::exact_model_position(model, now.fit_limit, x, y);
    };
    const auto stored =
        engineering::measure_accuracy(interpolation_of(table), table.size.width, table.size.height, exact);
    std::fprintf(out, "largest_deviation=%.4f\nlargest_at=%d,%d\n", stored.largest, stored.largest_at.x,
                 stored.largest_at.y);
    std::fprintf(out, "exact_there=%.4f,%.4f\ninterpolated_there=%.4f,%.4f\nmean_deviation=%.4f\n",
                 stored.exact_there.x, stored.exact_there.y, stored.interpolated_there.x, stored.interpolated_there.y,
                 stored.mean);
    // The grid as it would be without the flooring of the stored positions:
    // what bilinear interpolation alone costs.
    const auto unfloored = grid_through(table, [&exact](const GridPoint &point) { return exact(point.x, point.y); });
    const auto interpolation_only =
        engineering::measure_accuracy(unfloored, table.size.width, table.size.height, exact);
    std::fprintf(out,
                 "interpolation_largest_deviation=%.4f\ninterpolation_largest_at=%d,%d\n"
                 "interpolation_mean_deviation=%.4f\n",
                 interpolation_only.largest, interpolation_only.largest_at.x, interpolation_only.largest_at.y,
                 interpolation_only.mean);
}

} // namespace lc::tools
