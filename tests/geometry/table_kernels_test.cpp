#include "geometry/folded_table.hpp"
#include "geometry/stepwise_table_rows.hpp"
#include "geometry/table_kernel_choice.hpp"
#include "geometry/table_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace lc {
namespace {

constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// Each folded kernel against the step-by-step rows on rows made up to reach
// what random tables seldom do: square sums next to the square root's
// rounding boundaries, sums that wrap or are not positive, and extreme
// offsets, coefficients and fit limits.
class TableKernelRows : public ::testing::TestWithParam<TableKernel> {
  protected:
    void SetUp() override {
        if (const char *reason = table_kernel_unavailable_reason(GetParam()))
            GTEST_SKIP() << "kernel " << table_kernel_name(GetParam()) << " skipped: " << reason;
    }

    int32_t any_int32() { return static_cast<int32_t>(random()); }

    // Sums s whose s 2^F lies at or one step beside a square m^2 or a
    // rounding boundary m^2 + m, and the values at the ends of the range.
    // A double root errs next to a boundary only when s 2^F is within about
    // 2^(F-21) of it, which random roots almost never give; roots whose
    // boundary is a multiple of 2^F or 2 away from one do (for F from
    // about 20 on, where the root has enough bits).
    std::vector<int32_t> square_sums(int f) {
        std::vector<int32_t> sums{0, -1, 1, 2, 3, int32_min, int32_max, int32_max - 1};
        const auto max_root = static_cast<uint64_t>(std::sqrt(std::ldexp(static_cast<double>(int32_max), f)));
        const uint64_t step = uint64_t{1} << f;
        std::vector<uint64_t> roots;
        for (int i = 0; i < 4; ++i)
            roots.push_back(std::uniform_int_distribution<uint64_t>(1, max_root)(random));
        const uint64_t two_below = root_two_below_multiple(f);
        for (int i = 0; i < 3; ++i) {
            const uint64_t k =
                std::uniform_int_distribution<uint64_t>(1, std::max<uint64_t>(1, max_root / step))(random);
            // m (m + 1) is then 0, 0, 2 and -2 modulo 2^F.
            for (uint64_t m : {k * step - 1, k * step, k * step + 1, (k - 1) * step + two_below})
                if (m >= 1 && m <= max_root)
                    roots.push_back(m);
        }
        for (uint64_t m : roots)
            for (uint64_t boundary : {m * m, m * m + m})
                for (int64_t offset : {-1, 0, 1}) {
                    const int64_t s = static_cast<int64_t>(boundary >> f) + offset;
                    sums.push_back(static_cast<int32_t>(std::clamp<int64_t>(s, 1, int32_max)));
                }
        return sums;
    }

    // An m below 2^F with m (m + 1) + 2 a multiple of 2^F, found bit by bit
    // (the derivative 2m + 1 is odd, so each bit has one solution).
    static uint64_t root_two_below_multiple(int f) {
        uint64_t m = 0;
        for (int bit = 0; bit < f; ++bit) {
            const uint64_t modulus = uint64_t{2} << bit;
            if ((m * m + m + 2) % modulus != 0)
                m += uint64_t{1} << bit;
        }
        return m;
    }

    // Mostly ordinary, now and then an end of the range.
    int32_t extreme_or_any() {
        switch (random() % 4) {
        case 0:
            return (random() % 2) ? int32_min : int32_max;
        case 1:
            return static_cast<int32_t>(random() % 2001) - 1000;
        default:
            return any_int32();
        }
    }

    std::mt19937 random{20240612};
};

TEST_P(TableKernelRows, CraftedRowsEqualStepwiseRows) {
    const TableKernel kernel = GetParam();
    int rows = 0;
    int fitting_rows = 0;
    for (int f = 0; f <= 30; ++f) {
        for (int hw = 0; hw <= 15; ++hw) {
            if (!folded_format_is_exact(f, hw))
                continue;
            for (int shape = 0; shape < 4; ++shape) {
                const bool with_c2 = (shape & 1) != 0;
                const bool with_c4 = (shape & 2) != 0;
                const CoefficientSet c{extreme_or_any(), with_c2 ? extreme_or_any() : 0, extreme_or_any(),
                                       with_c4 ? extreme_or_any() : 0};
                const ModelFrame frame{f, extreme_or_any(), extreme_or_any(), 1};
                const int32_t fit_limit = shape == 0 ? q_one(f) : extreme_or_any();

                const std::vector<int32_t> squares = square_sums(f);
                std::vector<int32_t> scaled(squares.size());
                for (int32_t &s : scaled)
                    s = extreme_or_any();
                // A zero row square leaves the made-up sums as they are.
                const TableRow row{scaled.data(), squares.data(), static_cast<uint32_t>(squares.size()),
                                   extreme_or_any(), (random() % 2) ? 0 : any_int32()};

                std::vector<uint16_t> folded(squares.size() * words_per_cell, 0x5a5a);
                std::vector<uint16_t> stepwise = folded;
                const bool folded_fit = folded_row_kernel(kernel, with_c2, with_c4)(
                    folded.data(), row, fold_table(c, frame, hw, fit_limit));
                const bool stepwise_fit =
                    StepwiseTableRows(c, frame, hw, fit_limit, row.count).fill(stepwise.data(), row);
                ASSERT_EQ(folded, stepwise) << "F " << f << ", hw " << hw << ", C " << c.c1 << " " << c.c2 << " "
                                            << c.c3 << " " << c.c4 << ", fit limit " << fit_limit;
                ASSERT_EQ(folded_fit, stepwise_fit) << "F " << f << ", hw " << hw;
                fitting_rows += stepwise_fit ? 1 : 0;
                ++rows;
            }
        }
    }
    EXPECT_EQ(rows, 271 * 4);   // every format the folded arithmetic covers
    EXPECT_GT(fitting_rows, 0); // a row of wild values seldom fits, but some do
}

std::vector<TableKernel> folded_kernels() {
    std::vector<TableKernel> kernels;
    for (TableKernel kernel : all_table_kernels)
        if (kernel != TableKernel::exact)
            kernels.push_back(kernel);
    return kernels;
}

INSTANTIATE_TEST_SUITE_P(EveryFoldedKernel, TableKernelRows, ::testing::ValuesIn(folded_kernels()),
                         [](const ::testing::TestParamInfo<TableKernel> &info) {
                             std::string name = table_kernel_name(info.param);
                             std::erase(name, '.');
                             return name;
                         });

} // namespace
} // namespace lc

namespace lc {
namespace {

// LC_TABLE_KERNEL: a kernel that runs here is taken and named; anything
// else falls back to auto's choice and says why; no variable, no note.
TEST(TableKernelChoice, NamesTheKernelAndWhyOrFallsBackToAuto) {
    const TableKernel automatic = choose_table_kernel(nullptr).kernel;
    EXPECT_STREQ(choose_table_kernel(nullptr).note, "");
    EXPECT_NE(automatic, TableKernel::exact); // the bundled fx_sqrtx rounds as the kernels do
    const std::string prefix = "calculate_transformation_table_value: LC_TABLE_KERNEL=";
    const std::string fastest =
        "the " + std::string(table_kernel_name(automatic)) + " kernel, the fastest this processor runs";
    EXPECT_EQ(choose_table_kernel("auto").note, prefix + "auto: " + fastest);
    EXPECT_EQ(choose_table_kernel("auto").kernel, automatic);
    EXPECT_EQ(choose_table_kernel("scalar").kernel, TableKernel::scalar);
    EXPECT_EQ(choose_table_kernel("scalar").note, prefix + "scalar: the scalar kernel, as asked");
    for (const char *name : {"fast", "exact", "AVX2", ""}) {
        const TableKernelChoice choice = choose_table_kernel(name);
        EXPECT_EQ(choice.kernel, automatic) << name;
        EXPECT_EQ(choice.note,
                  prefix + name + ": unknown (auto, scalar, sse4.2, avx2, neon); falling back to auto: " + fastest);
    }
    for (TableKernel kernel : {TableKernel::sse42, TableKernel::avx2, TableKernel::neon}) {
        const char *name = table_kernel_name(kernel);
        const TableKernelChoice choice = choose_table_kernel(name);
        if (const char *reason = table_kernel_unavailable_reason(kernel)) {
            EXPECT_EQ(choice.kernel, automatic) << name;
            EXPECT_EQ(choice.note, prefix + name + ": " + reason + "; falling back to auto: " + fastest);
        } else {
            EXPECT_EQ(choice.kernel, kernel) << name;
        }
    }
}

} // namespace
} // namespace lc
