// Where the library finds the camera it works on, for one run of the tool:
//  - online (no --root, no --config): the library's normal lookup, over the
//    system bus and the firmware's files;
//  - --root DIR: the firmware's files under DIR, the product name and
//    block type from DIR's product data and the options, no bus
//    (--online asks the bus for them instead);
//  - --config FILE: one configuration file, no bus, and no sensor analysis
//    unless --sensor-analysis names one.
// Every command works on a scratch copy of those files, so that not even
// the library's first-start takeover changes the user's files; a staged
// command then saves into the camera's file only the keys it changed. A
// first start runs only where there is a sensor analysis to take over.
#pragma once

#include "common/command_line.hpp"
#include "common/file_operations.hpp"

#include <memory>
#include <optional>
#include <string>

namespace lc::tools {

enum class Access {
    read_only, // a scratch copy, discarded
    staged,    // a scratch copy, from which the command saves what it changed
};

// What became of the first start that the configuration may wait for.
enum class FirstStartOutcome {
    not_waiting, // no SensorAnalysisReadStatus group, or SensorAnalysisRead is not 0
    skipped,     // waiting, but there is no sensor analysis to take over
    taken_over,  // the sensor analysis's axis (or offsets) replaced the configured ones
    unavailable, // waiting, and the sensor analysis could not be read
    refused,     // waiting, and the sensor analysis holds no position in the image
};

struct FirstStart {
    std::optional<int> recorded; // SensorAnalysisRead in the camera's file
    FirstStartOutcome outcome = FirstStartOutcome::not_waiting;
    std::string sensor_analysis; // the file it came from, as the user knows it
};

// Initialises the library on the camera that the camera options of `line`
// name; frees it and restores the platform seams when it goes. Throws
// UsageError (a path that is not there) or Failure.
class CameraSession {
  public:
    CameraSession(const CommandLine &line, Access access);
    ~CameraSession();
    CameraSession(const CameraSession &) = delete;
    CameraSession &operator=(const CameraSession &) = delete;

    // The configuration file the library works on, as the user knows it
    // (not the scratch copy).
    std::string configuration_path() const;

    // The block type the start went by (later queries of this process may
    // answer otherwise: see ForceBdcOff).
    const std::optional<std::string> &block_type() const { return block_type_; }

    const FirstStart &first_start() const { return first_start_; }

    // Staged sessions: the file the library works on (in the scratch copy)
    // and the camera's file it was copied from, symbolic links resolved.
    std::string working_configuration() const;
    std::string camera_configuration() const;
    // Whether --sensor-analysis named the sensor analysis to take over.
    bool sensor_analysis_given() const { return sensor_analysis_given_; }

  private:
    void open_configuration_file(const CommandLine &line);
    void open_root(const CommandLine &line);
    // A scratch copy of the firmware's files under `root` ("" for "/").
    void copy_firmware_files(const std::string &root);
    void place_sensor_analysis(const char *given);
    void prepare_first_start(Access access);

    std::unique_ptr<TempDirectory> scratch_;
    std::string origin_;       // what the user named
    std::string source_root_;  // the root the scratch copy was made from
    bool single_file_ = false; // origin_ is the configuration itself
    bool sensor_analysis_given_ = false;
    std::optional<std::string> block_type_;
    FirstStart first_start_;
};

} // namespace lc::tools
