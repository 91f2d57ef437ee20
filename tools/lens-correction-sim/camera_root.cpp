#include "lens-correction-sim/camera_root.hpp"

#include "common/file_operations.hpp"
#include "common/reporting.hpp"

#include <climits>
#include <cstdlib>

namespace lc::sim {
namespace {

// Installed beside the programs, or still in the source tree of a build
// that has not been installed.
std::string sample_camera() {
    for (const char *candidate : {LC_SAMPLE_CAMERA_INSTALLED, LC_SAMPLE_CAMERA_SOURCE})
        if (tools::is_directory(candidate))
            return candidate;
    throw tools::Failure(std::string("the sample camera is missing: neither ") + LC_SAMPLE_CAMERA_INSTALLED + " nor " +
                         LC_SAMPLE_CAMERA_SOURCE + " exists (give --root)");
}

} // namespace

CameraRoot::CameraRoot(const char *given) {
    if (given) {
        char resolved[PATH_MAX + 1];
        if (!realpath(given, resolved) || !tools::is_directory(resolved))
            throw tools::Failure(std::string(given) + " is not a directory");
        path_ = resolved;
        return;
    }
    copy_ = std::make_unique<RunDirectory>("lens-correction-sim-XXXXXX");
    path_ = copy_->path() + "/camera";
    tools::copy_tree(sample_camera(), path_);
}

} // namespace lc::sim
