#include "fixmath/q_format.hpp"
#include "platform/log.hpp"
#include "state/configuration.hpp"
#include "state/device_identification.hpp"
#include "state/file_replacement.hpp"
#include "state/state.hpp"

namespace lc {
namespace {

constexpr const char *step = "write_configuration_file";

void set_double(GKeyFile *file, const ConfigurationKey &at, double value) {
    g_key_file_set_double(file, at.group.c_str(), at.key.c_str(), value);
}

void set_integer(GKeyFile *file, const ConfigurationKey &at, int value) {
    g_key_file_set_integer(file, at.group.c_str(), at.key.c_str(), value);
}

void store_coefficients(GKeyFile *file) {
    for (uint32_t i = 0; i < lens_state.coefficient_count; ++i)
        set_double(file, coefficient_key(i), q_to_double(lens_state.coefficients[i].value, lens_state.math_frac_bits));
}

void store_optical_axis(GKeyFile *file) {
    const int f = lens_state.math_frac_bits;
    const std::vector<ConfigurationKey> offsets = optical_axis_offset_keys();
    const int32_t offset_values[] = {lens_state.x_offset, lens_state.y_offset, lens_state.r_offset};
    for (std::size_t i = 0; i < offsets.size(); ++i)
        set_integer(file, offsets[i], offset_values[i]);
    g_key_file_set_integer(file, "OpticalAxis", "CfeValuesAreOffsets", lens_state.cfe_values_are_offsets == 1 ? 1 : 0);
    const std::vector<ConfigurationKey> axis = optical_axis_keys();
    const int32_t values[] = {lens_state.optical_axis_x, lens_state.optical_axis_y, lens_state.optical_axis_r};
    for (std::size_t i = 0; i < axis.size(); ++i)
        set_integer(file, axis[i], q_to_int(values[i], f));
    // The reader requires "ReadOnly"; a group the writer created lacks it.
    const ConfigurationKey read_only = optical_axis_read_only_key();
    if (!g_key_file_has_key(file, read_only.group.c_str(), read_only.key.c_str(), nullptr))
        g_key_file_set_boolean(file, read_only.group.c_str(), read_only.key.c_str(),
                               lens_state.optical_axis_read_only != 0);
}

void store_keys(GKeyFile *file) {
    store_coefficients(file);
    store_optical_axis(file);
    set_integer(file, mode_key(), lens_state.mode);
    g_key_file_set_integer(file, "Control", "DisableImageStabilization", lens_state.disable_image_stabilization);
    set_double(file, alignment_key(), q_to_double(lens_state.alignment, lens_state.math_frac_bits));
    const ConfigurationKey read = sensor_analysis_read_key();
    if (g_key_file_has_group(file, read.group.c_str()))
        set_integer(file, read, lens_state.sensor_analysis_read);
}

} // namespace

ConfigurationKey coefficient_key(uint32_t index) { return {"Coefficients", "c" + std::to_string(uint64_t{index} + 1)}; }

std::vector<ConfigurationKey> optical_axis_keys() {
    return {{"OpticalAxis", "x"}, {"OpticalAxis", "y"}, {"OpticalAxis", "r"}};
}

ConfigurationKey optical_axis_read_only_key() { return {"OpticalAxis", "ReadOnly"}; }

std::vector<ConfigurationKey> optical_axis_offset_keys() {
    return {{"OpticalAxis", "x_offset"}, {"OpticalAxis", "y_offset"}, {"OpticalAxis", "r_offset"}};
}

ConfigurationKey sensor_analysis_read_key() { return {"SensorAnalysisReadStatus", "SensorAnalysisRead"}; }

std::vector<ConfigurationKey> first_start_keys() {
    std::vector<ConfigurationKey> keys =
        lens_state.cfe_values_are_offsets == 1 ? optical_axis_offset_keys() : optical_axis_keys();
    keys.push_back(sensor_analysis_read_key());
    return keys;
}

ConfigurationKey alignment_key() { return {"Alignment", "CropFactor"}; }

ConfigurationKey mode_key() { return {"Control", "Mode"}; }

int write_configuration_file() {
    GKeyFile *file = lens_state.key_file.get();
    if (!file) {
        log_message(LOG_ERR, "%s: no configuration loaded", step);
        return -1;
    }
    store_keys(file);
    gsize length = 0;
    String text(g_key_file_to_data(file, &length, nullptr));
    if (!text) {
        log_message(LOG_ERR, "%s: failed to allocate memory for file content", step);
        return -1;
    }
    String path = get_configuration_file_name();
    if (!path) {
        log_message(LOG_ERR, "Failed to determine configuration file name");
        return -1;
    }
    if (!replace_file_contents(step, path.get(), std::string_view(text.get(), length)))
        return -1;
    return 0;
}

} // namespace lc
