#include "boundary/c_boundary.hpp"
#include "bus/system_bus.hpp"
#include "fixmath/q_format.hpp"
#include "geometry/model_parameters.hpp"
#include "platform/file_root.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "state/block_type_query.hpp"
#include "state/configuration.hpp"
#include "state/initialisation_check.hpp"
#include "state/state.hpp"

#include <atomic>
#include <cstring>

namespace lc {
namespace {

// Numbers every successful load of the process, from 1; never reused, also
// when the state itself is replaced.
uint64_t next_load_number() {
    static std::atomic<uint64_t> loads{0};
    return ++loads;
}

bool is_known_block_type(const char *type) {
    return type && (std::strncmp(type, "quib", 4) == 0 || std::strncmp(type, "u-zt", 4) == 0);
}

// At the first start the sensor analysis's axis replaces the configured one.
// A storage may leave a start without a sensor analysis to a later one.
// An axis that fixed point cannot hold is not taken over and not recorded
// as read, so that a corrected file is taken over at a later start.
void take_over_sensor_analysis() {
    if (!storage().completes_first_start_without_sensor_analysis() &&
        !storage().exists(rooted_path(sensor_analysis_path))) {
        lens_state.first_start = FirstStart::skipped;
        return;
    }
    LensCorrectionState next = lens_state;
    const SensorAnalysisAxis axis = read_optical_axis_cfe(next);
    if (axis == SensorAnalysisAxis::refused) {
        lens_state.first_start = FirstStart::refused;
        return;
    }
    next.first_start = FirstStart::taken_over;
    if (axis == SensorAnalysisAxis::unavailable) {
        log_message(LOG_INFO, "Could not read Cfe file");
        next.first_start = FirstStart::unavailable;
    }
    next.sensor_analysis_read = 1;
    lens_state = std::move(next);
    (void)write_configuration_file();
}

// Everything is prepared and loaded in a copy; a failure leaves the state
// as it was.
int init() {
    if (lens_state.initialized)
        return 0;
    // The start's lookups on the bus share one bound, however many it takes.
    LookupDeadline deadline;
    LensCorrectionState next = lens_state;
    next.key_file.reset(g_key_file_new());
    if (!next.key_file) {
        log_message(LOG_ERR, "Failed to create key file");
        return -1;
    }
    next.coefficients.clear();
    next.coefficient_count = 0;
    next.automatic_coefficients_set = false;
    next.sensor_analysis_read = 1;
    next.cfe_values_are_offsets = 0;
    next.first_start = FirstStart::not_due;

    String block_type(query_block_type(next.force_bdc_off != 0));
    next.known_block_type = is_known_block_type(block_type.get()) ? 1 : 0;

    if (read_configuration(next) != 0) {
        log_message(LOG_ERR, "Failed to read lens correction configuration file");
        return -1;
    }
    next.load_number = next_load_number();
    lens_state = std::move(next);
    // Like its write, the takeover cannot fail the start once the load is in.
    if (lens_state.sensor_analysis_read == 0)
        (void)c_boundary("take_over_sensor_analysis", 0, [] {
            take_over_sensor_analysis();
            return 0;
        });
    lens_state.initialized = 1;
    return 0;
}

// What is held in Q(F) but not read from the file follows a new F: the
// table's unit radius and the automatic coefficients.
void rescale(LensCorrectionState &state, int old_bits) {
    const int bits = state.math_frac_bits;
    if (state.norm_radius != 0)
        state.norm_radius = norm_radius_for(state.table_width, state.table_height, bits);
    for (CoefficientEntry &entry : state.coefficients)
        entry.auto_value = q_from_double(q_to_double(entry.auto_value, old_bits), bits);
}

// All or nothing: the state changes only when the whole file loaded.
int update() {
    // Without a key file there is nothing to reload into.
    if (!lens_state.key_file) {
        log_not_initialised("lens_correction_update");
        return -1;
    }
    LensCorrectionState next = lens_state;
    if (read_configuration(next) != 0)
        return -1;
    next.load_number = next_load_number();
    if (next.math_frac_bits != lens_state.math_frac_bits)
        rescale(next, lens_state.math_frac_bits);
    lens_state = std::move(next);
    return 0;
}

} // namespace
} // namespace lc

using lc::lens_state;

extern "C" int lens_correction_init(void) { return lc::c_boundary("lens_correction_init", -1, lc::init); }

extern "C" int lens_correction_update(void) { return lc::c_boundary("lens_correction_update", -1, lc::update); }

extern "C" void lens_correction_free(void) {
    std::vector<lc::CoefficientEntry>().swap(lens_state.coefficients);
    lens_state.coefficient_count = 0;
    lens_state.key_file.reset();
    std::string().swap(lens_state.configuration_text);
    lens_state.initialized = 0;
}
