// lens-correction-sim: a simulated camera on a D-Bus bus. It serves the
// device-information, image-control and lens-correction services over a
// camera root, the last through the library's own lens_correction_ family,
// and prints what a script needs to find it as key=value lines, the last
// of which is "ready". With --exec it runs one program against the camera
// instead, in a private mount namespace that shows the camera's files at
// the firmware's paths, and exits with that program's status.
#include "common/command_line.hpp"
#include "common/file_operations.hpp"
#include "common/number_parsing.hpp"
#include "common/product_data.hpp"
#include "common/reporting.hpp"
#include "common/user_locale.hpp"
#include "lens-correction-sim/bus_names.hpp"
#include "lens-correction-sim/camera_root.hpp"
#include "lens-correction-sim/device_services.hpp"
#include "lens-correction-sim/executed_command.hpp"
#include "lens-correction-sim/lens_correction_service.hpp"
#include "lens-correction-sim/mounted_view.hpp"
#include "lens-correction-sim/private_namespace.hpp"
#include "lens-correction-sim/run_directory.hpp"
#include "lens-correction-sim/simulated_camera.hpp"
#include "lens-correction-sim/syslog_relay.hpp"
#include "simulation/bus_daemon.hpp"
#include "tools_interface/handle.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace lc;
using namespace lc::tools;

constexpr const char *program = "lens-correction-sim";
constexpr const char *default_block_type = "quib-sim";

constexpr const char *exec_option = "--exec";

const CommandSyntax command_line{
    "[--exec COMMAND [ARG...]]",
    "A simulated camera serving the lens-correction service.",
    "Without --root the sample camera is copied to a temporary directory, which is removed at the end\n"
    "(or, after a simulator that was killed, at the next start).\n"
    "Without --bus a private bus is started; its address is printed as bus=ADDRESS: point clients at it\n"
    "with DBUS_SYSTEM_BUS_ADDRESS=ADDRESS. Stops on SIGINT, SIGTERM or SIGHUP.\n"
    "Printed on standard output, once serving: root=, configuration=, bus=, block_type=,\n"
    "first_start=yes|no, optical_axis=X,Y,R, then ready.\n"
    "\n"
    "--exec COMMAND [ARG...], the last option, runs COMMAND against the camera instead and exits with\n"
    "its status (128+N when signal N ended it, 127 when it cannot run); those signals go to its process\n"
    "group, and what it leaves running when it ends, daemons too, is ended; in a PID namespace of its own\n"
    "it all ends with the simulator even when that is killed. COMMAND gets the camera's bus as\n"
    "its system bus and, in a private mount namespace (a user namespace too unless run as root), the\n"
    "camera's files at /etc/lens_correction, /usr/share/product-info and\n"
    "/lib/persistent/usr/share/sensor_analysis; what it logs to syslog is shown on standard error.\n"
    "Nothing is printed on standard output then.",
    0,
    SIZE_MAX,
    {Option::served_root, Option::bus, Option::served_block_type, Option::size, Option::lens_automatic},
    nullptr,
    true};

// Everything after --exec belongs to the command; argc ends before it.
std::vector<std::string> split_off_command(int &argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], exec_option) != 0)
            continue;
        std::vector<std::string> command(argv + i + 1, argv + argc);
        if (command.empty())
            throw UsageError("--exec needs a command");
        argc = i;
        argv[i] = nullptr;
        return command;
    }
    return {};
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
    sim::RunDirectory log_directory{"lens-correction-sim-log-XXXXXX"};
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
// end ends the run. SIGHUP (the terminal closed) is one of them, so that
// nothing is left behind then either.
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

int serve(const CommandLine &line, const std::vector<std::string> &command) {
    if (!line.arguments().empty())
        throw UsageError("unexpected argument '" + line.argument(0) + "'");
    const bool exec = !command.empty();
    // Before anything starts a thread, which would keep the process out of
    // a new user namespace.
    if (exec)
        sim::enter_private_namespace();
    sim::remove_left_run_directories();
    const ImageSize size = image_size(line.text(Option::size));
    std::optional<std::vector<double>> automatic;
    if (const char *given = line.text(Option::lens_automatic))
        automatic = parse_double_list("--auto", given);
    const char *given_block_type = line.text(Option::served_block_type);
    const std::string block_type = given_block_type ? given_block_type : default_block_type;

    const sim::CameraRoot root(line.text(Option::served_root));
    const sim::DeviceFacts facts{read_product_data(root.path()).name, block_type};
    const sim::SimulatedCamera camera(root.path(), facts, size, automatic);
    std::unique_ptr<ExecSurroundings> surroundings;
    if (exec)
        surroundings = std::make_unique<ExecSurroundings>(root.path());

    // Without --bus, a bus of its own in a private directory (so only this
    // user can connect), removed after the daemon stopped.
    const char *bus = line.text(Option::bus);
    std::optional<sim::RunDirectory> bus_directory;
    std::optional<BusDaemon> private_bus;
    if (!bus) {
        bus_directory.emplace("lens-correction-sim-bus-XXXXXX");
        std::string error;
        if (!(private_bus = BusDaemon::start(bus_directory->path(), &error)))
            throw Failure(error);
    }
    const std::string address = bus ? bus : private_bus->address();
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
            run.command =
                std::make_unique<sim::ExecutedCommand>(command, address, [&](int status) { run.stop(status); });
        } catch (const Failure &error) {
            report("%s", error.what());
            run.stop(sim::exit_cannot_run);
        }
    };
    const sim::BusNames names(connection.get(), {sim::device_info_name, sim::image_control_name, service_name}, serving,
                              [&](const char *name) {
                                  report("cannot own %s on %s", name, address.c_str());
                                  run.stop(exit_failure);
                              });
    const guint interrupt = g_unix_signal_add(SIGINT, on_signal<SIGINT>, &run);
    const guint terminate = g_unix_signal_add(SIGTERM, on_signal<SIGTERM>, &run);
    const guint hang_up = g_unix_signal_add(SIGHUP, on_signal<SIGHUP>, &run);
    const gulong closed = g_signal_connect_swapped(connection.get(), "closed", G_CALLBACK(on_bus_closed), &run);
    g_main_loop_run(loop.get());
    g_signal_handler_disconnect(connection.get(), closed);
    g_source_remove(interrupt);
    g_source_remove(terminate);
    g_source_remove(hang_up);
    if (surroundings)
        surroundings->relay.drain();
    return run.status;
}

} // namespace

int main(int argc, char **argv) {
    use_the_users_locale();
    log_to_stderr(program);
    return run_reporting(program, [&] {
        const std::vector<std::string> command = split_off_command(argc, argv);
        const auto line = CommandLine::parse(program, command_line, argc, argv);
        return line ? serve(*line, command) : 0;
    });
}
