/*
 * Checks where the block type comes from: the image control service on the bus, a flag in the
 * global state, or fixed answers set in the process. Each test asks through block_type() and looks
 * at the returned text and, where it matters, at the log or the calls the fake camera recorded.
 * The flag and the fixed answers outlast a single call, so the tests that set them also take them
 * back.
 */
#include "harness/fake_camera.hpp"
#include "harness/log_capture.hpp"
#include "lens_correction.h"
#include "platform/device_answers.hpp"
#include "state/device_identification.hpp"
#include "state/state.hpp"

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::FakeCamera;
using test::LogCapture;

// Owns the returned string and turns null into "(null)", so that a failure can be compared as
// text.
std::string block_type() {
    String type(lens_correction_client_get_type());
    return type ? type.get() : "(null)";
}

TEST(BlockType, IsReadAsPropertyOfTheImageControlService) {
    FakeCamera camera("Dome", "u-zt 4");
    EXPECT_EQ(block_type(), "u-zt 4");
    const auto calls = camera.image_control()->calls("Get");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].interface, "org.freedesktop.DBus.Properties");
    EXPECT_EQ(calls[0].text(), "('com.quib.ImageControl', 'CamBlockType')");
}

TEST(BlockType, FailuresGiveNullWithAnInformationalMessage) {
    FakeCamera camera;
    LogCapture log;
    camera.fail_block_type("com.quib.ImageControl.Error.Busy");
    EXPECT_EQ(block_type(), "(null)");
    EXPECT_TRUE(log.contains(LOG_INFO, "Dbus call failed: com.quib.ImageControl.Error.Busy"));

    camera.answer_block_type_of_other_type();
    EXPECT_EQ(block_type(), "(null)");

    camera.remove_image_control();
    log.clear();
    EXPECT_EQ(block_type(), "(null)");
    EXPECT_TRUE(log.contains(LOG_INFO, "Dbus call failed: org.freedesktop.DBus.Error.ServiceUnknown"));
}

TEST(BlockType, ForcedOffNeedsNoService) {
    FakeCamera camera;
    // With the service gone, the text expected below can only come from the flag.
    camera.remove_image_control();
    lens_state.force_bdc_off = 1;
    EXPECT_EQ(block_type(), "force-bdc-off");
    lens_state.force_bdc_off = 0;
}

TEST(BlockType, FixedDeviceAnswersReplaceTheBus) {
    FakeCamera camera;
    set_device_answers(DeviceAnswers{"Bench Unit", "u-zt bench"});
    EXPECT_EQ(block_type(), "u-zt bench");
    EXPECT_EQ(String(get_product_name()).get(), std::string("Bench Unit"));
    // A fixed answer left out gives null and does not fall back to the bus, as the empty call
    // lists below show.
    set_device_answers(DeviceAnswers{"Bench Unit", std::nullopt});
    EXPECT_EQ(block_type(), "(null)");
    set_device_answers(std::nullopt);
    EXPECT_TRUE(camera.image_control()->calls().empty());
    EXPECT_TRUE(camera.device_info()->calls().empty());
}

} // namespace
} // namespace lc
