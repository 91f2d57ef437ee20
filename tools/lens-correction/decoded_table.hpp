// The library's transformation table, decoded into whole-pixel positions,
// with what a reader needs to make sense of it.
#pragma once

#include "lens-correction/geometry_setup.hpp"
#include "tools_interface/inspection.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace lc::tools {

struct GridPoint {
    int32_t x, y;               // the grid point, a multiple of 32
    int32_t mapped_x, mapped_y; // where the table maps it
};

struct Margins {
    int32_t top, bottom, left, right;
};

// Whether the table's 16-bit words hold the positions the model maps the
// grid to (at the configuration's HWFracBits), and if not what would.
struct WordFit {
    int hw_frac_bits;
    WordRange range;                 // what a word holds
    int32_t lowest = 0, highest = 0; // the mapped positions, both coordinates
    std::optional<MappedGridPoint> first_unfit;
    std::optional<int> largest_fitting_hw; // the most HWFracBits that hold them all

    bool fits() const { return !first_unfit; }
};

struct TransformationTable {
    ImageSize size;
    int32_t mode = 0;
    int32_t hw_frac_bits = 0;
    TableLayout layout{};
    int32_t axis_x = 0, axis_y = 0;
    std::vector<double> coefficients;                     // the set the mode uses, c1 .. c4
    AutomaticSource automatic = AutomaticSource::current; // mode 2: where `coefficients` come from
    std::optional<Margins> margins;                       // mode 2 only
    std::vector<uint16_t> buffer;                         // as the library filled it; what it never writes is 0
    std::vector<GridPoint> points;                        // decoded from the words: row by row, columns left to right
    // The positions before the cut to 16 bits, in the same order.
    std::vector<MappedGridPoint> mapped;
    WordFit fit;

    const GridPoint &at(uint32_t row, uint32_t column) const { return points[row * layout.columns + column]; }
};

// How the words of a table of `layout` would hold the positions that
// `model` maps its grid to, at the configuration's HWFracBits. Records the
// fit limit of the grid's pixel (0, 0), as the table does.
WordFit word_fit(const TableLayout &layout, const CorrectionModel &model);
WordFit word_fit(const std::vector<MappedGridPoint> &mapped);

// Throws Failure when the library refuses the table.
TransformationTable compute_table(const Geometry &geometry);

// What is wrong with a fit that does not hold: the first grid point that
// does not fit, and what would hold them all.
std::string unfit_words(const WordFit &fit);

// Throws Failure with unfit_words when the words cannot hold the table's
// positions, unless `allow_wrap`.
void require_words_hold_positions(const TransformationTable &table, bool allow_wrap);

using TableWriter = void (*)(const TransformationTable &table, FILE *out);

void write_table_text(const TransformationTable &table, FILE *out);
void write_table_csv(const TransformationTable &table, FILE *out);
void write_table_json(const TransformationTable &table, FILE *out);
void write_table_svg(const TransformationTable &table, FILE *out);
void write_table_raw(const TransformationTable &table, FILE *out);
void write_margins(const TransformationTable &table, FILE *out);

} // namespace lc::tools
