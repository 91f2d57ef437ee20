// Command-line parsing of one subcommand through GOption, with our own
// --help (so that help is printed, not exited from) and with negative
// numbers taken as positional arguments ("crop-factor 1 0 -0.1 0").
#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <vector>

namespace lc::tools {

struct CommandSpec {
    const char *name;        // "lens-correction table"
    const char *parameters;  // "X Y", or "" for none
    const char *summary;     // one line
    const char *description; // after the options, or nullptr
};

// Owners of what GOption stores for string options.
struct OptionString {
    char *value = nullptr;
    OptionString() = default;
    OptionString(const OptionString &) = delete;
    OptionString &operator=(const OptionString &) = delete;
    ~OptionString() { g_free(value); }
    explicit operator bool() const { return value != nullptr; }
};

struct OptionStrings {
    char **values = nullptr;
    OptionStrings() = default;
    OptionStrings(const OptionStrings &) = delete;
    OptionStrings &operator=(const OptionStrings &) = delete;
    ~OptionStrings() { g_strfreev(values); }
};

// Options shown under a heading of their own in --help.
struct OptionGroupSpec {
    const char *name;  // "camera"
    const char *title; // "Camera options:"
    const char *help;  // for "--help-camera"
    std::vector<GOptionEntry> entries;
};

// The positional arguments, or nothing when --help was shown. Entry lists
// need no terminator. Throws UsageError for unknown options and bad values.
std::optional<std::vector<std::string>> parse_options(const CommandSpec &syntax, int argc, char **argv,
                                                      const std::vector<GOptionEntry> &entries,
                                                      const std::vector<OptionGroupSpec> &groups = {});

// Refuses a positional count outside min .. max.
void expect_arguments(const CommandSpec &syntax, const std::vector<std::string> &arguments, std::size_t min,
                      std::size_t max);

} // namespace lc::tools
