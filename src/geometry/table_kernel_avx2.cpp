// The AVX2 kernel: four grid points at a time (table_kernel_x86.hpp).
#define LC_X86_WIDTH 4
#include "geometry/table_kernel_x86.hpp"

#if defined(__x86_64__)
namespace lc {

FoldedRowKernel avx2_row_kernel(bool with_c2, bool with_c4) { return TablePasses<X86Ops>::for_shape(with_c2, with_c4); }

} // namespace lc
#endif
