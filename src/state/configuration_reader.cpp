/*
 * Finds the device's key file, reads it with a size limit, parses it and converts its groups into
 * the fields of a LensCorrectionState. The order of the groups matters: the Fixmath group gives
 * the fraction bits with which coefficients, crop factor and optical axis are turned into fixed
 * point, so it is read before them. A required group that is missing or unreadable ends the load,
 * while trouble in the per-coefficient control groups does not. When the file has no OpticalAxis
 * group, the axis comes from the sensor-analysis file instead. The parsed file and its text stay
 * in the state, where the writer uses them later.
 */
#include "fixmath/q_format.hpp"
#include "geometry/model_parameters.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "state/configuration.hpp"
#include "state/device_identification.hpp"
#include "state/key_file_access.hpp"

#include <algorithm>
#include <new>

namespace lc {
namespace {

constexpr int max_math_frac_bits = 30; // at 31, 1.0 is negative
constexpr int max_hw_frac_bits = 15;   // at 16, every 16-bit table word is 0
// The model uses four coefficients; a count far beyond any lens is a broken
// file, and would cost gigabytes and billions of key lookups.
constexpr int max_coefficient_count = 256;

// One load of the configuration into a state of its own. The group readers
// store as they go; the caller takes the state only when all of them did.
class ConfigurationLoad {
  public:
    // Holds a reference, not a copy: what the readers store is in the caller's object at once,
    // also when a later step fails.
    explicit ConfigurationLoad(LensCorrectionState &state) : state_(state) {}

    bool run();

  private:
    // Fetched from the state at each call, because load_key_file() replaces the object; a pointer
    // kept from before that would dangle.
    GKeyFile *key_file() const { return state_.key_file.get(); }
    // Pairs the parsed file with the very text it was parsed from. load_key_file() replaces both
    // together, so they match.
    LoadedKeyFile loaded() const { return {key_file(), state_.configuration_text}; }
    // Holds this file's value only after read_fixmath(); before that it is still the one the state
    // came with.
    int frac_bits() const { return state_.math_frac_bits; }

    bool load_key_file();
    // `failure` is the message logged when the reader fails; null means that the reader logs its
    // own.
    bool read_required_group(const char *group, bool (ConfigurationLoad::*reader)(), const char *failure);
    bool read_frac_bits(const char *key, const char *label, int max, int32_t *field);
    bool read_fixmath();
    bool size_coefficient_array(uint32_t count);
    bool read_coefficients();
    bool read_control();
    void read_coefficient_control_data();
    bool read_alignment();
    bool read_sensor_analysis_read_status();
    bool read_cfe_values_are_offsets();
    bool read_optical_axis();
    bool read_optical_axis_offset_values();
    bool read_opt_axis_wo_sensor_analysis();

    LensCorrectionState &state_;
};

// Reads one bit count and stores it if it lies in 0 to `max`, both ends included: HWFracBits 15 is
// taken, 16 is refused. The two failures differ in what they leave: an unreadable key puts
// `failed_value` into the field, an out-of-range one leaves the field as it was. Both end the
// load.
bool ConfigurationLoad::read_frac_bits(const char *key, const char *label, int max, int32_t *field) {
    constexpr const char *step = "read_fixmath";
    int failed_value = 0;
    const std::optional<int> bits = read_key<int>(loaded(), "Fixmath", key, step, label, &failed_value);
    if (!bits) {
        *field = failed_value;
        return false;
    }
    // Out-of-range values are not stored: they would make shifts undefined.
    if (*bits < 0 || *bits > max) {
        log_message(LOG_ERR, "%s: %s %d is outside 0 to %d", step, key, *bits, max);
        return false;
    }
    *field = *bits;
    return true;
}

// MathFracBits goes first, and if it fails HWFracBits is not looked at.
bool ConfigurationLoad::read_fixmath() {
    return read_frac_bits("MathFracBits", "get MathFracBits: ", max_math_frac_bits, &state_.math_frac_bits) &&
           read_frac_bits("HWFracBits", "get HWFracBits: ", max_hw_frac_bits, &state_.hw_frac_bits);
}

// Makes room for `count` coefficients, keeping existing entries and control
// records. The first load of zero coefficients makes no array.
bool ConfigurationLoad::size_coefficient_array(uint32_t count) {
    // The array grows but does not shrink. If it has 6 entries and the new count is 2, the entries
    // 2 to 5 stay and get zero values, so nothing of the former lens remains in the calculation. A
    // count of 0 is accepted when entries exist already; with none, the false returned here fails
    // the load.
    auto &entries = state_.coefficients;
    if (entries.empty() && count == 0)
        return false;
    const std::size_t size = std::max<std::size_t>(count, min_coefficient_entries);
    // Lack of memory becomes a failed load instead of an exception that leaves the reader.
    try {
        if (entries.size() < size)
            entries.resize(size);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The model reads four entries; those past the count are no coefficients.
    for (std::size_t i = count; i < entries.size(); ++i)
        entries[i].value = entries[i].auto_value = 0;
    return true;
}

bool ConfigurationLoad::read_coefficients() {
    constexpr const char *step = "read_coefficients";
    const std::optional<int> count = read_key<int>(loaded(), "Coefficients", "NbrCoeffs", step, "get NbrCoeffs: ");
    if (!count)
        return false;
    // Must come before the cast to unsigned below, where -1 would turn into 4294967295.
    if (*count < 0) {
        log_message(LOG_ERR, "%s: NbrCoeffs < 0, %d", step, *count);
        return false;
    }
    if (*count > max_coefficient_count) {
        log_message(LOG_ERR, "%s: NbrCoeffs > %d, %d", step, max_coefficient_count, *count);
        return false;
    }
    if (!size_coefficient_array(static_cast<uint32_t>(*count))) {
        log_message(LOG_ERR, "%s: failed to allocate coefficient array", step);
        return false;
    }
    // Set only once the array has room, so that `i - 1` in this loop, and in the one over the
    // control data, stays inside it.
    state_.coefficient_count = static_cast<uint32_t>(*count);

    // Keys count from 1 and entries from 0: "c1" goes into entry 0.
    for (uint32_t i = 1; i <= state_.coefficient_count; ++i) {
        String key(g_strdup_printf("c%u", i));
        Error error;
        // GLib is called directly here because the kind of error matters: a missing key is
        // tolerated, a value that does not parse is not.
        const double value = g_key_file_get_double(key_file(), "Coefficients", key.get(), error.out());
        if (g_error_matches(error.get(), G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND)) {
            log_message(LOG_WARNING, "Coefficient %s does not exist, default to zero", key.get());
        } else if (error) {
            log_message(LOG_ERR, "%s: get %s: %s", step, key.get(), error->message);
            log_value_line(loaded(), "Coefficients", key.get(), step);
            return false;
        }
        // An error that is still set here can only be the missing key, which gives 0. Otherwise
        // the value is scaled by the fraction bits: with 16 of them, 0.5 becomes 32768.
        state_.coefficients[i - 1].value = error ? 0 : q_from_double(value, frac_bits());
    }
    return true;
}

// A chain in which an empty result makes the next one empty, so one test at the end covers all
// three keys. With Mode 3, `mode` is reset, the other two are not read, and the function fails.
// The state's three fields are set together or not at all.
bool ConfigurationLoad::read_control() {
    constexpr const char *step = "read_control";
    std::optional<int> mode = read_key<int>(loaded(), "Control", "Mode", step, "get Mode ");
    // The geometry knows modes 0 to 2; any other would be computed as mode
    // 0 and reported as itself.
    if (mode && (*mode < 0 || static_cast<uint32_t>(*mode) >= mode_count)) {
        log_message(LOG_ERR, "%s: get Mode %d: not a mode (0, 1 or 2)", step, *mode);
        mode.reset();
    }
    // The 1 is the fallback for a file without this key; ForceBdcOff below falls back to 0.
    const std::optional<int> disable = mode ? read_optional_key<int>(loaded(), "Control", "DisableImageStabilization",
                                                                     1, step, "get DisableImageStabilization ")
                                            : std::nullopt;
    const std::optional<int> force_bdc_off =
        disable ? read_optional_key<int>(loaded(), "Control", "ForceBdcOff", 0, step, "get ForceBdcOff ")
                : std::nullopt;
    if (!force_bdc_off) {
        log_message(LOG_ERR, "Failed to read Control group");
        return false;
    }
    state_.mode = *mode;
    state_.disable_image_stabilization = *disable;
    state_.force_bdc_off = *force_bdc_off;
    return true;
}

// Problems inside these groups are logged and passed over.
void ConfigurationLoad::read_coefficient_control_data() {
    constexpr const char *step = "read_coefficient_control_data";
    for (uint32_t i = 1; i <= state_.coefficient_count; ++i) {
        // A record from an earlier load is reused and its fields overwritten; a coefficient
        // without one gets a new record.
        auto &control = state_.coefficients[i - 1].control;
        if (!control)
            control.emplace();
        String group(g_strdup_printf("CoefficientControlData.c%u", i));
        bool read_only = false;
        // `value_or` takes `read_only` by reference, after read_key() has returned, so a failed
        // read yields whatever that call left in the variable, or the initial false.
        control->read_only =
            read_key<bool>(loaded(), group.get(), "ReadOnly", step, "read_only: ", &read_only).value_or(read_only);
        // Each row ties a key to the member it fills, so the four doubles share one loop.
        const struct {
            const char *key;
            const char *label;
            double CoefficientControlData::*field;
        } doubles[] = {
            {"DefaultValue", "default_value: ", &CoefficientControlData::default_value},
            {"Max", "max_value: ", &CoefficientControlData::max_value},
            {"Min", "min_value: ", &CoefficientControlData::min_value},
            {"Resolution", "resolution: ", &CoefficientControlData::resolution},
        };
        for (const auto &entry : doubles) {
            // Declared inside the loop, so that one key's failed value cannot carry over to the
            // next.
            double failed = 0.0;
            *control.*entry.field =
                read_key<double>(loaded(), group.get(), entry.key, step, entry.label, &failed).value_or(failed);
        }
    }
}

// Sets the crop factor and the support flag. `known_block_type` is read here but not set, so it
// must be right in the state before the load starts. Without the group the crop factor is 0 and
// support follows the block type alone.
bool ConfigurationLoad::read_alignment() {
    constexpr const char *step = "read_alignment";
    if (!g_key_file_has_group(key_file(), "Alignment")) {
        log_message(LOG_INFO, "No Alignment group found in configuration file, using defaults");
        state_.alignment = 0;
        state_.alignment_support = state_.known_block_type ? 1 : 0;
        return true;
    }
    const std::optional<double> crop =
        read_optional_key<double>(loaded(), "Alignment", "CropFactor", 0.0, step, "get CropFactor: ");
    if (!crop) {
        log_message(LOG_ERR, "Failed to read Alignment group");
        return false;
    }
    // A crop factor outside the range is no error: 1.7 counts as 1.0 and -0.2 as 0.
    const double clamped = std::clamp(*crop, 0.0, 1.0);
    // The file can switch support off for a known block type, but cannot switch it on for an
    // unknown one: AlignmentSupport is then not even read.
    if (state_.known_block_type) {
        const std::optional<bool> support =
            read_optional_key<bool>(loaded(), "Alignment", "AlignmentSupport", true, step, "get AlignmentSupport ");
        if (!support) {
            log_message(LOG_ERR, "Failed to read Alignment group");
            return false;
        }
        state_.alignment_support = *support ? 1 : 0;
    } else {
        state_.alignment_support = 0;
    }
    state_.alignment = q_from_double(clamped, frac_bits());
    return true;
}

// The group may be missing, and the state then keeps the value it came with. Once the group is
// there, a failed read of its key fails the load.
bool ConfigurationLoad::read_sensor_analysis_read_status() {
    if (!g_key_file_has_group(key_file(), "SensorAnalysisReadStatus"))
        return true;
    const std::optional<int> read = read_key<int>(loaded(), "SensorAnalysisReadStatus", "SensorAnalysisRead",
                                                  "read_sensor_analysis_read_status", "");
    if (!read) {
        log_message(LOG_ERR, "Failed to read SensorAnalysisReadStatus group");
        return false;
    }
    state_.sensor_analysis_read = *read;
    return true;
}

bool ConfigurationLoad::read_cfe_values_are_offsets() {
    Error error;
    const bool present = g_key_file_has_key(key_file(), "OpticalAxis", "CfeValuesAreOffsets", error.out());
    // Both calls can share one error object: the second runs only if the first found the key, and
    // then no error has been set.
    const int value =
        present ? g_key_file_get_integer(key_file(), "OpticalAxis", "CfeValuesAreOffsets", error.out()) : 0;
    if (error) {
        state_.cfe_values_are_offsets = 0;
        log_message(LOG_ERR, "Could not read CfeValuesAreOffsets: %s\n", error->message);
        log_message(LOG_ERR, "Failed to read OpticalAxis group");
        return false;
    }
    // Reduced to 0 or 1, since the writer compares the flag with 1: a 5 in the file counts as 1.
    state_.cfe_values_are_offsets = value != 0 ? 1 : 0;
    return true;
}

bool ConfigurationLoad::read_optical_axis() {
    constexpr const char *step = "read_optical_axis";
    if (!read_cfe_values_are_offsets())
        return false;
    // The reads below stop at the first failure, so `read_only` has a value only if x, y and r
    // have theirs. That is why testing it alone permits dereferencing the others.
    std::optional<int> x, y, r;
    std::optional<bool> read_only;
    (x = read_key<int>(loaded(), "OpticalAxis", "x", step, "get x: ")) &&
        (y = read_key<int>(loaded(), "OpticalAxis", "y", step, "get y: ")) &&
        (r = read_key<int>(loaded(), "OpticalAxis", "r", step, "get r: ")) &&
        (read_only = read_key<bool>(loaded(), "OpticalAxis", "ReadOnly", step, "get ReadOnly: "));
    // An axis that wraps in fixed point would be written back wrapped.
    const bool representable =
        read_only && q_holds_int(*x, frac_bits()) && q_holds_int(*y, frac_bits()) && q_holds_int(*r, frac_bits());
    if (read_only && !representable)
        log_incorrect_optical_axis(step);
    if (!representable) {
        log_message(LOG_ERR, "read_optical_axis: failed to read OpticalAxis group");
        return false;
    }
    // Whole numbers become fixed point: with 16 fraction bits, x = 1920 is stored as 125829120.
    // With 24 bits the same x would not fit into 32 bits and has been refused above.
    state_.optical_axis_x = q_from_int(*x, frac_bits());
    state_.optical_axis_y = q_from_int(*y, frac_bits());
    state_.optical_axis_r = q_from_int(*r, frac_bits());
    state_.optical_axis_read_only = *read_only ? 1 : 0;
    return true;
}

// Each missing offset counts as 0. As in read_optical_axis(), the last value being present proves
// the earlier ones. Unlike the axis, offsets stay plain integers, and the writer stores them
// without conversion.
bool ConfigurationLoad::read_optical_axis_offset_values() {
    constexpr const char *step = "read_optical_axis_offset_values";
    std::optional<int> x, y, r;
    (x = read_optional_key<int>(loaded(), "OpticalAxis", "x_offset", 0, step, "")) &&
        (y = read_optional_key<int>(loaded(), "OpticalAxis", "y_offset", 0, step, "")) &&
        (r = read_optional_key<int>(loaded(), "OpticalAxis", "r_offset", 0, step, ""));
    if (!r) {
        log_message(LOG_ERR, "Failed to read OpticalAxis group");
        return false;
    }
    state_.x_offset = *x;
    state_.y_offset = *y;
    state_.r_offset = *r;
    return true;
}

bool ConfigurationLoad::read_opt_axis_wo_sensor_analysis() {
    const std::optional<int> status = read_optional_key<int>(loaded(), "OpticalAxis", "WriteOnlyFromSensorAnalysis", 0,
                                                             "read_opt_axis_wo_sensor_analysis", "");
    // Stored before the test, so an unreadable value leaves 0 in the state rather than the former
    // status, although the load fails.
    state_.opt_axis_wo_sensor_analysis_status = status.value_or(0);
    if (!status) {
        log_message(LOG_ERR, "read_opt_axis_wo_sensor_analysis: failed to read OpticalAxis group");
        return false;
    }
    return true;
}

bool ConfigurationLoad::load_key_file() {
    String path = get_configuration_file_name();
    if (!path) {
        log_message(LOG_ERR, "Failed to determine configuration file name");
        return false;
    }
    FileContents file = storage().read(path.get(), path.get(), configuration_limit, BeyondLimit::refuse);
    if (file.problem != FileProblem::none) {
        log_message(LOG_ERR, "Failed to load key file. Reason: %s", file.reason.c_str());
        return false;
    }
    // A new object each time: loading into a used one leaks inside GLib.
    Handle<GKeyFile> loaded(g_key_file_new());
    Error error;
    if (!g_key_file_load_from_data(loaded.get(), file.text.data(), file.text.size(),
                                   static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                   error.out())) {
        if (error)
            log_message(LOG_ERR, "Failed to load key file. Reason: %s", error->message);
        return false;
    }
    // Reached only after a successful parse, so a file that is missing, too large or malformed
    // leaves the former pair in place. `loaded` is the local handle here; it hides the member
    // function of that name.
    state_.key_file = std::move(loaded);
    state_.configuration_text = std::move(file.text);
    return true;
}

// A group that must exist, then its reader.
bool ConfigurationLoad::read_required_group(const char *group, bool (ConfigurationLoad::*reader)(),
                                            const char *failure) {
    if (!g_key_file_has_group(key_file(), group)) {
        log_message(LOG_ERR, "No %s group found in configuration file", group);
        return false;
    }
    if (!(this->*reader)()) {
        if (failure)
            log_message(LOG_ERR, "%s", failure);
        return false;
    }
    return true;
}

bool ConfigurationLoad::run() {
    // Without a key file (no lens_correction_init yet) there is nothing to
    // load into; do not go looking for the file.
    if (!key_file() || !load_key_file())
        return false;
    // Fixmath must stay first, because the later readers convert with its fraction bits. Control
    // passes no message, as read_control() logs its own.
    if (!read_required_group("Fixmath", &ConfigurationLoad::read_fixmath, "Failed to read Fixmath group") ||
        !read_required_group("Coefficients", &ConfigurationLoad::read_coefficients,
                             "Failed to read Coefficients group") ||
        !read_required_group("Control", &ConfigurationLoad::read_control, nullptr))
        return false;
    // Needs the count and the entries that read_coefficients() has just set up.
    if (state_.coefficient_count != 0)
        read_coefficient_control_data();
    if (!read_alignment() || !read_sensor_analysis_read_status())
        return false;

    if (!g_key_file_has_group(key_file(), "OpticalAxis")) {
        // Success here ends the load without the three OpticalAxis readers, which would have no
        // group to read. Both other outcomes, no usable file and a refused axis, fail the load.
        if (read_optical_axis_cfe(state_) == SensorAnalysisAxis::taken_over)
            return true;
        log_message(LOG_ERR, "Could not find any information about optical axis");
        return false;
    }
    return read_optical_axis() && read_optical_axis_offset_values() && read_opt_axis_wo_sensor_analysis();
}

} // namespace

int read_configuration(LensCorrectionState &state) { return ConfigurationLoad(state).run() ? 0 : -1; }

void log_incorrect_optical_axis(const char *step) { log_message(LOG_ERR, "%s: incorrect optical axis values\n", step); }

} // namespace lc
