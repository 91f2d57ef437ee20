// The simulated camera's filesystem root: the one the user names, used in
// place, or a fresh copy of the shipped sample camera, removed at the end,
// so that the sample itself is never changed.
#pragma once

#include "lens-correction-sim/run_directory.hpp"

#include <memory>
#include <string>

namespace lc::sim {

class CameraRoot {
  public:
    // Throws tools::Failure.
    explicit CameraRoot(const char *given);
    const std::string &path() const { return path_; }

  private:
    std::unique_ptr<RunDirectory> copy_;
    std::string path_;
};

} // namespace lc::sim
