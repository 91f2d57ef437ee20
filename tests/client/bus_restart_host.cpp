// A host process of the library as many are: it uses the system bus itself,
// makes a client handle and asks for the block type, registers no update
// callback, and runs the global default main context. Only the exported
// interface is used. Driven by a test over standard input and output:
//
//   argv[1]       "synchronous" or "private_context": the handle's mode
//   prints        "ready <result of a call>" once the handle works
//   prints        "closed" once the bus connection's "closed" signal has
//                 been handled to the end, which is where a connection with
//                 "exit-on-close" set ends the process
//   reads "call"  calls through the handle again, prints "call <result>"
//                 and exits with status 0
#include "lens_correction.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstring>

namespace {

GMainLoop *loop = nullptr;
LensCorrectionClient *client = nullptr;

void say(const char *line, int result) {
    std::printf("%s %d\n", line, result);
    std::fflush(stdout);
}

void after_closed(GDBusConnection *, gboolean, GError *, gpointer) {
    std::printf("closed\n");
    std::fflush(stdout);
}

gboolean on_command(GIOChannel *input, GIOCondition, gpointer) {
    char *line = nullptr;
    if (g_io_channel_read_line(input, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
    }
    if (std::strncmp(line, "call", 4) == 0) {
        say("call", lens_correction_client_set_defaults(client));
        g_main_loop_quit(loop);
    }
    g_free(line);
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    const int synchronous = std::strcmp(argv[1], "synchronous") == 0;
    // The host's own use of the bus comes first, as GLib sets it up.
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus)
        return 3;
    g_signal_connect_after(bus, "closed", G_CALLBACK(after_closed), nullptr);

    client = lens_correction_client_set_init(synchronous);
    if (!client)
        return 4;
    g_free(lens_correction_client_get_type());
    loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel *input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_command, nullptr);
    say("ready", lens_correction_client_set_defaults(client));
    g_main_loop_run(loop);

    g_io_channel_unref(input);
    g_main_loop_unref(loop);
    lens_correction_client_set_free(client);
    g_object_unref(bus);
    return 0;
}
