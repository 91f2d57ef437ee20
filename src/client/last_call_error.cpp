#include "client/last_call_error.hpp"

namespace lc {
namespace {

void free_error(gpointer error) { g_error_free(static_cast<GError *>(error)); }

// GLib's per-thread slot rather than thread_local, which would make the
// library depend on the dynamic loader's TLS support library by name. The
// slot frees its error when it is replaced and when the thread ends.
GPrivate last_error = G_PRIVATE_INIT(free_error);

} // namespace

void record_call_error(const GError *error) { g_private_replace(&last_error, error ? g_error_copy(error) : nullptr); }

const GError *last_call_error() noexcept { return static_cast<const GError *>(g_private_get(&last_error)); }

} // namespace lc
