// monitor: prints every "LensCorrectionUpdated" of the service, one line
// each, until interrupted or until --count updates have arrived.
#include "common/interruption.hpp"
#include "common/number_parsing.hpp"
#include "common/reporting.hpp"
#include "lens-correction/record_printing.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"

#include <atomic>
#include <cstdio>

namespace lc::tools {
namespace {

struct Monitor {
    uint64_t remaining = 0; // 0: no limit
    bool done = false;
    std::atomic<bool> interrupted{false}; // set on the thread that takes the signals
    bool going() const { return !done && !interrupted; }
};

void on_update(void *user_data, uint32_t mode, uint32_t count, const double *values, int32_t x, int32_t y) {
    auto *monitor = static_cast<Monitor *>(user_data);
    print_parameter_record(stdout, mode, count, values, x, y, " ");
    // A reader that has gone ends the monitor as it would end any program.
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written || (monitor->remaining != 0 && --monitor->remaining == 0))
        monitor->done = true;
}

// With the bus there, the registration has subscribed before it returned;
// without it, no handle can be made either, and the monitor would wait for
// nothing.
void check_subscription() {
    LensCorrectionClient *probe = lens_correction_client_set_init(1);
    if (!probe)
        throw Failure("cannot subscribe to LensCorrectionUpdated (is there a system bus?)");
    lens_correction_client_set_free(probe);
}

int run_monitor(const CommandLine &line) {
    Monitor monitor;
    const char *count = line.text(Option::count);
    if (count && (monitor.remaining = parse_uint32("--count", count)) == 0)
        throw UsageError("--count: give at least 1");
    // An interruption ends the loop, so that the registration is released;
    // the wake-up is kept for an iteration that has not begun to wait.
    set_interruption_handler([&monitor] {
        monitor.interrupted = true;
        g_main_context_wakeup(nullptr);
    });
    LensCorrectionUpdatedCallback *registration = lens_correction_client_register_updated_callback(on_update, &monitor);
    int status = 0;
    try {
        check_subscription();
        std::fputs("listening\n", stderr);
        while (monitor.going())
            g_main_context_iteration(nullptr, TRUE);
    } catch (const Failure &failure) {
        report("%s", failure.what());
        status = exit_failure;
    }
    lens_correction_client_free_updated_callback(registration);
    set_interruption_handler(nullptr);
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
