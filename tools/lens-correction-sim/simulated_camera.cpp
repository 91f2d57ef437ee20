#include "lens-correction-sim/simulated_camera.hpp"

#include "common/coefficients.hpp"
#include "common/reporting.hpp"
#include "fixmath/q_format.hpp"
#include "lens_correction.h"
#include "platform/device_answers.hpp"
#include "platform/file_root.hpp"
#include "state/device_identification.hpp"
#include "state/state.hpp"

namespace lc::sim {
namespace {

// Whether the configuration still waits for its first start.
bool waits_for_first_start(const std::string &path) {
    Handle<GKeyFile> file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr))
        return false;
    Error error;
    const int read = g_key_file_get_integer(file.get(), "SensorAnalysisReadStatus", "SensorAnalysisRead", error.out());
    return !error && read == 0;
}

} // namespace

SimulatedCamera::SimulatedCamera(const std::string &root, const DeviceFacts &facts, tools::ImageSize size,
                                 const std::optional<std::vector<double>> &automatic) {
    set_file_root(root.c_str());
    set_device_answers(DeviceAnswers{facts.product_name, facts.block_type});
    String path = get_configuration_file_name();
    report_.configuration = path ? path.get() : "";
    report_.first_start = waits_for_first_start(report_.configuration);
    if (lens_correction_init() != 0)
        throw tools::Failure("cannot load the configuration " + report_.configuration);
    lens_correction_init_table(size.width, size.height);
    tools::set_automatic_coefficients(automatic);
    lens_correction_get_optical_axis(&report_.axis_x, &report_.axis_y);
    report_.axis_r = q_to_int(lens_state.optical_axis_r, lens_state.math_frac_bits);
}

SimulatedCamera::~SimulatedCamera() {
    lens_correction_free();
    set_device_answers(std::nullopt);
    set_file_root(nullptr);
}

} // namespace lc::sim
