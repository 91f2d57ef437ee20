// Where the library finds the camera it works on, for one run of the tool:
//  - online (no --root, no --config): the library's normal lookup, over the
//    system bus and the firmware's files;
//  - --root DIR: the firmware's files under DIR, the product name and
//    block type from DIR's product data and the options, no bus
//    (--online asks the bus for them instead);
//  - --config FILE: one configuration file, no bus.
// Commands that only read work offline on a scratch copy, so that not even
// the library's first-start takeover changes the user's files. A staged
// session works on a scratch copy too, in every mode, and the command then
// saves into the camera's file only the keys it changed.
#pragma once

#include "common/command_line.hpp"
#include "common/file_operations.hpp"

#include <memory>
#include <string>

namespace lc::tools {

enum class Access {
    read_only,  // a scratch copy offline, discarded
    staged,     // a scratch copy, from which the command saves what it changed
    read_write, // the files themselves
};

// Initialises the library on the camera that the camera options of `line`
// name; frees it and restores the platform seams when it goes. Throws
// UsageError or Failure.
class CameraSession {
  public:
    CameraSession(const CommandLine &line, Access access);
    ~CameraSession();
    CameraSession(const CameraSession &) = delete;
    CameraSession &operator=(const CameraSession &) = delete;

    // The configuration file the library works on, as the user knows it
    // (not the scratch copy).
    std::string configuration_path() const;

    // Staged sessions: the file the library works on (in the scratch copy)
    // and the camera's file it was copied from, symbolic links resolved.
    std::string working_configuration() const;
    std::string camera_configuration() const;

  private:
    void open_configuration_file(const CommandLine &line, Access access);
    void open_root(const CommandLine &line, Access access);
    // A scratch copy of the firmware's files under `root` ("" for "/").
    void copy_firmware_files(const std::string &root);

    std::unique_ptr<TempDirectory> scratch_;
    std::string origin_;       // what the user named
    std::string source_root_;  // the root the scratch copy was made from
    bool single_file_ = false; // origin_ is the configuration itself
};

} // namespace lc::tools
