// The body of an exported function runs inside c_boundary: a C caller
// cannot take an exception, so whatever is thrown below (std::bad_alloc
// from a string or a vector) ends here as a logged failure.
#pragma once

#include "platform/log.hpp"

#include <exception>
#include <new>
#include <utility>

namespace lc {

template <typename Result, typename Body>
Result c_boundary(const char *function, Result failure, Body &&body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc &) {
        log_message(LOG_ERR, "%s: out of memory", function);
    } catch (const std::exception &error) {
        log_message(LOG_ERR, "%s: %s", function, error.what());
    } catch (...) {
        log_message(LOG_ERR, "%s: unexpected exception", function);
    }
    return failure;
}

} // namespace lc
