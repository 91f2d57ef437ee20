/*
 * Answers the calls of the lens-correction service by turning each one into calls on the
 * lens_correction_ library. A handler unpacks the call's arguments, checks them, stores or reads
 * through the library, and returns a MethodOutcome that says what to reply, which error to send or
 * whether to announce a change. method_handler picks the handler from a table whose order is
 * checked at compile time. What lasts between calls is the library's configuration and the
 * ServiceState, which holds the enabled flag and the last manual mode. The arguments must already
 * have the method's signature, since g_variant_get does not tolerate another type.
 */
#include "lens-correction-sim/method_handlers.hpp"

#include "common/coefficients.hpp"
#include "common/number_parsing.hpp"
#include "common/parameter_checks.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"
#include "tools_interface/service_contract.hpp"

#include <cmath>
#include <iterator>
#include <vector>

namespace lc::sim {
namespace {

MethodOutcome reply(GVariant *body) { return {take_variant(body), {}, {}, false}; }
MethodOutcome changed() { return {Handle<GVariant>(), {}, {}, true}; }
// The changed member is left out of the braces and takes its default, false, so a refused call
// announces no update.
MethodOutcome refuse(const char *name, std::string message) { return {Handle<GVariant>(), name, std::move(message)}; }
MethodOutcome failed(const char *what) {
    return refuse(error_failed, std::string("the ") + what + " could not be stored in the configuration");
}

// Mode and axis are read from the library at the moment of the call; only the coefficients are the
// caller's choice, and their number becomes the record's count.
GVariant *record(const std::vector<double> &coefficients) {
    int32_t x = 0, y = 0;
    lens_correction_get_optical_axis(&x, &y);
    return pack_parameter_record(static_cast<uint32_t>(lens_correction_get_mode()),
                                 static_cast<uint32_t>(coefficients.size()), coefficients.data(), x, y);
}

// Refuses the whole change when one value would not be taken, so that a
// call either changes everything it names or nothing.
std::optional<std::string> refusal_of(const std::vector<uint32_t> &indices, const std::vector<double> &values) {
    // Both vectors must have the same length, as one index walks them together. The first refusal
    // found is the one reported.
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (auto refusal = tools::coefficient_refusal(indices[i], values[i]))
            return refusal;
    return std::nullopt;
}

// The check comes before the library call, so a bad value late in the list leaves the earlier ones
// unstored as well.
MethodOutcome store_coefficients(const std::vector<uint32_t> &indices, const std::vector<double> &values) {
    if (const auto refusal = refusal_of(indices, values))
        return refuse(error_invalid_value, *refusal);
    if (lens_correction_set_coefficients(static_cast<uint32_t>(indices.size()), indices.data(), values.data()) != 0)
        return failed("coefficients");
    return changed();
}

MethodOutcome store_mode(ServiceState &state, uint32_t mode) {
    if (lens_correction_set_mode(mode) != 0)
        return failed("mode");
    // Remembered only after the library took the mode, and never for the automatic one.
    // SetAutomatic(1) followed by SetAutomatic(0) therefore comes back to the manual mode stored
    // last.
    if (mode != static_cast<uint32_t>(automatic_mode))
        state.manual_mode = mode;
    return changed();
}

// Coefficients and axis are both checked before either is stored, so a bad axis cannot leave new
// coefficients behind.
MethodOutcome set_parameters(ServiceState &, GVariant *parameters) {
    uint32_t count = 0;
    Handle<GVariant> array;
    int32_t x = 0, y = 0;
    // "@ad" hands out the array as a GVariant with a reference of its own, which the handle drops
    // at the end.
    g_variant_get(parameters, "(u@adii)", &count, array.out(), &x, &y);
    gsize length = 0;
    // The pointer leads into the array's own memory, and length counts doubles, not bytes.
    const auto *data = static_cast<const double *>(g_variant_get_fixed_array(array.get(), &length, sizeof(double)));
    // A count of 3 with 2 doubles is refused here. Further on, count sizes the indices and length
    // the values, and refusal_of relies on the two being equal.
    if (length != count)
        return refuse(error_invalid_value, "count " + std::to_string(count) + " differs from the " +
                                               std::to_string(length) + " coefficients sent");
    // The record names its coefficients by position alone: c1 gets index 0, and cN gets index N-1.
    std::vector<uint32_t> indices(count);
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = i;
    const std::vector<double> values(data, data + length);
    if (const auto refusal = refusal_of(indices, values))
        return refuse(error_invalid_value, *refusal);
    // The radius is not part of the record: the configured one stays.
    const int32_t r = q_to_int(state_copy().optical_axis_r, state_copy().math_frac_bits);
    if (const auto refusal = tools::optical_axis_refusal(x, y, r))
        return refuse(error_invalid_value, *refusal);
    // An empty array skips this call, so such a record moves the optical axis and leaves the
    // coefficients as they are.
    if (count != 0 && lens_correction_set_coefficients(count, indices.data(), values.data()) != 0)
        return failed("coefficients");
    if (lens_correction_set_optical_axis(x, y, r) != 0)
        return failed("optical axis");
    return changed();
}

// Passes false even in automatic mode, unlike get_lens_correction, which lets the current mode
// decide. The record's mode field still shows the mode in force.
MethodOutcome get_parameters(ServiceState &, GVariant *) { return reply(record(tools::library_coefficients(false))); }

MethodOutcome get_lens_correction(ServiceState &state, GVariant *) {
    // While disabled, the reply is a record with a count of 0 and no coefficients, but with the
    // real mode and axis.
    if (!state.enabled)
        return reply(record({}));
    return reply(
        record(tools::library_coefficients(lens_correction_get_mode() == automatic_mode, model_coefficient_count)));
}

MethodOutcome set_coefficients(ServiceState &, GVariant *parameters) {
    Handle<GVariantIter> entries;
    g_variant_get(parameters, "(a{ud})", entries.out());
    std::vector<uint32_t> indices;
    std::vector<double> values;
    uint32_t index = 0;
    double value = 0;
    // Entries keep the order of the message, and an index sent twice is kept twice.
    while (g_variant_iter_next(entries.get(), "{ud}", &index, &value)) {
        indices.push_back(index);
        values.push_back(value);
    }
    return store_coefficients(indices, values);
}

MethodOutcome set_enabled(ServiceState &state, GVariant *parameters) {
    int32_t enabled = 0;
    g_variant_get(parameters, "(i)", &enabled);
    // Any value but 0 enables, -1 included. The flag stays in the service and is not stored
    // through the library; of the handlers, only get_lens_correction looks at it.
    state.enabled = enabled != 0;
    return changed();
}

MethodOutcome set_automatic(ServiceState &state, GVariant *parameters) {
    int32_t automatic = 0;
    g_variant_get(parameters, "(i)", &automatic);
    if (automatic)
        return store_mode(state, static_cast<uint32_t>(automatic_mode));
    // Only a camera in automatic mode goes back to manual_mode. One already in a manual mode keeps
    // it, and the call still counts as a change.
    if (lens_correction_get_mode() == automatic_mode)
        return store_mode(state, state.manual_mode);
    return changed();
}

MethodOutcome set_mode(ServiceState &state, GVariant *parameters) {
    int32_t mode = 0;
    g_variant_get(parameters, "(i)", &mode);
    // The sign is tested first because the cast would turn -1 into 4294967295, and the message
    // should show the number as it was sent.
    if (mode < 0 || static_cast<uint32_t>(mode) >= mode_count)
        return refuse(error_invalid_value, "mode " + std::to_string(mode) + " is not 0, 1 or 2");
    return store_mode(state, static_cast<uint32_t>(mode));
}

MethodOutcome set_alignment(ServiceState &, GVariant *parameters) {
    double alignment = 0;
    g_variant_get(parameters, "(d)", &alignment);
    // NaN and the infinities are valid doubles on the bus, so they have to be stopped before they
    // reach the configuration.
    if (!std::isfinite(alignment))
        return refuse(error_invalid_value, "the alignment must be a finite number");
    // The result -2 means the camera lacks the feature and gets an error name of its own; other
    // nonzero results count as a failure to store.
    switch (lens_correction_set_alignment(alignment)) {
    case 0:
        return changed();
    case -2:
        return refuse(error_not_supported, "this camera does not support alignment");
    default:
        return failed("alignment");
    }
}

MethodOutcome get_alignment(ServiceState &, GVariant *) {
    double alignment = 0;
    lens_correction_get_alignment(&alignment);
    return reply(g_variant_new("(d)", alignment));
}

MethodOutcome get_alignment_support(ServiceState &, GVariant *) {
    uint32_t support = 0;
    lens_correction_get_alignment_support(&support);
    return reply(g_variant_new("(u)", support));
}

// The ServiceState is left alone: the enabled flag and the remembered manual mode survive a reset.
MethodOutcome reset_to_defaults(ServiceState &, GVariant *) {
    lens_correction_set_default_coefficients();
    return changed();
}

// In the contract's order, so that a method's handler is found by its index.
constexpr struct {
    // Read only by handlers_follow_contract; the lookup itself goes by position.
    Method method;
    MethodHandler handle;
} handlers[] = {
    {Method::SetParameters, set_parameters},
    {Method::GetParameters, get_parameters},
    {Method::GetLensCorrection, get_lens_correction},
    {Method::SetCoefficients, set_coefficients},
    {Method::SetEnabled, set_enabled},
    {Method::SetAutomatic, set_automatic},
    {Method::SetMode, set_mode},
    {Method::SetAlignment, set_alignment},
    {Method::GetAlignment, get_alignment},
    {Method::GetAlignmentSupport, get_alignment_support},
    {Method::ResetToDefaults, reset_to_defaults},
};

// The sizes are compared first, since the loop uses one index for both arrays.
constexpr bool handlers_follow_contract() {
    if (std::size(handlers) != std::size(service_methods))
        return false;
    for (std::size_t i = 0; i < std::size(handlers); ++i)
        if (handlers[i].method != service_methods[i].method || handlers[i].handle == nullptr)
            return false;
    return true;
}
// A method added to the contract without a handler, or with one in the wrong place, stops the
// build here instead of answering with another method's handler.
static_assert(handlers_follow_contract(), "one handler for each method of the service contract, in its order");

} // namespace

// The enumerator's number is used as the table index without a range check, so the enumerators
// must count up from 0 in the contract's order.
MethodHandler method_handler(Method method) { return handlers[static_cast<std::size_t>(method)].handle; }

GVariant *configured_parameters() { return record(tools::library_coefficients(false)); }

} // namespace lc::sim
