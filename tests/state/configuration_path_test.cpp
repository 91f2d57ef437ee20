/*
 * Checks how the configuration path is put together from the product number, read from a file
 * under a temporary root, and the product name, asked of a fake device service. The tests vary
 * these inputs or the file itself, call path() and compare the result, the log or the recorded
 * calls. A configuration file that does not exist still gives a path, while an unusable or absent
 * number or name gives none.
 */
#include "harness/fake_camera.hpp"
#include "harness/log_capture.hpp"
#include "harness/temp_root.hpp"
#include "state/device_identification.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace lc {
namespace {

using test::FakeCamera;
using test::LogCapture;
using test::TempRoot;

class ConfigurationPath : public ::testing::Test {
  protected:
    // The members below are constructed before this body runs, so root is ready to be written to.
    ConfigurationPath() { root.write_product_info("product-number = Q1234\n"); }
    // An empty string stands for a null result, which lets refusals be compared as text.
    std::string path() {
        String p = get_configuration_file_name();
        return p ? p.get() : "";
    }
    TempRoot root;
    FakeCamera camera;
    LogCapture log;
};

// Capitals become small letters and each white-space character becomes one hyphen, without
// merging: "PTZ  X\n" has two spaces and a newline, hence "ptz--x-".
TEST_F(ConfigurationPath, IsBuiltFromProductNumberAndNormalisedName) {
    const struct {
        const char *product_name;
        const char *file;
    } cases[] = {{"Dome Camera 2", "dome-camera-2"}, {"Bullet\tCam", "bullet-cam"}, {"PTZ  X\n", "ptz--x-"}};
    for (const auto &c : cases) {
        camera.set_product_name(c.product_name);
        const std::string file = root.configuration_path("q1234", c.file);
        root.write(file, "");
        EXPECT_EQ(path(), root.under(file)) << c.product_name;
    }
    const auto calls = camera.device_info()->calls("Get");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].interface, "com.quib.BasicDeviceInfo1");
    EXPECT_EQ(calls[0].text(), "(['ProdNbr'],)");
}

TEST_F(ConfigurationPath, SymbolicLinkResolvesToItsTarget) {
    root.write("/data/real.conf", "");
    // Brings the directory into being, since symlink() creates the link but not its parent.
    root.write("/etc/lens_correction/q1234/.keep", "");
    ASSERT_EQ(symlink(root.under("/data/real.conf").c_str(), root.under(root.configuration_path()).c_str()), 0);
    EXPECT_EQ(path(), root.under("/data/real.conf"));
}

// realpath() fails on a file that is not there; the error is logged, yet the caller still gets the
// unresolved name.
TEST_F(ConfigurationPath, MissingFileKeepsTheComposedName) {
    const std::string composed = root.under(root.configuration_path());
    EXPECT_EQ(path(), composed);
    EXPECT_TRUE(log.contains(LOG_ERR, "get_configuration_file_name: realpath() failed for '" + composed + "'"));
}

// The number is put in small letters before it is checked, and the carriage return stays part of
// it, so "Q1\r" is reported as 'q1\r'. Control characters appear escaped in the log. A tab or
// newline in a product name is no reason to refuse it, as it becomes a hyphen first.
TEST_F(ConfigurationPath, NamesThatWouldLeaveTheDirectoryAreRefused) {
    const struct {
        const char *product_info;
        const char *product_name;
        const char *message;
    } cases[] = {
        {"product-number = Q1234\n", "../../../tmp/x",
         "get_configuration_file_name: product name '../../../tmp/x' is not usable as a file name"},
        {"product-number = Q1234\n", "a/b",
         "get_configuration_file_name: product name 'a/b' is not usable as a file name"},
        {"product-number = Q1234\n", "..",
         "get_configuration_file_name: product name '..' is not usable as a file name"},
        {"product-number = Q1234\n", ".", "get_configuration_file_name: product name '.' is not usable as a file name"},
        {"product-number = Q1234\n", "", "get_configuration_file_name: product name '' is not usable as a file name"},
        {"product-number = Q1234\n", "cam\x01",
         "get_configuration_file_name: product name 'cam\\001' is not usable as a file name"},
        {"product-number = ..\n", "Dome",
         "get_configuration_file_name: product number '..' is not usable as a file name"},
        {"product-number = a/b\n", "Dome",
         "get_configuration_file_name: product number 'a/b' is not usable as a file name"},
        {"product-number = Q1\r\n", "Dome",
         "get_configuration_file_name: product number 'q1\\r' is not usable as a file name"},
    };
    for (const auto &c : cases) {
        root.write_product_info(c.product_info);
        camera.set_product_name(c.product_name);
        log.clear();
        EXPECT_EQ(path(), "") << c.message;
        EXPECT_TRUE(log.contains(LOG_ERR, c.message)) << c.message;
    }
}

// An error reply, a reply without the name and a missing service end in the same last message, so
// the log is cleared between them; otherwise an earlier message would satisfy a later check.
TEST_F(ConfigurationPath, ProductNameFailuresGiveNoPath) {
    camera.fail_product_name("com.quib.Error.Failed");
    EXPECT_EQ(path(), "");
    EXPECT_TRUE(log.contains(LOG_ERR, "get_product_name: Failed to call 'Get' on com.quib.BasicDeviceInfo1, "
                                      "(GDBus.Error:com.quib.Error.Failed: scripted error)"));
    EXPECT_TRUE(log.contains(LOG_ERR, "get_configuration_file_name: product_name error"));

    camera.answer_without_product_name();
    log.clear();
    EXPECT_EQ(path(), "");
    EXPECT_TRUE(log.contains(LOG_ERR, "get_configuration_file_name: product_name error"));

    camera.remove_device_info();
    log.clear();
    EXPECT_EQ(path(), "");
    EXPECT_TRUE(log.contains(LOG_ERR, "get_configuration_file_name: product_name error"));
}

// Without a space after the equals sign the line yields no number. The number is needed before the
// name, so the device service is not asked at all.
TEST_F(ConfigurationPath, NoProductNumberMeansNoBusTraffic) {
    root.write_product_info("product-number =Q1\n");
    EXPECT_EQ(path(), "");
    EXPECT_TRUE(camera.device_info()->calls().empty());
}

} // namespace
} // namespace lc
