// The command line of one command, parsed through GOption from the rows of
// the tools' option table, with our own --help (so that help is printed,
// not exited from) and with negative numbers taken as positional arguments
// ("crop-factor 1 0 -0.1 0").
#pragma once

#include "common/options.hpp"
#include "tools_interface/handle.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lc::tools {

struct CommandSyntax {
    const char *parameters;  // "X Y", or "" for none
    const char *summary;     // the line under the usage
    const char *description; // after the options, or nullptr
    std::size_t min_arguments = 0;
    std::size_t max_arguments = 0;
    std::vector<Option> options;        // in the order --help shows them
    const OptionGroup *group = nullptr; // shown under a heading of its own
    bool version = false;               // takes --version, after --help
};

class CommandLine {
  public:
    // `name` is the command as the user calls it ("lens-correction table").
    // Nothing when --help or --version was shown. Throws UsageError for an unknown
    // option, a bad value or a positional count outside the syntax's.
    static std::optional<CommandLine> parse(const std::string &name, const CommandSyntax &syntax, int argc,
                                            char **argv);

    const std::vector<std::string> &arguments() const { return arguments_; }
    const std::string &argument(std::size_t index) const { return arguments_.at(index); }

    // The value of a string or file option; nullptr when it was not given.
    const char *text(Option option) const { return value(option).text.get(); }
    bool flag(Option option) const { return value(option).flag != FALSE; }
    // Every value of a repeatable option, in their order.
    std::vector<std::string> texts(Option option) const;

  private:
    struct Value {
        String text;
        Handle<char *> texts;
        gboolean flag = FALSE;
    };
    const Value &value(Option option) const { return values_[static_cast<std::size_t>(option)]; }

    std::array<Value, option_count> values_;
    std::vector<std::string> arguments_;
};

} // namespace lc::tools
