#include "geometry/table_kernels.hpp"

namespace lc {
namespace {

struct ScalarPasses {
    static void roots(const int32_t *square_x, int32_t square_y, uint32_t n, int32_t *radii, const FoldedTable &t) {
        folded_roots(square_x, square_y, n, radii, t);
    }
    template <bool with_c2, bool with_c4> static void factors(int32_t *values, uint32_t n, const FoldedTable &t) {
        folded_factors<with_c2, with_c4>(values, n, t);
    }
    static uint32_t words(uint16_t *cells, const int32_t *scaled_x, int32_t scaled_y, const int32_t *factors,
                          uint32_t n, const FoldedTable &t) {
        return folded_words(cells, scaled_x, scaled_y, factors, n, t);
    }
};

} // namespace

FoldedRowKernel scalar_row_kernel(bool with_c2, bool with_c4) {
    return kernel_for_shape<ScalarPasses>(with_c2, with_c4);
}

} // namespace lc
