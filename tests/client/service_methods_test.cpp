// The eleven methods: what they send, what they make of the reply, and how
// they fail. Every case runs in both handle modes.
#include "client/client_test_support.hpp"
#include "client/last_call_error.hpp"

#include <memory>

namespace lc::test {
namespace {

// Member order matters: the service is built before the client, so it is there when the handle is
// made, and the client is destroyed first. The service sits behind a pointer so that a test can
// take it away while the handle lives on.
class ServiceMethodsTest : public ::testing::TestWithParam<ClientMode> {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies use the handle
    // without checking it.
    void SetUp() override { ASSERT_TRUE(client); }

    std::unique_ptr<FakeLensCorrection> service = std::make_unique<FakeLensCorrection>();
    Client client = make_client(GetParam());
};

// One row of the setter table. The lambdas capture nothing and therefore convert to plain function
// pointers; each fixes the arguments of its call, so the tests can run every setter in the same
// way.
struct SetterCase {
    const char *what;
    const char *method;
    int (*call)(LensCorrectionClient *);
    const char *sent; // the arguments as the service received them
};

const double two_values[] = {1.5, -2.0};
// Both entries carry index 2. Collecting them in a map on the way would lose one, while the
// expected text "{uint32 2: 0.25, 2: -0.75}" needs both in their order.
const uint32_t repeated_index[] = {2, 2};
const double repeated_values[] = {0.25, -0.75};

// The on/off setters reduce their argument to 0 or 1, so -3 and 42 both arrive as 1, while SetMode
// passes -2 through. The empty parameter list is expected as "@ad []", because an empty array
// shows its element type only through the annotation.
const SetterCase setter_cases[] = {
    {"parameters", "SetParameters",
     [](LensCorrectionClient *c) { return lens_correction_client_set_parameters(c, 2, two_values, 3, -4); },
     "(uint32 2, [1.5, -2.0], 3, -4)"},
    {"no parameter values", "SetParameters",
     [](LensCorrectionClient *c) { return lens_correction_client_set_parameters(c, 0, nullptr, 5, 6); },
     "(uint32 0, @ad [], 5, 6)"},
    {"a repeated index as two entries in order", "SetCoefficients",
     [](LensCorrectionClient *c) {
         return lens_correction_client_set_coefficients(c, 2, repeated_index, repeated_values);
     },
     "({uint32 2: 0.25, 2: -0.75},)"},
    {"enabled as 1", "SetEnabled", [](LensCorrectionClient *c) { return lens_correction_client_set_enabled(c, -3); },
     "(1,)"},
    {"disabled as 0", "SetEnabled", [](LensCorrectionClient *c) { return lens_correction_client_set_enabled(c, 0); },
     "(0,)"},
    {"automatic as 1", "SetAutomatic",
     [](LensCorrectionClient *c) { return lens_correction_client_set_automatic(c, 42); }, "(1,)"},
    {"a negative mode unchanged", "SetMode",
     [](LensCorrectionClient *c) { return lens_correction_client_set_mode(c, -2); }, "(-2,)"},
    {"the alignment", "SetAlignment",
     [](LensCorrectionClient *c) { return lens_correction_client_set_alignment(c, 0.375); }, "(0.375,)"},
    {"no arguments to reset", "ResetToDefaults",
     [](LensCorrectionClient *c) { return lens_correction_client_set_defaults(c); }, "()"},
};

TEST_P(ServiceMethodsTest, SettersSendTheirArgumentsAndSucceedOnAnyReply) {
    for (const auto &setter : setter_cases) {
        SCOPED_TRACE(setter.what);
        // SetParameters and SetEnabled each have two rows. Without clearing, the second row would
        // find two recorded calls and fail the size check below.
        service->service().clear_calls();
        // What a setter's reply holds is not read.
        service->reply(setter.method, g_variant_new("(s)", "ignored"));
        EXPECT_EQ(setter.call(client.get()), 0);
        const auto calls = service->calls(setter.method);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].interface, lens_correction_interface);
        EXPECT_EQ(calls[0].text(), setter.sent);
    }
}

TEST_P(ServiceMethodsTest, SettersReportAServiceErrorAsFailure) {
    for (const auto &setter : setter_cases) {
        SCOPED_TRACE(setter.what);
        // The "not supported" error is told apart only by SetAlignment, which returns 2 for it;
        // the other setters return -1.
        service->fail(setter.method, lens_correction_not_supported);
        const int expected = std::string(setter.method) == "SetAlignment" ? 2 : -1;
        EXPECT_EQ(setter.call(client.get()), expected);
        // Any other service error gives -1 for SetAlignment as well, so 2 cannot be a general
        // failure code.
        service->fail(setter.method, "com.quib.LensCorrection.Error.Failed");
        EXPECT_EQ(setter.call(client.get()), -1);
        // Kept for callers that tell the user why.
        ASSERT_NE(last_call_error(), nullptr);
        // g_dbus_error_get_remote_error returns a new string, which the String frees.
        String name(g_dbus_error_get_remote_error(last_call_error()));
        EXPECT_STREQ(name.get(), "com.quib.LensCorrection.Error.Failed");
        service->reply(setter.method, nullptr);
        // A call that succeeds clears the kept error, so a caller asking afterwards does not get
        // the reason of an earlier failure.
        EXPECT_EQ(setter.call(client.get()), 0);
        EXPECT_EQ(last_call_error(), nullptr);
    }
}

TEST_P(ServiceMethodsTest, SetCoefficientsWithNothingToSetMakesNoCall) {
    // The arrays are valid and hold two entries, so it is the count of 0 alone that makes the call
    // fail before anything is sent.
    EXPECT_EQ(lens_correction_client_set_coefficients(client.get(), 0, repeated_index, repeated_values), -1);
    EXPECT_TRUE(service->calls().empty());
}

using RecordGetter = int (*)(LensCorrectionClient *, uint32_t *, uint32_t *, double **, int32_t *, int32_t *);
// The two record getters share one signature, which lets each record test below run the same
// checks on both.
struct RecordGetterCase {
    const char *method;
    RecordGetter get;
};
const RecordGetterCase record_getters[] = {
    {"GetParameters", lens_correction_client_get_parameters},
    {"GetLensCorrection", lens_correction_client_get_lens_correction},
};

// The caller's outputs, preset so that a test sees what was written.
struct RecordOutputs {
    uint32_t param_u = 99, count = 99;
    // Points at a member of the same object as a mark for "not written". A null preset could not
    // tell an untouched output from one set to null. A copy of the struct would still point into
    // the original.
    double *values = reinterpret_cast<double *>(&unwritten);
    int32_t param_i1 = 99, param_i2 = 99;
    double unwritten = 0;
    // Hands the array to an owner that frees it, or gives an empty handle if values still holds
    // the mark, which must not be freed. Call it once at most: values is not reset, so a second
    // handle would free the same array again.
    Handle<double> owned() { return Handle<double>(values == &unwritten ? nullptr : values); }
    int get_with(RecordGetter get, LensCorrectionClient *client) {
        return get(client, &param_u, &count, &values, &param_i1, &param_i2);
    }
};

// All four getters, each with valid output pointers, return -1.
void expect_every_getter_fails(LensCorrectionClient *client) {
    RecordOutputs out;
    EXPECT_EQ(out.get_with(lens_correction_client_get_parameters, client), -1);
    EXPECT_EQ(out.get_with(lens_correction_client_get_lens_correction, client), -1);
    double alignment;
    uint32_t support;
    EXPECT_EQ(lens_correction_client_get_alignment(client, &alignment), -1);
    EXPECT_EQ(lens_correction_client_get_alignment_support(client, &support), -1);
}

TEST_P(ServiceMethodsTest, RecordGettersCopyTheRecordForTheCaller) {
    for (const auto &getter : record_getters) {
        SCOPED_TRACE(getter.method);
        // 4000000000 is above 2147483647, the largest int32, so it shows that param_u keeps the
        // full unsigned range.
        service->reply_record(getter.method, Record{4000000000u, {1.25, -0.5, 3.0}, -7, 8});
        RecordOutputs out;
        ASSERT_EQ(out.get_with(getter.get, client.get()), 0);
        // Ownership is taken before the next fatal check, so the array is freed even if that check
        // ends the test.
        Handle<double> values = out.owned();
        EXPECT_EQ(out.param_u, 4000000000u);
        ASSERT_EQ(out.count, 3u);
        ASSERT_NE(values.get(), nullptr);
        EXPECT_EQ(std::vector<double>(values.get(), values.get() + 3), (std::vector<double>{1.25, -0.5, 3.0}));
        EXPECT_EQ(out.param_i1, -7);
        EXPECT_EQ(out.param_i2, 8);
        EXPECT_EQ(service->calls(getter.method).at(0).text(), "()");
    }
}

TEST_P(ServiceMethodsTest, RecordGettersHandBackNoArrayForAnEmptyRecord) {
    for (const auto &getter : record_getters) {
        SCOPED_TRACE(getter.method);
        service->reply_record(getter.method, Record{1, {}, 2, 3});
        RecordOutputs out;
        ASSERT_EQ(out.get_with(getter.get, client.get()), 0);
        EXPECT_EQ(out.count, 0u);
        // The mark has to be replaced by null here, so a getter that merely skipped the output for
        // an empty record would fail.
        EXPECT_EQ(out.values, nullptr);
    }
}

TEST_P(ServiceMethodsTest, RecordGettersRejectARecordWhoseCountDisagreesWithItsArray) {
    // The last field overrides the count that is sent: the array holds two values while the count
    // says 3 in one record and 1 in the other. Trusting the 3 would make a caller read past the
    // array.
    const Record counts_one_too_many{1, {0.5, 0.25}, 2, 3, 3u};
    const Record counts_one_too_few{1, {0.5, 0.25}, 2, 3, 1u};
    for (const auto &getter : record_getters)
        for (const Record &record : {counts_one_too_many, counts_one_too_few}) {
            SCOPED_TRACE(getter.method);
            service->reply_record(getter.method, record);
            RecordOutputs out;
            EXPECT_EQ(out.get_with(getter.get, client.get()), -1);
            EXPECT_EQ(out.values, &out.unwritten) << "nothing is stored through values";
        }
}

TEST_P(ServiceMethodsTest, GettersRejectRepliesOfAnotherSignature) {
    // Each body is well formed but differs in type from what its getter expects. The table holds
    // functions, so a variant is made only when it is handed to the service.
    const std::pair<const char *, GVariant *(*)()> wrong_replies[] = {
        {"GetParameters", [] { return g_variant_new("(uuii)", 1u, 0u, 2, 3); }},
        {"GetLensCorrection", [] { return g_variant_new("(uuaii)", 1u, 0u, nullptr, 2, 3); }},
        {"GetAlignment", [] { return g_variant_new("(u)", 1u); }},
        {"GetAlignmentSupport", [] { return g_variant_new("(d)", 1.0); }},
    };
    for (const auto &[method, body] : wrong_replies)
        service->reply(method, body());
    RecordOutputs out;
    EXPECT_EQ(out.get_with(lens_correction_client_get_parameters, client.get()), -1);
    EXPECT_EQ(out.get_with(lens_correction_client_get_lens_correction, client.get()), -1);
    EXPECT_EQ(out.values, &out.unwritten);
    // The presets -1 and 99 show that a rejected reply leaves the scalar outputs untouched.
    double alignment = -1;
    EXPECT_EQ(lens_correction_client_get_alignment(client.get(), &alignment), -1);
    EXPECT_EQ(alignment, -1);
    uint32_t support = 99;
    EXPECT_EQ(lens_correction_client_get_alignment_support(client.get(), &support), -1);
    EXPECT_EQ(support, 99u);
}

TEST_P(ServiceMethodsTest, ScalarGettersReadTheirReply) {
    // 0.625 is 5/8 and exact in binary, so comparing for equality is sound.
    service->reply("GetAlignment", g_variant_new("(d)", 0.625));
    service->reply("GetAlignmentSupport", g_variant_new("(u)", 3u));
    double alignment = 0;
    uint32_t support = 0;
    EXPECT_EQ(lens_correction_client_get_alignment(client.get(), &alignment), 0);
    EXPECT_EQ(alignment, 0.625);
    EXPECT_EQ(lens_correction_client_get_alignment_support(client.get(), &support), 0);
    EXPECT_EQ(support, 3u);
}

TEST_P(ServiceMethodsTest, GettersReportAServiceErrorAsFailure) {
    for (const char *method : {"GetParameters", "GetLensCorrection", "GetAlignment", "GetAlignmentSupport"})
        service->fail(method, lens_correction_not_supported);
    expect_every_getter_fails(client.get());
}

TEST_P(ServiceMethodsTest, GettersWithAMissingPointerMakeNoCall) {
    // These stay uninitialised because each call below must return before it uses any of them.
    uint32_t u, count, support;
    double *values;
    int32_t i1, i2;
    double alignment;
    for (const auto &getter : record_getters) {
        EXPECT_EQ(getter.get(nullptr, &u, &count, &values, &i1, &i2), -1);
        EXPECT_EQ(getter.get(client.get(), nullptr, &count, &values, &i1, &i2), -1);
        EXPECT_EQ(getter.get(client.get(), &u, nullptr, &values, &i1, &i2), -1);
        EXPECT_EQ(getter.get(client.get(), &u, &count, nullptr, &i1, &i2), -1);
        EXPECT_EQ(getter.get(client.get(), &u, &count, &values, nullptr, &i2), -1);
        EXPECT_EQ(getter.get(client.get(), &u, &count, &values, &i1, nullptr), -1);
    }
    EXPECT_EQ(lens_correction_client_get_alignment(nullptr, &alignment), -1);
    EXPECT_EQ(lens_correction_client_get_alignment(client.get(), nullptr), -1);
    EXPECT_EQ(lens_correction_client_get_alignment_support(nullptr, &support), -1);
    EXPECT_EQ(lens_correction_client_get_alignment_support(client.get(), nullptr), -1);
    // One check at the end covers all the calls above: a getter that tested its pointers only
    // after the reply would have left a recorded call.
    EXPECT_TRUE(service->calls().empty());
}

TEST_P(ServiceMethodsTest, EveryMethodFailsWhileTheServiceIsAbsent) {
    // The handle was made while the service was there, so this covers a service that goes away
    // later, not a failed creation.
    service.reset();
    for (const auto &setter : setter_cases) {
        SCOPED_TRACE(setter.what);
        EXPECT_EQ(setter.call(client.get()), -1);
    }
    expect_every_getter_fails(client.get());
}

INSTANTIATE_TEST_SUITE_P(BothModes, ServiceMethodsTest,
                         ::testing::Values(ClientMode::private_context, ClientMode::synchronous), mode_name);

} // namespace
} // namespace lc::test
