// The lens-correction service's interface as this library's client, the
// simulator and the tools use it: each method's name, the signatures of
// its arguments (which the client's sender is held to when it compiles)
// and of its reply, the service errors the client turns into
// a result of their own, and the signal. The shipped interface description
// (dbus/com.quib.LensCorrection.xml) is held against this table by a test.
// The parameter record "(uuadii)" is packed and unpacked in
// parameter_record.hpp.
#pragma once

#include <cstddef>
#include <iterator>

namespace lc {

enum class Method {
    SetParameters,
    GetParameters,
    GetLensCorrection,
    SetCoefficients,
    SetEnabled,
    SetAutomatic,
    SetMode,
    SetAlignment,
    GetAlignment,
    GetAlignmentSupport,
    ResetToDefaults,
};

struct MethodContract {
    Method method;
    const char *name;
    const char *arguments; // "()" for none
    const char *reply;     // "()" when only the reply's arrival counts
};

// Indexed by Method.
inline constexpr MethodContract service_methods[] = {
    {Method::SetParameters, "SetParameters", "(uadii)", "()"},
    {Method::GetParameters, "GetParameters", "()", "(uuadii)"},
    {Method::GetLensCorrection, "GetLensCorrection", "()", "(uuadii)"},
    {Method::SetCoefficients, "SetCoefficients", "(a{ud})", "()"},
    {Method::SetEnabled, "SetEnabled", "(i)", "()"},
    {Method::SetAutomatic, "SetAutomatic", "(i)", "()"},
    {Method::SetMode, "SetMode", "(i)", "()"},
    {Method::SetAlignment, "SetAlignment", "(d)", "()"},
    {Method::GetAlignment, "GetAlignment", "()", "(d)"},
    {Method::GetAlignmentSupport, "GetAlignmentSupport", "()", "(u)"},
    {Method::ResetToDefaults, "ResetToDefaults", "()", "()"},
};

inline constexpr bool indexed_by_method() {
    for (std::size_t i = 0; i < std::size(service_methods); ++i)
        if (static_cast<std::size_t>(service_methods[i].method) != i)
            return false;
    return true;
}
static_assert(indexed_by_method(), "service_methods is indexed by Method");
static_assert(std::size(service_methods) == static_cast<std::size_t>(Method::ResetToDefaults) + 1,
              "service_methods has a row for every Method");

inline constexpr const MethodContract &contract(Method method) { return service_methods[static_cast<int>(method)]; }
inline constexpr const char *method_name(Method method) { return contract(method).name; }

inline constexpr const char *error_not_supported = "com.quib.LensCorrection.Error.NotSupported";
inline constexpr const char *error_invalid_value = "com.quib.LensCorrection.Error.InvalidValue";
inline constexpr const char *error_failed = "com.quib.LensCorrection.Error.Failed";

// Service errors that a client function reports with a result of its own;
// every other failure gives -1.
struct RecognisedError {
    Method method;
    const char *remote_name;
    int result;
};

inline constexpr RecognisedError recognised_errors[] = {
    {Method::SetAlignment, error_not_supported, 2},
};

// The signal, whose body is the parameter record.
inline constexpr const char *updated_signal = "LensCorrectionUpdated";

} // namespace lc
