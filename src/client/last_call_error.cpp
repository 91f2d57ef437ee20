#include "client/last_call_error.hpp"

#include "base/handle.hpp"

namespace lc {
namespace {

thread_local Error last_error;

} // namespace

void record_call_error(const GError *error) { last_error.reset(error ? g_error_copy(error) : nullptr); }

const GError *last_call_error() noexcept { return last_error.get(); }

} // namespace lc
