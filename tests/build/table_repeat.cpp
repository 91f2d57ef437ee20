// Computes one transformation table a given number of times, for counting
// the instructions per grid point: the count of a run with N + 10 tables
// less that of a run with N, over 10 tables' grid points, leaves out the
// start and the set-up. The table is 1920 x 1080 at F 16 with all four
// coefficients, in the mode given, with the kernel that LC_TABLE_KERNEL
// names (the dispatched one by default), which it prints.
//
// Usage: table-repeat MODE COUNT
#include "geometry/table_kernel_choice.hpp"
#include "geometry/table_layout.hpp"
#include "lens_correction.h"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
    using namespace lc;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODE COUNT\n", argv[0]);
        return 2;
    }
    lens_state.math_frac_bits = 16;
    lens_state.hw_frac_bits = 4;
    lens_state.mode = std::atoi(argv[1]);
    lens_correction_init_table(1920, 1080);
    lens_state.optical_axis_x = (961 << 16) + 12345;
    lens_state.optical_axis_y = (533 << 16) + 40000;
    lens_state.coefficients.resize(4);
    const int32_t coefficients[4] = {65536, -1311, -9830, 2621};
    for (int i = 0; i < 4; ++i)
        lens_state.coefficients[i].value = lens_state.coefficients[i].auto_value = coefficients[i];
    lens_state.coefficient_count = 4;

    const TableLayout layout = table_layout(1920, 1080);
    std::vector<uint16_t> table(layout.byte_size() / 2);
    int32_t margins[4] = {};
    const long count = std::atol(argv[2]);
    for (long i = 0; i < count; ++i)
        if (lens_correction_calculate_transformation_table(table.data(), &margins[0], &margins[1], &margins[2],
                                                           &margins[3]) != 0)
            return 1;
    std::printf("%u grid points, kernel %s\n", layout.rows * layout.columns,
                table_kernel_name(dispatched_table_kernel()));
    lens_state = LensCorrectionState{};
    return 0;
}
