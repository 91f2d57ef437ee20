// The library started on the simulated camera's root, as the camera's own
// lens-correction service would run it: the firmware's files under the
// root and the device answers given directly (the services that would
// give them are served by this same single-threaded process, which must
// not call itself).
#pragma once

#include "common/number_parsing.hpp"
#include "lens-correction-sim/device_services.hpp"

#include <optional>
#include <string>
#include <vector>

namespace lc::sim {

struct StartReport {
    std::string configuration; // the file the library uses
    bool first_start = false;  // the configuration waited for its first start, run now
    int32_t axis_x = 0, axis_y = 0, axis_r = 0;
};

class SimulatedCamera {
  public:
    // Throws tools::Failure.
    SimulatedCamera(const std::string &root, const DeviceFacts &facts, tools::ImageSize size,
                    const std::optional<std::vector<double>> &automatic);
    ~SimulatedCamera();
    SimulatedCamera(const SimulatedCamera &) = delete;
    SimulatedCamera &operator=(const SimulatedCamera &) = delete;

    const StartReport &report() const { return report_; }

  private:
    StartReport report_;
};

} // namespace lc::sim
