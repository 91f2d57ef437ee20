// Cost of the geometry: the transformation table against its point-by-point
// evaluation, and the single-call operations.
#include "geometry/corner_fit_factor.hpp"
#include "geometry/correction_model.hpp"
#include "geometry/transformation_table.hpp"
#include "lens_correction.h"
#include "point_by_point_table.hpp"
#include "state/state.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using lc::lens_state;

// F = 16, optical axis at the centre, C1 = 1.0 and C3 = 0.1 (the common
// shape, C2 = C4 = 0) or every term non-zero, as current and automatic set:
// barrel distortion, so the fit limit applies everywhere.
constexpr int32_t two_terms[4] = {65536, 0, 6554, 0};
constexpr int32_t four_terms[4] = {65536, 655, 6554, -655};

void set_up_state(uint32_t width, uint32_t height, int32_t mode, const int32_t (&coefficients)[4] = two_terms) {
    lens_state = lc::LensCorrectionState{};
    lc::reset_corner_fit_factor();
    lens_state.math_frac_bits = 16;
    lens_state.hw_frac_bits = 4;
    lens_state.mode = mode;
    lens_state.optical_axis_x = static_cast<int32_t>(width / 2) << 16;
    lens_state.optical_axis_y = static_cast<int32_t>(height / 2) << 16;
    lens_state.coefficients.resize(4);
    lens_state.coefficient_count = 4;
    for (int i = 0; i < 4; ++i)
        lens_state.coefficients[i].value = lens_state.coefficients[i].auto_value = coefficients[i];
    lens_correction_init_table(width, height);
}

void report_per_point(benchmark::State &state, const lc::TableLayout &layout) {
    const double points = static_cast<double>(layout.columns) * layout.rows;
    state.counters["points"] = points;
    state.counters["per_point"] =
        benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const int32_t (&coefficients_of(const benchmark::State &state))[4] {
    return state.range(3) == 4 ? four_terms : two_terms;
}

// Arguments: width, height, mode, non-zero terms (2 or 4).
void table(benchmark::State &state) {
    set_up_state(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
                 static_cast<int32_t>(state.range(2)), coefficients_of(state));
    const lc::TableLayout layout = lc::current_table_layout();
    std::vector<uint16_t> words(layout.byte_size() / 2);
    std::array<int32_t, 4> margins{};
    for (auto _ : state) {
        const int32_t result = lc::calculate_transformation_table_value(words.data(), &margins[0], &margins[1],
                                                                        &margins[2], &margins[3]);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    report_per_point(state, layout);
}

// The baseline: the same table with one apply_radial_model per grid point.
void table_point_by_point(benchmark::State &state) {
    set_up_state(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
                 static_cast<int32_t>(state.range(2)), coefficients_of(state));
    const lc::TableLayout layout = lc::current_table_layout();
    std::vector<uint16_t> words(layout.byte_size() / 2);
    for (auto _ : state) {
        if (lens_state.mode == lc::automatic_mode)
            lc::prime_corner_fit_factor();
        lc::fill_table_point_by_point(words.data(), layout, lc::correction_model_for_mode());
        benchmark::ClobberMemory();
    }
    report_per_point(state, layout);
}

void table_sizes(benchmark::internal::Benchmark *b) {
    b->ArgNames({"width", "height", "mode", "terms"});
    for (int64_t mode : {0, 2})
        for (auto [w, h] : {std::array<int64_t, 2>{1280, 720}, {1920, 1080}, {3840, 2160}, {7680, 4320}})
            b->Args({w, h, mode, 2});
    b->Args({3840, 2160, 0, 4});
}

BENCHMARK(table)->Apply(table_sizes);
BENCHMARK(table_point_by_point)->Apply(table_sizes);

void corrected_point(benchmark::State &state) {
    set_up_state(1920, 1080, static_cast<int32_t>(state.range(0)));
    int32_t x = 0;
    int32_t y = 0;
    for (auto _ : state) {
        lens_correction_calculate_lens_corrected_point_i(1230, 700, &x, &y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(corrected_point)->ArgName("mode")->Arg(0)->Arg(2);

void crop_factor(benchmark::State &state) {
    set_up_state(1920, 1080, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(lens_correction_calculate_crop_factor(1.0, 0.0, 0.1, 0.0));
}
BENCHMARK(crop_factor);

void corrected_fov(benchmark::State &state) {
    set_up_state(1920, 1080, 2);
    double h = 0;
    double v = 0;
    for (auto _ : state) {
        lens_correction_calculate_lens_corrected_fov(100.0, 60.0, &h, &v);
        benchmark::DoNotOptimize(h);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(corrected_fov);

} // namespace

BENCHMARK_MAIN();
