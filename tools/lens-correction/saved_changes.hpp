// What a command changed through the library's setters on a staged
// session, saved into the camera's configuration: only the keys those
// changes wrote (and, with --sensor-analysis, what the first start took
// over), set in the text of the camera's file as it is under the lock of
// its writers (file_replacement.hpp), so that no other byte of it changes
// and what another writer changed meanwhile stays, in one replacement of
// that file.
#pragma once

#include "lens-correction/camera_session.hpp"

#include <cstdint>
#include <vector>

namespace lc::tools {

struct ChangedParameters {
    std::vector<uint32_t> coefficients; // indices
    bool optical_axis = false;
    bool alignment = false;
    bool mode = false;
};

// `command` names the step in messages ("lens-correction set"). Whether
// the file was replaced (not when it held these values already). Throws
// Failure.
bool save_changes(const CameraSession &session, const ChangedParameters &changed, const char *command);

} // namespace lc::tools
