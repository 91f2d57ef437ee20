#include "platform/file_root.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "state/device_identification.hpp"

#include <string_view>

namespace lc {
namespace {

constexpr const char *step = "get_configuration_file_name";

// The product number and name come from outside the library and become a
// directory and a file name: refuse anything that would leave the
// configuration directory or name another file.
bool is_safe_path_component(std::string_view component) {
    if (component.empty() || component == "." || component == "..")
        return false;
    for (const char c : component) {
        if (c == '/' || g_ascii_iscntrl(c))
            return false;
    }
    return true;
}

bool check_component(const char *what, std::string_view component) {
    if (is_safe_path_component(component))
        return true;
    String escaped(g_strescape(std::string(component).c_str(), nullptr));
    log_message(LOG_ERR, "%s: %s '%s' is not usable as a file name", step, what, escaped.get());
    return false;
}

// ASCII white space becomes "-", everything else its ASCII lower case.
void normalise_product_name(char *name) {
    for (char *c = name; *c; ++c)
        *c = g_ascii_isspace(*c) ? '-' : g_ascii_tolower(*c);
}

} // namespace

String get_configuration_file_name() {
    const std::optional<std::string> number = get_product_number();
    if (!number)
        return {};
    String name = get_product_name();
    if (!name) {
        log_message(LOG_ERR, "%s: product_name error", step);
        return {};
    }
    normalise_product_name(name.get());
    if (!check_component("product number", *number) || !check_component("product name", name.get()))
        return {};

    const std::string directory = rooted_path(configuration_directory);
    String composed(g_strdup_printf("%s/%s/%s%s", directory.c_str(), number->c_str(), name.get(), ".conf"));
    if (const std::optional<std::string> resolved = storage().resolve(composed.get()))
        return String(g_strdup(resolved->c_str()));
    // A file that does not exist yet keeps its composed name: the reader then
    // reports the failed load, and the writer creates the file there.
    log_message(LOG_ERR, "%s: realpath() failed for '%s'", step, composed.get());
    return composed;
}

} // namespace lc
