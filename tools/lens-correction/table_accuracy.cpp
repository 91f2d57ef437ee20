#include "lens-correction/table_accuracy.hpp"

#include "geometry/correction_model.hpp"
#include "lens-engineering/interpolation_accuracy.hpp"

namespace lc::tools {

engineering::TableInterpolation interpolation_of(const TransformationTable &table) {
    std::vector<engineering::Position> mapped;
    mapped.reserve(table.points.size());
    for (const auto &point : table.points)
        mapped.push_back({static_cast<double>(point.mapped_x), static_cast<double>(point.mapped_y)});
    return {table.layout.columns, table.layout.rows, std::move(mapped)};
}

namespace {

// The grid as it would be without the flooring of the stored positions:
// what bilinear interpolation alone costs.
engineering::TableInterpolation unfloored_interpolation(const TransformationTable &table,
                                                        const engineering::ExactMapping &exact) {
    std::vector<engineering::Position> mapped;
    mapped.reserve(table.points.size());
    for (const auto &point : table.points)
        mapped.push_back(exact(point.x, point.y));
    return {table.layout.columns, table.layout.rows, std::move(mapped)};
}

} // namespace

void write_table_accuracy(const TransformationTable &table, FILE *out) {
    // The set and scale the table was filled with; corner_fit_factor is the
    // one the table's pixel (0, 0) left.
    const CorrectionModel model = correction_model_for_mode();
    const engineering::ExactMapping exact = [&model](int32_t x, int32_t y) {
        return engineering::exact_model_position(model.coefficients, model.scale, x, y);
    };
    const auto stored = engineering::measure_accuracy(interpolation_of(table), table.size.width,
                                                      table.size.height, exact);
    std::fprintf(out, "largest_deviation=%.4f\nlargest_at=%d,%d\n", stored.largest, stored.largest_at.x,
                 stored.largest_at.y);
    std::fprintf(out, "exact_there=%.4f,%.4f\ninterpolated_there=%.4f,%.4f\nmean_deviation=%.4f\n",
                 stored.exact_there.x, stored.exact_there.y, stored.interpolated_there.x,
                 stored.interpolated_there.y, stored.mean);
    const auto interpolation_only = engineering::measure_accuracy(unfloored_interpolation(table, exact),
                                                                  table.size.width, table.size.height, exact);
    std::fprintf(out, "interpolation_largest_deviation=%.4f\ninterpolation_largest_at=%d,%d\n"
                      "interpolation_mean_deviation=%.4f\n",
                 interpolation_only.largest, interpolation_only.largest_at.x, interpolation_only.largest_at.y,
                 interpolation_only.mean);
}

} // namespace lc::tools
