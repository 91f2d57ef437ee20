// The camera's device-information and image-control services, faked on the
// private bus. Present with a product name and a block type unless a test
// scripts otherwise.
#pragma once

#include "harness/fake_service.hpp"

#include <memory>
#include <optional>
#include <string>

namespace lc::test {

inline constexpr const char *device_info_name = "com.quib.BasicDeviceInfo1";
inline constexpr const char *image_control_name = "com.quib.ImageControl";

class FakeCamera {
  public:
    explicit FakeCamera(std::string product_name = "Dome Camera 2", std::string block_type = "quib-p1");

    // Device-information service ("Get" of "ProdNbr").
    void set_product_name(const std::string &name);
    void fail_product_name(const std::string &error_name);
    void answer_without_product_name();
    void remove_device_info();

    // Image-control service ("CamBlockType" through the properties interface).
    void set_block_type(const std::string &type);
    void fail_block_type(const std::string &error_name);
    // Answers with a value that is no string.
    void answer_block_type_of_other_type();
    void remove_image_control();

    FakeService *device_info() const { return device_info_.get(); }
    FakeService *image_control() const { return image_control_.get(); }

  private:
    std::unique_ptr<FakeService> device_info_;
    std::unique_ptr<FakeService> image_control_;
};

} // namespace lc::test
