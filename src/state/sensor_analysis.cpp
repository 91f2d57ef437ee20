#include "fixmath/q_format.hpp"
#include "platform/file_root.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "state/configuration.hpp"

#include <cstring>

namespace lc {
namespace {

constexpr const char *step = "read_optical_axis_cfe";
constexpr std::size_t triple_size = 3 * sizeof(int32_t);

} // namespace

SensorAnalysisAxis read_optical_axis_cfe(LensCorrectionState &state) {
    const std::string path = rooted_path(sensor_analysis_path);
    const std::string shown = storage().shown_name(path, sensor_analysis_path);
    if (!storage().exists(path)) {
        state.cfe_values_are_offsets = 0;
        state.x_offset = state.y_offset = state.r_offset = 0;
        log_message(LOG_INFO, "%s: '%s' not found", step, shown.c_str());
        return SensorAnalysisAxis::unavailable;
    }
    // Only the triple is read: the file may be anything, a device included.
    const FileContents file = storage().read(path, shown.c_str(), triple_size, BeyondLimit::ignore);
    if (file.problem != FileProblem::none) {
        log_message(LOG_ERR, "%s: %s", step, file.reason.c_str());
        return SensorAnalysisAxis::unavailable;
    }
    if (file.text.size() < triple_size) {
        log_message(LOG_ERR, "%s: '%s' holds %zu bytes, fewer than x, y and r need", step, shown.c_str(),
                    file.text.size());
        return SensorAnalysisAxis::unavailable;
    }
    int32_t triple[3];
    std::memcpy(triple, file.text.data(), triple_size); // native byte order
    if (state.cfe_values_are_offsets == 1) {
        state.x_offset = triple[0];
        state.y_offset = triple[1];
        state.r_offset = triple[2];
        return SensorAnalysisAxis::taken_over;
    }
    // A position left of or above the image (erased flash reads as -1) is
    // no optical axis, and one beyond what fixed point holds would wrap.
    const int f = state.math_frac_bits;
    if (triple[0] < 1 || triple[1] < 1 || !q_holds_int(triple[0], f) || !q_holds_int(triple[1], f) ||
        !q_holds_int(triple[2], f)) {
        log_incorrect_optical_axis(step);
        return SensorAnalysisAxis::refused;
    }
    state.optical_axis_x = q_from_int(triple[0], f);
    state.optical_axis_y = q_from_int(triple[1], f);
    state.optical_axis_r = q_from_int(triple[2], f);
    return SensorAnalysisAxis::taken_over;
}

} // namespace lc
