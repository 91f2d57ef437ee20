/*
 * Validates, stores and reads back the lens coefficients that lens_state keeps as fixed-point
 * integers. The two indexed setters go through set_values, which checks the whole call before
 * judge_coefficient rules on each value, and resets the corner fit factor when a stored number
 * changed. The getters go through get_values, which converts back to double. Each entry has a
 * current and an automatic value, and a pointer to member selects the one a call works on. Setting
 * current values or restoring defaults ends by writing the configuration file; the automatic
 * setter has no such step.
 */
#include "boundary/argument_check.hpp"
#include "boundary/c_boundary.hpp"
#include "fixmath/q_format.hpp"
#include "parameters/acceptance.hpp"
#include "platform/log.hpp"
#include "state/configuration.hpp"
#include "state/corner_fit_factor.hpp"
#include "state/initialisation_check.hpp"
#include "state/state.hpp"

namespace lc {

// A change is taken only where the control data allows it; NaN is never
// within the bounds.
CoefficientVerdict judge_coefficient(uint32_t index, double value) noexcept {
    // Must come before the subscript below, which has no bounds check of its own here.
    if (index >= lens_state.coefficient_count)
        return CoefficientVerdict::no_such_coefficient;
    // A coefficient without control data gets the read_only verdict too, so out_of_range and
    // accepted both imply that control data exists.
    const CoefficientControlData *control = lens_state.coefficients[index].control_data();
    if (!control || control->read_only)
        return CoefficientVerdict::read_only;
    if (!(value >= control->min_value && value <= control->max_value))
        return CoefficientVerdict::out_of_range;
    return CoefficientVerdict::accepted;
}

namespace {

// These select the entry field, so one pair of helpers serves both the current and the automatic
// functions.
int32_t CoefficientEntry::*const current = &CoefficientEntry::value;
int32_t CoefficientEntry::*const automatic = &CoefficientEntry::auto_value;

// Runs over the whole list before anything is stored or read, so one bad index refuses the call as
// a whole: with 5 coefficients, indices 0, 7, 1 fail at 7 and coefficient 0 stays untouched.
bool indices_are_valid(const char *function, uint32_t count, const uint32_t *indices) {
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= lens_state.coefficient_count) {
            log_message(LOG_ERR, "%s: coefficient index %u is not below the %u coefficients of the configuration",
                        function, indices[i], lens_state.coefficient_count);
            return false;
        }
    return true;
}

// A value the control data does not allow is skipped and the call still
// succeeds, so the line is the caller's only sign of it.
void log_skipped_value(const char *function, uint32_t index, double value, CoefficientVerdict verdict) {
    // The index is already checked by set_values, so this subscript is in range. The pointer may
    // still be null, which is why only the out_of_range branch reads the bounds through it.
    const CoefficientControlData *control = lens_state.coefficients[index].control_data();
    if (verdict == CoefficientVerdict::out_of_range)
        log_message(LOG_WARNING, "%s: c%u=%g skipped: it is outside its range [%g, %g]", function, index + 1, value,
                    control->min_value, control->max_value);
    else
        log_message(LOG_WARNING, "%s: c%u=%g skipped: %s", function, index + 1, value,
                    control ? "it is read-only" : "it has no control data, which makes it read-only");
}

// Stores the accepted values into `field`; true when a stored value changed.
bool store_values(const char *function, int32_t CoefficientEntry::*field, uint32_t count, const uint32_t *indices,
                  const double *values) {
    // Tracks changes in the fixed-point form, not in the doubles. With 16 fractional bits 0.5 is
    // stored as 32768, and setting 0.5 again leaves this false. When an index occurs twice the
    // later value wins, and this stays true even if that value restores the original one.
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i) {
        const CoefficientVerdict verdict = judge_coefficient(indices[i], values[i]);
        if (verdict != CoefficientVerdict::accepted) {
            log_skipped_value(function, indices[i], values[i], verdict);
            continue;
        }
        // Taken, even when equal to what the entry held: the caller has set it.
        if (field == automatic)
            lens_state.automatic_coefficients_set = true;
        CoefficientEntry &entry = lens_state.coefficients[indices[i]];
        // Converted only after the verdict, so NaN and values outside the control range never
        // reach the conversion.
        const int32_t stored = q_from_double(values[i], lens_state.math_frac_bits);
        if (stored != entry.*field) {
            entry.*field = stored;
            changed = true;
        }
    }
    return changed;
}

// Checks the call, stores the accepted values and resets the fit limit when
// one changed; -1 before anything changes for a bad call.
int set_values(const char *function, int32_t CoefficientEntry::*field, uint32_t count, const uint32_t *indices,
               const double *values) {
    // Comes before the count test, so an empty call on an uninitialised library still fails.
    if (!initialised_for(function))
        return -1;
    // An empty call succeeds here without its arrays being looked at.
    if (count == 0)
        return 0;
    if (!indices || !values || !indices_are_valid(function, count, indices))
        return -1;
    if (store_values(function, field, count, indices, values))
        reset_corner_fit_factor();
    return 0;
}

// Converts the chosen field of the requested entries to double. Unlike in set_values, a count of 0
// is an error. Every check precedes the first write, so a call that returns -1 leaves the output
// array as it was.
int get_values(const char *function, int32_t CoefficientEntry::*field, uint32_t count, const uint32_t *indices,
               double *values) {
    if (count == 0) {
        log_message(LOG_ERR, "%s: count is 0: there is nothing to read", function);
        return -1;
    }
    // With NULL indices the loop below uses i itself as the index, so this limit is what keeps it
    // inside the table. It applies to explicit indices as well, even repeated ones.
    if (count > lens_state.coefficient_count) {
        log_message(LOG_ERR, "%s: count %u is more than the %u coefficients of the configuration", function, count,
                    lens_state.coefficient_count);
        return -1;
    }
    if (!values || (indices && !indices_are_valid(function, count, indices)))
        return -1;
    for (uint32_t i = 0; i < count; ++i) {
        const CoefficientEntry &entry = lens_state.coefficients[indices ? indices[i] : i];
        values[i] = q_to_double(entry.*field, lens_state.math_frac_bits);
    }
    return 0;
}

} // namespace
} // namespace lc

using lc::lens_state;

extern "C" uint32_t lens_correction_get_number_coefficients(void) { return lens_state.coefficient_count; }

extern "C" int lens_correction_set_coefficients(uint32_t count, const uint32_t *indices, const double *values) {
    LC_RETURN_IF_NULL_ARRAY(indices, count, -1);
    LC_RETURN_IF_NULL_ARRAY(values, count, -1);
    // The name is spelled out because __func__ inside the lambda would name the lambda's call
    // operator.
    return lc::c_boundary("lens_correction_set_coefficients", -1, [=] {
        // Skipped values still count as success here. The new values are in lens_state before the
        // file is written, so a failed write returns -1 but does not undo them.
        if (lc::set_values("lens_correction_set_coefficients", lc::current, count, indices, values) != 0)
            return -1;
        // Written also when nothing changed, so the file always matches the state.
        return lc::write_configuration_file() == 0 ? 0 : -1;
    });
}

extern "C" int lens_correction_set_auto_coefficients(uint32_t count, const uint32_t *indices, const double *values) {
    LC_RETURN_IF_NULL_ARRAY(indices, count, -1);
    LC_RETURN_IF_NULL_ARRAY(values, count, -1);
    return lc::set_values(__func__, lc::automatic, count, indices, values);
}

extern "C" int lens_correction_set_default_coefficients(void) {
    return lc::c_boundary("lens_correction_set_default_coefficients", -1, [] {
        if (!lc::initialised_for("lens_correction_set_default_coefficients"))
            return -1;
        for (uint32_t i = 0; i < lens_state.coefficient_count; ++i) {
            auto &entry = lens_state.coefficients[i];
            // Only the presence of control data matters; judge_coefficient is not consulted, so a
            // read-only coefficient that has control data is reset as well. Entries without it
            // keep both values.
            if (entry.control) {
                entry.value = entry.auto_value =
                    lc::q_from_double(entry.control->default_value, lens_state.math_frac_bits);
                lens_state.automatic_coefficients_set = true;
            }
        }
        // A reset that did not reach the file is reported like any other.
        return lc::write_configuration_file();
    });
}

extern "C" int lens_correction_get_coefficients(uint32_t count, const uint32_t *indices, double *values) {
    // NULL indices name the first `count` coefficients.
    LC_RETURN_IF_NULL_ARRAY(values, count, -1);
    return lc::get_values(__func__, lc::current, count, indices, values);
}

extern "C" int lens_correction_get_auto_coefficients(uint32_t count, const uint32_t *indices, double *values) {
    // NULL indices name the first `count` coefficients.
    LC_RETURN_IF_NULL_ARRAY(values, count, -1);
    return lc::get_values(__func__, lc::automatic, count, indices, values);
}

extern "C" int lens_correction_get_coefficient_control_data(CoefficientControlData *records, uint32_t count) {
    // The count must match exactly, because records are filled by position and record i describes
    // coefficient i.
    if (count != lens_state.coefficient_count) {
        lc::log_message(LOG_ERR, "Coefficient control data-array must contain one element per coefficient");
        return -1;
    }
    LC_RETURN_IF_NULL_ARRAY(records, count, -1);
    for (uint32_t i = 0; i < count; ++i) {
        // A coefficient without control data leaves its record as the caller passed it.
        if (const CoefficientControlData *control = lens_state.coefficients[i].control_data())
            records[i] = *control;
    }
    return 0;
}
