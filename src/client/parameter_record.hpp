// The service's parameter record "(uuadii)": the reply of "GetParameters"
// and "GetLensCorrection" and the body of "LensCorrectionUpdated".
#pragma once

#include "base/handle.hpp"

#include <cstdint>
#include <optional>

namespace lc {

inline constexpr const char *parameter_record_type = "(uuadii)";

struct ParameterRecord {
    uint32_t param_u = 0;
    uint32_t count = 0; // as sent; may differ from the array's length
    int32_t param_i1 = 0;
    int32_t param_i2 = 0;
    Handle<GVariant> values; // the "ad" array

    bool count_matches_values() const;
    // A g_malloc'd copy of the `count` doubles; empty when count is 0.
    // Only meaningful when count_matches_values().
    Handle<double> copy_values() const;
};

// The record as a new floating value; `values` holds `count` doubles.
GVariant *pack_parameter_record(uint32_t param_u, uint32_t count, const double *values, int32_t param_i1,
                                int32_t param_i2);

// Unpacks `record`; nothing when it is not of parameter_record_type.
std::optional<ParameterRecord> unpack_parameter_record(GVariant *record);

} // namespace lc
