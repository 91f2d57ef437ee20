// show: the loaded parameters, laid out for a person or as one JSON object.
#include "common/coefficients.hpp"
#include "common/number_parsing.hpp"
#include "common/output.hpp"
#include "common/parameter_checks.hpp"
#include "common/record.hpp"
#include "fixmath/q_format.hpp"
#include "geometry/table_layout.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"
#include "state/state.hpp"

#include <vector>

namespace lc::tools {
namespace {

const char *yes_no(bool flag) { return flag ? "yes" : "no"; }

// Values as a person reads them; the stored fixed point shows in the
// trailing digits (0.12 is 0.1199951171875 with 16 fractional bits).
std::string readable(double value) { return format_digits(value, 10); }

const char *outcome_name(FirstStartOutcome outcome) {
    switch (outcome) {
    case FirstStartOutcome::skipped:
        return "skipped";
    case FirstStartOutcome::taken_over:
        return "taken_over";
    case FirstStartOutcome::unavailable:
        return "unavailable";
    case FirstStartOutcome::refused:
        return "refused";
    case FirstStartOutcome::not_waiting:
        break;
    }
    return "not_waiting";
}

// What this start did with the sensor analysis, in words.
std::string first_start_text(const FirstStart &first) {
    const std::string file = first.sensor_analysis.empty() ? "" : " " + first.sensor_analysis;
    switch (first.outcome) {
    case FirstStartOutcome::not_waiting:
        return first.recorded ? "no first start due (SensorAnalysisRead=" + std::to_string(*first.recorded) + ")"
                              : "no first start (no SensorAnalysisReadStatus group)";
    case FirstStartOutcome::skipped:
        return "a first start is due (SensorAnalysisRead=0), but there is no sensor analysis to take over "
               "(--sensor-analysis FILE): the configured axis is used";
    case FirstStartOutcome::taken_over:
        return "taken over from" + file + " at this start, as the camera's first start will";
    case FirstStartOutcome::unavailable:
        return "a first start is due, but the sensor analysis" + file +
               " could not be read: the configured axis is used";
    case FirstStartOutcome::refused:
        return "a first start is due, but the sensor analysis" + file +
               " holds no axis in the image: the configured axis is used";
    }
    return {};
}

struct Parameters {
    std::string configuration;
    std::optional<std::string> block_type;
    FirstStart first_start;
    std::vector<double> current, automatic;
    std::vector<CoefficientControlData> control;
    int32_t axis_x = 0, axis_y = 0;
    double alignment = 0;
    uint32_t alignment_support = 0;
};

Parameters read_parameters(const CameraSession &session) {
    Parameters p{session.configuration_path(),
                 session.block_type(),
                 session.first_start(),
                 library_coefficients(false),
                 library_coefficients(true),
                 {},
                 0,
                 0,
                 0,
                 0};
    p.control.resize(p.current.size());
    lens_correction_get_coefficient_control_data(p.control.data(), static_cast<uint32_t>(p.control.size()));
    lens_correction_get_optical_axis(&p.axis_x, &p.axis_y);
    lens_correction_get_alignment(&p.alignment);
    lens_correction_get_alignment_support(&p.alignment_support);
    return p;
}

int32_t whole_pixels(int32_t q) { return q_to_int(q, lens_state.math_frac_bits); }

void write_text(const Parameters &p, FILE *out) {
    std::fprintf(out, "configuration         %s\n", p.configuration.c_str());
    std::fprintf(out, "camera block type     %s\n", p.block_type ? p.block_type->c_str() : "(unknown)");
    const WordRange words = table_word_range(lens_state.hw_frac_bits);
    std::fprintf(out, "fixed point           MathFracBits %d, HWFracBits %d (table words hold %d .. %d pixels)\n",
                 lens_state.math_frac_bits, lens_state.hw_frac_bits, words.lowest, words.highest);
    std::fprintf(out, "mode                  %d\n", lens_correction_get_mode());
    std::fprintf(out, "disable stabilisation %s\n", yes_no(lens_correction_should_disable_stabilization()));
    std::fprintf(out, "force BDC off         %s%s\n", yes_no(lens_state.force_bdc_off),
                 lens_state.force_bdc_off ? " (from the next start of a process on)" : "");
    std::fprintf(out, "coefficients          %zu\n", p.current.size());
    if (!p.current.empty())
        std::fprintf(out, "  %-5s %-14s %-14s %-10s %-10s %-10s %-10s %s\n", "name", "current", "automatic", "default",
                     "min", "max", "resolution", "read-only");
    for (uint32_t i = 0; i < p.current.size(); ++i) {
        const auto &record = p.control[i];
        std::fprintf(out, "  %-5s %-14s %-14s %-10s %-10s %-10s %-10s %s\n", coefficient_name(i).c_str(),
                     readable(p.current[i]).c_str(), readable(p.automatic[i]).c_str(),
                     readable(record.default_value).c_str(), readable(record.min_value).c_str(),
                     readable(record.max_value).c_str(), readable(record.resolution).c_str(), yes_no(record.read_only));
    }
    std::fprintf(out, "optical axis          x %d, y %d, r %d (read-only: %s)\n", p.axis_x, p.axis_y,
                 whole_pixels(lens_state.optical_axis_r), yes_no(lens_state.optical_axis_read_only));
    std::fprintf(out, "  offsets             x %d, y %d, r %d (sensor analysis holds offsets: %s)\n",
                 lens_state.x_offset, lens_state.y_offset, lens_state.r_offset,
                 yes_no(lens_state.cfe_values_are_offsets));
    std::fprintf(out, "  sensor analysis     %s\n", first_start_text(p.first_start).c_str());
    std::fprintf(out, "  write only from sensor analysis: %d\n",
                 lens_correction_get_opt_axis_wo_sensor_analysis_status());
    std::fprintf(out, "alignment             %s (supported: %s)\n", readable(p.alignment).c_str(),
                 yes_no(p.alignment_support));
}

Record as_record(const Parameters &p) {
    std::vector<Record> coefficients;
    for (uint32_t i = 0; i < p.current.size(); ++i) {
        const auto &c = p.control[i];
        coefficients.push_back(Record()
                                   .text("name", coefficient_name(i))
                                   .real("current", p.current[i])
                                   .real("automatic", p.automatic[i])
                                   .real("default", c.default_value)
                                   .real("min", c.min_value)
                                   .real("max", c.max_value)
                                   .real("resolution", c.resolution)
                                   .flag("read_only", c.read_only));
    }
    const WordRange words = table_word_range(lens_state.hw_frac_bits);
    Record first_start;
    first_start.text("outcome", outcome_name(p.first_start.outcome));
    if (p.first_start.recorded)
        first_start.integer("sensor_analysis_read", *p.first_start.recorded);
    else
        first_start.none("sensor_analysis_read");
    if (p.first_start.sensor_analysis.empty())
        first_start.none("sensor_analysis");
    else
        first_start.text("sensor_analysis", p.first_start.sensor_analysis);
    Record record;
    record.text("configuration", p.configuration);
    if (p.block_type)
        record.text("block_type", *p.block_type);
    else
        record.none("block_type");
    return record.integer("math_frac_bits", lens_state.math_frac_bits)
        .integer("hw_frac_bits", lens_state.hw_frac_bits)
        .nested("word_range", Record().integer("lowest", words.lowest).integer("highest", words.highest))
        .integer("mode", lens_correction_get_mode())
        .flag("disable_stabilisation", lens_correction_should_disable_stabilization())
        .flag("force_bdc_off", lens_state.force_bdc_off)
        .records("coefficients", std::move(coefficients))
        .nested("optical_axis", Record()
                                    .integer("x", p.axis_x)
                                    .integer("y", p.axis_y)
                                    .integer("r", whole_pixels(lens_state.optical_axis_r))
                                    .flag("read_only", lens_state.optical_axis_read_only)
                                    .nested("offsets", Record()
                                                           .integer("x", lens_state.x_offset)
                                                           .integer("y", lens_state.y_offset)
                                                           .integer("r", lens_state.r_offset))
                                    .flag("sensor_analysis_holds_offsets", lens_state.cfe_values_are_offsets)
                                    .integer("write_only_from_sensor_analysis",
                                             lens_correction_get_opt_axis_wo_sensor_analysis_status()))
        .nested("first_start", std::move(first_start))
        .nested("alignment", Record().real("value", p.alignment).flag("supported", p.alignment_support != 0));
}

int run_show(const CommandLine &line) {
    const RecordFormat format = record_format(line.text(Option::record_format));
    CameraSession session(line, Access::read_only);
    const Parameters parameters = read_parameters(session);
    Output out;
    if (format == RecordFormat::json)
        as_record(parameters).write(out.get(), format);
    else
        write_text(parameters, out.get());
    out.finish();
    return 0;
}

} // namespace

const Command show_command{"show",
                           "every parameter, coefficient and control record",
                           {"",
                            "Show every parameter, coefficient and control record.",
                            read_only_note,
                            0,
                            0,
                            {Option::record_format},
                            &camera_options},
                           run_show};

} // namespace lc::tools
