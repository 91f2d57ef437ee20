/*
 * Turns the text of options and arguments into numbers, sizes and lists, and numbers back into
 * text. Every parser takes the whole text or throws UsageError, with `what` naming the option at
 * the start of the message. Sizes and lists are split first and their parts go through the
 * single-number parsers, so the same strictness holds inside them. GLib's ASCII functions keep the
 * decimal point a '.' in any locale.
 */
#include "common/number_parsing.hpp"

#include "common/reporting.hpp"
#include "tools_interface/handle.hpp"

#include <glib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace lc::tools {
namespace {

[[noreturn]] void refuse(const std::string &what, const std::string &text, const char *expected) {
    throw UsageError(what + ": '" + text + "' is not " + expected);
}

// Empty parts are kept: "1,,2" gives three parts and an empty text gives one, so the number
// parsers get to refuse them.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        // For the last part `end` is npos, and the oversized length makes substr stop at the end
        // of the text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// An integer of the wrong size is no typing error: say which sizes there are.
[[noreturn]] void refuse_integer(const std::string &what, const std::string &text, const GError *error,
                                 const char *expected, const std::string &range) {
    if (error && g_error_matches(error, G_NUMBER_PARSER_ERROR, G_NUMBER_PARSER_ERROR_OUT_OF_BOUNDS))
        throw UsageError(what + ": '" + text + "' is out of range (" + range + ")");
    refuse(what, text, expected);
}

} // namespace

int32_t parse_int32(const std::string &what, const std::string &text) {
    gint64 value = 0;
    Handle<GError> error;
    if (!g_ascii_string_to_signed(text.c_str(), 10, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max(), &value, error.out()))
        refuse_integer(what, text, error.get(), "an integer", "-2147483648 .. 2147483647");
    // The bounds given to the parser make this cast lossless.
    return static_cast<int32_t>(value);
}

uint32_t parse_uint32(const std::string &what, const std::string &text) {
    guint64 value = 0;
    Handle<GError> error;
    if (!g_ascii_string_to_unsigned(text.c_str(), 10, 0, std::numeric_limits<uint32_t>::max(), &value, error.out()))
        refuse_integer(what, text, error.get(), "a non-negative integer", "0 .. 4294967295");
    return static_cast<uint32_t>(value);
}

double parse_double(const std::string &what, const std::string &text) {
    // strtod would skip leading blanks, and would read an empty text as 0 with nothing left over,
    // which the check of `end` below cannot tell from a number.
    if (text.empty() || g_ascii_isspace(text.front()))
        refuse(what, text, "a number");
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const double value = g_ascii_strtod(text.c_str(), &end);
    // Refuses trailing text ("1.5x"), overflow and underflow ("1e999", "1e-999"), and the "inf"
    // and "nan" that strtod itself accepts.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value))
        refuse(what, text, "a finite number");
    return value;
}

ImageSize parse_size(const std::string &what, const std::string &text) {
    const auto parts = split(text, 'x');
    if (parts.size() != 2)
        refuse(what, text, "a size WxH");
    ImageSize size;
    // A bad side is reported again with the whole text, so "640xabc" is named in full and not just
    // as "abc".
    try {
        size = {parse_uint32(what, parts[0]), parse_uint32(what, parts[1])};
    } catch (const UsageError &) {
        refuse(what, text, "a size WxH");
    }
    if (size.width == 0 || size.height == 0)
        refuse(what, text, "a size of at least 1x1");
    return size;
}

// A null text, the option not given, means the default size; the limit on the sides applies only
// to a size the user typed.
ImageSize image_size(const char *text) {
    if (!text)
        return default_image_size;
    const ImageSize size = parse_size("--size", text);
    if (size.width > largest_image_side || size.height > largest_image_side)
        throw UsageError("--size: '" + std::string(text) + "' is larger than a table can be (at most " +
                         std::to_string(largest_image_side) + " pixels a side)");
    return size;
}

// A `count` of 0 takes a list of any length, though not an empty one: its single empty part is no
// number.
std::vector<double> parse_double_list(const std::string &what, const std::string &text, std::size_t count) {
    const auto parts = split(text, ',');
    if (count != 0 && parts.size() != count)
        throw UsageError(what + ": '" + text + "' is not " + std::to_string(count) + " comma-separated numbers");
    std::vector<double> values;
    for (const auto &part : parts)
        values.push_back(parse_double(what, part));
    return values;
}

// Here `count` is always exact; 0 is no wildcard and would refuse every text, since a split gives
// at least one part.
std::vector<int32_t> parse_int32_list(const std::string &what, const std::string &text, std::size_t count) {
    const auto parts = split(text, ',');
    if (parts.size() != count)
        throw UsageError(what + ": '" + text + "' is not " + std::to_string(count) + " comma-separated integers");
    std::vector<int32_t> values;
    for (const auto &part : parts)
        values.push_back(parse_int32(what, part));
    return values;
}

std::string format_double(double value) {
    char buffer[G_ASCII_DTOSTR_BUF_SIZE];
    // The shortest of the usual precisions that reads back exactly.
    for (int precision = 6; precision <= 17; ++precision) {
        // 0.1 reads back at 6 digits and stops at once, while 1.0 / 3 goes on to 16. At 17 digits
        // every finite double reads back exactly, so the loop ends with a faithful text.
        g_ascii_formatd(buffer, sizeof buffer, ("%." + std::to_string(precision) + "g").c_str(), value);
        if (g_ascii_strtod(buffer, nullptr) == value)
            break;
    }
    return buffer;
}

std::string format_digits(double value, int digits) {
    char buffer[G_ASCII_DTOSTR_BUF_SIZE];
    // Rounds to `digits` significant digits, so unlike format_double the text may not read back as
    // the same value.
    return g_ascii_formatd(buffer, sizeof buffer, ("%." + std::to_string(digits) + "g").c_str(), value);
}

std::string join_doubles(const double *values, std::size_t count, const char *separator) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            text += separator;
        text += format_double(values[i]);
    }
    return text;
}

} // namespace lc::tools
