// The answers of the camera's device-information and image-control services.
// The shipped library asks the system bus; tools that work on a
// configuration without a camera around them supply the answers themselves.
#pragma once

#include <optional>
#include <string>

namespace lc {

struct DeviceAnswers {
    std::string product_name;
    std::optional<std::string> block_type; // none: the service is absent
};

// Replaces the bus queries with fixed answers; std::nullopt restores them.
void set_device_answers(std::optional<DeviceAnswers> answers);
const std::optional<DeviceAnswers> &device_answers();

} // namespace lc
