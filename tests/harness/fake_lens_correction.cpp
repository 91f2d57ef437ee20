/*
 * Scripts a FakeService as the lens-correction service, with each method of the class naming only
 * a D-Bus method or signal and the interface being filled in here. The constructor gives every
 * method a working answer, and later calls replace single answers. Records travel as one tuple
 * layout, shared by replies and update signals.
 */
#include "harness/fake_lens_correction.hpp"

namespace lc::test {
namespace {

const char *const setters[] = {"SetParameters", "SetCoefficients", "SetEnabled",     "SetAutomatic",
                               "SetMode",       "SetAlignment",    "ResetToDefaults"};

} // namespace

// Record{7, {0.1, 0.2}, 11, -12} is sent as (7, 2, [0.1, 0.2], 11, -12); with a count of 3 the
// second field becomes 3 while the array keeps its two values.
GVariant *Record::to_variant() const {
    GVariantBuilder array;
    g_variant_builder_init(&array, G_VARIANT_TYPE("ad"));
    for (double value : values)
        g_variant_builder_add(&array, "d", value);
    return g_variant_new("(uuadii)", param_u, sent_count(), &array, param_i1, param_i2);
}

FakeLensCorrection::FakeLensCorrection() : service_(lens_correction_name, lens_correction_path) {
    for (const char *method : setters)
        service_.on(lens_correction_interface, method, Response::empty_reply());
    // The fields all differ, so a reader that mixes them up gets a visibly wrong value.
    const Record defaults{7, {0.1, -0.2, 0.3, -0.4}, 11, -12};
    reply_record("GetParameters", defaults);
    reply_record("GetLensCorrection", defaults);
    reply("GetAlignment", g_variant_new("(d)", 0.5));
    reply("GetAlignmentSupport", g_variant_new("(u)", 1u));
}

// The body is wrapped once, and the same value answers each later call until the method is
// scripted again.
void FakeLensCorrection::reply(const std::string &method, GVariant *body) {
    service_.on(lens_correction_interface, method, Response::reply(body));
}

void FakeLensCorrection::reply_record(const std::string &method, const Record &record) {
    reply(method, record.to_variant());
}

void FakeLensCorrection::fail(const std::string &method, const std::string &error_name) {
    service_.on(lens_correction_interface, method, Response::error(error_name));
}

// The call is still recorded, so a test can check that it arrived.
void FakeLensCorrection::never_answer(const std::string &method) {
    service_.on(lens_correction_interface, method, Response::no_reply());
}

void FakeLensCorrection::emit_update(const Record &record) { emit("LensCorrectionUpdated", record.to_variant()); }

void FakeLensCorrection::emit(const std::string &name, GVariant *body) {
    service_.emit_signal(lens_correction_interface, name, body);
}

} // namespace lc::test
