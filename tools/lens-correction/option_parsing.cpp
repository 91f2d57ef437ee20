/*
 * Parses a subcommand's arguments with GOption after sorting them into options, a "--" and the
 * positional arguments, so that a negative number is not mistaken for an option. parse_options
 * gives back the positional arguments, or nothing once it has printed the help. Option values are
 * written through the pointers in the entries, so the caller's storage must outlive the call. The
 * number of arguments is checked separately by expect_arguments.
 */
#include "lens-correction/option_parsing.hpp"

#include "common/command_errors.hpp"
#include "support/glib_handle.hpp"

#include <cstdio>
#include <cstring>
#include <set>

namespace lc::tools {
namespace {

// True for "-5" and "-.5", false for "-", "-." and "-x". Each character is read only after the one
// before it proved not to be the end of the string.
bool looks_like_negative_number(const char *arg) {
    return arg[0] == '-' && (g_ascii_isdigit(arg[1]) || (arg[1] == '.' && g_ascii_isdigit(arg[2])));
}

// Long names of the options that take a value as the next argument.
std::set<std::string> options_with_values(const std::vector<GOptionEntry> &entries,
                                          const std::vector<OptionGroupSpec> &groups) {
    std::set<std::string> names;
    auto add = [&names](const std::vector<GOptionEntry> &list) {
        for (const auto &entry : list)
            if (entry.arg != G_OPTION_ARG_NONE)
                names.insert(std::string("--") + entry.long_name);
    };
    add(entries);
    for (const auto &group : groups)
        add(group.entries);
    return names;
}

// Options first, then "--", then the positional arguments in their order.
std::vector<std::string> reordered(int argc, char **argv, const std::set<std::string> &with_values) {
    std::vector<std::string> options{argv[0]};
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // What follows the user's "--" is positional, even if it looks like an option. The marker
        // itself is dropped, as one is added below.
        if (std::strcmp(arg, "--") == 0) {
            positional.insert(positional.end(), argv + i + 1, argv + argc);
            break;
        }
        // A lone "-" counts as positional too.
        if (arg[0] != '-' || arg[1] == '\0' || looks_like_negative_number(arg)) {
            positional.emplace_back(arg);
            continue;
        }
        options.emplace_back(arg);
        // The value moves along with its option, whatever it looks like. So "point 10 --mode 2
        // -0.1" becomes "point --mode 2 -- 10 -0.1". A joined "--mode=2" is not in the set and
        // takes no further argument.
        if (with_values.count(arg) && i + 1 < argc)
            options.emplace_back(argv[++i]);
    }
    options.emplace_back("--");
    options.insert(options.end(), positional.begin(), positional.end());
    return options;
}

} // namespace

std::vector<GOptionEntry> terminated(std::vector<GOptionEntry> entries) {
    // GOption finds the end of a list by an entry without a long name; without it, it would read
    // past the array.
    entries.push_back({});
    return entries;
}

std::optional<std::vector<std::string>> parse_options(const CommandSpec &syntax, int argc, char **argv,
                                                      const std::vector<GOptionEntry> &entries,
                                                      const std::vector<OptionGroupSpec> &groups) {
    gboolean help = FALSE;
    std::vector<GOptionEntry> all = entries;
    all.push_back({"help", 'h', 0, G_OPTION_ARG_NONE, &help, "Show this help", nullptr});
    all = terminated(std::move(all));

    // GOption names the program in its usage line by the program name.
    g_set_prgname(syntax.name);
    Handle<GOptionContext> owned_context(g_option_context_new(syntax.parameters));
    GOptionContext *context = owned_context.get();
    // GOption's built-in help would end the process, skipping the caller's cleanup, so --help is
    // an ordinary flag here.
    g_option_context_set_help_enabled(context, FALSE);
    g_option_context_set_summary(context, syntax.summary);
    if (syntax.description)
        g_option_context_set_description(context, syntax.description);
    GOptionGroup *main_group = g_option_group_new(nullptr, "Options:", "Show the options", nullptr, nullptr);
    g_option_group_add_entries(main_group, all.data());
    // The context takes ownership of this group, and of those added below, and frees them with
    // itself.
    g_option_context_set_main_group(context, main_group);
    for (const auto &group : groups) {
        GOptionGroup *made = g_option_group_new(group.name, group.title, group.help, nullptr, nullptr);
        // May go at the end of each round, because the group copies the entries.
        const auto list = terminated(group.entries);
        g_option_group_add_entries(made, list.data());
        g_option_context_add_group(context, made);
    }

    const auto with_values = options_with_values(entries, groups);
    std::vector<std::string> arguments = reordered(argc, argv, with_values);
    std::vector<char *> pointers;
    for (auto &argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    // GOption removes and frees the strings it has parsed, so it needs a heap copy instead of
    // pointers into `arguments`.
    Handle<char *> strv(g_strdupv(pointers.data()));
    char **parsed = strv.release();

    Error error;
    const bool ok = g_option_context_parse_strv(context, &parsed, error.out());
    // Taken back before the result is checked, so that what remains is freed on the error path as
    // well.
    strv.reset(parsed);
    if (!ok)
        throw UsageError(error->message);
    // Looked at after the errors: an unknown option beside --help is still refused.
    if (help) {
        String text(g_option_context_get_help(context, FALSE, nullptr));
        std::fputs(text.get(), stdout);
        return std::nullopt;
    }

    std::vector<std::string> positional;
    // Starts after the program name, which GOption leaves in place.
    for (char **arg = strv.get() + 1; *arg; ++arg)
        positional.emplace_back(*arg);
    // GOption keeps a "--" that follows the options.
    if (!positional.empty() && positional.front() == "--")
        positional.erase(positional.begin());
    return positional;
}

void expect_arguments(const CommandSpec &syntax, const std::vector<std::string> &arguments, std::size_t min,
                      std::size_t max) {
    // Both bounds are allowed counts. `parameters` is dereferenced for the message, so it must be
    // "" and not null when there are none; "X Y" with one argument reads "expects X Y, got 1
    // argument".
    if (arguments.size() < min || arguments.size() > max)
        throw UsageError(std::string("expects ") + (*syntax.parameters ? syntax.parameters : "no arguments") +
                         ", got " + std::to_string(arguments.size()) + " argument" +
                         (arguments.size() == 1 ? "" : "s"));
}

} // namespace lc::tools
