// show: the loaded parameters, laid out for a person or as one JSON object.
#include "common/coefficients.hpp"
#include "common/number_parsing.hpp"
#include "common/output.hpp"
#include "common/parameter_checks.hpp"
#include "common/record.hpp"
#include "common/reporting.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"

#include <vector>

namespace lc::tools {
namespace {

const char *yes_no(bool flag) { return flag ? "yes" : "no"; }

// Values as a person reads them; the stored fixed point shows in the
// trailing digits (0.12 is 0.1199951171875 with 16 fractional bits).
std::string readable(double value) { return format_digits(value, 10); }

// The words that stand for the outcome in the JSON record, so scripts may depend on them. The
// switch has no default, which lets a compiler warn when an enumerator is added and not handled;
// not_due leaves the switch and shares the final return.
const char *outcome_name(lc::FirstStart outcome) {
    switch (outcome) {
    case lc::FirstStart::skipped:
        return "skipped";
    case lc::FirstStart::taken_over:
        return "taken_over";
    case lc::FirstStart::unavailable:
        return "unavailable";
    case lc::FirstStart::refused:
        return "refused";
    case lc::FirstStart::not_due:
        break;
    }
    return "not_waiting";
}

// What this start did with the sensor analysis, in words.
std::string first_start_text(const FirstStart &first) {
    // The leading space belongs to the name, so that the sentences below read properly without
    // one: "the sensor analysis could not be read" has no double space when the path is empty.
    const std::string file = first.sensor_analysis.empty() ? "" : " " + first.sensor_analysis;
    switch (first.outcome) {
    // Not due has two causes, told apart by whether a status was recorded: a recorded 1 is shown
    // as "SensorAnalysisRead=1", an empty optional as the missing group.
    case lc::FirstStart::not_due:
        return first.recorded ? "no first start due (SensorAnalysisRead=" + std::to_string(*first.recorded) + ")"
                              : "no first start (no SensorAnalysisReadStatus group)";
    case lc::FirstStart::skipped:
        return "a first start is due (SensorAnalysisRead=0), but there is no sensor analysis to take over "
               "(--sensor-analysis FILE): the configured axis is used";
    case lc::FirstStart::taken_over:
        return "taken over from" + file + " at this start, as the camera's first start will";
    case lc::FirstStart::unavailable:
        return "a first start is due, but the sensor analysis" + file +
               " could not be read: the configured axis is used";
    case lc::FirstStart::refused:
        return "a first start is due, but the sensor analysis" + file +
               " holds no axis in the image: the configured axis is used";
    }
    // Reached only by a value outside the enumerators above.
    return {};
}

// Most of what the two writers show, collected once so that text and JSON start from the same
// values. `current`, `automatic` and `control` are all indexed by coefficient number, with
// current.size() as the bound for all three.
struct Parameters {
    std::string configuration;
    std::optional<std::string> block_type;
    FirstStart first_start;
    std::vector<double> current, automatic;
    std::vector<CoefficientControlData> control;
    int32_t axis_x = 0, axis_y = 0;
    double alignment = 0;
    uint32_t alignment_support = 0;
    LensCorrectionState state; // what no getter gives: fixed point, offsets, flags
};

Parameters read_parameters(const CameraSession &session) {
    // The values follow the order of the members, so a member added or moved in the struct needs
    // the same change here. The empty braces are `control` and the four zeros are axis_x, axis_y,
    // alignment and alignment_support, which the calls below fill.
    Parameters p{session.configuration_path(),
                 session.block_type(),
                 session.first_start(),
                 library_coefficients(false),
                 library_coefficients(true),
                 {},
                 0,
                 0,
                 0,
                 0,
                 state_copy()};
    // The records must be allocated before the call, because the library writes into this buffer
    // and is told its size as the count.
    p.control.resize(p.current.size());
    lens_correction_get_coefficient_control_data(p.control.data(), static_cast<uint32_t>(p.control.size()));
    lens_correction_get_optical_axis(&p.axis_x, &p.axis_y);
    lens_correction_get_alignment(&p.alignment);
    lens_correction_get_alignment_support(&p.alignment_support);
    return p;
}

// Converts a value held with MathFracBits fractional bits. With 16 bits, 1100 pixels are held as
// 1100 * 65536 = 72089600. Only the radius needs this: it is taken from the state, while x and y
// come from the library's getter and are shown as they are.
int32_t whole_pixels(const Parameters &p, int32_t q) { return q_to_int(q, p.state.math_frac_bits); }

// The layout for a person. Some lines, such as the mode and the stabilisation, ask the library at
// the moment of printing instead of using `p`, so the session must still be open.
void write_text(const Parameters &p, FILE *out) {
    std::fprintf(out, "configuration         %s\n", p.configuration.c_str());
    std::fprintf(out, "camera block type     %s\n", p.block_type ? p.block_type->c_str() : "(unknown)");
    const WordRange words = table_word_range(p.state.hw_frac_bits);
    std::fprintf(out, "fixed point           MathFracBits %d, HWFracBits %d (table words hold %d .. %d pixels)\n",
                 p.state.math_frac_bits, p.state.hw_frac_bits, words.lowest, words.highest);
    std::fprintf(out, "mode                  %d\n", lens_correction_get_mode());
    std::fprintf(out, "disable stabilisation %s\n", yes_no(lens_correction_should_disable_stabilization()));
    // The remark in parentheses is added only to a "yes".
    std::fprintf(out, "force BDC off         %s%s\n", yes_no(p.state.force_bdc_off),
                 p.state.force_bdc_off ? " (from the next start of a process on)" : "");
    std::fprintf(out, "coefficients          %zu\n", p.current.size());
    // Without coefficients the count of 0 stands alone, with no heading above an empty table.
    if (!p.current.empty())
        std::fprintf(out, "  %-5s %-14s %-14s %-10s %-10s %-10s %-10s %s\n", "name", "current", "automatic", "default",
                     "min", "max", "resolution", "read-only");
    for (uint32_t i = 0; i < p.current.size(); ++i) {
        const auto &record = p.control[i];
        // The widths are those of the heading and must be changed together with it. They pad but
        // never cut, so a long value moves the rest of its row and loses no digits. The temporary
        // strings behind the c_str() calls live until the end of this statement.
        std::fprintf(out, "  %-5s %-14s %-14s %-10s %-10s %-10s %-10s %s\n", coefficient_name(i).c_str(),
                     readable(p.current[i]).c_str(), readable(p.automatic[i]).c_str(),
                     readable(record.default_value).c_str(), readable(record.min_value).c_str(),
                     readable(record.max_value).c_str(), readable(record.resolution).c_str(), yes_no(record.read_only));
    }
    std::fprintf(out, "optical axis          x %d, y %d, r %d (read-only: %s)\n", p.axis_x, p.axis_y,
                 whole_pixels(p, p.state.optical_axis_r), yes_no(p.state.optical_axis_read_only));
    std::fprintf(out, "  offsets             x %d, y %d, r %d (sensor analysis holds offsets: %s)\n", p.state.x_offset,
                 p.state.y_offset, p.state.r_offset, yes_no(p.state.cfe_values_are_offsets));
    std::fprintf(out, "  sensor analysis     %s\n", first_start_text(p.first_start).c_str());
    std::fprintf(out, "  write only from sensor analysis: %d\n",
                 lens_correction_get_opt_axis_wo_sensor_analysis_status());
    std::fprintf(out, "alignment             %s (supported: %s)\n", readable(p.alignment).c_str(),
                 yes_no(p.alignment_support));
}

// The same parameters as a tree of records for the JSON output. The inner groups are built first
// and then moved into the outer one, so none of them may be used after its move. Like write_text,
// this still asks the library for some values and needs the open session.
Record as_record(const Parameters &p) {
    Record coefficients = Record::list("coefficient");
    for (uint32_t i = 0; i < p.current.size(); ++i) {
        const auto &c = p.control[i];
        Record entry = Record::group();
        // The numbers go in as doubles and not through readable(), so the shortening to 10 digits
        // made for the text does not apply here.
        entry.add("name", Record::text(coefficient_name(i)))
            .add("current", Record::real(p.current[i]))
            .add("automatic", Record::real(p.automatic[i]))
            .add("default", Record::real(c.default_value))
            .add("min", Record::real(c.min_value))
            .add("max", Record::real(c.max_value))
            .add("resolution", Record::real(c.resolution))
            .add("read_only", Record::flag(c.read_only));
        coefficients.items.push_back(std::move(entry));
    }
    const WordRange words = table_word_range(p.state.hw_frac_bits);
    const FirstStart &first = p.first_start;
    Record first_start = Record::group();
    // A missing status becomes none and not 0, because 0 has a meaning of its own: a first start
    // is due.
    first_start.add("outcome", Record::text(outcome_name(first.outcome)))
        .add("sensor_analysis_read", first.recorded ? Record::integer(*first.recorded) : Record::none())
        .add("sensor_analysis", first.sensor_analysis.empty() ? Record::none() : Record::text(first.sensor_analysis));
    // The offsets get a group of their own inside the axis, which keeps their x, y and r apart
    // from the axis's own members of the same names.
    Record offsets = Record::group();
    offsets.add("x", Record::integer(p.state.x_offset))
        .add("y", Record::integer(p.state.y_offset))
        .add("r", Record::integer(p.state.r_offset));
    Record axis = Record::group();
    axis.add("x", Record::integer(p.axis_x))
        .add("y", Record::integer(p.axis_y))
        .add("r", Record::integer(whole_pixels(p, p.state.optical_axis_r)))
        .add("read_only", Record::flag(p.state.optical_axis_read_only))
        .add("offsets", std::move(offsets))
        .add("sensor_analysis_holds_offsets", Record::flag(p.state.cfe_values_are_offsets))
        .add("write_only_from_sensor_analysis",
             Record::integer(lens_correction_get_opt_axis_wo_sensor_analysis_status()));
    Record alignment = Record::group();
    alignment.add("value", Record::real(p.alignment)).add("supported", Record::flag(p.alignment_support != 0));
    Record record = Record::group();
    // An unknown block type is none here, where the text shows "(unknown)". The word range is a
    // pair with the lowest value first.
    record.add("configuration", Record::text(p.configuration))
        .add("block_type", p.block_type ? Record::text(*p.block_type) : Record::none())
        .add("math_frac_bits", Record::integer(p.state.math_frac_bits))
        .add("hw_frac_bits", Record::integer(p.state.hw_frac_bits))
        .add("word_range", Record::numbers({std::to_string(words.lowest), std::to_string(words.highest)}))
        .add("mode", Record::integer(lens_correction_get_mode()))
        .add("disable_stabilisation", Record::flag(lens_correction_should_disable_stabilization()))
        .add("force_bdc_off", Record::flag(p.state.force_bdc_off))
        .add("coefficients", std::move(coefficients))
        .add("optical_axis", std::move(axis))
        .add("first_start", std::move(first_start))
        .add("alignment", std::move(alignment));
    return record;
}

// The format is settled before the session is opened, so a format that is refused stops the
// command before the library is involved. The session then stays open until the end of the
// function, as both writers call the library's getters.
int run_show(const CommandLine &line) {
    const RecordFormat format = record_format(line.text(Option::report_format));
    CameraSession session(line, Access::read_only);
    const Parameters parameters = read_parameters(session);
    Output out;
    if (format == RecordFormat::json)
        write_record(as_record(parameters), format, out.get());
    else
        write_text(parameters, out.get());
    // Finishes the output before the outcome is looked at, so that the report is complete even
    // when the command goes on to fail.
    out.finish();
    // The parameters are shown either way; the camera's own start would
    // fail to take over this sensor analysis, and a script must see that.
    const lc::FirstStart outcome = parameters.first_start.outcome;
    // Only a sensor analysis that was there to be tried and failed counts as an error. `skipped`,
    // a first start that is due with nothing to take over, still returns 0, as do `taken_over` and
    // `not_due`.
    if (outcome == lc::FirstStart::unavailable || outcome == lc::FirstStart::refused)
        throw Failure("the sensor analysis " + parameters.first_start.sensor_analysis +
                      " cannot be taken over (see the messages above)");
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
                            {Option::report_format},
                            &camera_options},
                           run_show};

} // namespace lc::tools
