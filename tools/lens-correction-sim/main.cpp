// lens-correction-sim: a simulated camera on a D-Bus bus. It serves the
// device-information, image-control and lens-correction services over a
// camera root, the last through the library's own lens_correction_ family,
// and prints what a script needs to find it as key=value lines, the last
// of which is "ready". With --exec it runs one program against the camera
// instead, in a private mount namespace that shows the camera's files at
// the firmware's paths, and exits with that program's status.
#include "common/command_errors.hpp"
#include "common/number_parsing.hpp"
#include "common/product_data.hpp"
#include "common/stderr_log.hpp"
#include "common/version.hpp"
#include "lens-correction-sim/bus_names.hpp"
#include "lens-correction-sim/camera_root.hpp"
#include "lens-correction-sim/device_services.hpp"
#include "lens-correction-sim/executed_command.hpp"
#include "lens-correction-sim/lens_correction_service.hpp"
#include "lens-correction-sim/mounted_view.hpp"
#include "lens-correction-sim/private_bus.hpp"
#include "lens-correction-sim/private_namespace.hpp"
#include "lens-correction-sim/simulated_camera.hpp"
#include "lens-correction-sim/syslog_relay.hpp"
#include "support/glib_handle.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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
    gboolean version = FALSE;
    std::vector<std::string> command; // after --exec
    ~Options() {
        for (char *text : {root, bus, block_type, size, automatic})
            g_free(text);
    }
};

constexpr const char *exec_option = "--exec";

constexpr const char *description =
    "Without --root the sample camera is copied to a temporary directory, which is removed at the end.\n"
    "Without --bus a private bus is started; its address is printed as bus=ADDRESS: point clients at it\n"
    "with DBUS_SYSTEM_BUS_ADDRESS=ADDRESS. Stops on SIGINT or SIGTERM.\n"
    "Printed on standard output, once serving: root=, configuration=, bus=, block_type=,\n"
    "first_start=yes|no, optical_axis=X,Y,R, then ready.\n"
    "\n"
    "--exec COMMAND [ARG...], the last option, runs COMMAND against the camera instead and exits with\n"
    "its status (128+N when signal N ended it, 127 when it cannot run). COMMAND gets the camera's bus as\n"
    "its system bus and, in a private mount namespace (a user namespace too unless run as root), the\n"
    "camera's files at /etc/lens_correction, /usr/share/product-info and\n"
    "/lib/persistent/usr/share/sensor_analysis; what it logs to syslog is shown on standard error.\n"
    "Nothing is printed on standard output then.";

// Everything after --exec belongs to the command.
void split_off_command(int &argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], exec_option) != 0)
            continue;
        options.command.assign(argv + i + 1, argv + argc);
        if (options.command.empty())
            throw UsageError("--exec needs a command");
        argc = i;
        argv[i] = nullptr;
        return;
    }
}

// Nothing when --help or --version was shown. Throws UsageError.
bool parse(int argc, char **argv, Options &options) {
    split_off_command(argc, argv, options);
    GOptionEntry entries[] = {
        {"root", 0, 0, G_OPTION_ARG_FILENAME, &options.root, "Camera root to serve, used in place", "DIR"},
        {"bus", 0, 0, G_OPTION_ARG_STRING, &options.bus, "Serve on this bus instead of a private one", "ADDRESS"},
        {"block-type", 0, 0, G_OPTION_ARG_STRING, &options.block_type, "Camera block type (default quib-sim)",
         "TYPE"},
        {"size", 0, 0, G_OPTION_ARG_STRING, &options.size, "Image size (default 1920x1080)", "WxH"},
        {"auto", 0, 0, G_OPTION_ARG_STRING, &options.automatic,
         "Automatic coefficients of the lens (default: the current ones)", "C1,C2,C3,C4"},
        {"help", 'h', 0, G_OPTION_ARG_NONE, &options.help, "Show this help", nullptr},
        {"version", 0, 0, G_OPTION_ARG_NONE, &options.version, "Show the version", nullptr},
        {},
    };
    Handle<GOptionContext> owned_context(g_option_context_new("[--exec COMMAND [ARG...]]"));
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
    } else if (ok && options.version) {
        print_version(program);
    }
    if (!ok)
        throw UsageError(error->message);
    if (argc > 1)
        throw UsageError(std::string("unexpected argument '") + argv[1] + "'");
    return !options.help && !options.version;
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

void print_ready(const std::string &root, const sim::StartReport &report, const std::string &bus,
                 const std::string &block_type) {
    std::printf("root=%s\nconfiguration=%s\nbus=%s\nblock_type=%s\nfirst_start=%s\noptical_axis=%d,%d,%d\nready\n",
                root.c_str(), report.configuration.c_str(), bus.c_str(), block_type.c_str(),
                report.first_start ? "yes" : "no", report.axis_x, report.axis_y, report.axis_r);
    std::fflush(stdout);
}

// What --exec adds around the command: the camera's files and a log socket
// shown in the private namespace.
struct ExecSurroundings {
    explicit ExecSurroundings(const std::string &root) {
        sim::show_camera_root(view, root);
        view.show(relay.path(), "/dev/log");
    }
    sim::MountedView view;
    TempDirectory log_directory{"lens-correction-sim-log-XXXXXX"};
    sim::SyslogRelay relay{log_directory.path() + "/log"};
};

// The main loop's run: serving until a signal, or until the command ends.
struct Run {
    GMainLoop *loop = nullptr;
    std::unique_ptr<sim::ExecutedCommand> command;
    int status = 0;

    void stop(int exit_status) {
        status = exit_status;
        g_main_loop_quit(loop);
    }
};

// A signal ends the serving; under --exec it goes on to the command, whose
// end ends the run.
template <int signal_number> gboolean on_signal(gpointer data) {
    auto *run = static_cast<Run *>(data);
    if (run->command && run->command->running())
        run->command->send_signal(signal_number);
    else
        g_main_loop_quit(run->loop);
    return G_SOURCE_CONTINUE;
}

// Without its bus the camera is gone; a command still running is waited for.
void on_bus_closed(Run *run) {
    if (!run->command || !run->command->running())
        g_main_loop_quit(run->loop);
}

int serve(const Options &options) {
    const bool exec = !options.command.empty();
    // Before anything starts a thread, which would keep the process out of
    // a new user namespace.
    if (exec)
        sim::enter_private_namespace();
    const ImageSize size = options.size ? parse_size("--size", options.size) : ImageSize{1920, 1080};
    std::optional<std::vector<double>> automatic;
    if (options.automatic)
        automatic = parse_double_list("--auto", options.automatic);
    const std::string block_type = options.block_type ? options.block_type : default_block_type;

    const sim::CameraRoot root(options.root);
    const sim::DeviceFacts facts{read_product_data(root.path()).name, block_type};
    const sim::SimulatedCamera camera(root.path(), facts, size, automatic);
    std::unique_ptr<ExecSurroundings> surroundings;
    if (exec)
        surroundings = std::make_unique<ExecSurroundings>(root.path());

    std::unique_ptr<sim::PrivateBus> private_bus;
    if (!options.bus)
        private_bus = std::make_unique<sim::PrivateBus>();
    const std::string address = options.bus ? options.bus : private_bus->address();
    const Handle<GDBusConnection> connection = connect(address);
    const sim::DeviceServices devices(connection.get(), facts);
    const sim::LensCorrectionService service(connection.get());

    Handle<GMainLoop> loop(g_main_loop_new(nullptr, FALSE));
    Run run;
    run.loop = loop.get();
    const auto serving = [&] {
        if (!exec) {
            print_ready(root.path(), camera.report(), address, block_type);
            return;
        }
        try {
            run.command = std::make_unique<sim::ExecutedCommand>(options.command, address,
                                                                 [&](int status) { run.stop(status); });
        } catch (const Failure &error) {
            std::fprintf(stderr, "%s: %s\n", program, error.what());
            run.stop(sim::exit_cannot_run);
        }
    };
    const sim::BusNames names(connection.get(), {sim::device_info_name, sim::image_control_name, service_name},
                              serving, [&](const char *name) {
                                  std::fprintf(stderr, "%s: cannot own %s on %s\n", program, name, address.c_str());
                                  run.stop(exit_failure);
                              });
    const guint interrupt = g_unix_signal_add(SIGINT, on_signal<SIGINT>, &run);
    const guint terminate = g_unix_signal_add(SIGTERM, on_signal<SIGTERM>, &run);
    const gulong closed = g_signal_connect_swapped(connection.get(), "closed", G_CALLBACK(on_bus_closed), &run);
    g_main_loop_run(loop.get());
    g_signal_handler_disconnect(connection.get(), closed);
    g_source_remove(interrupt);
    g_source_remove(terminate);
    if (surroundings)
        surroundings->relay.drain();
    return run.status;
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
