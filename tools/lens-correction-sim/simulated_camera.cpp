/*
 * Starts the lens-correction library on a camera root and records what it came up with. The
 * constructor sets the file root and device answers first, because the configuration lookup and
 * the load go by them, then builds the table for the picture size and fills the report. None of
 * that state is held in the object, so the destructor has to free the library and reset both, and
 * two objects at once would overwrite each other's setup.
 */
#include "lens-correction-sim/simulated_camera.hpp"

#include "common/coefficients.hpp"
#include "common/reporting.hpp"
#include "lens_correction.h"
#include "tools_interface/device_answers.hpp"
#include "tools_interface/inspection.hpp"
#include "tools_interface/storage.hpp"

#include <string>

namespace lc::sim {
namespace {

void release_camera() {
    lens_correction_free();
    set_device_answers(std::nullopt);
    set_file_root(nullptr);
}

} // namespace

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
    // The state keeps this radius in fixed point: with 10 fraction bits, a stored 5120 is reported
    // as 5.
    report_.axis_r = q_to_int(state_copy().optical_axis_r, state_copy().math_frac_bits);
    // The range lens_correction_set_optical_axis() allows: with an axis
    // beyond it every table of the camera would be refused.
    if (report_.axis_x < 1 || report_.axis_x >= static_cast<int64_t>(size.width) || report_.axis_y < 1 ||
        report_.axis_y >= static_cast<int64_t>(size.height)) {
        const std::string configuration = report_.configuration.substr(root.size());
        // A constructor that throws gets no destructor call, so the release is done here.
        release_camera();
        throw tools::Failure("the optical axis (" + std::to_string(report_.axis_x) + ", " +
                             std::to_string(report_.axis_y) + ") of " + configuration + " lies outside a " +
                             std::to_string(size.width) + "x" + std::to_string(size.height) +
                             " picture: give a --size that holds it, or a camera root whose axis lies inside");
    }
}

SimulatedCamera::~SimulatedCamera() { release_camera(); }

} // namespace lc::sim
