#include "fixmath/q_format.hpp"
#include "platform/log.hpp"
#include "state/configuration.hpp"
#include "state/device_identification.hpp"
#include "state/file_replacement.hpp"
#include "state/state.hpp"

namespace lc {
namespace {

constexpr const char *step = "write_configuration_file";

void store_coefficients(GKeyFile *file) {
    for (uint32_t i = 1; i <= lens_state.coefficient_count; ++i) {
        String key(g_strdup_printf("c%u", i));
        g_key_file_set_double(file, "Coefficients", key.get(),
                              q_to_double(lens_state.coefficients[i - 1].value, lens_state.math_frac_bits));
    }
}

void store_optical_axis(GKeyFile *file) {
    const int f = lens_state.math_frac_bits;
    const struct {
        const char *key;
        int32_t value;
    } integers[] = {
        {"x_offset", lens_state.x_offset},
        {"y_offset", lens_state.y_offset},
        {"r_offset", lens_state.r_offset},
        {"CfeValuesAreOffsets", lens_state.cfe_values_are_offsets == 1 ? 1 : 0},
        {"x", q_to_int(lens_state.optical_axis_x, f)},
        {"y", q_to_int(lens_state.optical_axis_y, f)},
        {"r", q_to_int(lens_state.optical_axis_r, f)},
    };
    for (const auto &entry : integers)
        g_key_file_set_integer(file, "OpticalAxis", entry.key, entry.value);
    // The reader requires "ReadOnly"; a group the writer created lacks it.
    if (!g_key_file_has_key(file, "OpticalAxis", "ReadOnly", nullptr))
        g_key_file_set_boolean(file, "OpticalAxis", "ReadOnly", lens_state.optical_axis_read_only != 0);
}

void store_keys(GKeyFile *file) {
    store_coefficients(file);
    store_optical_axis(file);
    g_key_file_set_integer(file, "Control", "Mode", lens_state.mode);
    g_key_file_set_integer(file, "Control", "DisableImageStabilization", lens_state.disable_image_stabilization);
    g_key_file_set_double(file, "Alignment", "CropFactor", q_to_double(lens_state.alignment, lens_state.math_frac_bits));
    if (g_key_file_has_group(file, "SensorAnalysisReadStatus"))
        g_key_file_set_integer(file, "SensorAnalysisReadStatus", "SensorAnalysisRead", lens_state.sensor_analysis_read);
}

} // namespace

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
