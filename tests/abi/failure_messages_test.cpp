// Every exported function that can fail, called so that it fails or skips
// what it was given: it returns its failure value (or its success, for a
// skipped value) and logs exactly one line that says why. A client call's
// line ends in the thread's last error, which the accessors give. The
// table names every export of the version script, those that cannot fail
// with the reason.
#include "abi/version_script_exports.hpp"
#include "harness/fake_lens_correction.hpp"
#include "harness/library_fixture.hpp"
#include "lens_correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace lc::test {
namespace {

// The one error name that refuse() scripts and refused_line() expects, so the scripted answer and
// the expected log line agree by construction.
constexpr const char *invalid_value = "com.quib.LensCorrection.Error.InvalidValue";
// Starts with the colon because it is appended to a function's name. The entries wrap that name in
// std::string first, since two C strings cannot be joined with +.
constexpr const char *not_initialised = ": the library is not initialised (lens_correction_init has not succeeded)";

// What each failing call is handed. Both members are borrowed from the running test, and the same
// pair serves every entry, so an answer one entry scripts on the fake is still there when the next
// one runs.
struct Environment {
    LensCorrectionClient *client;
    FakeLensCorrection &service;
};

// One way to make a function fail or skip a value. The members are filled by position in the
// table, so their order matters; `loaded` comes last so that entries can leave it out.
struct FailingCall {
    const char *what;
    std::function<long(Environment &)> call;
    // Compared exactly. It is 0 for a skipped value, -1 for a failure, and 2 for the alignment
    // call that the service does not support. The calls widen their results with long{...}, which
    // would not compile if the conversion could lose a value.
    long result;
    // Severity and full text, both compared. The skipped values expect LOG_WARNING along with the
    // result 0; the failures expect LOG_ERR.
    LogEntry line;
    bool loaded = true; // false: before any lens_correction_init
};

// An entry has either failing calls or a reason why it has none. TheTableHoldsEveryExport rejects
// an entry with both or with neither.
struct ExportedFunction {
    const char *name;
    std::vector<FailingCall> failing_calls; // none: `cannot_fail` says why
    // The check looks only at whether this is null; the text is for the reader of the table.
    const char *cannot_fail = nullptr;
};

// Indices count from 0, while the log lines name coefficients from 1: index 0 is reported as c1
// and index 1 as c2.
const uint32_t index_0[] = {0};
const uint32_t index_1[] = {1};
// Past the end of the sample configuration, which has 4 coefficients, so the index is what gets
// refused, before the value plays a part in the message.
const uint32_t index_9[] = {9};
// Outside c2's range of [-1, 1], so the setters skip it. The client calls also send it, but there
// the scripted refusal decides the outcome.
const double seven[] = {7.0};
const double one_and_a_half[] = {1.5};
// Sized for a 1920 by 1080 image: 17920 is the table size the C test expects for it, which makes
// 8960 elements of two bytes. The failing entry sets the image size to 0 by 0, but the buffer is
// large enough for the usual size too.
uint16_t table_buffer[17920 / 2];
// Stands in for all four margin outputs at once, as their values are not looked at.
int32_t margin;
// This and the next three are targets for the getters' outputs. The test judges a call by its
// result, its log line and the last error, so nothing reads what ends up here and one variable can
// serve several arguments.
uint32_t u;
int32_t i;
double *values;
double d;
// Four records for the four coefficients, though the entry passes a count of 3. The refusal is
// thus about the count given, and writing four records would still stay inside the array.
CoefficientControlData records[4];

// The service refuses `method` with InvalidValue and this message.
void refuse(Environment &env, const char *method, const char *message) {
    env.service.service().on(lens_correction_interface, method, Response::error(invalid_value, message));
}

// Builds the line expected for a refused client call: function, error name, message, joined by a
// colon and a space. For SetMode with 7 it ends in "InvalidValue: mode 7 is not 0, 1 or 2".
LogEntry refused_line(const std::string &function, const char *message) {
    return {LOG_ERR, function + ": " + invalid_value + ": " + message};
}

// A method function whose call the service refuses.
FailingCall refused_method(const std::string &function, const char *method, long (*call)(LensCorrectionClient *),
                           long result = -1) {
    // The same text is scripted as the service's message and expected in the log, for example
    // "SetEnabled refused". This shows that the message travels from the service through the
    // client to the log unchanged.
    const std::string message = std::string(method) + " refused";
    return {"the service refuses it",
            [=](Environment &env) {
                // Scripted when the entry runs, not when the table is built, because the fake
                // exists only inside the test. The lambda outlives this function, so it captures
                // by copy; of `method` it copies just the pointer, which is fine for the string
                // literals the table passes.
                refuse(env, method, message.c_str());
                // `call` is a plain function pointer, which accepts only lambdas without captures.
                // That is why the calls reach their output arguments through the variables at
                // namespace scope.
                return call(env.client);
            },
            result, refused_line(function, message.c_str())};
}

// The expected lines depend on the sample configuration: 4 coefficients, c1 read-only, c2 limited
// to [-1, 1]. Entries run in table order within a pass. Where two entries script the same method,
// as for SetAlignment, the second relies on its script replacing the first.
const std::vector<ExportedFunction> exported_functions = {
    {"lens_correction_init", {}, "its failures are covered by the state's tests: the reason, then a summary line"},
    {"lens_correction_update",
     {{"before any lens_correction_init",
       [](auto &) { return long{lens_correction_update()}; },
       -1,
       {LOG_ERR, std::string("lens_correction_update") + not_initialised},
       false}}},
    {"lens_correction_free", {}, "it cannot fail"},
    {"lens_correction_get_number_coefficients", {}, "it cannot fail"},
    {"lens_correction_set_coefficients",
     {{"c2 out of its range",
       [](auto &) { return long{lens_correction_set_coefficients(1, index_1, seven)}; },
       0,
       {LOG_WARNING, "lens_correction_set_coefficients: c2=7 skipped: it is outside its range [-1, 1]"}},
      {"c1 read-only",
       [](auto &) { return long{lens_correction_set_coefficients(1, index_0, one_and_a_half)}; },
       0,
       {LOG_WARNING, "lens_correction_set_coefficients: c1=1.5 skipped: it is read-only"}},
      {"an index out of range",
       [](auto &) { return long{lens_correction_set_coefficients(1, index_9, seven)}; },
       -1,
       {LOG_ERR, "lens_correction_set_coefficients: coefficient index 9 is not below the 4 coefficients of the "
                 "configuration"}},
      {"before any lens_correction_init",
       [](auto &) { return long{lens_correction_set_coefficients(1, index_1, seven)}; },
       -1,
       {LOG_ERR, std::string("lens_correction_set_coefficients") + not_initialised},
       false}}},
    {"lens_correction_set_auto_coefficients",
     {{"c2 out of its range",
       [](auto &) { return long{lens_correction_set_auto_coefficients(1, index_1, seven)}; },
       0,
       {LOG_WARNING, "lens_correction_set_auto_coefficients: c2=7 skipped: it is outside its range [-1, 1]"}},
      {"an index out of range",
       [](auto &) { return long{lens_correction_set_auto_coefficients(1, index_9, seven)}; },
       -1,
       {LOG_ERR, "lens_correction_set_auto_coefficients: coefficient index 9 is not below the 4 coefficients of the "
                 "configuration"}},
      {"before any lens_correction_init",
       [](auto &) { return long{lens_correction_set_auto_coefficients(1, index_1, seven)}; },
       -1,
       {LOG_ERR, std::string("lens_correction_set_auto_coefficients") + not_initialised},
       false}}},
    {"lens_correction_set_default_coefficients",
     {{"before any lens_correction_init",
       [](auto &) { return long{lens_correction_set_default_coefficients()}; },
       -1,
       {LOG_ERR, std::string("lens_correction_set_default_coefficients") + not_initialised},
       false}}},
    {"lens_correction_get_coefficients",
     {{"count 0",
       [](auto &) { return long{lens_correction_get_coefficients(0, nullptr, &d)}; },
       -1,
       {LOG_ERR, "lens_correction_get_coefficients: count is 0: there is nothing to read"}},
      {"more than there are",
       [](auto &) {
           // Has room for the five values asked for, so the count is refused for exceeding the 4
           // coefficients and not because of the buffer.
           double five[5];
           // The NULL index array is not what gets reported: the one expected line is about the
           // count.
           return long{lens_correction_get_coefficients(5, nullptr, five)};
       },
       -1,
       {LOG_ERR, "lens_correction_get_coefficients: count 5 is more than the 4 coefficients of the configuration"}},
      {"an index out of range",
       [](auto &) { return long{lens_correction_get_coefficients(1, index_9, &d)}; },
       -1,
       {LOG_ERR, "lens_correction_get_coefficients: coefficient index 9 is not below the 4 coefficients of the "
                 "configuration"}}}},
    {"lens_correction_get_auto_coefficients",
     {{"an index out of range",
       [](auto &) { return long{lens_correction_get_auto_coefficients(1, index_9, &d)}; },
       -1,
       {LOG_ERR, "lens_correction_get_auto_coefficients: coefficient index 9 is not below the 4 coefficients of the "
                 "configuration"}}}},
    {"lens_correction_get_coefficient_control_data",
     {{"one record short",
       [](auto &) { return long{lens_correction_get_coefficient_control_data(records, 3)}; },
       -1,
       {LOG_ERR, "Coefficient control data-array must contain one element per coefficient"}}}},
    {"lens_correction_set_optical_axis",
     {{"outside the image",
       [](auto &) { return long{lens_correction_set_optical_axis(0, 540, 1100)}; },
       -1,
       {LOG_ERR, "lens_correction_set_optical_axis: incorrect optical axis values\n"}},
      {"before any lens_correction_init",
       [](auto &) { return long{lens_correction_set_optical_axis(960, 540, 1100)}; },
       -1,
       {LOG_ERR, std::string("lens_correction_set_optical_axis") + not_initialised},
       false}}},
    {"lens_correction_get_optical_axis", {}, "it fails only for a NULL pointer (null arguments test)"},
    {"lens_correction_get_opt_axis_wo_sensor_analysis_status", {}, "it cannot fail"},
    {"lens_correction_get_alignment_support", {}, "it fails only for a NULL pointer (null arguments test)"},
    {"lens_correction_set_alignment",
     {{"NaN",
       [](auto &) { return long{lens_correction_set_alignment(std::nan(""))}; },
       -1,
       {LOG_ERR, "lens_correction_set_alignment: NaN is no alignment (0 to 1)"}},
      {"before any lens_correction_init",
       [](auto &) { return long{lens_correction_set_alignment(0.5)}; },
       -1,
       {LOG_ERR, std::string("lens_correction_set_alignment") + not_initialised},
       false}}},
    {"lens_correction_get_alignment", {}, "it fails only for a NULL pointer (null arguments test)"},
    {"lens_correction_get_mode", {}, "it cannot fail"},
    {"lens_correction_set_mode",
     {{"mode 5",
       [](auto &) { return long{lens_correction_set_mode(5)}; },
       -1,
       {LOG_ERR, "lens_correction_set_mode: mode 5 is not 0, 1 or 2"}},
      {"before any lens_correction_init",
       [](auto &) { return long{lens_correction_set_mode(1)}; },
       -1,
       {LOG_ERR, std::string("lens_correction_set_mode") + not_initialised},
       false}}},
    {"lens_correction_should_disable_stabilization", {}, "it cannot fail"},
    {"lens_correction_calculate_lens_corrected_point_i", {}, "it fails only for a NULL pointer (null arguments test)"},
    {"lens_correction_init_table", {}, "it refuses no size"},
    {"lens_correction_calculate_transformation_table",
     {{"no image size",
       [](auto &) {
           // Takes the image size away so that the calculation has nothing to work with; its line
           // then shows the length 0 next to the axis (960, 540). The test sets 1920 by 1080 again
           // before each entry, so this does not leak into the next one. The setting itself may
           // not log, since only one line is expected.
           lens_correction_init_table(0, 0);
           return long{
               lens_correction_calculate_transformation_table(table_buffer, &margin, &margin, &margin, &margin)};
       },
       -1,
       {LOG_ERR, "calculate_transformation_table_value: optical axis (960.000000, 540.000000) length 0.000000"}}}},
    {"lens_correction_calculate_lens_corrected_fov", {}, "it fails only for a NULL pointer (null arguments test)"},
    {"lens_correction_calculate_crop_factor", {}, "it cannot fail"},
    {"lens_correction_get_hw_frac_bits", {}, "it cannot fail"},
    {"lens_correction_client_get_type", {}, "its failures are covered by the block-type tests"},
    {"lens_correction_client_set_init", {}, "it fails only without a system bus (the client's no-bus test)"},
    {"lens_correction_client_set_free", {}, "it cannot fail"},
    {"lens_correction_client_set_parameters",
     {refused_method(
         "lens_correction_client_set_parameters", "SetParameters",
         [](LensCorrectionClient *c) { return long{lens_correction_client_set_parameters(c, 1, seven, 0, 0)}; })}},
    {"lens_correction_client_get_parameters",
     {refused_method("lens_correction_client_get_parameters", "GetParameters",
                     [](LensCorrectionClient *c) {
                         return long{lens_correction_client_get_parameters(c, &u, &u, &values, &i, &i)};
                     }),
      {"a count that differs from the array",
       [](Environment &env) {
           // Replaces the refusal the entry before it scripted. The reply carries two values but
           // claims the count 3. The service reports no error here: the client finds the mismatch,
           // which is why the line has a D-Bus error name instead of the service's own.
           env.service.reply_record("GetParameters", Record(2, {1.0, 0.5}, 3, 4, 3));
           return long{lens_correction_client_get_parameters(env.client, &u, &u, &values, &i, &i)};
       },
       -1,
       {LOG_ERR, "lens_correction_client_get_parameters: org.freedesktop.DBus.Error.InvalidArgs: the reply to "
                 "GetParameters gives the count 3 for 2 values"}}}},
    {"lens_correction_client_get_lens_correction",
     {refused_method("lens_correction_client_get_lens_correction", "GetLensCorrection",
                     [](LensCorrectionClient *c) {
                         return long{lens_correction_client_get_lens_correction(c, &u, &u, &values, &i, &i)};
                     })}},
    {"lens_correction_client_set_coefficients",
     {refused_method(
          "lens_correction_client_set_coefficients", "SetCoefficients",
          [](LensCorrectionClient *c) { return long{lens_correction_client_set_coefficients(c, 1, index_1, seven)}; }),
      {"count 0",
       [](Environment &env) { return long{lens_correction_client_set_coefficients(env.client, 0, index_1, seven)}; },
       -1,
       {LOG_ERR, "lens_correction_client_set_coefficients: org.freedesktop.DBus.Error.InvalidArgs: count is 0: there "
                 "is no coefficient to send"}}}},
    {"lens_correction_client_set_enabled",
     {refused_method("lens_correction_client_set_enabled", "SetEnabled",
                     [](LensCorrectionClient *c) { return long{lens_correction_client_set_enabled(c, 1)}; })}},
    {"lens_correction_client_set_automatic",
     {refused_method("lens_correction_client_set_automatic", "SetAutomatic",
                     [](LensCorrectionClient *c) { return long{lens_correction_client_set_automatic(c, 1)}; })}},
    {"lens_correction_client_set_mode",
     {{"mode 7",
       [](Environment &env) {
           // Scripted by hand instead of through refused_method, whose message would be "SetMode
           // refused". Here the line is to carry a message that names the bad value.
           refuse(env, "SetMode", "mode 7 is not 0, 1 or 2");
           return long{lens_correction_client_set_mode(env.client, 7)};
       },
       -1, refused_line("lens_correction_client_set_mode", "mode 7 is not 0, 1 or 2")}}},
    {"lens_correction_client_set_alignment",
     {refused_method("lens_correction_client_set_alignment", "SetAlignment",
                     [](LensCorrectionClient *c) { return long{lens_correction_client_set_alignment(c, 0.5)}; }),
      {"not supported",
       [](Environment &env) {
           // The error name alone turns the result into 2 where other errors give -1, so a caller
           // can tell a missing feature from a failed call. The text "scripted error" in the
           // expected line is the message the fake attaches.
           env.service.fail("SetAlignment", lens_correction_not_supported);
           return long{lens_correction_client_set_alignment(env.client, 0.5)};
       },
       2,
       {LOG_ERR,
        std::string("lens_correction_client_set_alignment: ") + lens_correction_not_supported + ": scripted error"}}}},
    {"lens_correction_client_get_alignment",
     {refused_method("lens_correction_client_get_alignment", "GetAlignment",
                     [](LensCorrectionClient *c) { return long{lens_correction_client_get_alignment(c, &d)}; }),
      {"a reply of another type",
       [](Environment &env) {
           // The call itself succeeds, but its reply holds a string where a double belongs. The
           // client has to check the type before it reads the value, and reports the mismatch as
           // InvalidSignature.
           env.service.reply("GetAlignment", g_variant_new("(s)", "half"));
           return long{lens_correction_client_get_alignment(env.client, &d)};
       },
       -1,
       {LOG_ERR, "lens_correction_client_get_alignment: org.freedesktop.DBus.Error.InvalidSignature: the reply to "
                 "GetAlignment is (s), not the (d) the method returns"}}}},
    {"lens_correction_client_get_alignment_support",
     {refused_method(
         "lens_correction_client_get_alignment_support", "GetAlignmentSupport",
         [](LensCorrectionClient *c) { return long{lens_correction_client_get_alignment_support(c, &u)}; })}},
    {"lens_correction_client_set_defaults",
     {refused_method("lens_correction_client_set_defaults", "ResetToDefaults",
                     [](LensCorrectionClient *c) { return long{lens_correction_client_set_defaults(c)}; })}},
    {"lens_correction_client_register_updated_callback", {}, "it fails only for a NULL pointer (null arguments test)"},
    {"lens_correction_client_free_updated_callback", {}, "it cannot fail"},
    {"lens_correction_client_last_error", {}, "it cannot fail"},
    {"lens_correction_client_last_error_name", {}, "it cannot fail"},
    {"lens_correction_client_last_error_message", {}, "it cannot fail"},
};

// Guards the table itself, without loading the library's state: a new export has to be given
// failing calls or a reason before this passes.
TEST(FailureMessages, TheTableHoldsEveryExport) {
    std::set<std::string> listed;
    for (const auto &function : exported_functions) {
        // A set drops duplicates silently, so the result of the insertion is checked; otherwise a
        // function listed twice would go unnoticed in the comparison below.
        EXPECT_TRUE(listed.insert(function.name).second) << function.name << " twice";
        // Holds when exactly one of the two is given. With failing calls the left side is false,
        // so the reason has to be null; without them the left side is true, so there has to be a
        // reason.
        EXPECT_NE(function.failing_calls.empty(), function.cannot_fail == nullptr) << function.name;
    }
    // Works in both directions: it fails for an export without an entry and for an entry whose
    // function is no longer exported.
    EXPECT_EQ(listed, exports_of_version_script());
}

class FailureMessagesTest : public LibraryTest {};

// Runs the table in two passes, first without a state and then with the sample configuration
// loaded, against one client and one fake service that live through both.
TEST_F(FailureMessagesTest, EachFailureLogsOneLineWithItsReason) {
    FakeLensCorrection service;
    LensCorrectionClient *client = lens_correction_client_set_init(1);
    // Stops here if there is no client, since the client entries would otherwise fail for the NULL
    // handle and not for their own reason.
    ASSERT_NE(client, nullptr);
    Environment env{client, service};
    // The pass without a state has to come first: once init_with has run, the calls marked `loaded
    // = false` would find an initialised library and no longer fail as expected.
    for (const bool loaded : {false, true}) {
        if (loaded) {
            init_with(sample_configuration);
        }
        for (const auto &function : exported_functions) {
            for (const auto &failing : function.failing_calls) {
                // An entry matches one of the two passes, so it runs exactly once.
                if (failing.loaded != loaded)
                    continue;
                SCOPED_TRACE(std::string(function.name) + ", " + failing.what);
                // Undoes the 0 by 0 size that the transformation table's entry leaves behind. It
                // stands before the clearing of the log, so that a line it might write is not
                // counted.
                lens_correction_init_table(1920, 1080);
                log.clear();
                EXPECT_EQ(failing.call(env), failing.result);
                // Compares the whole log, so a missing line, a second line, another severity and
                // another wording all fail, and describe() shows what was logged instead.
                EXPECT_EQ(log.entries(), std::vector<LogEntry>{failing.line}) << describe(log.entries());
                // The last error belongs to the client calls, so the library's own functions are
                // not checked for it. It is read straight after the call, before another client
                // call can change it.
                if (std::string(function.name).starts_with("lens_correction_client_")) {
                    // The line is the function's name and the thread's last error.
                    ASSERT_NE(lens_correction_client_last_error(), nullptr);
                    EXPECT_EQ(std::string(function.name) + ": " + lens_correction_client_last_error(),
                              failing.line.text);
                    // The combined text is the error's name and message joined by a colon and a
                    // space, so all three accessors have to describe the same failure.
                    EXPECT_EQ(std::string(lens_correction_client_last_error_name()) + ": " +
                                  lens_correction_client_last_error_message(),
                              lens_correction_client_last_error());
                }
            }
        }
    }
    lens_correction_client_set_free(client);
}

} // namespace
} // namespace lc::test
