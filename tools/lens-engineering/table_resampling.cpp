/*
 * Resamples pictures through the interpolated table in both directions. The forward way walks the
 * output pixels, asks the table for the source position of each and blends the four input pixels
 * around it. The backward way walks the table's cells instead, inverts the bilinear patch of each
 * for the pixels within its bounding box, and samples the straight picture at the grid position
 * recovered. Both read their input through sample, so positions off the picture give
 * outside_colour either way.
 */
#include "lens-engineering/table_resampling.hpp"

#include "tools_interface/inspection.hpp"

#include <cmath>
#include <optional>
#include <vector>

namespace lc::engineering {
namespace {

// The input at a position between pixel centres; a position less than a
// pixel beyond the outermost centres takes the edge pixels.
Rgb sample(const RgbImage &image, Position at) {
    const double max_x = image.width - 1.0, max_y = image.height - 1.0;
    // Written as a negated conjunction so that a NaN coordinate also gives outside_colour rather
    // than reaching the casts to unsigned below.
    if (!(at.x > -1 && at.y > -1 && at.x < image.width && at.y < image.height))
        return outside_colour;
    const double x = std::fmin(std::fmax(at.x, 0.0), max_x), y = std::fmin(std::fmax(at.y, 0.0), max_y);
    const auto x0 = static_cast<uint32_t>(x), y0 = static_cast<uint32_t>(y);
    // In the last column or row the second neighbour is the first one again, which keeps the reads
    // inside the image; its weight is 0 there.
    const uint32_t x1 = x0 + 1 < image.width ? x0 + 1 : x0, y1 = y0 + 1 < image.height ? y0 + 1 : y0;
    const double tx = x - x0, ty = y - y0;
    Rgb result{};
    for (std::size_t channel = 0; channel < result.size(); ++channel) {
        const double top = image.at(x0, y0)[channel] * (1 - tx) + image.at(x1, y0)[channel] * tx;
        const double bottom = image.at(x0, y1)[channel] * (1 - tx) + image.at(x1, y1)[channel] * tx;
        // The weights add up to 1, so the blend stays within 0 .. 255; rounding makes 15.5 a 16
        // where the cast alone would cut it to 15.
        result[channel] = static_cast<uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
    }
    return result;
}

bool on_grid_line(uint32_t x, uint32_t y) { return x % grid_spacing == 0 || y % grid_spacing == 0; }

// One cell of the table, as the interpolation spans it: the mapped
// position a + b u + c v + d u v at (u, v) in the unit square.
struct MappedCell {
    Position a, b, c, d;

    MappedCell(const TableInterpolation &t, uint32_t row, uint32_t column) {
        const Position &p00 = t.point(row, column), &p10 = t.point(row, column + 1);
        const Position &p01 = t.point(row + 1, column), &p11 = t.point(row + 1, column + 1);
        a = p00;
        b = {p10.x - p00.x, p10.y - p00.y};
        c = {p01.x - p00.x, p01.y - p00.y};
        d = {p11.x - p10.x - p01.x + p00.x, p11.y - p10.y - p01.y + p00.y};
    }

    // (u, v) mapped onto q, by Newton's method from the cell's middle; a
    // cell that does not hold q, or folds there, gives nothing.
    std::optional<Position> inverse(Position q) const {
        double u = 0.5, v = 0.5;
        for (int step = 0; step < 20; ++step) {
            const double rx = a.x + b.x * u + c.x * v + d.x * u * v - q.x;
            const double ry = a.y + b.y * u + c.y * v + d.y * u * v - q.y;
            if (std::fabs(rx) < 1e-9 && std::fabs(ry) < 1e-9)
                break;
            // Partial derivatives of the mapped position by u and v; the two updates below solve
            // this 2 x 2 system for the step by Cramer's rule.
            const double xu = b.x + d.x * v, xv = c.x + d.x * u, yu = b.y + d.y * v, yv = c.y + d.y * u;
            const double det = xu * yv - xv * yu;
            if (std::fabs(det) < 1e-12)
                return std::nullopt;
            u -= (rx * yv - ry * xv) / det;
            v -= (ry * xu - rx * yu) / det;
        }
        // A pixel on the edge between two cells may come out at u = 1 + 1e-12 through rounding;
        // without the slack both cells could refuse it and leave it black.
        const double slack = 1e-9;
        if (!(u >= -slack && u <= 1 + slack && v >= -slack && v <= 1 + slack))
            return std::nullopt;
        return Position{u, v};
    }
};

} // namespace

RgbImage resample_through_table(const RgbImage &input, const TableInterpolation &table,
                                const ResampleOptions &options) {
    RgbImage output(input.width, input.height);
    for (uint32_t y = 0; y < output.height; ++y)
        for (uint32_t x = 0; x < output.width; ++x) {
            const bool grid = options.grid && on_grid_line(x, y);
            output.set(x, y,
                       grid ? grid_colour : sample(input, table.at(static_cast<int32_t>(x), static_cast<int32_t>(y))));
        }
    return output;
}

RgbImage resample_through_inverse(const RgbImage &straight, const TableInterpolation &table) {
    static_assert(outside_colour == Rgb{0, 0, 0}, "a new picture is black");
    RgbImage output(straight.width, straight.height);
    std::vector<bool> filled(std::size_t{output.width} * output.height);
    const double max_x = output.width - 1.0, max_y = output.height - 1.0;
    for (uint32_t row = 0; row + 1 < table.rows(); ++row)
        for (uint32_t column = 0; column + 1 < table.columns(); ++column) {
            const MappedCell cell(table, row, column);
            const Position corners[] = {table.point(row, column), table.point(row, column + 1),
                                        table.point(row + 1, column), table.point(row + 1, column + 1)};
            // With u and v in the unit square the mapped position is a weighted mean of the
            // corners, so their bounding box holds every pixel the cell can fill.
            double left = corners[0].x, right = left, top = corners[0].y, bottom = top;
            for (const Position &p : corners) {
                left = std::fmin(left, p.x), right = std::fmax(right, p.x);
                top = std::fmin(top, p.y), bottom = std::fmax(bottom, p.y);
            }
            if (right < 0 || bottom < 0 || left > max_x || top > max_y)
                continue;
            // Clamped at 0 before the cast, as a negative double has no unsigned value to convert
            // to; a box from 3.2 to 7.9 covers pixels 4 to 7.
            for (auto y = static_cast<uint32_t>(std::ceil(std::fmax(top, 0))); y <= std::fmin(bottom, max_y); ++y)
                for (auto x = static_cast<uint32_t>(std::ceil(std::fmax(left, 0))); x <= std::fmin(right, max_x); ++x) {
                    const std::size_t index = std::size_t{y} * output.width + x;
                    if (filled[index])
                        continue;
                    const auto uv = cell.inverse({static_cast<double>(x), static_cast<double>(y)});
                    if (!uv)
                        continue;
                    filled[index] = true;
                    output.set(x, y, sample(straight, {grid_spacing * (column + uv->x), grid_spacing * (row + uv->y)}));
                }
        }
    return output;
}

} // namespace lc::engineering
