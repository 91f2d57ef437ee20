// The golden record of the correction geometry: fixed configurations and
// every result the library computes from them, as computed once when the
// record was made. Every build on every architecture must compute exactly
// the same; the record holds for our own fixed-point layer only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lc::golden {

// What the library state holds for one configuration, and the inputs of
// the calls made with it.
struct Configuration {
    std::string kind; // how the generator chose it, for the messages
    int32_t math_frac_bits = 16;
    int32_t hw_frac_bits = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t axis_x = 0;    // Q(F)
    int32_t axis_y = 0;    // Q(F)
    int32_t alignment = 0; // Q(F)
    int32_t mode = 0;
    std::array<int32_t, 4> coefficients{};             // Q(F)
    std::array<int32_t, 4> auto_coefficients{};        // Q(F)
    std::vector<std::array<int32_t, 2>> points;        // whole pixels
    std::vector<std::array<double, 2>> fields_of_view; // degrees
    std::vector<std::array<double, 4>> crop_factor_inputs;
};

// Every result, in the order the calls are made: the table (pixel (0, 0)
// first sets the fit limit), the corrected points, the fields of view, the
// crop factors. Doubles are kept as their bit patterns.
struct Results {
    int32_t table_result = 0;
    std::array<int32_t, 4> margins{}; // top, bottom, left, right
    std::vector<uint16_t> table;      // mapped x and y of each grid point, in grid order
    uint64_t corner_fit_factor = 0;
    std::vector<std::array<int32_t, 2>> corrected_points;
    std::vector<std::array<uint64_t, 2>> fields_of_view;
    std::vector<uint64_t> crop_factors;
};

struct Entry {
    Configuration configuration;
    Results results;
};

// Margins a call leaves alone (modes other than 2) keep this value.
inline constexpr int32_t untouched_margin = -123456789;

// Sets the library state to the configuration, from a fresh state with the
// fit limit reset, and makes the calls.
Results compute(const Configuration &configuration);

// FNV-1a over the words' little-endian bytes.
uint64_t table_digest(const std::vector<uint16_t> &words);

// One line naming the configuration.
std::string describe(const Configuration &configuration);

// The first result in which `actual` differs from `expected`, with both
// values; empty when they agree in every bit.
std::string first_difference(const Configuration &configuration, const Results &expected, const Results &actual);

bool write_record(const std::string &path, const std::vector<Entry> &entries, std::string *error);
// Refuses a record whose stored table words do not give its stored digest.
std::optional<std::vector<Entry>> read_record(const std::string &path, std::string *error);

} // namespace lc::golden
