// lens-correction-sim: a simulated camera on a D-Bus bus. It serves the
// device-information, image-control and lens-correction services over a
// camera root, the last through the library's own lens_correction_ family,
// and prints what a script needs to find it as key=value lines, the last
// of which is "ready".
#include "common/command_errors.hpp"
#include "common/number_parsing.hpp"
#include "common/product_data.hpp"
#include "common/stderr_log.hpp"
#include "lens-correction-sim/bus_names.hpp"
#include "lens-correction-sim/camera_root.hpp"
#include "lens-correction-sim/device_services.hpp"
#include "lens-correction-sim/lens_correction_service.hpp"
#include "lens-correction-sim/private_bus.hpp"
#include "lens-correction-sim/simulated_camera.hpp"
#include "support/glib_handle.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

using namespace lc;
using namespace lc::tools;

constexpr const char *program = "lens-correction-sim";
constexpr const char *default_block_type = "quib-sim";

// GOption fills the raw pointers; the destructor owns what it filled.
struct Options {
    char *root = nullptr;
    char *bus = nullptr;
    char *block_type = nullptr;
    char *size = nullptr;
    char *automatic = nullptr;
    gboolean help = FALSE;
    ~Options() {
        for (char *text : {root, bus, block_type, size, automatic})
            g_free(text);
    }
};

constexpr const char *description =
    "Without --root the sample camera is copied to a temporary directory, which is removed at the end.\n"
    "Without --bus a private bus is started; its address is printed as bus=ADDRESS: point clients at it\n"
    "with DBUS_SYSTEM_BUS_ADDRESS=ADDRESS. Stops on SIGINT or SIGTERM.\n"
    "Printed on standard output, once serving: root=, configuration=, bus=, block_type=,\n"
    "first_start=yes|no, optical_axis=X,Y,R, then ready.";

// Nothing when --help was shown. Throws UsageError.
bool parse(int argc, char **argv, Options &options) {
    GOptionEntry entries[] = {
        {"root", 0, 0, G_OPTION_ARG_FILENAME, &options.root, "Camera root to serve, used in place", "DIR"},
        {"bus", 0, 0, G_OPTION_ARG_STRING, &options.bus, "Serve on this bus instead of a private one", "ADDRESS"},
        {"block-type", 0, 0, G_OPTION_ARG_STRING, &options.block_type, "Camera block type (default quib-sim)",
         "TYPE"},
        {"size", 0, 0, G_OPTION_ARG_STRING, &options.size, "Image size (default 1920x1080)", "WxH"},
        {"auto", 0, 0, G_OPTION_ARG_STRING, &options.automatic,
         "Automatic coefficients of the lens (default: the current ones)", "C1,C2,C3,C4"},
        {"help", 'h', 0, G_OPTION_ARG_NONE, &options.help, "Show this help", nullptr},
        {},
    };
    Handle<GOptionContext> owned_context(g_option_context_new(""));
    GOptionContext *context = owned_context.get();
    g_option_context_set_help_enabled(context, FALSE);
    g_option_context_set_summary(context, "A simulated camera serving the lens-correction service.");
    g_option_context_set_description(context, description);
    g_option_context_add_main_entries(context, entries, nullptr);
    Error error;
    const bool ok = g_option_context_parse(context, &argc, &argv, error.out());
    if (ok && options.help) {
        String help(g_option_context_get_help(context, TRUE, nullptr));
        std::fputs(help.get(), stdout);
    }
    if (!ok)
        throw UsageError(error->message);
    if (argc > 1)
        throw UsageError(std::string("unexpected argument '") + argv[1] + "'");
    return !options.help;
}

Handle<GDBusConnection> connect(const std::string &address) {
    Error error;
    Handle<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    if (!connection)
        throw Failure("cannot connect to " + address + ": " + error->message);
    // The loss of the bus ends the loop, not the process.
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    return connection;
}

gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop *>(loop));
    return G_SOURCE_CONTINUE;
}

void print_ready(const std::string &root, const sim::StartReport &report, const std::string &bus,
                 const std::string &block_type) {
    std::printf("root=%s\nconfiguration=%s\nbus=%s\nblock_type=%s\nfirst_start=%s\noptical_axis=%d,%d,%d\nready\n",
                root.c_str(), report.configuration.c_str(), bus.c_str(), block_type.c_str(),
                report.first_start ? "yes" : "no", report.axis_x, report.axis_y, report.axis_r);
    std::fflush(stdout);
}

int serve(const Options &options) {
    const ImageSize size = options.size ? parse_size("--size", options.size) : ImageSize{1920, 1080};
    std::optional<std::vector<double>> automatic;
    if (options.automatic)
        automatic = parse_double_list("--auto", options.automatic);
    const std::string block_type = options.block_type ? options.block_type : default_block_type;

    const sim::CameraRoot root(options.root);
    const sim::DeviceFacts facts{read_product_data(root.path()).name, block_type};
    const sim::SimulatedCamera camera(root.path(), facts, size, automatic);

    std::unique_ptr<sim::PrivateBus> private_bus;
    if (!options.bus)
        private_bus = std::make_unique<sim::PrivateBus>();
    const std::string address = options.bus ? options.bus : private_bus->address();
    const Handle<GDBusConnection> connection = connect(address);
    const sim::DeviceServices devices(connection.get(), facts);
    const sim::LensCorrectionService service(connection.get());

    Handle<GMainLoop> loop(g_main_loop_new(nullptr, FALSE));
    int status = 0;
    const sim::BusNames names(
        connection.get(), {sim::device_info_name, sim::image_control_name, service_name},
        [&] { print_ready(root.path(), camera.report(), address, block_type); },
        [&](const char *name) {
            std::fprintf(stderr, "%s: cannot own %s on %s\n", program, name, address.c_str());
            status = exit_failure;
            g_main_loop_quit(loop.get());
        });
    const guint interrupt = g_unix_signal_add(SIGINT, quit_loop, loop.get());
    const guint terminate = g_unix_signal_add(SIGTERM, quit_loop, loop.get());
    const gulong closed = g_signal_connect_swapped(connection.get(), "closed", G_CALLBACK(g_main_loop_quit), loop.get());
    g_main_loop_run(loop.get());
    g_signal_handler_disconnect(connection.get(), closed);
    g_source_remove(interrupt);
    g_source_remove(terminate);
    return status;
}

} // namespace

int main(int argc, char **argv) {
    log_to_stderr(program);
    try {
        Options options;
        if (!parse(argc, argv, options))
            return 0;
        return serve(options);
    } catch (const UsageError &error) {
        std::fprintf(stderr, "%s: %s\n(see '%s --help')\n", program, error.what(), program);
        return exit_usage;
    } catch (const Failure &error) {
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        return exit_failure;
    }
}
