#include "lens-correction/camera_session.hpp"

#include "base/handle.hpp"
#include "common/product_data.hpp"
#include "common/reporting.hpp"
#include "lens-correction/configuration_text.hpp"
#include "lens_correction.h"
#include "platform/device_answers.hpp"
#include "platform/file_root.hpp"
#include "state/configuration.hpp"
#include "state/device_identification.hpp"
#include "state/state.hpp"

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

// A path the user gave that is not there is a bad argument.
std::string real_path(const std::string &path, const char *option) {
    char resolved[PATH_MAX + 1];
    if (!realpath(path.c_str(), resolved))
        throw UsageError(std::string(option) + ": there is no " + path);
    return resolved;
}

std::optional<int> recorded_first_start(const std::string &path) {
    Handle<GKeyFile> file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt; // the load tells the user
    const ConfigurationKey read = sensor_analysis_read_key();
    Error error;
    const int value = g_key_file_get_integer(file.get(), read.group.c_str(), read.key.c_str(), error.out());
    return error ? std::nullopt : std::optional<int>(value);
}

FirstStartOutcome outcome_of(lc::FirstStart first_start) {
    switch (first_start) {
    case lc::FirstStart::taken_over:
        return FirstStartOutcome::taken_over;
    case lc::FirstStart::unavailable:
        return FirstStartOutcome::unavailable;
    case lc::FirstStart::refused:
        return FirstStartOutcome::refused;
    case lc::FirstStart::not_due:
        break;
    }
    return FirstStartOutcome::not_waiting;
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
        copy_firmware_files("");
    }
    set_file_root(scratch_->path().c_str());
    place_sensor_analysis(line.text(Option::sensor_analysis));

    // Asked before the load: a loaded ForceBdcOff changes later answers.
    String type(lens_correction_client_get_type());
    block_type_ = optional_text(type.get());
    prepare_first_start(access);
    if (lens_correction_init() != 0)
        throw Failure("cannot load the configuration of " + origin_);
    if (first_start_.recorded == 0 && first_start_.outcome != FirstStartOutcome::skipped)
        first_start_.outcome = outcome_of(lens_state.first_start);
    if (access == Access::staged && sensor_analysis_given_ && first_start_.outcome != FirstStartOutcome::taken_over)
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
    if (!path)
        return "(unknown)";
    const std::string used = path.get();
    if (g_str_has_prefix(used.c_str(), scratch_->path().c_str()))
        return origin_ + used.substr(scratch_->path().size());
    return used;
}

void CameraSession::open_configuration_file(const CommandLine &line) {
    const std::string file = real_path(line.text(Option::config), "--config");
    origin_ = file;
    single_file_ = true;
    scratch_ = std::make_unique<TempDirectory>("lens-correction-scratch-XXXXXX");
    const std::string root = scratch_->path();
    write_file(root + product_info_path, std::string("product-number = ") + single_file_number + "\n");
    copy_tree(file, root + configuration_directory + "/" + single_file_number + "/" + single_file_name + ".conf");
    set_device_answers(DeviceAnswers{single_file_name, optional_text(line.text(Option::block_type))});
}

void CameraSession::open_root(const CommandLine &line) {
    const std::string root = real_path(line.text(Option::root), "--root");
    if (!is_directory(root))
        throw UsageError("--root: " + root + " is not a directory");
    origin_ = root;
    copy_firmware_files(root);
    if (line.flag(Option::online))
        return;
    const char *given_name = line.text(Option::product_name);
    const std::string name = given_name ? given_name : read_product_data(root).name;
    set_device_answers(DeviceAnswers{name, optional_text(line.text(Option::block_type))});
}

void CameraSession::copy_firmware_files(const std::string &root) {
    scratch_ = std::make_unique<TempDirectory>("lens-correction-scratch-XXXXXX");
    source_root_ = root;
    const std::string &used = scratch_->path();
    for (const char *part : {product_info_path, configuration_directory, sensor_analysis_path})
        if (exists(root + part))
            copy_tree(root + part, used + part);
    first_start_.sensor_analysis = (root.empty() ? "" : root) + sensor_analysis_path;
}

void CameraSession::place_sensor_analysis(const char *given) {
    if (!given)
        return;
    const std::string file = real_path(given, "--sensor-analysis");
    const std::string placed = scratch_->path() + sensor_analysis_path;
    remove_tree(placed);
    copy_tree(file, placed);
    sensor_analysis_given_ = true;
    first_start_.sensor_analysis = file;
}

// The library takes a first start from whatever sensor analysis the scratch
// copy holds; without one there is nothing to take over, and the copy no
// longer waits for it.
void CameraSession::prepare_first_start(Access access) {
    String path = get_configuration_file_name();
    if (!path)
        return; // the load says why
    first_start_.recorded = recorded_first_start(path.get());
    if (first_start_.recorded != 0) {
        if (sensor_analysis_given_ && access == Access::staged)
            throw UsageError("--sensor-analysis: the configuration waits for no first start (no " +
                             sensor_analysis_read_key().key + "=0), so there is nothing to take over");
        return;
    }
    if (exists(scratch_->path() + sensor_analysis_path))
        return;
    first_start_.outcome = FirstStartOutcome::skipped;
    const ConfigurationKey read = sensor_analysis_read_key();
    write_file(path.get(), with_values(read_file(path.get()), {{read.group, read.key, "1"}}));
}

std::string CameraSession::working_configuration() const {
    String path = get_configuration_file_name();
    if (!path || !g_str_has_prefix(path.get(), (scratch_->path() + "/").c_str()))
        throw Failure("the configuration is not in a scratch copy");
    return path.get();
}

std::string CameraSession::camera_configuration() const {
    if (single_file_)
        return origin_;
    return real_path(source_root_ + working_configuration().substr(scratch_->path().size()), "the camera");
}

} // namespace lc::tools
