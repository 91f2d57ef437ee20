// Where the library finds the camera it works on, for one run of the tool:
//  - online (no --root, no --config): the library's normal lookup, over the
//    system bus and the firmware's files;
//  - --root DIR: the firmware's files under DIR, the product name and
//    block type from DIR's product data and the options, no bus
//    (--online asks the bus for them instead);
//  - --config FILE: one configuration file, no bus.
// Commands that only read work offline on a scratch copy, so that not even
// the library's first-start takeover changes the user's files; `set` works
// on the files themselves.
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

enum class Access { read_only, read_write };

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

  private:
    void open_configuration_file(const CameraOptions &options, Access access);
    void open_root(const CameraOptions &options, Access access);

    std::unique_ptr<TempDirectory> scratch_;
    std::string origin_;      // what the user named
    bool single_file_ = false; // origin_ is the configuration itself
};

} // namespace lc::tools
