// monitor: prints every "LensCorrectionUpdated" of the service, one line
// each, until interrupted or until --count updates have arrived.
#include "base/handle.hpp"
#include "client/update_listener.hpp"
#include "common/number_parsing.hpp"
#include "common/reporting.hpp"
#include "lens-correction/record_printing.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>

namespace lc::tools {
namespace {

struct Monitor {
    Handle<GMainLoop> loop;
    uint64_t remaining = 0; // 0: no limit
};

void on_update(void *user_data, uint32_t mode, uint32_t count, const double *values, int32_t x, int32_t y) {
    auto *monitor = static_cast<Monitor *>(user_data);
    print_parameter_record(stdout, mode, count, values, x, y, " ");
    std::fflush(stdout);
    if (monitor->remaining != 0 && --monitor->remaining == 0)
        g_main_loop_quit(monitor->loop.get());
}

gboolean on_signal(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop *>(loop));
    return G_SOURCE_CONTINUE;
}

// The subscription is made asynchronously on this thread's main context;
// updates sent before it is in place would be missed.
void wait_for_subscription() {
    while (inspect_update_listener().proxy_state == ProxyState::creating)
        g_main_context_iteration(nullptr, TRUE);
    if (inspect_update_listener().proxy_state != ProxyState::ready)
        throw Failure("cannot subscribe to LensCorrectionUpdated (is there a system bus?)");
}

int run_monitor(const CommandLine &line) {
    Monitor monitor{Handle<GMainLoop>(g_main_loop_new(nullptr, FALSE)), 0};
    const char *count = line.text(Option::count);
    if (count && (monitor.remaining = parse_uint32("--count", count)) == 0)
        throw UsageError("--count: give at least 1");
    const guint interrupt = g_unix_signal_add(SIGINT, on_signal, monitor.loop.get());
    const guint terminate = g_unix_signal_add(SIGTERM, on_signal, monitor.loop.get());
    LensCorrectionUpdatedCallback *registration = lens_correction_client_register_updated_callback(on_update, &monitor);
    int status = 0;
    try {
        wait_for_subscription();
        std::fputs("listening\n", stderr);
        g_main_loop_run(monitor.loop.get());
    } catch (const Failure &failure) {
        report("%s", failure.what());
        status = exit_failure;
    }
    lens_correction_client_free_updated_callback(registration);
    g_source_remove(interrupt);
    g_source_remove(terminate);
    return status;
}

} // namespace

const Command monitor_command{
    "monitor",
    "print every LensCorrectionUpdated of the service",
    {"",
     "Print each LensCorrectionUpdated of the lens-correction service until interrupted.",
     "Each update is one line: mode=M coefficients=C1,C2,... optical_axis_x=X optical_axis_y=Y.\n"
     "Once subscribed, \"listening\" is written to standard error.",
     0,
     0,
     {Option::count}},
    run_monitor};

} // namespace lc::tools
