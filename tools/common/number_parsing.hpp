// Strict parsing of command-line values: the whole text must be the value,
// and a bad one is a UsageError naming what was given for what.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lc::tools {

struct ImageSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

inline constexpr ImageSize default_image_size{1920, 1080};
// The largest side of every command's --size: the table's 16-bit words hold
// no position beyond it, and a larger size would only ask for gigabytes.
inline constexpr uint32_t largest_image_side = 65535;

int32_t parse_int32(const std::string &what, const std::string &text);
uint32_t parse_uint32(const std::string &what, const std::string &text);
// Finite values only: NaN and infinities are refused.
double parse_double(const std::string &what, const std::string &text);
// "WxH", both sides at least 1.
ImageSize parse_size(const std::string &what, const std::string &text);
// The value of a --size option, or the default size without one; at most
// largest_image_side a side.
ImageSize image_size(const char *text);
// Comma-separated doubles; `count` 0 accepts any number of them.
std::vector<double> parse_double_list(const std::string &what, const std::string &text, std::size_t count = 0);
std::vector<int32_t> parse_int32_list(const std::string &what, const std::string &text, std::size_t count);

// Shortest text that reads back as the same double ("0.1", "1", "-3.5e-05").
std::string format_double(double value);
// `digits` significant digits, as people read them ("%.6g").
std::string format_digits(double value, int digits);
std::string join_doubles(const double *values, std::size_t count, const char *separator = ",");

} // namespace lc::tools
