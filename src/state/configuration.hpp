// The configuration key file: its reader, its writer, and the reader of the
// sensor-analysis file that is the optical axis's second source.
#pragma once

#include "state/state.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lc {

inline constexpr const char *sensor_analysis_path = "/lib/persistent/usr/share/sensor_analysis/cfe.dat";

// A real configuration has a few kilobytes; a larger file is not one, and
// parsing it would cost time and memory without bound.
inline constexpr std::size_t configuration_limit = 1024 * 1024;

// Loads the configuration file into `state`, a copy of the library's state
// that replaces it only when the whole load succeeded: 0, or -1 with `state`
// half filled.
int read_configuration(LensCorrectionState &state);

// Stores the written keys into the state's key file and saves it; 0 or -1.
int write_configuration_file();

// Where the writer stores what each setter changes, for a caller that
// carries such a change into another copy of the file.
struct ConfigurationKey {
    std::string group;
    std::string key;
};
ConfigurationKey coefficient_key(uint32_t index);  // "c<index + 1>"
std::vector<ConfigurationKey> optical_axis_keys(); // x, y and r
// The writer adds it to an "OpticalAxis" group that lacks it.
ConfigurationKey optical_axis_read_only_key();
std::vector<ConfigurationKey> optical_axis_offset_keys(); // x_offset, y_offset and r_offset
ConfigurationKey sensor_analysis_read_key();
// What the first-start takeover changes: the axis, or with the state's
// CfeValuesAreOffsets its offsets, and "SensorAnalysisRead".
std::vector<ConfigurationKey> first_start_keys();
ConfigurationKey alignment_key();
ConfigurationKey mode_key();

enum class SensorAnalysisAxis {
    taken_over,  // the axis, or the offsets, are in the state
    unavailable, // no file, or none with x, y and r
    refused,     // no position in the image, or beyond fixed point; nothing changed
};

// Takes the optical axis (or its offsets) from the sensor-analysis file.
SensorAnalysisAxis read_optical_axis_cfe(LensCorrectionState &state);

// The message of an optical axis that is refused where it enters.
void log_incorrect_optical_axis(const char *step);

} // namespace lc
