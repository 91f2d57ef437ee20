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

#include "common/file_tree.hpp"
#include "lens-correction/option_parsing.hpp"

#include <memory>
#include <string>

namespace lc::tools {

struct CameraOptions {
    OptionString root;
    OptionString config;
    OptionString product_name;
    OptionString block_type;
    gboolean online = FALSE;
};

OptionGroupSpec camera_option_group(CameraOptions &options);

enum class Access {
    read_only,  // a scratch copy offline, discarded
    staged,     // a scratch copy, from which the command saves what it changed
    read_write, // the files themselves
};

// Initialises the library on the camera; frees it and restores the
// platform seams when it goes. Throws UsageError or Failure.
class CameraSession {
  public:
    CameraSession(const CameraOptions &options, Access access);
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
    void open_configuration_file(const CameraOptions &options, Access access);
    void open_root(const CameraOptions &options, Access access);
    // A scratch copy of the firmware's files under `root` ("" for "/").
    void copy_firmware_files(const std::string &root);

    std::unique_ptr<TempDirectory> scratch_;
    std::string origin_;       // what the user named
    std::string source_root_;  // the root the scratch copy was made from
    bool single_file_ = false; // origin_ is the configuration itself
};

} // namespace lc::tools
