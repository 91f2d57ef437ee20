// The corrected position of one pixel: the position moved by the model's
// displacement there, in the opposite direction (2p - m(p)).
#pragma once

#include <cstdint>

namespace lc {

// Without a table size or a configuration the model cannot be evaluated,
// and the position is returned as it is.
void calculate_lens_corrected_point(int32_t x, int32_t y, int32_t *out_x, int32_t *out_y) noexcept;

} // namespace lc
