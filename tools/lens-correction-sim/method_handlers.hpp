// The methods of "com.quib.LensCorrection", each over the library's
// lens_correction_ family on the simulated camera's configuration.
//
// The parameter record "(uuadii)": the mode, the number of coefficients,
// the coefficients c1 .. cN, and the optical axis x and y in whole pixels.
#pragma once

#include "tools_interface/handle.hpp"
#include "tools_interface/service_contract.hpp"

#include <string>

namespace lc::sim {

using lc::error_failed;
using lc::error_invalid_value;
using lc::error_not_supported;

// What the service keeps beside the library's state.
struct ServiceState {
    bool enabled = true;
    uint32_t manual_mode = 0; // the mode SetAutomatic(0) returns to
};

struct MethodOutcome {
    Handle<GVariant> reply; // empty for "()"
    std::string error_name; // empty for success
    std::string error_message;
    bool changed = false; // emit LensCorrectionUpdated
};

using MethodHandler = MethodOutcome (*)(ServiceState &state, GVariant *parameters);

// The handler of each method of the service contract.
MethodHandler method_handler(Method method);

// The record of GetParameters, which is also the signal's body (floating).
GVariant *configured_parameters();

} // namespace lc::sim
