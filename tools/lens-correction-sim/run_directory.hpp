// The simulator's temporary directories, which a simulator killed outright
// cannot remove itself: each holds a lock file, locked for as long as the
// directory is in use. A start removes those of the simulators that have
// ended (the lock is free), and nothing else: only a directory of this
// user, named as the simulator names its own, with the lock file in it.
#pragma once

#include "common/file_operations.hpp"
#include "tools_interface/handle.hpp"

#include <string>

namespace lc::sim {

class RunDirectory {
  public:
    // `name_template` starts with run_directory_prefix. Throws
    // tools::Failure.
    explicit RunDirectory(const char *name_template);
    RunDirectory(const RunDirectory &) = delete;
    RunDirectory &operator=(const RunDirectory &) = delete;

    const std::string &path() const { return directory_.path(); }

  private:
    FileDescriptor lock_; // let go after the directory is removed
    tools::TempDirectory directory_;
};

inline constexpr const char *run_directory_prefix = "lens-correction-sim-";
inline constexpr const char *run_lock_name = ".lens-correction-sim.lock";

// Removes the directories in the temporary directory that ended
// simulators left behind.
void remove_left_run_directories();

} // namespace lc::sim
