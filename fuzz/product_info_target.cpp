// The product-information parser on arbitrary file contents.
#include "fuzz_root.hpp"

#include "state/device_identification.hpp"

#include <cstdlib>

// Stores the input as the product-information file and parses it; no number is acceptable, but a
// returned one must have 1 to 30 characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    lc::fuzz::write_file(lc::product_info_path, data, size);
    const auto number = lc::get_product_number();
    if (number && (number->empty() || number->size() > 30))
        std::abort();
    return 0;
}
