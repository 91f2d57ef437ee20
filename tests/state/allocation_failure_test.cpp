// Nothing thrown reaches a C caller: every exported function of the
// lens_correction_ family is called with each of its C++ allocations failing
// in turn, and must return (a failure where it reports one) without letting
// std::bad_alloc through. A failed load must leave the state as it was, and
// a failed write the file complete and no temporary file behind.
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "platform/file_replacement.hpp"
#include "platform/log.hpp"
#include "state/failing_allocator.hpp"
#include "state/state.hpp"
#include "state/state_snapshot.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace lc {
namespace {

using test::sample_configuration;
using test::with_key;

// The capture of the library's messages, its allocations left out of the
// countdown.
LogSink capturing_sink = nullptr;

void capture_uncounted(int priority, const char *message) noexcept {
    const test::UncountedAllocations uncounted;
    capturing_sink(priority, message);
}

class AllocationFailure : public test::LibraryTest {
  protected:
    void SetUp() override {
        if (!test::failing_allocator_in_use())
            GTEST_SKIP() << "the allocation functions of this test are not in use";
        capturing_sink = set_log_sink(capture_uncounted);
    }

    void TearDown() override {
        if (capturing_sink)
            set_log_sink(capturing_sink);
        capturing_sink = nullptr;
    }

    // Runs `call` with its first, second, ... allocation failing until it
    // runs through without one; `check` sees the result of each failed run.
    // Returns the number of failed runs.
    int fail_each_allocation(const std::function<int()> &call, const std::function<void(int)> &check) {
        for (long k = 0;; ++k) {
            int result = 0;
            test::fail_allocation_after(k);
            EXPECT_NO_THROW(result = call()) << "allocation " << k;
            const bool failed = test::allocation_failed();
            test::fail_allocation_after(-1);
            if (!failed)
                return static_cast<int>(k);
            check(result);
        }
    }

    std::size_t leftovers() const {
        std::size_t count = 0;
        for (const auto &entry : std::filesystem::directory_iterator(root.under("/etc/lens_correction/q1234")))
            count += is_temporary_of(entry.path().filename().string(), "dome-camera-2.conf") ? 1 : 0;
        return count;
    }
};

TEST_F(AllocationFailure, FailedInitLeavesTheStateAsItWas) {
    root.write_configuration(with_key(sample_configuration, "SensorAnalysisReadStatus", "SensorAnalysisRead", "0"));
    root.write_sensor_analysis(962, 538, 1100);
    const std::string before = test::state_snapshot();
    const std::string on_disk = configuration_on_disk();
    const int failures = fail_each_allocation(lens_correction_init, [&](int result) {
        if (result != 0) {
            EXPECT_EQ(test::state_snapshot(), before);
            EXPECT_EQ(configuration_on_disk(), on_disk);
            return;
        }
        // The load was in when the first-start takeover or its write failed:
        // the start goes on, as after a failed write.
        EXPECT_EQ(lens_state.initialized, 1);
        EXPECT_EQ(leftovers(), 0u);
        lens_correction_free();
        lens_state = LensCorrectionState{};
        root.write_configuration(on_disk);
    });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(lens_state.initialized, 1);
    EXPECT_EQ(lens_state.optical_axis_x, 962 << 16);
}

TEST_F(AllocationFailure, FailedReloadLeavesTheStateAsItWas) {
    init_with(sample_configuration);
    root.write_configuration(with_key(sample_configuration, "Control", "Mode", "2"));
    const std::string before = test::state_snapshot();
    const int failures = fail_each_allocation(lens_correction_update, [&](int result) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(test::state_snapshot(), before);
    });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(lens_state.mode, 2);
}

TEST_F(AllocationFailure, FailedWritesLeaveACompleteFileAndNoTemporaryFile) {
    init_with(sample_configuration);
    lens_correction_init_table(1920, 1080);
    const uint32_t index = 2;
    const double value = 0.25;
    const struct {
        const char *name;
        std::function<int()> call;
    } setters[] = {
        {"coefficients", [&] { return lens_correction_set_coefficients(1, &index, &value); }},
        {"defaults", [] { return lens_correction_set_default_coefficients(); }},
        {"optical axis", [] { return lens_correction_set_optical_axis(900, 500, 1000); }},
        {"alignment", [] { return lens_correction_set_alignment(0.25); }},
        {"mode", [] { return lens_correction_set_mode(1); }},
    };
    for (const auto &setter : setters) {
        const int failures = fail_each_allocation(setter.call, [&](int result) {
            EXPECT_EQ(result, -1) << setter.name;
            EXPECT_EQ(leftovers(), 0u) << setter.name;
            Handle<GKeyFile> file(g_key_file_new());
            const std::string text = configuration_on_disk();
            EXPECT_TRUE(g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
                << setter.name;
        });
        EXPECT_GT(failures, 0) << setter.name;
    }
}

// The functions that only read or compute: none may throw either.
TEST_F(AllocationFailure, GettersAndGeometryNeverThrow) {
    init_with(sample_configuration);
    lens_correction_init_table(1920, 1080);
    std::vector<uint16_t> table(35 * 64 * 4);
    int32_t margins[4] = {};
    double values[4] = {};
    std::vector<CoefficientControlData> records(4);
    uint32_t support = 0;
    const std::function<int()> calls[] = {
        [] { return lens_correction_init_table(1920, 1080); },
        [&] {
            return lens_correction_calculate_transformation_table(table.data(), &margins[0], &margins[1], &margins[2],
                                                                  &margins[3]);
        },
        [&] {
            int32_t x = 0, y = 0;
            lens_correction_calculate_lens_corrected_point_i(100, 100, &x, &y);
            double h = 0, v = 0;
            lens_correction_calculate_lens_corrected_fov(90, 60, &h, &v);
            return static_cast<int>(lens_correction_calculate_crop_factor(1, 0, 0.1, 0) > 0 ? 0 : -1);
        },
        [&] { return lens_correction_get_coefficients(4, nullptr, values); },
        [&] { return lens_correction_get_auto_coefficients(4, nullptr, values); },
        [&] { return lens_correction_get_coefficient_control_data(records.data(), 4); },
        [&] { return lens_correction_get_alignment_support(&support) + lens_correction_get_alignment(values); },
        [] {
            int32_t x = 0, y = 0;
            lens_correction_get_optical_axis(&x, &y);
            return lens_correction_set_auto_coefficients(0, nullptr, nullptr);
        },
        [] {
            lens_correction_free();
            return 0;
        },
    };
    for (const auto &call : calls)
        fail_each_allocation(call, [](int) {});
}

} // namespace
} // namespace lc
