// The camera's device-information and image-control services, as the
// simulated camera serves them to clients on its bus: the product name
// ("ProdNbr") from the root's product data and the camera block type
// ("CamBlockType") from the command line.
#pragma once

#include "tools_interface/handle.hpp"

#include <string>

namespace lc::sim {

inline constexpr const char *device_info_name = "com.quib.BasicDeviceInfo1";
inline constexpr const char *image_control_name = "com.quib.ImageControl";

struct DeviceFacts {
    std::string product_name;
    std::string block_type;
};

// Registers both objects on the connection for as long as it lives; the
// caller owns the bus names. Throws tools::Failure.
class DeviceServices {
  public:
    DeviceServices(GDBusConnection *connection, DeviceFacts facts);
    ~DeviceServices();
    DeviceServices(const DeviceServices &) = delete;
    DeviceServices &operator=(const DeviceServices &) = delete;

  private:
    Handle<GDBusConnection> connection_;
    Handle<GDBusNodeInfo> device_info_;
    Handle<GDBusNodeInfo> image_control_;
    DeviceFacts facts_;
    guint device_info_id_ = 0;
    guint image_control_id_ = 0;
};

} // namespace lc::sim
