// Typed reads from the state's key file that log a failure in the form
// "<step>: <label><message>" used by every group reader.
#pragma once

#include "base/handle.hpp"
#include "platform/log.hpp"

#include <optional>

namespace lc {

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
template <typename T> std::optional<T> read_key(GKeyFile *file, const char *group, const char *key, const char *step,
                                                const char *label, T *fallback = nullptr) {
    Error error;
    const T value = KeyReader<T>::get(file, group, key, error.out());
    if (!error)
        return value;
    if (fallback)
        *fallback = value;
    log_message(LOG_ERR, "%s: %s%s", step, label, error->message);
    return std::nullopt;
}

// Like read_key, but an absent key gives `absent` instead of a failure.
template <typename T> std::optional<T> read_optional_key(GKeyFile *file, const char *group, const char *key, T absent,
                                                         const char *step, const char *label) {
    Error error;
    const bool present = g_key_file_has_key(file, group, key, error.out());
    if (error) {
        log_message(LOG_ERR, "%s: %s%s", step, label, error->message);
        return std::nullopt;
    }
    if (!present)
        return absent;
    return read_key<T>(file, group, key, step, label);
}

} // namespace lc
