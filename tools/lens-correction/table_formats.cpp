// The table as text for people, as CSV and JSON for scripts, and as the
// bytes a dewarp block reads.
#include "common/number_parsing.hpp"
#include "lens-correction/decoded_table.hpp"
#include "tools_interface/inspection.hpp"

namespace lc::tools {
namespace {

// Every line starts with '#', which lets a reader of the columns skip them all. The lines on
// automatic coefficients and margins appear only when the table has them.
void write_header(const TransformationTable &table, FILE *out) {
    // The joined string is a temporary that lasts until fprintf returns, which is long enough for
    // its c_str().
    std::fprintf(out, "# transformation table %ux%u, mode %d, coefficients %s\n", table.size.width, table.size.height,
                 table.mode, join_doubles(table.coefficients.data(), table.coefficients.size(), " ").c_str());
    std::fprintf(out, "# grid %u columns x %u rows every %u pixels, row pitch %u cells, HWFracBits %d\n",
                 table.layout.columns, table.layout.rows, grid_spacing, table.layout.pitch, table.hw_frac_bits);
    if (table.mode == automatic_mode)
        std::fprintf(out, "# automatic coefficients: %s\n", automatic_source_description(table.automatic));
    std::fprintf(out, "# optical axis %d %d\n", table.axis_x, table.axis_y);
    std::fprintf(out, "# the 16-bit words hold %d .. %d pixels; the mapped positions span %d .. %d\n",
                 table.fit.range.lowest, table.fit.range.highest, table.fit.lowest, table.fit.highest);
    // Tests the optional and binds to it without a copy; no margins, no line.
    if (const auto &m = table.margins)
        std::fprintf(out, "# margins top %d bottom %d left %d right %d\n", m->top, m->bottom, m->left, m->right);
}

} // namespace

// The widths are minimums shared by the headings and the rows: a longer number pushes its row out
// of line but is not cut.
void write_table_text(const TransformationTable &table, FILE *out) {
    write_header(table, out);
    std::fprintf(out, "%6s %6s %8s %8s\n", "x", "y", "mapped_x", "mapped_y");
    for (const auto &point : table.points)
        std::fprintf(out, "%6d %6d %8d %8d\n", point.x, point.y, point.mapped_x, point.mapped_y);
}

// Carries the points alone; size, mode and coefficients have to be taken from the text or JSON
// output.
void write_table_csv(const TransformationTable &table, FILE *out) {
    std::fputs("x,y,mapped_x,mapped_y\n", out);
    for (const auto &point : table.points)
        std::fprintf(out, "%d,%d,%d,%d\n", point.x, point.y, point.mapped_x, point.mapped_y);
}

// Builds the JSON by hand. Each entry ends in its own comma, which holds because "points" always
// follows last; a new entry belongs before it. The automatic source's name is written unescaped
// and so must contain no quotes or backslashes.
void write_table_json(const TransformationTable &table, FILE *out) {
    std::fprintf(out, "{\n  \"width\": %u,\n  \"height\": %u,\n  \"mode\": %d,\n  \"coefficients\": [%s],\n",
                 table.size.width, table.size.height, table.mode,
                 join_doubles(table.coefficients.data(), table.coefficients.size(), ", ").c_str());
    if (table.mode == automatic_mode)
        std::fprintf(out, "  \"automatic_coefficients\": \"%s\",\n", automatic_source_name(table.automatic));
    std::fprintf(out, "  \"optical_axis\": {\"x\": %d, \"y\": %d},\n", table.axis_x, table.axis_y);
    std::fprintf(out, "  \"grid\": {\"spacing\": %u, \"columns\": %u, \"rows\": %u, \"pitch\": %u},\n", grid_spacing,
                 table.layout.columns, table.layout.rows, table.layout.pitch);
    std::fprintf(out, "  \"hw_frac_bits\": %d,\n", table.hw_frac_bits);
    std::fprintf(out, "  \"word_range\": {\"lowest\": %d, \"highest\": %d},\n", table.fit.range.lowest,
                 table.fit.range.highest);
    std::fprintf(out, "  \"position_range\": {\"lowest\": %d, \"highest\": %d},\n", table.fit.lowest,
                 table.fit.highest);
    // The key is there in either case, null without margins, whereas "automatic_coefficients" is
    // left out entirely outside the automatic mode.
    if (const auto &m = table.margins)
        std::fprintf(out, "  \"margins\": {\"top\": %d, \"bottom\": %d, \"left\": %d, \"right\": %d},\n", m->top,
                     m->bottom, m->left, m->right);
    else
        std::fputs("  \"margins\": null,\n", out);
    std::fputs("  \"points\": [\n", out);
    // Counts by index so that the last point can go without a comma: of three points, i = 2 gives
    // 3 < 3, which is false. An empty table yields an empty array.
    for (std::size_t i = 0; i < table.points.size(); ++i) {
        const auto &point = table.points[i];
        std::fprintf(out, "    {\"x\": %d, \"y\": %d, \"mapped_x\": %d, \"mapped_y\": %d}%s\n", point.x, point.y,
                     point.mapped_x, point.mapped_y, i + 1 < table.points.size() ? "," : "");
    }
    std::fputs("  ]\n}\n", out);
}

// Writes the whole buffer, the unused cells at the end of each row included, so a reader must step
// by the pitch and not by the columns. The count is in 16-bit words, four to a cell of 8 bytes.
void write_table_raw(const TransformationTable &table, FILE *out) {
    std::fwrite(table.buffer.data(), sizeof(uint16_t), table.buffer.size(), out);
}

// The table must have margins, since the optional is dereferenced untested; run_table sees to that
// by refusing other modes.
void write_margins(const TransformationTable &table, FILE *out) {
    const auto &m = *table.margins;
    std::fprintf(out, "top_margin=%d\nbottom_margin=%d\nleft_margin=%d\nright_margin=%d\n", m.top, m.bottom, m.left,
                 m.right);
}

} // namespace lc::tools
