#include "platform/log.hpp"
#include "state/configuration.hpp"
#include "state/state.hpp"

#include <cstring>

namespace lc {
namespace {

bool is_known_block_type(const char *type) {
    return type && (std::strncmp(type, "quib", 4) == 0 || std::strncmp(type, "u-zt", 4) == 0);
}

void release_coefficients() {
    lens_state.coefficients.clear();
    lens_state.coefficients.shrink_to_fit();
    lens_state.coefficient_count = 0;
}

// At the first start the sensor analysis's axis replaces the configured one.
void take_over_sensor_analysis() {
    if (read_optical_axis_cfe() != 0)
        log_message(LOG_INFO, "Could not read Cfe file");
    lens_state.sensor_analysis_read = 1;
    (void)write_configuration_file();
}

} // namespace
} // namespace lc

using lc::lens_state;

extern "C" int lens_correction_init(void) {
    if (lens_state.initialized)
        return 0;
    lens_state.key_file.reset(g_key_file_new());
    if (!lens_state.key_file) {
        lc::log_message(LOG_ERR, "Failed to create key file");
        return -1;
    }
    lc::release_coefficients();
    lens_state.sensor_analysis_read = 1;
    lens_state.cfe_values_are_offsets = 0;
    lens_state.known_block_type = 0;

    lc::String block_type(lens_correction_client_get_type());
    lens_state.known_block_type = lc::is_known_block_type(block_type.get()) ? 1 : 0;

    if (lc::read_configuration() != 0) {
        lc::log_message(LOG_ERR, "Failed to read lens correction configuration file");
        lens_state.key_file.reset();
        lc::release_coefficients();
        return -1;
    }
    if (lens_state.sensor_analysis_read == 0)
        lc::take_over_sensor_analysis();
    lens_state.initialized = 1;
    return 0;
}

extern "C" int lens_correction_update(void) { return lc::read_configuration(); }

extern "C" void lens_correction_free(void) {
    lc::release_coefficients();
    lens_state.key_file.reset();
    lens_state.initialized = 0;
}
