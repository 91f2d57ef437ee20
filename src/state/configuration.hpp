// The configuration key file: its reader, its writer, and the reader of the
// sensor-analysis file that is the optical axis's second source.
#pragma once

namespace lc {

inline constexpr const char *sensor_analysis_path = "/lib/persistent/usr/share/sensor_analysis/cfe.dat";

// Loads the configuration file into the state's key file and fields.
// Not transactional: a failure leaves the groups read before it stored.
int read_configuration();

// Stores the written keys into the key file and saves it; 0 or -1.
int write_configuration_file();

// Takes the optical axis (or its offsets) from the sensor-analysis file.
int read_optical_axis_cfe();

} // namespace lc
