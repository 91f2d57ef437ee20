// Inputs for the accuracy tests: the edges of the int32 range and a fixed
// pseudo-random spread over every magnitude (uniform in the bit length, so
// small values are as well covered as large ones).
#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace lc::test {

inline std::vector<int32_t> sampled_int32(uint32_t seed, int count, bool with_negatives) {
    std::vector<int32_t> values = {
        0, 1, 2, 3, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max() - 1};
    if (with_negatives)
        values.insert(values.end(),
                      {-1, -2, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 1});
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> bit_length(1, 31);
    for (int i = 0; i < count; ++i) {
        const int bits = bit_length(random);
        const uint32_t magnitude = static_cast<uint32_t>(random()) >> (32 - bits);
        const bool negative = with_negatives && (random() & 1u);
        values.push_back(negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude));
    }
    return values;
}

} // namespace lc::test
