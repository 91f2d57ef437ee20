/*
 * Points the library at one camera for the length of a session and restores the defaults
 * afterwards. The constructor rejects conflicting options, sets up file redirections and device
 * answers for the chosen source, looks at the recorded first start, and only then loads the
 * library. That order matters, because the lookup, the block type and the load all go through what
 * was set up before them. What the library writes is kept in the session's storage, where a staged
 * command can fetch it by the resolved configuration path.
 */
#include "lens-correction/camera_session.hpp"

#include "common/product_data.hpp"
#include "common/reporting.hpp"
#include "lens_correction.h"
#include "tools_interface/device_answers.hpp"
#include "tools_interface/handle.hpp"
#include "tools_interface/inspection.hpp"
#include "tools_interface/storage.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace lc::tools {
namespace {

// The product a single configuration file is served as.
constexpr const char *single_file_number = "offline";
constexpr const char *single_file_name = "configuration";

std::optional<std::string> optional_text(const char *text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// A path the user gave that cannot be resolved is a bad argument; the
// reason tells a missing file from a loop of links or a closed directory.
std::string real_path(const std::string &path, const char *option) {
    char resolved[PATH_MAX + 1];
    if (!realpath(path.c_str(), resolved)) {
        const int problem = errno;
        throw UsageError(std::string(option) + ": " +
                         (problem == ENOENT ? "there is no " + path : path + ": " + g_strerror(problem)));
    }
    return resolved;
}

// SensorAnalysisRead of the configuration, read as the library reads it.
std::optional<int> recorded_first_start(const std::string &path) {
    // Read through storage(), so that the session's redirections apply here too.
    const FileContents file = storage().read(path, path.c_str(), configuration_limit, BeyondLimit::refuse);
    Handle<GKeyFile> loaded(g_key_file_new());
    if (file.problem != FileProblem::none ||
        !g_key_file_load_from_data(loaded.get(), file.text.data(), file.text.size(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt; // the load tells the user
    const ConfigurationKey read = sensor_analysis_read_key();
    Error error;
    const int value = g_key_file_get_integer(loaded.get(), read.group.c_str(), read.key.c_str(), error.out());
    // GLib returns 0 for a missing or malformed number, and 0 is the value that means a first
    // start is waiting; without the error check, a configuration lacking the key would look as if
    // it were due.
    return error ? std::nullopt : std::optional<int>(value);
}

} // namespace

CameraSession::CameraSession(const CommandLine &line, Access access) {
    const bool online = line.flag(Option::online);
    if (line.text(Option::root) && line.text(Option::config))
        throw UsageError("--root and --config exclude each other");
    if (online && !line.text(Option::root))
        throw UsageError("--online needs --root");
    if (online && (line.text(Option::product_name) || line.text(Option::block_type)))
        throw UsageError("--online asks the bus: --product-name and --block-type do not apply");
    if (line.text(Option::config)) {
        open_configuration_file(line);
    } else if (line.text(Option::root)) {
        open_root(line);
    } else {
        origin_ = "the camera (online)";
        first_start_.sensor_analysis = sensor_analysis_path;
    }
    // Has to follow the branches above: the redirection uses the file root that open_root() sets,
    // and for a single file it replaces the hiding of the same path.
    place_sensor_analysis(line.text(Option::sensor_analysis));

    // Asked before the load: a loaded ForceBdcOff changes later answers.
    String type(lens_correction_client_get_type());
    block_type_ = optional_text(type.get());
    prepare_first_start(access);
    if (lens_correction_init() != 0)
        throw Failure("cannot load the configuration of " + origin_);
    // An empty value does not compare equal to 0, so the outcome is taken over only when the file
    // really recorded a 0; otherwise it stays not_due.
    if (first_start_.recorded == 0)
        first_start_.outcome = state_copy().first_start;
    // A staged command would otherwise go on to save although the analysis the user named had no
    // effect. Read-only sessions carry on.
    if (access == Access::staged && sensor_analysis_given_ && first_start_.outcome != lc::FirstStart::taken_over)
        throw Failure("the sensor analysis " + first_start_.sensor_analysis +
                      " was not taken over (see the messages above): nothing is written");
}

CameraSession::~CameraSession() {
    lens_correction_free();
    set_device_answers(std::nullopt);
    set_file_root(nullptr);
}

std::string CameraSession::configuration_path() const {
    if (single_file_)
        return origin_;
    String path = get_configuration_file_name();
    return path ? path.get() : "(unknown)";
}

// Lets the library's normal lookup find a lone file: made-up product data gives the number
// "offline", the device answers give the name "configuration", and the path built from the two is
// redirected to the user's file.
void CameraSession::open_configuration_file(const CommandLine &line) {
    const std::string file = real_path(line.text(Option::config), "--config");
    origin_ = file;
    single_file_ = true;
    storage_.provide(product_info_path, std::string("product-number = ") + single_file_number + "\n");
    storage_.redirect(
        std::string(configuration_directory) + "/" + single_file_number + "/" + single_file_name + ".conf", file);
    // Keeps a sensor analysis that happens to exist on this machine from being taken over into the
    // user's configuration.
    storage_.hide(sensor_analysis_path);
    set_device_answers(DeviceAnswers{single_file_name, optional_text(line.text(Option::block_type))});
}

void CameraSession::open_root(const CommandLine &line) {
    const std::string root = real_path(line.text(Option::root), "--root");
    if (!g_file_test(root.c_str(), G_FILE_TEST_IS_DIR))
        throw UsageError("--root: " + root + " is not a directory");
    origin_ = root;
    set_file_root(root.c_str());
    first_start_.sensor_analysis = root + sensor_analysis_path;
    // No device answers are set in this case, which leaves the product name and block type to the
    // bus.
    if (line.flag(Option::online))
        return;
    const char *given_name = line.text(Option::product_name);
    // The root's product data is not read when the option gives a name.
    const std::string name = given_name ? given_name : read_product_data(root).name;
    set_device_answers(DeviceAnswers{name, optional_text(line.text(Option::block_type))});
}

void CameraSession::place_sensor_analysis(const char *given) {
    if (!given)
        return;
    const std::string file = real_path(given, "--sensor-analysis");
    storage_.redirect(rooted_path(sensor_analysis_path), file);
    sensor_analysis_given_ = true;
    first_start_.sensor_analysis = file;
}

void CameraSession::prepare_first_start(Access access) {
    String path = get_configuration_file_name();
    if (!path)
        return; // the load says why
    first_start_.recorded = recorded_first_start(path.get());
    // A missing key, an unreadable number and a 1 all differ from 0 and are refused here, before
    // the library is loaded.
    if (first_start_.recorded != 0 && sensor_analysis_given_ && access == Access::staged)
        throw UsageError("--sensor-analysis: the configuration waits for no first start (no " +
                         sensor_analysis_read_key().key + "=0), so there is nothing to take over");
}

std::string CameraSession::camera_configuration() const {
    if (single_file_)
        return origin_;
    String path = get_configuration_file_name();
    // Without a name from the library the empty path fails to resolve, so this throws UsageError,
    // whereas configuration_path() answers "(unknown)".
    return real_path(path ? path.get() : "", "the camera");
}

// Looks the file up by its resolved path, so a configuration reached through a symbolic link is
// sought under the file the link leads to.
const std::string *CameraSession::written_configuration() const { return storage_.written(camera_configuration()); }

} // namespace lc::tools
