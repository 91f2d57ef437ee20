#include "geometry/q_format.hpp"
#include "platform/file_root.hpp"
#include "platform/log.hpp"
#include "state/configuration.hpp"
#include "state/state.hpp"

#include <cstring>

namespace lc {
namespace {

constexpr const char *step = "read_optical_axis_cfe";
constexpr gsize triple_size = 3 * sizeof(int32_t);

} // namespace

int read_optical_axis_cfe() {
    const std::string path = rooted_path(sensor_analysis_path);
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        lens_state.cfe_values_are_offsets = 0;
        lens_state.x_offset = lens_state.y_offset = lens_state.r_offset = 0;
        log_message(LOG_INFO, "%s: '%s' not found", step, sensor_analysis_path);
        return -1;
    }
    String contents;
    gsize length = 0;
    Error error;
    if (!g_file_get_contents(path.c_str(), contents.out(), &length, error.out())) {
        log_message(LOG_ERR, "%s: %s", step, error->message);
        return -1;
    }
    if (length < triple_size) {
        log_message(LOG_ERR, "%s: '%s' holds %" G_GSIZE_FORMAT " bytes, fewer than x, y and r need", step,
                    sensor_analysis_path, length);
        return -1;
    }
    int32_t triple[3];
    std::memcpy(triple, contents.get(), triple_size); // native byte order
    if (lens_state.cfe_values_are_offsets == 1) {
        lens_state.x_offset = triple[0];
        lens_state.y_offset = triple[1];
        lens_state.r_offset = triple[2];
    } else {
        const int f = lens_state.math_frac_bits;
        lens_state.optical_axis_x = q_from_int(triple[0], f);
        lens_state.optical_axis_y = q_from_int(triple[1], f);
        lens_state.optical_axis_r = q_from_int(triple[2], f);
    }
    return 0;
}

} // namespace lc
