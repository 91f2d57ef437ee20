/*
 * Runs one configuration through the lens correction functions and names the first value that
 * differs from its record. compute loads the global state, builds the table, and then takes the
 * corner fit factor, points, fields of view and crop factors from the state the table left.
 * first_difference checks the results in the same order and returns an empty string when nothing
 * differs. compute resets the global state before and after its work, so two calls must not
 * overlap.
 */
#include "golden_record.hpp"

#include "geometry/table_layout.hpp"
#include "lens_correction.h"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace lc::golden {
namespace {

// Copies the representation, so 1.0 gives 0x3ff0000000000000, 0.0 and -0.0 differ, and a NaN
// equals itself when its bits match.
uint64_t bits_of(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Cells never written by the table keep this, so that a table that writes
// a word it should not is not mistaken for one that leaves it.
constexpr uint16_t fill_word = 0xa5a5;

// The frac bits go in before lens_correction_init_table, and the axis, alignment and mode after
// it, so whatever that call sets in those, the configuration's values are the ones that stay.
void set_state(const Configuration &c) {
    lens_state = LensCorrectionState{};
    reset_corner_fit_factor();
    lens_state.math_frac_bits = c.math_frac_bits;
    lens_state.hw_frac_bits = c.hw_frac_bits;
    lens_correction_init_table(c.width, c.height);
    lens_state.optical_axis_x = c.axis_x;
    lens_state.optical_axis_y = c.axis_y;
    lens_state.alignment = c.alignment;
    lens_state.mode = c.mode;
    lens_state.coefficients.resize(4);
    for (std::size_t i = 0; i < 4; ++i) {
        lens_state.coefficients[i].value = c.coefficients[i];
        lens_state.coefficients[i].auto_value = c.auto_coefficients[i];
    }
    // Entries past the count are read as zero, so the count has to match the four filled in above.
    lens_state.coefficient_count = 4;
}

// The mapped x and y words of every grid point, in grid order.
std::vector<uint16_t> written_words(const std::vector<uint16_t> &buffer, const TableLayout &layout) {
    std::vector<uint16_t> words;
    words.reserve(std::size_t{layout.rows} * layout.columns * 2);
    for (uint32_t row = 0; row < layout.rows; ++row)
        for (uint32_t column = 0; column < layout.columns; ++column) {
            // Goes through cell_index rather than counting along the buffer, so the result is rows
            // x columns x 2 words long however the layout places its cells.
            const std::size_t cell = layout.cell_index(row, column) * words_per_cell;
            words.push_back(buffer[cell]);
            words.push_back(buffer[cell + 1]);
        }
    return words;
}

std::string hex(uint64_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

template <typename T> std::string differs(const std::string &what, T actual, T expected) {
    std::ostringstream out;
    out << what << " is " << actual << ", the record has " << expected;
    return out.str();
}

std::string table_difference(const Configuration &c, const std::vector<uint16_t> &expected,
                             const std::vector<uint16_t> &actual) {
    const TableLayout layout = table_layout(c.width, c.height);
    const std::size_t count = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (expected[i] == actual[i])
            continue;
        // Two words per grid point: with 5 columns, word 13 is the y of point 6, which is column
        // 1, row 1, printed as the pixel (grid_spacing, grid_spacing).
        const std::size_t point = i / 2;
        std::ostringstream out;
        out << "table word " << i << " (the mapped " << (i % 2 == 0 ? "x" : "y") << " of grid point ("
            << point % layout.columns * grid_spacing << ", " << point / layout.columns * grid_spacing << ")) is "
            << hex(actual[i]) << ", the record has " << hex(expected[i]);
        return out.str();
    }
    // Reached only when the shared part agrees, for example when one side has no table and count
    // is 0.
    if (expected.size() != actual.size())
        return differs("the number of table words", actual.size(), expected.size());
    return {};
}

} // namespace

Results compute(const Configuration &c) {
    set_state(c);
    Results r;
    const TableLayout layout = table_layout(c.width, c.height);
    std::vector<uint16_t> buffer(layout.byte_size() / sizeof(uint16_t), fill_word);
    r.margins.fill(untouched_margin);
    r.table_result = lens_correction_calculate_transformation_table(buffer.data(), &r.margins[0], &r.margins[1],
                                                                    &r.margins[2], &r.margins[3]);
    // A table whose words wrap fails, filled all the same.
    std::vector<uint16_t> words = written_words(buffer, layout);
    // One changed word is enough to count as a written table; otherwise r.table stays empty, so an
    // untouched buffer is recorded as no words rather than as a run of fill_word.
    if (std::any_of(words.begin(), words.end(), [](uint16_t w) { return w != fill_word; }))
        r.table = std::move(words);
    // Taken before the calls below, which could otherwise change the value recorded as the one
    // after the table.
    r.corner_fit_factor = bits_of(corner_fit_factor);
    for (const auto &p : c.points) {
        std::array<int32_t, 2> out{};
        lens_correction_calculate_lens_corrected_point_i(p[0], p[1], &out[0], &out[1]);
        r.corrected_points.push_back(out);
    }
    for (const auto &fov : c.fields_of_view) {
        double h = 0.0;
        double v = 0.0;
        lens_correction_calculate_lens_corrected_fov(fov[0], fov[1], &h, &v);
        r.fields_of_view.push_back({bits_of(h), bits_of(v)});
    }
    for (const auto &k : c.crop_factor_inputs)
        r.crop_factors.push_back(bits_of(lens_correction_calculate_crop_factor(k[0], k[1], k[2], k[3])));
    lens_state = LensCorrectionState{};
    reset_corner_fit_factor();
    return r;
}

// 64-bit FNV-1a over the bytes, low byte first whatever the machine's byte order: 0x1234 feeds
// 0x34, then 0x12. The product wraps modulo 2^64 as the hash requires, and no words give the
// starting value.
uint64_t table_digest(const std::vector<uint16_t> &words) {
    uint64_t digest = 0xcbf29ce484222325u;
    for (uint16_t word : words)
        for (unsigned byte : {word & 0xffu, static_cast<unsigned>(word) >> 8u}) {
            digest ^= byte;
            digest *= 0x100000001b3u;
        }
    return digest;
}

std::string describe(const Configuration &c) {
    std::ostringstream out;
    // The casts to uint32_t keep a negative axis at eight digits: -1 prints as 0xffffffff, where
    // widening it straight to 64 bits would give sixteen.
    out << c.kind << ": F " << c.math_frac_bits << ", HW " << c.hw_frac_bits << ", " << c.width << " x " << c.height
        << ", mode " << c.mode << ", axis (" << hex(static_cast<uint32_t>(c.axis_x)) << ", "
        << hex(static_cast<uint32_t>(c.axis_y)) << ")";
    return out.str();
}

// The later loops run over the configuration's inputs, and at() throws when either result has
// fewer entries than that; surplus entries are not looked at. Only the first difference is
// returned, so a differing table hides whatever differs after it.
std::string first_difference(const Configuration &c, const Results &expected, const Results &actual) {
    if (actual.table_result != expected.table_result)
        return differs("the table's result", actual.table_result, expected.table_result);
    // Same order as the four margin pointers compute passes.
    const char *margin_names[] = {"top", "bottom", "left", "right"};
    for (std::size_t i = 0; i < 4; ++i)
        if (actual.margins[i] != expected.margins[i])
            return differs(std::string(margin_names[i]) + " margin", actual.margins[i], expected.margins[i]);
    if (std::string table = table_difference(c, expected.table, actual.table); !table.empty())
        return table;
    if (actual.corner_fit_factor != expected.corner_fit_factor)
        return differs("corner_fit_factor after the table", hex(actual.corner_fit_factor),
                       hex(expected.corner_fit_factor));
    for (std::size_t i = 0; i < c.points.size(); ++i)
        for (std::size_t axis = 0; axis < 2; ++axis)
            if (actual.corrected_points.at(i)[axis] != expected.corrected_points.at(i)[axis])
                return differs("corrected " + std::string(axis == 0 ? "x" : "y") + " of point (" +
                                   std::to_string(c.points[i][0]) + ", " + std::to_string(c.points[i][1]) + ")",
                               actual.corrected_points[i][axis], expected.corrected_points[i][axis]);
    for (std::size_t i = 0; i < c.fields_of_view.size(); ++i)
        for (std::size_t axis = 0; axis < 2; ++axis)
            if (actual.fields_of_view.at(i)[axis] != expected.fields_of_view.at(i)[axis])
                return differs(std::string(axis == 0 ? "horizontal" : "vertical") + " field of view " +
                                   std::to_string(i),
                               hex(actual.fields_of_view[i][axis]), hex(expected.fields_of_view[i][axis]));
    for (std::size_t i = 0; i < c.crop_factor_inputs.size(); ++i)
        if (actual.crop_factors.at(i) != expected.crop_factors.at(i))
            return differs("crop factor " + std::to_string(i), hex(actual.crop_factors[i]),
                           hex(expected.crop_factors[i]));
    return {};
}

} // namespace lc::golden
