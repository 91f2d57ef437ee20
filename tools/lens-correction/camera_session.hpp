// Where the library finds the camera it works on, for one run of the tool:
//  - online (no --root, no --config): the library's normal lookup, over the
//    system bus and the firmware's files;
//  - --root DIR: the firmware's files under DIR, the product name and
//    block type from DIR's product data and the options, no bus
//    (--online asks the bus for them instead);
//  - --config FILE: one configuration file, no bus, and no sensor analysis
//    unless --sensor-analysis names one.
// The library reads the user's files in place, by its own rules, and what it
// writes stays in memory (session_storage.hpp): not even its first-start
// takeover changes the user's files. A staged command then saves into the
// camera's file only the keys it changed (saved_changes.hpp). A first start
// runs only where there is a sensor analysis to take over.
#pragma once

#include "common/command_line.hpp"
#include "lens-correction/session_storage.hpp"
#include "tools_interface/inspection.hpp"

#include <optional>
#include <string>

namespace lc::tools {

enum class Access {
    read_only, // nothing is saved
    staged,    // the command saves what it changed
};

struct FirstStart {
    std::optional<int> recorded; // SensorAnalysisRead in the camera's file
    lc::FirstStart outcome = lc::FirstStart::not_due;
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

    // The configuration file the library works on, as the user knows it.
    std::string configuration_path() const;

    // The block type the start went by (later queries of this process may
    // answer otherwise: see ForceBdcOff).
    const std::optional<std::string> &block_type() const { return block_type_; }

    const FirstStart &first_start() const { return first_start_; }

    // Staged sessions: the camera's configuration file, symbolic links
    // resolved, and what the library has written for it in this session.
    std::string camera_configuration() const;
    const std::string *written_configuration() const;
    // Whether --sensor-analysis named the sensor analysis to take over.
    bool sensor_analysis_given() const { return sensor_analysis_given_; }

  private:
    void open_configuration_file(const CommandLine &line);
    void open_root(const CommandLine &line);
    void place_sensor_analysis(const char *given);
    void prepare_first_start(Access access);

    SessionStorage storage_;
    std::string origin_;       // what the user named
    bool single_file_ = false; // origin_ is the configuration itself
    bool sensor_analysis_given_ = false;
    std::optional<std::string> block_type_;
    FirstStart first_start_;
};

} // namespace lc::tools
