// What a tool reports when it stops: a bad command line (exit status 2) or
// an operation that did not succeed (exit status 1). Both carry the message
// that names what is wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace lc::tools {

inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace lc::tools
