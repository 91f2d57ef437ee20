/*
 * Draws lens states from a fixed-seed generator and drives the exported functions with them. One
 * suite forces each table kernel in turn and holds its words, fit limit, return value and warning
 * against a point by point evaluation; the other asks for finite results and otherwise just
 * exercises the calls. States go through the global lens_state and corner_fit_factor, so the
 * fixed-point format is drawn first and the rest is drawn to suit it.
 */
#include "exports/camera_parameters.hpp"
#include "geometry/correction_model.hpp"
#include "geometry/table_kernel_choice.hpp"
#include "geometry/table_layout.hpp"
#include "geometry/transformation_table.hpp"
#include "geometry_fixture.hpp"
#include "lens_correction.h"
#include "point_by_point_table.hpp"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace lc {
namespace {

class RandomisedGeometry : public test::GeometryTest {
  protected:
    int32_t any_int32() { return static_cast<int32_t>(random()); }
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // Mostly within +-2.0, often 0 (the table leaves out zero terms), now
    // and then any 32-bit value.
    int32_t coefficient(int f) {
        // Out of eight draws, one on average is any 32-bit value, two are 0 and the other five lie
        // within +-2.0 in Q(F).
        const int kind = uniform(0, 7);
        if (kind == 0)
            return any_int32();
        if (kind <= 2)
            return 0;
        // The shift is done in 64 bits because at f = 30 the value 2.0 is 2^31, one more than
        // int32_t holds; the bound then becomes 2147483647, and -two stays representable.
        const int32_t two =
            static_cast<int32_t>(std::min<int64_t>(int64_t{2} << f, std::numeric_limits<int32_t>::max()));
        return std::uniform_int_distribution<int32_t>(-two, two)(random);
    }

    // Tiny, odd, multiples of 32 and anything in between.
    uint32_t side() {
        // Case 0 can give 0, which leaves no table to fill; case 1 gives 33 to 2001, and case 2
        // gives 32 to 2048, where the grid ends exactly on the edge.
        switch (uniform(0, 3)) {
        case 0:
            return static_cast<uint32_t>(uniform(0, 5));
        case 1:
            return static_cast<uint32_t>(2 * uniform(16, 1000) + 1);
        case 2:
            return static_cast<uint32_t>(32 * uniform(1, 64));
        default:
            return static_cast<uint32_t>(uniform(1, 2500));
        }
    }

    // A pixel inside the size (when its Q(F) form fits) plus a random fraction.
    int32_t axis(uint32_t size, int f) {
        // At least 2, so that even a tiny side or a narrow format can give an axis beyond one
        // pixel, which the table needs. At f = 16 a side of 1920 stays the bound; at f = 24 the
        // bound drops to 127.
        const int32_t largest =
            std::max(2, std::min(static_cast<int32_t>(size), std::numeric_limits<int32_t>::max() >> f));
        const auto pixel = static_cast<uint32_t>(uniform(0, largest));
        const uint32_t fraction = static_cast<uint32_t>(random()) & ((uint32_t{1} << f) - 1);
        // Summed unsigned, so that f = 30 with pixel 2 gives 2^31 and turns into a negative axis
        // instead of overflowing signed arithmetic.
        return static_cast<int32_t>((pixel << f) + fraction);
    }

    void randomise_state() {
        const int f = uniform(0, 30);
        randomise_state(f, uniform(0, 15));
    }

    // The rest of the state random for this format.
    void randomise_state(int f, int hw) {
        // The format goes in before lens_correction_init_table, which stores the normalised radius
        // in the format it finds.
        lens_state.math_frac_bits = f;
        lens_state.hw_frac_bits = hw;
        const uint32_t width = side();
        const uint32_t height = side();
        lens_correction_init_table(width, height);
        lens_state.optical_axis_x = axis(width, f);
        lens_state.optical_axis_y = axis(height, f);
        // The modulus 2^f + 1 makes both ends reachable, 0 and exactly 1.0; at f = 0 the alignment
        // is 0 or 1.
        lens_state.alignment = static_cast<int32_t>(static_cast<uint32_t>(random()) % ((uint32_t{1} << f) + 1));
        set_coefficients({coefficient(f), coefficient(f), coefficient(f), coefficient(f)},
                         {coefficient(f), coefficient(f), coefficient(f), coefficient(f)});
        lens_state.mode = uniform(0, 2);
        const double starting_limits[] = {1.0, 1.0, 0.3, 0.9, 1.5};
        corner_fit_factor = starting_limits[uniform(0, 4)];
    }

    // gtest builds a new fixture for each test, so the sequence restarts from this seed and the
    // kernels are compared on the same states.
    std::mt19937 random{20240611};
};

// Each kernel, forced through the dispatcher, on every format (the fast
// ones and those that fall back to the step-by-step rows) with random
// configurations: the table, corner_fit_factor included, must be what one
// model evaluation per grid point in grid order gives.
class TableKernelComparison : public RandomisedGeometry, public ::testing::WithParamInterface<TableKernel> {
  protected:
    void SetUp() override {
        if (const char *reason = table_kernel_unavailable_reason(GetParam()))
            GTEST_SKIP() << "kernel " << table_kernel_name(GetParam()) << " skipped: " << reason;
        force_table_kernel(GetParam());
    }
    // The forced kernel outlives the fixture object, so it is released here, also after a failed
    // ASSERT has left the test body early.
    void TearDown() override { force_table_kernel(std::nullopt); }
};

TEST_P(TableKernelComparison, TableEqualsPointByPointEvaluation) {
    // The loops try 31 * 18 * 4 = 2232 states. Refused ones are passed over, and these counts show
    // at the end that enough of each kind were really compared.
    int compared = 0;
    int folded = 0;
    int unfit_tables = 0;
    for (int f = 0; f <= 30; ++f) {
        // hw_frac_bits past 15 only where the state is set directly.
        for (int hw = 0; hw <= 17; ++hw) {
            for (int repeat = 0; repeat < 4; ++repeat) {
                randomise_state(f, hw);
                const GeometryParameters p = camera_geometry_parameters();
                // Saved now because the table call below leaves its own limit in
                // corner_fit_factor; both later evaluations start from this value.
                const double starting_limit = corner_fit_factor;
                const TableLayout layout = table_layout_of(p);
                std::vector<uint16_t> fast(layout.byte_size() / 2, 0x5a5a);
                std::vector<uint16_t> reference = fast;
                std::array<int32_t, 4> m{};
                log.clear();
                const int32_t result =
                    lens_correction_calculate_transformation_table(fast.data(), &m[0], &m[1], &m[2], &m[3]);
                // The export answers -1 both for a refused configuration and for words that wrap.
                // This second call, from the saved limit, gives the status that tells them apart:
                // refused states are passed over, the other two kinds compared.
                const TableStatus status = calculate_transformation_table_value(p, starting_limit, reference.data(),
                                                                                &m[0], &m[1], &m[2], &m[3])
                                               .status;
                if (status != TableStatus::filled && status != TableStatus::words_wrap)
                    continue;
                const double fast_limit = corner_fit_factor;
                // Gathered after both calls, so the second one must not add a warning of its own.
                // rfind with position 0 is a starts-with test.
                std::vector<std::string> warnings;
                for (const auto &entry : log.entries())
                    if (entry.text.rfind("calculate_transformation_table_value: grid point (", 0) == 0)
                        warnings.push_back(entry.text);

                double reference_limit = starting_limit;
                const auto unfit = fill_table_point_by_point(reference.data(), layout, correction_model_for_mode(p),
                                                             p.hw_frac_bits, reference_limit);
                ASSERT_EQ(fast, reference) << "F " << f << ", hw " << hw << ", " << p.table_width << " x "
                                           << p.table_height << ", mode " << p.mode;
                ASSERT_EQ(fast_limit, reference_limit) << "F " << f << ", hw " << hw;
                ASSERT_EQ(result, unfit ? -1 : 0);
                // One warning, naming the first grid point whose word wraps.
                ASSERT_EQ(warnings.size(), unfit ? 1u : 0u) << test::describe(log.entries());
                if (unfit) {
                    const std::string named = "grid point (" + std::to_string(unfit->x) + ", " +
                                              std::to_string(unfit->y) + ") is mapped to (" +
                                              std::to_string(unfit->mapped_x) + ", " + std::to_string(unfit->mapped_y) +
                                              ")";
                    ASSERT_NE(warnings.front().find(named), std::string::npos)
                        << warnings.front() << " lacks " << named;
                    ++unfit_tables;
                }
                ++compared;
                folded += folded_format_is_exact(f, hw) ? 1 : 0;
            }
        }
    }
    // Most random configurations are accepted, in both kinds of format.
    EXPECT_GT(folded, 600);
    EXPECT_GT(compared - folded, 400);
    // Words that wrap, and words that do not, in many of them.
    EXPECT_GT(unfit_tables, 200);
    EXPECT_GT(compared - unfit_tables, 200);
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, TableKernelComparison, ::testing::ValuesIn(all_table_kernels),
                         [](const ::testing::TestParamInfo<TableKernel> &info) {
                             std::string name = table_kernel_name(info.param);
                             // gtest takes only letters, digits and underscores in a test name, so
                             // sse4.2 becomes sse42.
                             std::erase(name, '.');
                             return name;
                         });

// Wrapping sums, shifts of negative values and 16-bit truncation all over
// the range: the sanitizer run checks that none of it is undefined.
TEST_F(RandomisedGeometry, EveryOperationIsDefinedForAnyParameters) {
    const double specials[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, 0.0, 90.0, 359.0};
    for (int iteration = 0; iteration < 300; ++iteration) {
        randomise_state();
        // Overwrites, in about a quarter of the rounds, what randomise_state had kept plausible:
        // the radius no longer follows from the table size and may be 0 or negative.
        if (uniform(0, 3) == 0) {
            lens_state.optical_axis_x = any_int32();
            lens_state.optical_axis_y = any_int32();
            lens_state.norm_radius = any_int32();
            lens_state.alignment = any_int32();
        }
        if (uniform(0, 9) == 0)
            lens_state.mode = any_int32();
        int32_t x = 0;
        int32_t y = 0;
        lens_correction_calculate_lens_corrected_point_i(any_int32(), any_int32(), &x, &y);
        // Pixel (0, 0) sets the corner fit factor, and two random coordinates would almost never
        // hit it.
        lens_correction_calculate_lens_corrected_point_i(0, 0, &x, &y);

        const double hfov = uniform(0, 1) ? specials[uniform(0, 7)] : uniform(1, 179);
        double out_h = 0;
        double out_v = 0;
        lens_correction_calculate_lens_corrected_fov(hfov, uniform(1, 179), &out_h, &out_v);
        EXPECT_TRUE(std::isfinite(out_v));

        const double c = specials[uniform(0, 7)];
        // An infinite c puts both signs of infinity into one call, and a NaN fills the first three
        // arguments.
        EXPECT_TRUE(std::isfinite(lens_correction_calculate_crop_factor(c, -c, 0.1 * c, uniform(-4, 4))));

        const TableLayout layout = table_layout_of(camera_geometry_parameters());
        if (layout.byte_size() > (std::size_t{1} << 22))
            continue;
        // Sized to the layout with nothing to spare, so a write past it falls outside the
        // allocation, where an address sanitizer reports it.
        std::vector<uint16_t> table(layout.byte_size() / 2);
        std::array<int32_t, 4> m{};
        lens_correction_calculate_transformation_table(table.data(), &m[0], &m[1], &m[2], &m[3]);
    }
}

} // namespace
} // namespace lc
