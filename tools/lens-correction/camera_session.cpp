#include "lens-correction/camera_session.hpp"

#include "base/handle.hpp"
#include "common/product_data.hpp"
#include "common/reporting.hpp"
#include "lens_correction.h"
#include "platform/device_answers.hpp"
#include "platform/file_root.hpp"
#include "state/device_identification.hpp"

#include <unistd.h>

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

std::string real_path(const std::string &path) {
    char resolved[PATH_MAX + 1];
    if (!realpath(path.c_str(), resolved))
        throw Failure("cannot find " + path);
    return resolved;
}

void require_directory(const std::string &path) {
    if (!is_directory(path))
        throw Failure(path + " is not a directory");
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
        open_configuration_file(line, access);
    } else if (line.text(Option::root)) {
        open_root(line, access);
    } else {
        origin_ = "the camera (online)";
        if (access == Access::staged) {
            copy_firmware_files("");
            set_file_root(scratch_->path().c_str());
        }
    }

    if (lens_correction_init() != 0)
        throw Failure("cannot load the configuration of " + origin_);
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
    if (scratch_ && g_str_has_prefix(used.c_str(), scratch_->path().c_str()))
        return origin_ + used.substr(scratch_->path().size());
    return used;
}

void CameraSession::open_configuration_file(const CommandLine &line, Access access) {
    const std::string file = real_path(line.text(Option::config));
    origin_ = file;
    single_file_ = true;
    scratch_ = std::make_unique<TempDirectory>("lens-correction-scratch-XXXXXX");
    const std::string root = scratch_->path();
    write_file(root + product_info_path, std::string("product-number = ") + single_file_number + "\n");
    const std::string placed =
        root + configuration_directory + "/" + single_file_number + "/" + single_file_name + ".conf";
    if (access != Access::read_write) {
        copy_tree(file, placed);
    } else {
        String directory(g_path_get_dirname(placed.c_str()));
        make_directories(directory.get());
        // The library resolves the link, so its writes replace the file itself.
        if (symlink(file.c_str(), placed.c_str()) != 0)
            throw Failure("cannot link " + placed + " to " + file);
    }
    set_file_root(root.c_str());
    set_device_answers(DeviceAnswers{single_file_name, optional_text(line.text(Option::block_type))});
}

void CameraSession::open_root(const CommandLine &line, Access access) {
    const std::string root = real_path(line.text(Option::root));
    require_directory(root);
    origin_ = root;
    const bool online = line.flag(Option::online);
    const bool copied = access == Access::staged || (access == Access::read_only && !online);
    if (copied)
        copy_firmware_files(root);
    set_file_root(copied ? scratch_->path().c_str() : root.c_str());
    if (online)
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
}

std::string CameraSession::working_configuration() const {
    String path = get_configuration_file_name();
    if (!path || !scratch_ || !g_str_has_prefix(path.get(), (scratch_->path() + "/").c_str()))
        throw Failure("the configuration is not in a scratch copy");
    return path.get();
}

std::string CameraSession::camera_configuration() const {
    if (single_file_)
        return origin_;
    return real_path(source_root_ + working_configuration().substr(scratch_->path().size()));
}

} // namespace lc::tools
