#include "lens-correction-sim/simulated_camera.hpp"

#include "common/coefficients.hpp"
#include "common/reporting.hpp"
#include "fixmath/q_format.hpp"
#include "lens_correction.h"
#include "platform/device_answers.hpp"
#include "platform/file_root.hpp"
#include "state/device_identification.hpp"
#include "state/state_copy.hpp"

namespace lc::sim {

SimulatedCamera::SimulatedCamera(const std::string &root, const DeviceFacts &facts, tools::ImageSize size,
                                 const std::optional<std::vector<double>> &automatic) {
    set_file_root(root.c_str());
    set_device_answers(DeviceAnswers{facts.product_name, facts.block_type});
    String path = get_configuration_file_name();
    report_.configuration = path ? path.get() : "";
    if (lens_correction_init() != 0)
        throw tools::Failure("cannot load the configuration " + report_.configuration);
    report_.first_start = state_copy().first_start != FirstStart::not_due;
    lens_correction_init_table(size.width, size.height);
    tools::set_automatic_coefficients(automatic);
    lens_correction_get_optical_axis(&report_.axis_x, &report_.axis_y);
    report_.axis_r = q_to_int(state_copy().optical_axis_r, state_copy().math_frac_bits);
}

SimulatedCamera::~SimulatedCamera() {
    lens_correction_free();
    set_device_answers(std::nullopt);
    set_file_root(nullptr);
}

} // namespace lc::sim
