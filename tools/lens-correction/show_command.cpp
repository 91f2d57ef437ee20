// show: the loaded parameters, laid out for a person.
#include "common/coefficients.hpp"
#include "common/number_parsing.hpp"
#include "common/parameter_checks.hpp"
#include "fixmath/q_format.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"
#include "state/state.hpp"

#include <cstdio>
#include <vector>

namespace lc::tools {
namespace {

const char *yes_no(int flag) { return flag ? "yes" : "no"; }

int32_t whole_pixels(int32_t q) { return q_to_int(q, lens_state.math_frac_bits); }

// Values as a person reads them; the stored fixed point shows in the
// trailing digits (0.12 is 0.1199951171875 with 16 fractional bits).
std::string readable(double value) { return format_digits(value, 10); }

void show_source(const CameraSession &session) {
    String block_type(lens_correction_client_get_type());
    std::printf("configuration         %s\n", session.configuration_path().c_str());
    std::printf("camera block type     %s\n", block_type ? block_type.get() : "(unknown)");
    std::printf("fixed point           MathFracBits %d, HWFracBits %d\n", lens_state.math_frac_bits,
                lens_state.hw_frac_bits);
}

void show_control() {
    std::printf("mode                  %d\n", lens_correction_get_mode());
    std::printf("disable stabilisation %s\n", yes_no(lens_correction_should_disable_stabilization()));
    std::printf("force BDC off         %s\n", yes_no(lens_state.force_bdc_off));
}

void show_coefficients() {
    const uint32_t count = lens_correction_get_number_coefficients();
    std::printf("coefficients          %u\n", count);
    if (count == 0)
        return;
    const std::vector<double> current = library_coefficients(false), automatic = library_coefficients(true);
    std::vector<CoefficientControlData> control(count);
    lens_correction_get_coefficient_control_data(control.data(), count);
    std::printf("  %-5s %-14s %-14s %-10s %-10s %-10s %-10s %s\n", "name", "current", "automatic", "default", "min",
                "max", "resolution", "read-only");
    for (uint32_t i = 0; i < count; ++i) {
        const auto &record = control[i];
        std::printf("  %-5s %-14s %-14s %-10s %-10s %-10s %-10s %s\n", coefficient_name(i).c_str(),
                    readable(current[i]).c_str(), readable(automatic[i]).c_str(),
                    readable(record.default_value).c_str(), readable(record.min_value).c_str(),
                    readable(record.max_value).c_str(), readable(record.resolution).c_str(), yes_no(record.read_only));
    }
}

void show_optical_axis() {
    int32_t x = 0, y = 0;
    lens_correction_get_optical_axis(&x, &y);
    std::printf("optical axis          x %d, y %d, r %d (read-only: %s)\n", x, y,
                whole_pixels(lens_state.optical_axis_r), yes_no(lens_state.optical_axis_read_only));
    std::printf("  offsets             x %d, y %d, r %d (sensor analysis holds offsets: %s)\n", lens_state.x_offset,
                lens_state.y_offset, lens_state.r_offset, yes_no(lens_state.cfe_values_are_offsets));
    std::printf("  sensor analysis     %s; write only from sensor analysis: %d\n",
                lens_state.sensor_analysis_read ? "taken over" : "not taken over",
                lens_correction_get_opt_axis_wo_sensor_analysis_status());
}

void show_alignment() {
    double alignment = 0;
    uint32_t support = 0;
    lens_correction_get_alignment(&alignment);
    lens_correction_get_alignment_support(&support);
    std::printf("alignment             %s (supported: %s)\n", readable(alignment).c_str(), yes_no(support));
}

int run_show(const CommandLine &line) {
    CameraSession session(line, Access::read_only);
    show_source(session);
    show_control();
    show_coefficients();
    show_optical_axis();
    show_alignment();
    return 0;
}

} // namespace

const Command show_command{
    "show",
    "every parameter, coefficient and control record",
    {"", "Show every parameter, coefficient and control record.", read_only_note, 0, 0, {}, &camera_options},
    run_show};

} // namespace lc::tools
