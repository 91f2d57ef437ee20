// Checks of an exported function's pointer arguments. A caller's broken
// call (a NULL handle, a NULL array with elements to read or write) is
// refused with one logged line naming the function and the argument, and
// the function returns its failure value instead of following the pointer.
#pragma once

#include "platform/log.hpp"

#include <cstdint>

namespace lc {

inline bool argument_given(bool given, const char *function, const char *argument) {
    if (given)
        return true;
    log_message(LOG_ERR, "%s: %s must not be NULL", function, argument);
    return false;
}

// An array of `count` elements; NULL passes when there are none.
inline bool array_given(bool given, uint64_t count, const char *function, const char *argument) {
    return count == 0 || argument_given(given, function, argument);
}

} // namespace lc

// Returns `failure` (nothing for a void function) from the enclosing
// exported function when the pointer argument is NULL. Used at the top of
// the function, where __func__ is its exported name.
#define LC_RETURN_IF_NULL(argument, ...)                                                                               \
    do {                                                                                                               \
        if (!::lc::argument_given((argument) != nullptr, __func__, #argument))                                         \
            return __VA_ARGS__;                                                                                        \
    } while (0)

#define LC_RETURN_IF_NULL_ARRAY(argument, count, ...)                                                                  \
    do {                                                                                                               \
        if (!::lc::array_given((argument) != nullptr, (count), __func__, #argument))                                   \
            return __VA_ARGS__;                                                                                        \
    } while (0)
