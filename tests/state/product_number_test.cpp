/*
 * Writes a product-information file into a temporary root, calls get_product_number and compares
 * the result and the log with a table of cases. Each case gives the raw file contents and either
 * the expected number or the expected error message. The temporary root and the log capture are
 * created before the call, since the function takes no arguments and finds its file by a fixed
 * path.
 */
#include "harness/log_capture.hpp"
#include "harness/temp_root.hpp"
#include "state/device_identification.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace lc {
namespace {

using test::LogCapture;
using test::TempRoot;

struct ProductInfoCase {
    const char *name;
    std::string contents;
    std::optional<std::string> number;
    const char *message; // logged at error priority when there is no number
    // GoogleTest finds this function by the argument's type and prints the case's name in
    // failures, instead of a dump of the object's bytes.
    friend void PrintTo(const ProductInfoCase &c, std::ostream *os) { *os << c.name; }
};

class ProductNumber : public ::testing::TestWithParam<ProductInfoCase> {};

TEST_P(ProductNumber, IsParsedFromTheProductInformationFile) {
    const auto &c = GetParam();
    TempRoot root;
    LogCapture log;
    root.write_product_info(c.contents);
    EXPECT_EQ(get_product_number(), c.number);
    // A case with a number has no message, and then the log must stay empty: a successful parse is
    // silent.
    if (c.message)
        EXPECT_TRUE(log.contains(LOG_ERR, c.message)) << "missing: " << c.message;
    else
        EXPECT_TRUE(log.entries().empty());
}

// The longest number accepted. One character more is refused, and not cut to fit.
const std::string thirty(30, 'A');

// A product-information file of `size` bytes whose last line holds the key.
std::string padded_to(std::size_t size) {
    // The line has 23 characters, so a size of 65536 gives 65512 '#' characters, a newline and the
    // line. The size must be at least 24, or the unsigned subtraction wraps. With the key at the
    // end, a reader that stopped early would miss it.
    const std::string line = "product-number = Q1234\n";
    return std::string(size - line.size() - 1, '#') + "\n" + line;
}

// The pairs mark the edges of the parser. The value ends at a blank, the key needs a blank after
// its equals sign, and an empty value gets the same message as one that is too long. The contents
// with a NUL byte state their length of 22, as a string built from the bare literal would end
// after the x. Text behind the NUL is not searched.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductNumber,
    ::testing::Values(
        ProductInfoCase{"lower_cased", "name = Dome\nproduct-number = Q1234\nother = 1\n", "q1234", nullptr},
        ProductInfoCase{"last_line_without_newline", "product-number = Q1234", "q1234", nullptr},
        ProductInfoCase{"blanks_after_the_key_skipped", "product-number = \t  M3 trailing\n", "m3", nullptr},
        ProductInfoCase{"thirty_characters", "product-number = " + thirty + "\n", std::string(30, 'a'), nullptr},
        ProductInfoCase{"thirty_one_characters", "product-number = " + thirty + "B\n", std::nullopt,
                        "get_FW_product_name: workstr too long"},
        ProductInfoCase{"no_value_after_the_key", "product-number = \n\n", std::nullopt,
                        "get_FW_product_name: workstr too long"},
        ProductInfoCase{"key_without_blank", "product-number =Q1\n", std::nullopt,
                        "get_FW_product_name: no product-number in /usr/share/product-info/product_info.conf"},
        ProductInfoCase{"key_after_a_nul_byte", std::string("x\0product-number = Q1\n", 22), std::nullopt,
                        "get_FW_product_name: no product-number in /usr/share/product-info/product_info.conf"},
        ProductInfoCase{"empty_file", "", std::nullopt, "get_FW_product_name: Allocation of buffer failed"},
        ProductInfoCase{"at_the_size_limit", padded_to(64 * 1024), "q1234", nullptr},
        ProductInfoCase{"above_the_size_limit", padded_to(64 * 1024 + 1), std::nullopt,
                        "get_FW_product_name: '/usr/share/product-info/product_info.conf' is larger than 65536 "
                        "bytes"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProductNumberFile, MissingFileIsReported) {
    // The new root has no product-information file, so this is the failure to open, which is
    // reported differently from a file that exists but is empty.
    TempRoot root;
    LogCapture log;
    EXPECT_EQ(get_product_number(), std::nullopt);
    EXPECT_TRUE(
        log.contains(LOG_ERR, "get_FW_product_name: Error when opening /usr/share/product-info/product_info.conf"));
}

} // namespace
} // namespace lc
