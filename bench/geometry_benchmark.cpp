// Cost of the geometry. The comparison rows, for 1920x1080 and 3840x2160
// with C3 as the only term besides C1 or with all four terms non-zero, put
// side by side in one run: the plain double loop (the yardstick), the
// table as dispatched, the table forced to each kernel this machine has,
// one model call per grid point, and (where the build found it) Lensfun's
// distortion one call per grid point. Then the table in mode
// 2 and the single-call operations; at the end each table row's time over
// the double loop's.
#include "double_loop.hpp"
#include "exports/camera_parameters.hpp"
#include "geometry/correction_model.hpp"
#include "geometry/table_kernel_choice.hpp"
#include "geometry/transformation_table.hpp"
#include "lens_correction.h"
#include "lensfun_grid.hpp"
#include "point_by_point_table.hpp"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using lc::lens_state;

// F = 16, optical axis at the centre, C1 = 1.0 and C3 = 0.1 (the common
// shape, C2 = C4 = 0) or every term non-zero, as current and automatic set:
// barrel distortion, so the fit limit applies everywhere.
constexpr std::array<int32_t, 4> c3_only = {65536, 0, 6554, 0};
constexpr std::array<int32_t, 4> all_four = {65536, 655, 6554, -655};

const std::array<int32_t, 4> &terms_of(const benchmark::State &state) {
    return state.range(2) == 4 ? all_four : c3_only;
}

void set_up_state(uint32_t width, uint32_t height, int32_t mode, const std::array<int32_t, 4> &terms) {
    lens_state = lc::LensCorrectionState{};
    lc::reset_corner_fit_factor();
    lens_state.math_frac_bits = 16;
    // The most fractional bits whose 16-bit words hold the size's positions
    // (2047 pixels at 4): a table that does not fit logs a warning each time.
    lens_state.hw_frac_bits = width > 2048 ? 3 : 4;
    lens_state.mode = mode;
    lens_state.optical_axis_x = static_cast<int32_t>(width / 2) << 16;
    lens_state.optical_axis_y = static_cast<int32_t>(height / 2) << 16;
    lens_state.coefficients.resize(4);
    lens_state.coefficient_count = 4;
    for (std::size_t i = 0; i < 4; ++i)
        lens_state.coefficients[i].value = lens_state.coefficients[i].auto_value = terms[i];
    lens_correction_init_table(width, height);
}

// Arguments: width, height, non-zero terms (2 or 4), and for the tables the
// mode.
void set_up_state(const benchmark::State &state) {
    const int32_t mode = state.range(3);
    set_up_state(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)), mode, terms_of(state));
}

void report_per_point(benchmark::State &state, const lc::TableLayout &layout) {
    const double points = static_cast<double>(layout.columns) * layout.rows;
    state.counters["points"] = points;
    state.counters["per_point"] =
        benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The table through the exported function, with `kernel` forced or the
// dispatched one.
void table(benchmark::State &state, std::optional<lc::TableKernel> kernel) {
    set_up_state(state);
    lc::force_table_kernel(kernel);
    const lc::TableLayout layout = lc::table_layout_of(lc::camera_geometry_parameters());
    std::vector<uint16_t> words(layout.byte_size() / 2);
    std::array<int32_t, 4> margins{};
    for (auto _ : state) {
        const int32_t result = lens_correction_calculate_transformation_table(words.data(), &margins[0], &margins[1],
                                                                              &margins[2], &margins[3]);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    lc::force_table_kernel(std::nullopt);
    report_per_point(state, layout);
}

// The same table with one apply_radial_model per grid point.
void point_by_point(benchmark::State &state) {
    set_up_state(state);
    const lc::TableLayout layout = lc::table_layout_of(lc::camera_geometry_parameters());
    std::vector<uint16_t> words(layout.byte_size() / 2);
    for (auto _ : state) {
        const lc::GeometryParameters p = lc::camera_geometry_parameters();
        double limit = lc::corner_fit_factor;
        lc::fill_table_point_by_point(words.data(), layout, lc::correction_model_for_mode(p), p.hw_frac_bits, limit);
        lc::corner_fit_factor = limit;
        benchmark::ClobberMemory();
    }
    report_per_point(state, layout);
}

lc::bench::ModelGeometry cubic_of(const benchmark::State &state) {
    const auto &terms = terms_of(state);
    return lc::engineering::centred_model(
        static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
        {terms[0] / 65536.0, terms[1] / 65536.0, terms[2] / 65536.0, terms[3] / 65536.0});
}

void double_loop(benchmark::State &state) {
    const lc::bench::ModelGeometry model = cubic_of(state);
    const lc::TableLayout layout = lc::table_layout(model.width, model.height);
    std::vector<double> mapped(std::size_t{2} * layout.columns * layout.rows);
    for (auto _ : state) {
        lc::bench::map_grid_in_double(model, layout, mapped.data());
        benchmark::ClobberMemory();
    }
    report_per_point(state, layout);
}

void lensfun(benchmark::State &state) {
    const lc::bench::ModelGeometry model = cubic_of(state);
    const lc::TableLayout layout = lc::table_layout(model.width, model.height);
    lc::bench::LensfunGrid grid(model);
    if (!grid.ready()) {
        state.SkipWithError("the lens library did not take the distortion model");
        return;
    }
    std::vector<float> mapped(std::size_t{2} * layout.columns * layout.rows);
    for (auto _ : state) {
        grid.map(layout, mapped.data());
        benchmark::ClobberMemory();
    }
    report_per_point(state, layout);
}

constexpr std::array<int64_t, 2> comparison_sizes[] = {{1920, 1080}, {3840, 2160}};

void comparison_sizes_in_mode(benchmark::internal::Benchmark *b, int64_t mode) {
    b->ArgNames({"width", "height", "terms", "mode"});
    for (auto [w, h] : comparison_sizes)
        for (int64_t terms : {2, 4})
            b->Args({w, h, terms, mode});
}

void comparison_sizes_only(benchmark::internal::Benchmark *b) {
    b->ArgNames({"width", "height", "terms"});
    for (auto [w, h] : comparison_sizes)
        for (int64_t terms : {2, 4})
            b->Args({w, h, terms});
}

void register_comparisons() {
    benchmark::RegisterBenchmark("double_loop", double_loop)->Apply(comparison_sizes_only);
    benchmark::RegisterBenchmark("table", table, std::nullopt)->Apply([](auto *b) { comparison_sizes_in_mode(b, 0); });
    for (lc::TableKernel kernel : lc::all_table_kernels) {
        if (lc::table_kernel_unavailable_reason(kernel))
            continue;
        const std::string name = std::string("table_kernel:") + lc::table_kernel_name(kernel);
        benchmark::RegisterBenchmark(name.c_str(), table, kernel)->Apply([](auto *b) {
            comparison_sizes_in_mode(b, 0);
        });
    }
    benchmark::RegisterBenchmark("point_by_point", point_by_point)->Apply([](auto *b) {
        comparison_sizes_in_mode(b, 0);
    });
    if (lc::bench::LensfunGrid::available)
        benchmark::RegisterBenchmark("lensfun", lensfun)->Apply(comparison_sizes_only);
    // Mode 2 adds the margins and the crop factor once per table.
    benchmark::RegisterBenchmark("table", table, std::nullopt)->Apply([](auto *b) { comparison_sizes_in_mode(b, 2); });
}

void corrected_point(benchmark::State &state) {
    set_up_state(1920, 1080, static_cast<int32_t>(state.range(0)), c3_only);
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
    set_up_state(1920, 1080, 0, c3_only);
    for (auto _ : state)
        benchmark::DoNotOptimize(lens_correction_calculate_crop_factor(1.0, 0.0, 0.1, 0.0));
}
BENCHMARK(crop_factor);

void corrected_fov(benchmark::State &state) {
    set_up_state(1920, 1080, 2, c3_only);
    double h = 0;
    double v = 0;
    for (auto _ : state) {
        lens_correction_calculate_lens_corrected_fov(100.0, 60.0, &h, &v);
        benchmark::DoNotOptimize(h);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(corrected_fov);

// The console's report, then each table row's time over the double loop's
// of the same size and terms (medians when the runs are repeated).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration ? !times_.count(run.run_name.str()) : run.aggregate_name == "median")
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nTime over the plain double loop's:\n");
        for (const auto &[name, time] : times_) {
            if (name.rfind("table", 0) != 0)
                continue;
            // table_kernel:K/width:W/height:H/terms:T/mode:M -> double_loop/width:W/height:H/terms:T
            std::string yardstick = "double_loop" + name.substr(name.find('/'));
            yardstick.erase(yardstick.rfind("/mode:"));
            if (const auto found = times_.find(yardstick); found != times_.end())
                std::printf("  %-60s %5.2f\n", name.c_str(), time / found->second);
        }
    }

  private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv) {
    // The ratios go with the console's format only.
    bool console = true;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--benchmark_format=") &&
            std::string_view(argv[i]) != "--benchmark_format=console")
            console = false;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("table kernel", lc::table_kernel_name(lc::dispatched_table_kernel()));
    if (!lc::bench::LensfunGrid::available)
        benchmark::AddCustomContext("lensfun", "not found at build time (liblensfun-dev), its rows are left out");
    register_comparisons();
    RatioReporter reporter;
    if (console)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
