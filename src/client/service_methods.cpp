// The service's eleven methods: each packs its arguments, goes through
// gdbus_call and turns the reply into a return code and output values.
#include "boundary/argument_check.hpp"
#include "client/client_handle.hpp"
#include "client/last_call_error.hpp"
#include "client/parameter_record.hpp"
#include "client/service_contract.hpp"
#include "platform/log.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace lc {
namespace {

const char *reply_type(Method method) { return contract(method).reply; }

constexpr int success = 0;
constexpr int failure = -1;

// Picks the return code for a failed call by method and remote error name together:
// error_not_supported gives 2 for SetAlignment, but -1 for SetMode, which has no row in
// recognised_errors.
int result_of_error(Method method, const GError *error) {
    // Null when the error did not come from the remote side, such as a local timeout; the loop
    // tests for that before strcmp, and the result is then -1.
    String remote(g_dbus_error_get_remote_error(error));
    for (const auto &recognised : recognised_errors)
        if (recognised.method == method && remote && std::strcmp(remote.get(), recognised.remote_name) == 0)
            return recognised.result;
    return failure;
}

// Every failure says why in one line, in the exported function's name, as
// lens_correction_client_last_error gives it to the caller.
int failed(const char *function, int result) {
    // Reads the calling thread's stored error, so the failure must be recorded before this runs
    // and no other client call may come between. The result passes through unchanged, which lets
    // callers log and return in one statement.
    const char *reason = last_call_error_line();
    log_message(LOG_ERR, "%s: %s", function, reason ? reason : "failed");
    return result;
}

// A refused argument is logged by the check itself; the thread's last
// error tells it as well, since no call is made.
bool argument_taken(bool given, const char *function, const char *argument) {
    if (argument_given(given, function, argument))
        return true;
    // The error is recorded but failed() is not called, since argument_given has already logged
    // the refusal and a second line would repeat it.
    record_client_error(G_DBUS_ERROR_INVALID_ARGS, "%s must not be NULL", argument);
    return false;
}

// Calls a method whose reply only has to arrive.
int call_setter(const char *function, LensCorrectionClient *client, Method method, GVariant *arguments) {
    Error err;
    Handle<GVariant> reply = gdbus_call(client, method_name(method), arguments, err.out());
    // The reply's presence alone decides success; its content is not looked at. result_of_error
    // runs only on the failure branch, where err holds the call's error.
    return reply ? success : failed(function, result_of_error(method, err.get()));
}

// Calls a method without arguments; its reply when that has the signature
// the method's output is read from, else nothing, the reason logged.
Handle<GVariant> call_getter(const char *function, LensCorrectionClient *client, Method method) {
    Error err;
    Handle<GVariant> reply = gdbus_call(client, method_name(method), nullptr, err.out());
    if (!reply) {
        // The code is dropped here because this function returns a handle. Callers see an empty
        // handle and return failure themselves, without logging again.
        failed(function, failure);
        return {};
    }
    // Callers read the reply with a fixed format string, which g_variant_get requires to match the
    // value's type, so a wrong signature has to stop here.
    if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE(reply_type(method)))) {
        // The call itself succeeded and left no error for this thread, so one is recorded before
        // failed() reads it. For GetAlignment answered with "(u)", the message names "(u)" and the
        // expected "(d)".
        record_client_error(G_DBUS_ERROR_INVALID_SIGNATURE, "the reply to %s is %s, not the %s the method returns",
                            method_name(method), g_variant_get_type_string(reply.get()), reply_type(method));
        failed(function, failure);
        return {};
    }
    return reply;
}

// Shared body of both record getters, which differ only in method and logged name. On success the
// caller owns the array put in *values, allocated by GLib, or gets null there when count is 0.
int get_parameter_record(const char *function, LensCorrectionClient *client, Method method, uint32_t *param_u,
                         uint32_t *count, double **values, int32_t *param_i1, int32_t *param_i2) {
    // The exported getter's checks, made here in its name for both getters.
    if (!argument_taken(client != nullptr, function, "client") ||
        !argument_taken(param_u != nullptr, function, "param_u") ||
        !argument_taken(count != nullptr, function, "count") ||
        !argument_taken(values != nullptr, function, "values") ||
        !argument_taken(param_i1 != nullptr, function, "param_i1") ||
        !argument_taken(param_i2 != nullptr, function, "param_i2"))
        return failure;
    Handle<GVariant> reply = call_getter(function, client, method);
    // An empty reply unpacks to nothing, so the one test below covers a failed call and a wrong
    // signature, both already logged by call_getter.
    std::optional<ParameterRecord> record = unpack_parameter_record(reply.get());
    if (!record)
        return failure;
    *param_u = record->param_u;
    *count = record->count;
    *param_i1 = record->param_i1;
    *param_i2 = record->param_i2;
    // The record carries its count separately from the array, so a reply may say 4 and hold 3
    // values. That is refused before *values is written; the other four outputs have been set by
    // then and mean nothing after a failure.
    if (!record->count_matches_values()) {
        record_client_error(G_DBUS_ERROR_INVALID_ARGS, "the reply to %s gives the count %u for %zu values",
                            method_name(method), record->count, g_variant_n_children(record->values.get()));
        return failed(function, failure);
    }
    *values = record->copy_values().release();
    return success;
}

// What a method's arguments are made of, each with its code in the
// signature the contract table gives: the sender's C++ types spell the
// signature, checked when it compiles, and the table's string itself
// packs the values.
template <typename T> struct SignatureCode;
template <> struct SignatureCode<int32_t> {
    static constexpr std::string_view code = "i";
    // The values end up in g_variant_new's variable arguments, where no conversion to the expected
    // type takes place. Each packed() therefore returns exactly the C type its code reads.
    static int32_t packed(int32_t value) { return value; }
};
template <> struct SignatureCode<uint32_t> {
    static constexpr std::string_view code = "u";
    static uint32_t packed(uint32_t value) { return value; }
};
template <> struct SignatureCode<double> {
    static constexpr std::string_view code = "d";
    static double packed(double value) { return value; }
};

// An array built in place, which the packing ends; `Code` is its signature.
template <const char *Code> struct BuiltArray {
    // No destructor ends the builder, so every array that is started must reach arguments_of,
    // where g_variant_new consumes it.
    GVariantBuilder builder;
    // The full type is given up front, so an array with no elements can still be ended.
    BuiltArray() { g_variant_builder_init(&builder, G_VARIANT_TYPE(Code)); }
    BuiltArray(const BuiltArray &) = delete;
    BuiltArray &operator=(const BuiltArray &) = delete;
};
constexpr char double_array_code[] = "ad";
constexpr char coefficient_map_code[] = "a{ud}";
using DoubleArray = BuiltArray<double_array_code>;
using CoefficientMap = BuiltArray<coefficient_map_code>;
template <const char *Code> struct SignatureCode<BuiltArray<Code>> {
    static constexpr std::string_view code = Code;
    // For an array code g_variant_new expects a pointer to the builder, not a finished value. It
    // points into the caller's object, which must outlive the packing.
    static GVariantBuilder *packed(BuiltArray<Code> &array) { return &array.builder; }
};

// Compares a signature with the codes of the value types, left to right. For "(uadii)" the inner
// "uadii" loses "u", then "ad", then "i" and "i"; nothing is left, so it matches. A missing or
// extra value leaves a mismatch or a remainder.
template <typename... Values> constexpr bool spells(std::string_view signature) {
    std::string_view rest = signature;
    // The empty test comes first because front() and back() need at least one character. A lone
    // "(" fails on back(), so two characters are certain when the brackets are cut off.
    if (rest.empty() || rest.front() != '(' || rest.back() != ')')
        return false;
    rest = rest.substr(1, rest.size() - 2);
    bool matches = true;
    ((matches = matches && rest.starts_with(SignatureCode<std::remove_cvref_t<Values>>::code),
      rest.remove_prefix(matches ? SignatureCode<std::remove_cvref_t<Values>>::code.size() : 0)),
     ...);
    // After a first mismatch nothing more is removed, so leftover text alone would not tell a
    // wrong type from a missing value; both conditions are needed.
    return matches && rest.empty();
}

// The arguments of `M` as a new floating value, packed by the signature of
// the contract table.
template <Method M, typename... Values> GVariant *arguments_of(Values &&...values) {
    // A wrong type or number of values for M stops the build here, before g_variant_new could
    // misread its arguments at run time.
    static_assert(spells<Values...>(contract(M).arguments), "the values do not spell the method's arguments");
    return g_variant_new(contract(M).arguments,
                         SignatureCode<std::remove_cvref_t<Values>>::packed(std::forward<Values>(values))...);
}

GVariant *parameters_arguments(uint32_t count, const double *values, int32_t param_i1, int32_t param_i2) {
    DoubleArray array;
    // With count 0 the loop never touches values, so a null pointer is fine and an empty array is
    // sent.
    for (uint32_t i = 0; i < count; ++i)
        g_variant_builder_add_value(&array.builder, g_variant_new_double(values[i]));
    return arguments_of<Method::SetParameters>(count, array, param_i1, param_i2);
}

GVariant *coefficients_arguments(uint32_t count, const uint32_t *indices, const double *values) {
    CoefficientMap dictionary;
    // Each new value is floating and is taken over by the entry, and the entry by the builder, so
    // nothing is released here. An index given twice is sent twice; duplicates are not merged.
    for (uint32_t i = 0; i < count; ++i)
        g_variant_builder_add_value(&dictionary.builder, g_variant_new_dict_entry(g_variant_new_uint32(indices[i]),
                                                                                  g_variant_new_double(values[i])));
    return arguments_of<Method::SetCoefficients>(dictionary);
}

// Any non-zero flag is sent as 1, so -5 and 1 look the same to the service.
int32_t flag_value(int flag) { return flag != 0 ? 1 : 0; }

} // namespace
} // namespace lc

using lc::Method;

// The method functions' pointer checks: logged, and kept as the thread's
// last error, since no call is made.
#define LC_CLIENT_RETURN_IF_NULL(argument)                                                                             \
    do {                                                                                                               \
        if (!::lc::argument_taken((argument) != nullptr, __func__, #argument))                                         \
            return lc::failure;                                                                                        \
    } while (0)

extern "C" int lens_correction_client_set_parameters(LensCorrectionClient *client, uint32_t count, const double *values,
                                                     int32_t param_i1, int32_t param_i2) {
    LC_CLIENT_RETURN_IF_NULL(client);
    // An empty array may come with null values; the pointer is required only when there is
    // something to read. The macro's do-while form makes it a single statement under this if.
    if (count != 0)
        LC_CLIENT_RETURN_IF_NULL(values);
    return lc::call_setter(__func__, client, Method::SetParameters,
                           lc::parameters_arguments(count, values, param_i1, param_i2));
}

extern "C" int lens_correction_client_get_parameters(LensCorrectionClient *client, uint32_t *param_u, uint32_t *count,
                                                     double **values, int32_t *param_i1, int32_t *param_i2) {
    return lc::get_parameter_record(__func__, client, Method::GetParameters, param_u, count, values, param_i1,
                                    param_i2);
}

extern "C" int lens_correction_client_get_lens_correction(LensCorrectionClient *client, uint32_t *param_u,
                                                          uint32_t *count, double **values, int32_t *param_i1,
                                                          int32_t *param_i2) {
    return lc::get_parameter_record(__func__, client, Method::GetLensCorrection, param_u, count, values, param_i1,
                                    param_i2);
}

extern "C" int lens_correction_client_set_coefficients(LensCorrectionClient *client, uint32_t count,
                                                       const uint32_t *indices, const double *values) {
    // Tested before the pointers, so a zero count is the reported reason even when client is null
    // too. Unlike set_parameters, an empty list is refused without a call.
    if (count == 0) {
        lc::record_client_error(G_DBUS_ERROR_INVALID_ARGS, "count is 0: there is no coefficient to send");
        return lc::failed(__func__, lc::failure);
    }
    LC_CLIENT_RETURN_IF_NULL(client);
    LC_CLIENT_RETURN_IF_NULL(indices);
    LC_CLIENT_RETURN_IF_NULL(values);
    return lc::call_setter(__func__, client, Method::SetCoefficients,
                           lc::coefficients_arguments(count, indices, values));
}

extern "C" int lens_correction_client_set_enabled(LensCorrectionClient *client, int enabled) {
    LC_CLIENT_RETURN_IF_NULL(client);
    return lc::call_setter(__func__, client, Method::SetEnabled,
                           lc::arguments_of<Method::SetEnabled>(lc::flag_value(enabled)));
}

extern "C" int lens_correction_client_set_automatic(LensCorrectionClient *client, int automatic) {
    LC_CLIENT_RETURN_IF_NULL(client);
    return lc::call_setter(__func__, client, Method::SetAutomatic,
                           lc::arguments_of<Method::SetAutomatic>(lc::flag_value(automatic)));
}

extern "C" int lens_correction_client_set_mode(LensCorrectionClient *client, int mode) {
    LC_CLIENT_RETURN_IF_NULL(client);
    // The mode goes out as given, with no range check on this side. The braces refuse to compile
    // if int could not fit in int32_t.
    return lc::call_setter(__func__, client, Method::SetMode, lc::arguments_of<Method::SetMode>(int32_t{mode}));
}

extern "C" int lens_correction_client_set_alignment(LensCorrectionClient *client, double alignment) {
    LC_CLIENT_RETURN_IF_NULL(client);
    // Returns 0 when a reply arrives, 2 when the service answers error_not_supported, and -1 for
    // any other failure.
    return lc::call_setter(__func__, client, Method::SetAlignment, lc::arguments_of<Method::SetAlignment>(alignment));
}

extern "C" int lens_correction_client_get_alignment(LensCorrectionClient *client, double *alignment) {
    LC_CLIENT_RETURN_IF_NULL(client);
    LC_CLIENT_RETURN_IF_NULL(alignment);
    lc::Handle<GVariant> reply = lc::call_getter(__func__, client, Method::GetAlignment);
    if (!reply)
        return lc::failure;
    // call_getter has matched the reply against the contract's "(d)", so this format must change
    // together with that table row. *alignment is written only on success.
    g_variant_get(reply.get(), "(d)", alignment);
    return lc::success;
}

extern "C" int lens_correction_client_get_alignment_support(LensCorrectionClient *client, uint32_t *support) {
    LC_CLIENT_RETURN_IF_NULL(client);
    LC_CLIENT_RETURN_IF_NULL(support);
    lc::Handle<GVariant> reply = lc::call_getter(__func__, client, Method::GetAlignmentSupport);
    if (!reply)
        return lc::failure;
    g_variant_get(reply.get(), "(u)", support);
    return lc::success;
}

extern "C" int lens_correction_client_set_defaults(LensCorrectionClient *client) {
    LC_CLIENT_RETURN_IF_NULL(client);
    // The contract lists no arguments for this method, so null is passed in place of a packed
    // tuple.
    return lc::call_setter(__func__, client, Method::ResetToDefaults, nullptr);
}
