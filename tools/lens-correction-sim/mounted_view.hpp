// Files shown at paths of the simulator's private mount namespace: the
// camera root's firmware files where the library reads them, and the
// simulator's system-log socket at /dev/log.
//
// A path that exists gets the file or directory bound over it. Where part
// of the path is missing, the deepest directory that exists is replaced by
// a copy on a tmpfs: every entry bound back from the original, symbolic
// links recreated, and the missing part added with the file bound on its
// end. Nothing outside the namespace changes.
#pragma once

#include "lens-correction-sim/run_directory.hpp"

#include <string>

namespace lc::sim {

class MountedView {
  public:
    MountedView() = default;
    MountedView(const MountedView &) = delete;
    MountedView &operator=(const MountedView &) = delete;

    // Shows the file or directory `source` at the absolute path `target`.
    // Throws tools::Failure.
    void show(const std::string &source, const std::string &target);
    // Shows an empty directory at `target`.
    void show_empty_directory(const std::string &target);

  private:
    std::string new_copy_directory();

    // Mount points of the tmpfs copies before they move into place.
    RunDirectory staging_{"lens-correction-sim-view-XXXXXX"};
    unsigned copies_ = 0;
};

// Shows the camera root's configuration directory, product information and
// sensor analysis at the firmware's paths; a part the root lacks is shown
// empty, so that nothing of the machine's shows through. Throws
// tools::Failure.
void show_camera_root(MountedView &view, const std::string &root);

} // namespace lc::sim
