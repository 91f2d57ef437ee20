// Typed reads from the state's key file that log a failure in the form
// "<step>: <label><message>" used by every group reader.
#pragma once

#include "base/handle.hpp"
#include "platform/log.hpp"
#include "state/configuration_text.hpp"

#include <optional>
#include <string_view>

namespace lc {

// The loaded key file and the text it was loaded from.
struct LoadedKeyFile {
    GKeyFile *file;
    std::string_view text;
};

// After a value that does not read as its type: "<step>: <key> is on line
// <n>: '<value>'", and why when the reason is easy to miss (GLib reads no
// number that ends in a blank, but integers that do).
inline void log_value_line(const LoadedKeyFile &loaded, const char *group, const char *key, const char *step) {
    const std::optional<std::size_t> line = line_of_value(loaded.text, group, key);
    String value(g_key_file_get_value(loaded.file, group, key, nullptr));
    if (!line || !value)
        return;
    const std::string_view v(value.get());
    const bool blank_at_end = !v.empty() && g_ascii_isspace(v.back());
    log_message(LOG_ERR, "%s: %s is on line %zu: '%s'%s", step, key, *line, value.get(),
                blank_at_end ? ", which ends in a blank" : "");
}

template <typename T> struct KeyReader;
template <> struct KeyReader<int> {
    static int get(GKeyFile *f, const char *g, const char *k, GError **e) { return g_key_file_get_integer(f, g, k, e); }
};
template <> struct KeyReader<bool> {
    static bool get(GKeyFile *f, const char *g, const char *k, GError **e) {
        return g_key_file_get_boolean(f, g, k, e);
    }
};
template <> struct KeyReader<double> {
    static double get(GKeyFile *f, const char *g, const char *k, GError **e) {
        return g_key_file_get_double(f, g, k, e);
    }
};

// The value, or nothing after logging "<step>: <label><error message>".
// `fallback` receives what the key-file library yields on failure.
// A value that cannot be read as T also gets its line (log_value_line).
template <typename T> std::optional<T> read_key(const LoadedKeyFile &loaded, const char *group, const char *key,
                                                const char *step, const char *label, T *fallback = nullptr) {
    Error error;
    const T value = KeyReader<T>::get(loaded.file, group, key, error.out());
    if (!error)
        return value;
    if (fallback)
        *fallback = value;
    log_message(LOG_ERR, "%s: %s%s", step, label, error->message);
    if (g_error_matches(error.get(), G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_INVALID_VALUE))
        log_value_line(loaded, group, key, step);
    return std::nullopt;
}

// Like read_key, but an absent key gives `absent` instead of a failure.
template <typename T> std::optional<T> read_optional_key(const LoadedKeyFile &loaded, const char *group,
                                                         const char *key, T absent, const char *step,
                                                         const char *label) {
    Error error;
    const bool present = g_key_file_has_key(loaded.file, group, key, error.out());
    if (error) {
        log_message(LOG_ERR, "%s: %s%s", step, label, error->message);
        return std::nullopt;
    }
    if (!present)
        return absent;
    return read_key<T>(loaded, group, key, step, label);
}

} // namespace lc
