// client: one method of the lens-correction service per call, through the
// library's client family.
#include "common/number_parsing.hpp"
#include "common/parameter_checks.hpp"
#include "common/reporting.hpp"
#include "lens-correction/record_printing.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"
#include "tools_interface/handle.hpp"
#include "tools_interface/service_contract.hpp"
#include "tools_interface/storage.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace lc {

// Tells Handle how to let go of a client, so the one dispatch_client creates is freed on every way
// out, a method that throws included.
template <> struct HandleTraits<LensCorrectionClient> {
    static void release(LensCorrectionClient *client) { lens_correction_client_set_free(client); }
};

namespace tools {
namespace {

using Arguments = std::vector<std::string>;

// One row of the methods table: how a method is found, how its usage is described and which
// function carries it out. Inside this namespace the name hides lc::Method, so the enumeration is
// written with its lc:: prefix below.
struct Method {
    const char *name;       // on the command line
    const char *dbus_name;  // on the bus
    const char *parameters; // for the usage line
    const char *summary;
    // The argument counts CommandLine::parse is given. The functions index args without checking,
    // so min_args must cover the highest index they read: set_parameters reads args[2], hence 3.
    std::size_t min_args, max_args;
    int (*call)(LensCorrectionClient *client, const Arguments &args);
};

// The service's own refusals of a value, which the exit status counts as
// bad usage; every other error is a failed call.
bool is_refusal(const char *name) {
    // Whole names are compared, so an error whose name merely begins like one of these is a failed
    // call.
    for (const char *refusal : {"com.quib.LensCorrection.Error.InvalidValue",
                                "com.quib.LensCorrection.Error.NotSupported", "org.freedesktop.DBus.Error.InvalidArgs"})
        if (std::strcmp(name, refusal) == 0)
            return true;
    return false;
}

// The client logs every failed call in a line of its own; the command
// reports the same failure in its words (and its exit status), so the
// library's line would say it twice.
LogSink shown_sink = nullptr;

// The sink in place while a method runs. A message is dropped only when it is both an error or
// worse (lower priorities are more severe) and begins with the 23 characters of the client's
// prefix; a client warning or an error from elsewhere still reaches the sink that was there
// before.
void without_client_failures(int priority, const char *message) noexcept {
    const bool client_failure = priority <= LOG_ERR && std::strncmp(message, "lens_correction_client_", 23) == 0;
    if (!client_failure && shown_sink)
        shown_sink(priority, message);
}

// Swaps the log sink for the length of a scope. The earlier sink is kept in the one global
// shown_sink, so only one object may live at a time: a second would save without_client_failures
// as the sink to pass messages to, and that function would then call itself.
class ClientFailuresHidden {
  public:
    ClientFailuresHidden() { shown_sink = set_log_sink(without_client_failures); }
    ~ClientFailuresHidden() { set_log_sink(shown_sink); }
    // A copy would put the earlier sink back when it is destroyed, while the original is still
    // meant to hide messages.
    ClientFailuresHidden(const ClientFailuresHidden &) = delete;
    ClientFailuresHidden &operator=(const ClientFailuresHidden &) = delete;
};

// Why the call failed, from the error the library's client kept.
[[noreturn]] void fail(const std::string &method) {
    const GError *error = last_call_error();
    // The call failed but left no error behind, so there is nothing to quote and only the reply
    // can be blamed.
    if (!error)
        throw Failure(method + ": the service's reply is not what the method returns");
    // A timeout is raised on this side of the bus and carries no D-Bus error name, so it is told
    // apart before the name is asked for. The division drops part seconds: 10000 ms reads as 10 s,
    // 2500 ms as 2 s.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        throw Failure(method + ": the service did not answer within " + std::to_string(bus_bounds().call_ms / 1000) +
                      " s");
    // GLib returns a newly allocated name, which String owns, or null when the error did not come
    // over the bus as a reply; the message is then all there is to report.
    String name(g_dbus_error_get_remote_error(error));
    if (!name)
        throw Failure(method + " failed: " + error->message);
    // Stripping rewrites the message in place, so it is done on a copy and the error the library
    // keeps stays whole. Without it the D-Bus name would appear twice, once from name and once
    // inside the message.
    Error stripped(g_error_copy(error));
    g_dbus_error_strip_remote_error(stripped.get());
    const std::string what =
        method + ": the service refused the call with " + name.get() + " (" + stripped->message + ")";
    // These two names mean that nobody owns the service's name, so the wording of a refusal by the
    // service would be misleading.
    if (std::strcmp(name.get(), "org.freedesktop.DBus.Error.ServiceUnknown") == 0 ||
        std::strcmp(name.get(), "org.freedesktop.DBus.Error.NameHasNoOwner") == 0)
        throw Failure(method + ": the service is not on the bus (" + name.get() + ")");
    // The type thrown decides the exit status: UsageError for a value the service will not take
    // (2), Failure for the rest (1).
    if (is_refusal(name.get()))
        throw UsageError(what);
    throw Failure(what);
}

// Any result but 0 counts as failure, positive ones too. As fail never returns, code after a
// require can rely on the call having succeeded.
void require(int result, const char *method) {
    if (result != 0)
        fail(method);
}

// Reads args[0], so it serves methods whose row demands one argument. `what` names the argument in
// the message; numbers such as 2 or -1 are turned down here, before anything goes to the bus.
int flag_argument(const Arguments &args, const char *what) {
    const int32_t value = parse_int32(what, args[0]);
    if (value != 0 && value != 1)
        throw UsageError(std::string(what) + ": '" + args[0] + "' is not 0 or 1");
    return value;
}

using RecordGetter = int (*)(LensCorrectionClient *, uint32_t *, uint32_t *, double **, int32_t *, int32_t *);

// Shared by the two getters whose replies have the same shape; `get` picks the call and `method`
// names it if it fails.
int print_record(LensCorrectionClient *client, RecordGetter get, const char *method) {
    uint32_t mode = 0, count = 0;
    int32_t x = 0, y = 0;
    double *raw = nullptr;
    require(get(client, &mode, &count, &raw, &x, &y), method);
    // The array the client hands back is the caller's to free. Handle takes it over before
    // printing, so it is released even if printing throws.
    Handle<double> values(raw);
    print_parameter_record(stdout, mode, count, values.get(), x, y, "\n");
    return 0;
}

int set_parameters(LensCorrectionClient *client, const Arguments &args) {
    // All three arguments are parsed before the call, so malformed text ends in a usage error
    // without the service being asked.
    const auto values = parse_double_list("COEFFICIENTS", args[0]);
    const int32_t x = parse_int32("X", args[1]);
    const int32_t y = parse_int32("Y", args[2]);
    require(lens_correction_client_set_parameters(client, static_cast<uint32_t>(values.size()), values.data(), x, y),
            lc::method_name(lc::Method::SetParameters));
    return 0;
}

int get_parameters(LensCorrectionClient *client, const Arguments &) {
    return print_record(client, lens_correction_client_get_parameters, lc::method_name(lc::Method::GetParameters));
}

int get_lens_correction(LensCorrectionClient *client, const Arguments &) {
    return print_record(client, lens_correction_client_get_lens_correction,
                        lc::method_name(lc::Method::GetLensCorrection));
}

int set_coefficients(LensCorrectionClient *client, const Arguments &args) {
    std::vector<uint32_t> indices;
    std::vector<double> values;
    // Each argument adds one index and one value at the same position. The call passes a single
    // count for both arrays, so they must stay equally long. All assignments travel in one call.
    for (const auto &arg : args)
        parse_coefficient_assignment(arg, "", indices, values);
    require(lens_correction_client_set_coefficients(client, static_cast<uint32_t>(indices.size()), indices.data(),
                                                    values.data()),
            lc::method_name(lc::Method::SetCoefficients));
    return 0;
}

int set_enabled(LensCorrectionClient *client, const Arguments &args) {
    require(lens_correction_client_set_enabled(client, flag_argument(args, "ENABLED")),
            lc::method_name(lc::Method::SetEnabled));
    return 0;
}

int set_automatic(LensCorrectionClient *client, const Arguments &args) {
    require(lens_correction_client_set_automatic(client, flag_argument(args, "AUTOMATIC")),
            lc::method_name(lc::Method::SetAutomatic));
    return 0;
}

int set_mode(LensCorrectionClient *client, const Arguments &args) {
    // Only the number's form is checked here. Which modes exist is for the service to say, and its
    // InvalidValue comes back through fail as a usage error.
    require(lens_correction_client_set_mode(client, parse_int32("MODE", args[0])),
            lc::method_name(lc::Method::SetMode));
    return 0;
}

int set_alignment(LensCorrectionClient *client, const Arguments &args) {
    // 2, for NotSupported, is a refusal like any other.
    require(lens_correction_client_set_alignment(client, parse_double("ALIGNMENT", args[0])),
            lc::method_name(lc::Method::SetAlignment));
    return 0;
}

int get_alignment(LensCorrectionClient *client, const Arguments &) {
    double alignment = 0;
    require(lens_correction_client_get_alignment(client, &alignment), lc::method_name(lc::Method::GetAlignment));
    std::printf("alignment=%s\n", format_double(alignment).c_str());
    return 0;
}

int get_alignment_support(LensCorrectionClient *client, const Arguments &) {
    uint32_t support = 0;
    require(lens_correction_client_get_alignment_support(client, &support),
            lc::method_name(lc::Method::GetAlignmentSupport));
    std::printf("alignment_support=%u\n", support);
    return 0;
}

int reset_to_defaults(LensCorrectionClient *client, const Arguments &) {
    require(lens_correction_client_set_defaults(client), lc::method_name(lc::Method::ResetToDefaults));
    return 0;
}

// Being constexpr, the table is ready before any run-time initialisation, which method_text below
// relies on. Its order is the order of the help text, and a new method needs only a function and a
// row here.
constexpr Method methods[] = {
    {"set-parameters", lc::method_name(lc::Method::SetParameters), "C1,C2,... X Y",
     "set the coefficients and the optical axis", 3, 3, set_parameters},
    {"get-parameters", lc::method_name(lc::Method::GetParameters), "",
     "print the configured mode, coefficients and optical axis", 0, 0, get_parameters},
    {"get-lens-correction", lc::method_name(lc::Method::GetLensCorrection), "", "print the correction in effect", 0, 0,
     get_lens_correction},
    {"set-coefficients", lc::method_name(lc::Method::SetCoefficients), "cN=VALUE...", "set some coefficients", 1, 64,
     set_coefficients},
    {"set-enabled", lc::method_name(lc::Method::SetEnabled), "0|1", "switch the correction off or on", 1, 1,
     set_enabled},
    {"set-automatic", lc::method_name(lc::Method::SetAutomatic), "0|1",
     "switch the automatic coefficients (mode 2) off or on", 1, 1, set_automatic},
    {"set-mode", lc::method_name(lc::Method::SetMode), "MODE", "set the correction mode", 1, 1, set_mode},
    {"set-alignment", lc::method_name(lc::Method::SetAlignment), "ALIGNMENT", "set the alignment (0 .. 1)", 1, 1,
     set_alignment},
    {"get-alignment", lc::method_name(lc::Method::GetAlignment), "", "print the alignment", 0, 0, get_alignment},
    {"get-alignment-support", lc::method_name(lc::Method::GetAlignmentSupport), "",
     "print whether alignment is supported", 0, 0, get_alignment_support},
    {"reset-to-defaults", lc::method_name(lc::Method::ResetToDefaults), "", "reset the coefficients to their defaults",
     0, 0, reset_to_defaults},
};

// Takes either spelling, compared whole and with case, so "get-alignment" does not match
// "get-alignment-support". Null means no such method; otherwise the pointer is into the static
// table and stays valid.
const Method *find_method(const char *name) {
    for (const auto &method : methods)
        if (std::strcmp(method.name, name) == 0 || std::strcmp(method.dbus_name, name) == 0)
            return &method;
    return nullptr;
}

std::string method_list() {
    std::string text = "Methods (the D-Bus name is accepted too):\n";
    for (const auto &method : methods) {
        // snprintf cuts a row at 159 characters. With both names inside their columns, 46
        // characters come before the summary, so one longer than 112 would lose the line's newline
        // and run into the next row.
        char line[160];
        std::snprintf(line, sizeof line, "  %-22s %-20s %s\n", method.name, method.dbus_name, method.summary);
        text += line;
    }
    text += "\nThe service is \"com.quib.LensCorrection\" on the system bus (DBUS_SYSTEM_BUS_ADDRESS).\n"
            "Records print as mode=, coefficients= (comma-separated), optical_axis_x=, optical_axis_y=.\n"
            "A call the service refuses for its value (InvalidValue, NotSupported, InvalidArgs) exits with 2,\n"
            "naming the D-Bus error; one it fails, or does not answer within 10 s, or with no service on\n"
            "the bus, exits with 1.";
    return text;
}

// Kept at namespace scope because the syntax in dispatch_client holds only a pointer to its
// characters.
const std::string method_text = method_list();

// The method's own --help needs the method first.
int dispatch_client(const std::string &program, int argc, char **argv) {
    // A first argument that begins with '-' is an option of the command itself. An empty one is
    // not, and ends as an unknown method.
    if (argc >= 2 && argv[1][0] != '-') {
        const Method *method = find_method(argv[1]);
        if (!method)
            throw UsageError(std::string("unknown method '") + argv[1] + "'");
        // Must be a named string that lives until parsing is done, as method_spec keeps just its
        // c_str().
        const std::string summary = std::string("Call \"") + method->dbus_name + "\": " + method->summary + ".";
        const CommandSyntax method_spec{method->parameters, summary.c_str(),  nullptr,
                                        method->min_args,   method->max_args, {}};
        // Shifting by one puts the method's name where the program's name usually stands, so
        // parsing sees only the method's own arguments.
        const auto line = CommandLine::parse(program + " " + method->name, method_spec, argc - 1, argv + 1);
        if (!line)
            return 0;
        // Made before the client so that it is destroyed after it: the hiding covers connecting,
        // the call and the freeing of the client.
        const ClientFailuresHidden reported_here;
        const Handle<LensCorrectionClient> client(lens_correction_client_set_init(1));
        if (!client) {
            // There may be no message, and building a string from null is undefined, so the
            // parentheses are added only when there is one.
            const char *why = lens_correction_client_last_error_message();
            throw Failure(std::string("cannot reach the system bus") + (why ? std::string(" (") + why + ")" : ""));
        }
        return method->call(client.get(), line->arguments());
    }
    const CommandSyntax syntax{
        "METHOD [ARGUMENT...]", "Call a method of the lens-correction service.", method_text.c_str(), 0, SIZE_MAX, {}};
    // Reached without a method. Parsing yields a line unless it has already answered an option
    // such as --help, so a line here means the method was left out.
    if (CommandLine::parse(program, syntax, argc, argv))
        throw UsageError("expects a METHOD");
    return 0;
}

} // namespace

const Command client_command{"client", "call a method of the lens-correction service", {}, nullptr, dispatch_client};

} // namespace tools
} // namespace lc
