// The table as a picture: the image frame, the 32-pixel grid, where the
// table maps each grid point, and the optical axis. Plain SVG text.
#include "common/number_parsing.hpp"
#include "lens-correction/decoded_table.hpp"

#include <glib.h>

#include <algorithm>
#include <string>

namespace lc::tools {
namespace {

// The legend in write_captions calls this colour and the next two grey, blue and orange in words,
// so a change here needs a change there. The axis is not in the legend; it has its own label.
constexpr const char *grid_colour = "#a8b3c2";
constexpr const char *mapped_colour = "#1f5fbf";
constexpr const char *shift_colour = "#e8871e";
constexpr const char *axis_colour = "#d62728";

// In image pixels with y growing downwards. The viewBox uses the same units, so coordinates are
// drawn without conversion.
struct Bounds {
    double left, top, right, bottom;
};

// Everything drawn, but no further than half an image beyond the frame, so
// that a wild mapping does not shrink the grid to a dot.
Bounds picture_bounds(const TransformationTable &table) {
    const double w = table.size.width, h = table.size.height;
    // The points are stored row by row, so the last one has the largest x and the largest y of the
    // grid. The table must have at least one point.
    const GridPoint &last = table.points.back();
    // Starts from the frame together with the unmapped grid, which may reach past the right and
    // bottom edges. The loop can only widen this, so the frame is inside the picture even if the
    // mapping shrinks it.
    Bounds b{0, 0, std::max<double>(w, last.x), std::max<double>(h, last.y)};
    for (const auto &p : table.points) {
        b.left = std::min<double>(b.left, p.mapped_x);
        b.top = std::min<double>(b.top, p.mapped_y);
        b.right = std::max<double>(b.right, p.mapped_x);
        b.bottom = std::max<double>(b.bottom, p.mapped_y);
    }
    // For 1920x1080 the limits are -960 and 2880 across, -540 and 1620 down. Points mapped further
    // out are still written but fall outside the bounds.
    return {std::max(b.left, -w / 2), std::max(b.top, -h / 2), std::min(b.right, w * 1.5), std::min(b.bottom, h * 1.5)};
}

// Lists the mapped positions along one grid line as "x,y " pairs for a polyline. `index` is the
// row when along_row is true and the column otherwise, and the count is taken from the other
// dimension. The trailing space does no harm in a points attribute.
std::string point_list(const TransformationTable &table, bool along_row, uint32_t index) {
    std::string points;
    const uint32_t count = along_row ? table.layout.columns : table.layout.rows;
    for (uint32_t i = 0; i < count; ++i) {
        const GridPoint &p = along_row ? table.at(index, i) : table.at(i, index);
        points += std::to_string(p.mapped_x) + "," + std::to_string(p.mapped_y) + " ";
    }
    return points;
}

// A grid column has the same x in each row and a grid row the same y in each column, so row 0 and
// column 0 supply the coordinates. The lines run to the last grid point rather than the image
// edge.
void write_grid(const TransformationTable &table, FILE *out, double line) {
    const GridPoint &last = table.points.back();
    std::fprintf(out, "<g stroke=\"%s\" stroke-width=\"%.1f\">\n", grid_colour, line);
    for (uint32_t c = 0; c < table.layout.columns; ++c)
        std::fprintf(out, "<line x1=\"%d\" y1=\"0\" x2=\"%d\" y2=\"%d\"/>\n", table.at(0, c).x, table.at(0, c).x,
                     last.y);
    for (uint32_t r = 0; r < table.layout.rows; ++r)
        std::fprintf(out, "<line x1=\"0\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>\n", table.at(r, 0).y, last.x,
                     table.at(r, 0).y);
    std::fputs("</g>\n", out);
}

// One line per grid point, from its own place to its mapped one, so the length shows the size of
// the shift. The lines are half transparent to keep the grid visible beneath them.
void write_shifts(const TransformationTable &table, FILE *out, double line) {
    std::fprintf(out, "<g stroke=\"%s\" stroke-width=\"%.1f\" stroke-opacity=\"0.45\">\n", shift_colour, line);
    for (const auto &p : table.points)
        std::fprintf(out, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>\n", p.x, p.y, p.mapped_x, p.mapped_y);
    std::fputs("</g>\n", out);
}

// Joins the mapped points along rows and then along columns, so the regular grid appears bent as
// the table bends it.
void write_mapped_grid(const TransformationTable &table, FILE *out, double line) {
    std::fprintf(out, "<g fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\">\n", mapped_colour, line);
    for (uint32_t r = 0; r < table.layout.rows; ++r)
        std::fprintf(out, "<polyline points=\"%s\"/>\n", point_list(table, true, r).c_str());
    for (uint32_t c = 0; c < table.layout.columns; ++c)
        std::fprintf(out, "<polyline points=\"%s\"/>\n", point_list(table, false, c).c_str());
    std::fputs("</g>\n", out);
    // The dots need a group of their own: they are filled, while the polylines above must not be.
    // Their radius follows the line width, 1.8 * 1.6 = 2.88 at scale 1.
    std::fprintf(out, "<g fill=\"%s\">\n", mapped_colour);
    for (const auto &p : table.points)
        std::fprintf(out, "<circle cx=\"%d\" cy=\"%d\" r=\"%.1f\"/>\n", p.mapped_x, p.mapped_y, line * 1.6);
    std::fputs("</g>\n", out);
}

// Draws a cross with a circle of half its arm length. The label starts at the cross's upper right,
// where y - arm is above the axis because y grows downwards.
void write_axis(const TransformationTable &table, FILE *out, double scale) {
    const int x = table.axis_x, y = table.axis_y;
    const double arm = 28 * scale;
    std::fprintf(out,
                 "<g stroke=\"%s\" stroke-width=\"%.1f\" fill=\"none\">\n"
                 "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"/>\n"
                 "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\"/>\n"
                 "<circle cx=\"%d\" cy=\"%d\" r=\"%.1f\"/>\n</g>\n",
                 axis_colour, 3 * scale, x - arm, y, x + arm, y, x, y - arm, x, y + arm, x, y, arm / 2);
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\" font-size=\"%.0f\">optical axis (%d, %d)</text>\n",
                 x + arm, y - arm, axis_colour, 22 * scale, x, y);
}

// Six significant digits: enough to tell the coefficients apart, short
// enough for a title.
std::string readable_list(const std::vector<double> &values) {
    std::string text;
    for (const double value : values)
        text += (text.empty() ? "" : ", ") + format_digits(value, 6);
    return text;
}

// Places two lines above the picture's top edge: at scale 1 the title's baseline is 41.6 above it
// and the legend's 10.4. Both must fit in the band write_table_svg reserves there. The strings are
// written without XML escaping, so they must not gain characters such as & or <.
void write_captions(const TransformationTable &table, FILE *out, const Bounds &b, double scale) {
    const double size = 26 * scale;
    std::string title = "Transformation table " + std::to_string(table.size.width) + "x" +
                        std::to_string(table.size.height) + ", mode " + std::to_string(table.mode) + ", coefficients " +
                        readable_list(table.coefficients);
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%.0f\" fill=\"#222\">%s</text>\n", b.left,
                 b.top - size * 1.6, size, title.c_str());
    std::string legend = "grey: the 32-pixel grid; blue: where the table maps each grid point; orange: the shift";
    if (const auto &m = table.margins)
        legend += "; margins top " + std::to_string(m->top) + ", bottom " + std::to_string(m->bottom) + ", left " +
                  std::to_string(m->left) + ", right " + std::to_string(m->right);
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%.0f\" fill=\"#444\">%s</text>\n", b.left,
                 b.top - size * 0.4, size * 0.75, legend.c_str());
}

} // namespace

// SVG paints in document order, so the calls run from background to foreground: frame, plain grid,
// shifts, mapped grid, axis, captions.
void write_table_svg(const TransformationTable &table, FILE *out) {
    // 1 for a longer side of 1920, 2 for 3840. Strokes, text and padding are all multiplied by it,
    // so they keep their proportion to the image at any size.
    const double scale = std::max(table.size.width, table.size.height) / 1920.0;
    const double pad = 40 * scale, caption = 90 * scale;
    const Bounds b = picture_bounds(table);
    // Captions take space only at the top, so the height grows by `caption` once while the padding
    // counts on both sides.
    const double left = b.left - pad, top = b.top - pad - caption;
    const double width = b.right - b.left + 2 * pad, height = b.bottom - b.top + 2 * pad + caption;
    // Dividing by scale gives similar display sizes for large and small images. With bounds equal
    // to the frame, a width of 1920 gives 2000 / 1.5 = 1333, and 3840 gives 4000 / 2 / 1.5, again
    // 1333.
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"%.1f %.1f %.1f %.1f\" width=\"%.0f\" "
                 "height=\"%.0f\" font-family=\"sans-serif\">\n",
                 left, top, width, height, width / scale / 1.5, height / scale / 1.5);
    // An SVG has no background of its own, so without this the padding and captions would be
    // transparent.
    std::fprintf(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"white\"/>\n", left, top, width,
                 height);
    std::fprintf(out,
                 "<rect x=\"0\" y=\"0\" width=\"%u\" height=\"%u\" fill=\"#eef2f7\" stroke=\"#222\" "
                 "stroke-width=\"%.1f\"/>\n",
                 table.size.width, table.size.height, 3 * scale);
    write_grid(table, out, 1.2 * scale);
    write_shifts(table, out, 0.9 * scale);
    write_mapped_grid(table, out, 1.8 * scale);
    write_axis(table, out, scale);
    write_captions(table, out, {b.left, b.top, b.right, b.bottom}, scale);
    std::fputs("</svg>\n", out);
}

} // namespace lc::tools
