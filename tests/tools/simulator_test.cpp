// lens-correction-sim on the private bus, exercised through the library's
// own client family, raw D-Bus calls where the error names matter, and the
// tool's online subcommands.
#include "base/handle.hpp"
#include "client/update_subscription.hpp"
#include "harness/log_capture.hpp"
#include "lens_correction.h"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lc::test {
namespace {

constexpr const char *service = "com.quib.LensCorrection";
constexpr const char *path = "/com/quib/LensCorrection";

// Comparison is exact, doubles included. That works because the expected coefficients are
// multiples of 1/65536: 0.1199951171875 is 7864/65536 and -0.0099945068359375 is -655/65536, and a
// double holds both without rounding.
struct Record {
    uint32_t mode = 0;
    std::vector<double> coefficients;
    int32_t x = 0, y = 0;
    bool operator==(const Record &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Record &r) {
    out << "mode " << r.mode << " axis " << r.x << "," << r.y << " coefficients";
    for (const double c : r.coefficients)
        out << " " << c;
    return out;
}

using RecordGetter = int (*)(LensCorrectionClient *, uint32_t *, uint32_t *, double **, int32_t *, int32_t *);

// The order of the members is the order of start-up: the simulator needs the camera's root, and
// the client is made once the simulator is constructed. Teardown runs the other way: the
// destructor's body frees the client first, then the simulator goes before the camera it was
// started on.
class SimulatorTest : public ::testing::Test {
  protected:
    SimulatorTest() : simulator(camera.root()), client(lens_correction_client_set_init(1)) {}
    ~SimulatorTest() override { lens_correction_client_set_free(client); }

    Record get(RecordGetter getter = lens_correction_client_get_parameters) {
        Record record;
        uint32_t count = 0;
        double *values = nullptr;
        EXPECT_EQ(getter(client, &record.mode, &count, &values, &record.x, &record.y), 0);
        // The array handed back is the caller's to release. The handle keeps it until the function
        // returns, after assign has copied the values.
        Handle<double> owned(values);
        record.coefficients.assign(values, values + count);
        return record;
    }

    // The D-Bus error name of a call, or "" when it succeeded.
    std::string error_of(const char *method, GVariant *arguments) {
        // Calls the service without the client library in between, so its error name can be seen.
        // A floating variant passed as arguments is consumed by the call, so each one serves for
        // one call.
        Error error;
        Handle<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error.out()));
        Handle<GVariant> reply(g_dbus_connection_call_sync(bus.get(), service, path, service, method, arguments,
                                                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
        if (reply)
            return "";
        // Null when no D-Bus error name can be found for the error; the message then stands in, so
        // that the failure still shows. The returned string is a copy, made before the handles let
        // go of the text.
        String name(g_dbus_error_get_remote_error(error.get()));
        return name ? name.get() : error->message;
    }

    LogCapture log; // the client's messages stay out of the machine's syslog
    SampleCamera camera;
    Simulator simulator;
    LensCorrectionClient *client;
};

const std::vector<double> sample_coefficients{1, 0, 0.1199951171875, -0.0099945068359375};

TEST_F(SimulatorTest, StartsWithTheFirstStartTakeoverAndServesTheConfiguredParameters) {
    EXPECT_EQ(simulator.report().at("first_start"), "yes");
    EXPECT_EQ(simulator.report().at("optical_axis"), "962,538,1100");
    EXPECT_EQ(simulator.report().at("configuration"), camera.configuration_path());
    EXPECT_EQ(camera.key("SensorAnalysisReadStatus", "SensorAnalysisRead"), "1");
    EXPECT_EQ(camera.key("OpticalAxis", "x"), "962");

    ASSERT_NE(client, nullptr);
    // The parentheses round each expected record are needed: the preprocessor splits macro
    // arguments at commas inside braces, but not inside parentheses.
    EXPECT_EQ(get(), (Record{0, sample_coefficients, 962, 538}));
    EXPECT_EQ(get(lens_correction_client_get_lens_correction), (Record{0, sample_coefficients, 962, 538}));
    uint32_t support = 0;
    EXPECT_EQ(lens_correction_client_get_alignment_support(client, &support), 0);
    EXPECT_EQ(support, 1u);
    // The camera's other services answer the library too.
    String block_type(lens_correction_client_get_type());
    ASSERT_TRUE(block_type);
    EXPECT_STREQ(block_type.get(), "quib-sim");
}

TEST_F(SimulatorTest, ChangesReachTheConfigurationAndTheRecords) {
    // Indices count from 0 while the keys count from c1, so index 2 is c3 and index 1 is c2.
    // Giving them out of order shows that a value goes by its index, not its place.
    const uint32_t indices[] = {2, 1};
    const double values[] = {0.25, 0.125};
    EXPECT_EQ(lens_correction_client_set_coefficients(client, 2, indices, values), 0);
    EXPECT_EQ(camera.key("Coefficients", "c3"), "0.25");
    EXPECT_EQ(camera.key("Coefficients", "c2"), "0.125");

    // Three values for four coefficients: c1 to c3 are replaced, which puts c2 back from 0.125 to
    // 0, and c4 keeps its -0.0099945068359375. The 0.1 comes back as 6554/65536, the nearest step.
    const double parameters[] = {1, 0, 0.1};
    EXPECT_EQ(lens_correction_client_set_parameters(client, 3, parameters, 900, 500), 0);
    EXPECT_EQ(get(), (Record{0, {1, 0, 0.100006103515625, -0.0099945068359375}, 900, 500}));
    EXPECT_EQ(camera.key("OpticalAxis", "x"), "900");
    EXPECT_EQ(camera.key("OpticalAxis", "r"), "1100");

    EXPECT_EQ(lens_correction_client_set_mode(client, 1), 0);
    EXPECT_EQ(camera.key("Control", "Mode"), "1");
    EXPECT_EQ(lens_correction_client_set_alignment(client, 0.25), 0);
    double alignment = 0;
    EXPECT_EQ(lens_correction_client_get_alignment(client, &alignment), 0);
    EXPECT_EQ(alignment, 0.25);
    EXPECT_EQ(camera.key("Alignment", "CropFactor"), "0.25");

    EXPECT_EQ(lens_correction_client_set_defaults(client), 0);
    // The default c3 is also 0.1, the value just set, so c4 going to 0 is the change that shows
    // here.
    EXPECT_EQ(get().coefficients, (std::vector<double>{1, 0, 0.100006103515625, 0}));
}

TEST_F(SimulatorTest, AutomaticAndEnabledSelectTheCorrectionInEffect) {
    // Mode 1 rather than the initial 0, so that leaving automatic can be told from a reset to the
    // start value.
    EXPECT_EQ(lens_correction_client_set_mode(client, 1), 0);
    EXPECT_EQ(lens_correction_client_set_automatic(client, 1), 0);
    EXPECT_EQ(get().mode, 2u);
    // The simulated lens reports the configured coefficients as automatic ones.
    const uint32_t index = 2;
    const double value = 0.3;
    EXPECT_EQ(lens_correction_client_set_coefficients(client, 1, &index, &value), 0);
    EXPECT_EQ(get(lens_correction_client_get_lens_correction).coefficients, sample_coefficients);
    EXPECT_EQ(lens_correction_client_set_automatic(client, 0), 0);
    EXPECT_EQ(get().mode, 1u) << "SetAutomatic(0) returns to the mode before";

    // Switching off empties the correction in effect but leaves the four configured coefficients
    // readable, which is why both getters are asked.
    EXPECT_EQ(lens_correction_client_set_enabled(client, 0), 0);
    EXPECT_EQ(get(lens_correction_client_get_lens_correction).coefficients, std::vector<double>{});
    EXPECT_EQ(get().coefficients.size(), 4u);
    EXPECT_EQ(lens_correction_client_set_enabled(client, 1), 0);
    EXPECT_EQ(get(lens_correction_client_get_lens_correction).coefficients.size(), 4u);
}

TEST_F(SimulatorTest, RefusedValuesGetTheServiceErrorAndChangeNothing) {
    const std::string before = camera.configuration();
    struct Case {
        const char *method;
        GVariant *arguments;
        const char *error;
    };
    // The builders are not cleared by hand: g_variant_new takes the address for the a{ud} part and
    // ends the builder, so each can be used in one case only.
    GVariantBuilder too_large;
    g_variant_builder_init(&too_large, G_VARIANT_TYPE("a{ud}"));
    g_variant_builder_add(&too_large, "{ud}", 0u, 1.0);
    g_variant_builder_add(&too_large, "{ud}", 2u, 0.9);
    GVariantBuilder unknown;
    g_variant_builder_init(&unknown, G_VARIANT_TYPE("a{ud}"));
    // Four coefficients have the indices 0 to 3, so 4 is the first one past the end.
    g_variant_builder_add(&unknown, "{ud}", 4u, 0.0);
    const double three[] = {1, 0, 0.1};
    // The two SetParameters cases fail for different reasons: the first announces 2 coefficients
    // and brings 3, the second has a matching count but an axis x of 0.
    const Case cases[] = {
        {"SetCoefficients", g_variant_new("(a{ud})", &too_large), "com.quib.LensCorrection.Error.InvalidValue"},
        {"SetCoefficients", g_variant_new("(a{ud})", &unknown), "com.quib.LensCorrection.Error.InvalidValue"},
        {"SetMode", g_variant_new("(i)", 3), "com.quib.LensCorrection.Error.InvalidValue"},
        {"SetMode", g_variant_new("(i)", -1), "com.quib.LensCorrection.Error.InvalidValue"},
        {"SetParameters",
         g_variant_new("(u@adii)", 2u, g_variant_new_fixed_array(G_VARIANT_TYPE_DOUBLE, three, 3, sizeof(double)), 900,
                       500),
         "com.quib.LensCorrection.Error.InvalidValue"},
        {"SetParameters",
         g_variant_new("(u@adii)", 3u, g_variant_new_fixed_array(G_VARIANT_TYPE_DOUBLE, three, 3, sizeof(double)), 0,
                       500),
         "com.quib.LensCorrection.Error.InvalidValue"},
        {"SetAlignment", g_variant_new("(d)", g_strtod("nan", nullptr)), "com.quib.LensCorrection.Error.InvalidValue"},
        // Arguments of another signature never reach the service's code.
        {"SetMode", g_variant_new("(u)", 1u), "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(error_of(c.method, c.arguments), c.error) << c.method;
    EXPECT_EQ(camera.configuration(), before);
    EXPECT_EQ(lens_correction_client_set_mode(client, 3), -1);
}

// Stands outside the fixture because the simulator needs its own option. The local objects keep
// the fixture's order, and the client is freed while the simulator still exists.
TEST(SimulatorWithoutAlignment, RefusesAlignmentAsNotSupported) {
    LogCapture log;
    SampleCamera camera;
    Simulator simulator(camera.root(), {"--block-type", "other-block"});
    LensCorrectionClient *client = lens_correction_client_set_init(0);
    ASSERT_NE(client, nullptr);
    // The library tells this case apart: 2 for a block without alignment, where a refused mode
    // gives -1.
    EXPECT_EQ(lens_correction_client_set_alignment(client, 0.5), 2);
    uint32_t support = 1;
    EXPECT_EQ(lens_correction_client_get_alignment_support(client, &support), 0);
    EXPECT_EQ(support, 0u);
    lens_correction_client_set_free(client);
}

struct Update {
    int calls = 0;
    Record record;
};

void on_update(void *data, uint32_t mode, uint32_t count, const double *values, int32_t x, int32_t y) {
    auto *update = static_cast<Update *>(data);
    ++update->calls;
    update->record = {mode, std::vector<double>(values, values + count), x, y};
}

TEST_F(SimulatorTest, EveryChangeIsFollowedByLensCorrectionUpdated) {
    Update update;
    LensCorrectionUpdatedCallback *registration = lens_correction_client_register_updated_callback(on_update, &update);
    // Registration finishes in the main loop, not in the call. A change made before the
    // subscription is ready could pass unseen, so the loop runs until the state leaves creating,
    // and the check after it tells success from failure. TRUE lets each turn sleep until there is
    // an event.
    while (inspect_update_subscription().state == SubscriptionState::creating)
        g_main_context_iteration(nullptr, TRUE);
    ASSERT_EQ(inspect_update_subscription().state, SubscriptionState::ready);

    EXPECT_EQ(lens_correction_client_set_mode(client, 2), 0);
    while (update.calls == 0)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(update.record, (Record{2, sample_coefficients, 962, 538}));

    EXPECT_EQ(lens_correction_client_set_defaults(client), 0);
    while (update.calls == 1)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(update.record.coefficients, (std::vector<double>{1, 0, 0.100006103515625, 0}));
    // Freed before update goes out of scope, since the callback writes through its address.
    lens_correction_client_free_updated_callback(registration);
}

// What is served is the shipped description.
TEST_F(SimulatorTest, IntrospectionMatchesTheShippedInterface) {
    Error error;
    Handle<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error.out()));
    Handle<GVariant> reply(g_dbus_connection_call_sync(bus.get(), service, path, "org.freedesktop.DBus.Introspectable",
                                                       "Introspect", nullptr, G_VARIANT_TYPE("(s)"),
                                                       G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    ASSERT_TRUE(reply) << error->message;
    const char *served_xml = nullptr;
    // The & borrows the string from the reply instead of copying it, so reply has to outlive
    // served_xml.
    g_variant_get(reply.get(), "(&s)", &served_xml);
    String shipped_xml;
    ASSERT_TRUE(g_file_get_contents(LC_DBUS_DIR "/com.quib.LensCorrection.xml", shipped_xml.out(), nullptr, nullptr));

    Handle<GDBusNodeInfo> served(g_dbus_node_info_new_for_xml(served_xml, nullptr));
    Handle<GDBusNodeInfo> shipped(g_dbus_node_info_new_for_xml(shipped_xml.get(), nullptr));
    ASSERT_TRUE(served && shipped);
    GDBusInterfaceInfo *a = g_dbus_node_info_lookup_interface(served.get(), service);
    GDBusInterfaceInfo *b = g_dbus_node_info_lookup_interface(shipped.get(), service);
    ASSERT_TRUE(a && b);
    // Both sides are parsed and written out again by the same generator, so indentation, XML
    // comments and further interfaces in either text do not count; what can still differ is the
    // content of this one interface.
    GString *served_text = g_string_new(nullptr);
    GString *shipped_text = g_string_new(nullptr);
    g_dbus_interface_info_generate_xml(a, 0, served_text);
    g_dbus_interface_info_generate_xml(b, 0, shipped_text);
    EXPECT_STREQ(served_text->str, shipped_text->str);
    g_string_free(served_text, TRUE);
    g_string_free(shipped_text, TRUE);
}

TEST_F(SimulatorTest, ToolClientAndMonitorTalkToTheService) {
    const ToolRun before = run_tool({"client", "get-parameters"});
    ASSERT_EQ(before.status, 0) << before.describe();
    EXPECT_EQ(before.out,
              "mode=0\ncoefficients=1,0,0.1199951171875,-0.0099945068359375\noptical_axis_x=962\noptical_axis_y=538\n");

    RunningTool monitor({"monitor", "--count", "1"});
    // Waiting for this line puts the change after the monitor's start. An update sent before it
    // listens could be lost, and --count 1 would leave it waiting for another.
    ASSERT_EQ(monitor.read_err_line(), "listening");
    const ToolRun set = run_tool({"client", "SetMode", "2"});
    EXPECT_EQ(set.status, 0) << set.describe();
    EXPECT_EQ(monitor.read_out_line(),
              "mode=2 coefficients=1,0,0.1199951171875,-0.0099945068359375 optical_axis_x=962 optical_axis_y=538");
    EXPECT_EQ(monitor.wait(), 0);

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
    };
    // The cases run in order on one simulator and lean on each other. The refused 0.9 leaves no
    // trace, set-parameters brings three values while c4 is still the 0 from the first case, and
    // an alignment of 1.5 reads back as 1. In mode 2 the correction in effect keeps the start
    // values although c3 was set to 0.5.
    const Case cases[] = {
        {{"client", "set-coefficients", "c3=0.5", "c4=0"}, 0, ""},
        {{"client", "get-lens-correction"}, 0, "mode=2\ncoefficients=1,0,0.1199951171875,-0.0099945068359375\n"},
        {{"client", "set-coefficients", "c3=0.9"}, 2, ""},
        {{"client", "set-parameters", "1,0,0.5", "950", "530"}, 0, ""},
        {{"client", "get-parameters"}, 0, "mode=2\ncoefficients=1,0,0.5,0\noptical_axis_x=950\noptical_axis_y=530\n"},
        {{"client", "set-alignment", "1.5"}, 0, ""},
        {{"client", "get-alignment"}, 0, "alignment=1\n"},
        {{"client", "get-alignment-support"}, 0, "alignment_support=1\n"},
        {{"client", "set-enabled", "0"}, 0, ""},
        {{"client", "set-automatic", "0"}, 0, ""},
        {{"client", "reset-to-defaults"}, 0, ""},
        {{"client", "get-parameters"}, 0, "mode=0\ncoefficients=1,0,0.100006103515625,0\n"},
    };
    for (const auto &c : cases) {
        const ToolRun run = run_tool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[1] << "\n" << run.describe();
        // Only the beginning of the output is compared: an expected text may stop before the axis
        // lines, and an empty one accepts whatever was printed.
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.arguments[1] << "\n" << run.describe();
    }
}

TEST_F(SimulatorTest, ToolFindsTheConfigurationThroughTheBusOnline) {
    const ToolRun run = run_tool({"show", "--root", camera.root(), "--online"});
    ASSERT_EQ(run.status, 0) << run.describe();
    EXPECT_TRUE(contains(run.out, "camera block type     quib-sim"));
    EXPECT_TRUE(contains(run.out, "configuration         " + camera.configuration_path()));
}

} // namespace
} // namespace lc::test
