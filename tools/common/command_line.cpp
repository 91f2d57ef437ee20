/*
 * Turns argv into a CommandLine in three stages. The syntax's options become GOption rows whose
 * data pointers lead into the result's own value slots; the arguments are then reordered so that
 * GOption meets the options first and everything else behind a "--"; after parsing, what is left
 * becomes the positional arguments. The rows must all exist before the reordering, which needs to
 * know the options that take a value. Help and version end the parse early with no result.
 */
#include "common/command_line.hpp"

#include "common/reporting.hpp"
#include "common/version.hpp"

#include <cstdio>
#include <cstring>
#include <set>

namespace lc::tools {
namespace {

// True for "-5", "-0.1" and "-.5", but not for "-h", "-" or "-.". The tests run left to right and
// stop at the terminating null, so a short argument is not read past its end.
bool looks_like_negative_number(const char *arg) {
    return arg[0] == '-' && (g_ascii_isdigit(arg[1]) || (arg[1] == '.' && g_ascii_isdigit(arg[2])));
}

// Options first, then "--", then the positional arguments in their order.
std::vector<std::string> reordered(int argc, char **argv, const std::set<std::string> &with_values) {
    // The program name stays in front, where GOption expects it. As an example, "1 -0.1 --size
    // 64x48" becomes "--size 64x48 -- 1 -0.1" after it.
    std::vector<std::string> options{argv[0]};
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            // Everything after the user's own "--" is positional, even if it looks like an option;
            // the marker itself is dropped, as a new one is added below.
            positional.insert(positional.end(), argv + i + 1, argv + argc);
            break;
        }
        if (arg[0] != '-' || arg[1] == '\0' || looks_like_negative_number(arg)) {
            positional.emplace_back(arg);
            continue;
        }
        options.emplace_back(arg);
        // The value moves along with its option, whatever it looks like; otherwise it would end up
        // among the positional arguments. The form "--size=64x48" is not in the set and needs no
        // second argument.
        if (with_values.count(arg) && i + 1 < argc)
            options.emplace_back(argv[++i]);
    }
    options.emplace_back("--");
    options.insert(options.end(), positional.begin(), positional.end());
    return options;
}

// The bounds are inclusive, and equal bounds ask for an exact count. An empty parameter text reads
// as "no arguments" in the message.
void expect_arguments(const CommandSyntax &syntax, std::size_t count) {
    if (count < syntax.min_arguments || count > syntax.max_arguments)
        throw UsageError(std::string("expects ") + (*syntax.parameters ? syntax.parameters : "no arguments") +
                         ", got " + std::to_string(count) + " argument" + (count == 1 ? "" : "s"));
}

} // namespace

std::vector<std::string> CommandLine::texts(Option option) const {
    std::vector<std::string> all;
    // The array is null when the option was not given, which leaves the result empty; otherwise a
    // null pointer ends it.
    for (char **text = value(option).texts.get(); text && *text; ++text)
        all.emplace_back(*text);
    return all;
}

std::optional<CommandLine> CommandLine::parse(const std::string &name, const CommandSyntax &syntax, int argc,
                                              char **argv) {
    CommandLine line;
    std::set<std::string> with_values; // "--size": options that take the next argument
    auto entry = [&](Option option) {
        const OptionSpec &o = option_spec(option);
        Value &value = line.values_[static_cast<std::size_t>(option)];
        // GOption writes through this untyped pointer, so the slot must match the kind: a gboolean
        // for a flag, a string array for a repeatable option, a single string for the rest.
        void *data = o.kind == G_OPTION_ARG_NONE           ? static_cast<void *>(&value.flag)
                     : o.kind == G_OPTION_ARG_STRING_ARRAY ? static_cast<void *>(value.texts.out())
                                                           : static_cast<void *>(value.text.out());
        if (o.kind != G_OPTION_ARG_NONE)
            with_values.insert(std::string("--") + o.name);
        return GOptionEntry{o.name, 0, 0, o.kind, data, o.help, o.value_name};
    };
    gboolean help = FALSE, version = FALSE;
    std::vector<GOptionEntry> entries;
    for (const Option option : syntax.options)
        entries.push_back(entry(option));
    entries.push_back({"help", 'h', 0, G_OPTION_ARG_NONE, &help, "Show this help", nullptr});
    if (syntax.version)
        entries.push_back({"version", 0, 0, G_OPTION_ARG_NONE, &version, "Show the version", nullptr});
    // GOption finds the end of the rows by an empty one.
    entries.push_back({});

    // GOption names the program in its usage line by the program name.
    g_set_prgname(name.c_str());
    Handle<GOptionContext> context(g_option_context_new(syntax.parameters));
    // With its own help enabled, GOption would print the text and exit the process.
    g_option_context_set_help_enabled(context.get(), FALSE);
    g_option_context_set_summary(context.get(), syntax.summary);
    if (syntax.description)
        g_option_context_set_description(context.get(), syntax.description);
    GOptionGroup *main_group = g_option_group_new(nullptr, "Options:", "Show the options", nullptr, nullptr);
    g_option_group_add_entries(main_group, entries.data());
    g_option_context_set_main_group(context.get(), main_group);
    std::vector<GOptionEntry> group_entries;
    if (const OptionGroup *group = syntax.group) {
        // Walks the enum values from first to last, both included, so the options of a group must
        // be contiguous in the enum.
        for (auto option = static_cast<int>(group->first); option <= static_cast<int>(group->last); ++option)
            group_entries.push_back(entry(static_cast<Option>(option)));
        group_entries.push_back({});
        GOptionGroup *made = g_option_group_new(group->name, group->title, group->help, nullptr, nullptr);
        g_option_group_add_entries(made, group_entries.data());
        g_option_context_add_group(context.get(), made);
    }

    std::vector<std::string> arguments = reordered(argc, argv, with_values);
    std::vector<char *> pointers;
    for (auto &argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    Handle<char *> strv(g_strdupv(pointers.data()));
    // Parsing removes the strings it consumes from the array, so the handle gives it up for the
    // call and takes back what remains. That happens before the result is checked, so a throw does
    // not leak it.
    char **parsed = strv.release();
    Error error;
    const bool ok = g_option_context_parse_strv(context.get(), &parsed, error.out());
    strv.reset(parsed);
    if (!ok)
        throw UsageError(error->message);
    // Comes before the argument count is checked, so --help works without the required arguments.
    if (help) {
        String text(g_option_context_get_help(context.get(), FALSE, nullptr));
        std::fputs(text.get(), stdout);
        return std::nullopt;
    }
    if (version) {
        print_version(name.c_str());
        return std::nullopt;
    }

    // Starts at 1 to skip the program name.
    for (char **arg = strv.get() + 1; *arg; ++arg)
        line.arguments_.emplace_back(*arg);
    // GOption keeps a "--" that follows the options.
    if (!line.arguments_.empty() && line.arguments_.front() == "--")
        line.arguments_.erase(line.arguments_.begin());
    expect_arguments(syntax, line.arguments_.size());
    return line;
}

} // namespace lc::tools
