// Makes a main context the calling thread's thread-default for a scope, so
// that asynchronous operations started in it complete in that context.
#pragma once

#include <glib.h>

namespace lc {

class ThreadDefaultScope {
  public:
    // The calling thread must be able to acquire `context`: it owns it
    // already (it is dispatching it) or nobody does.
    explicit ThreadDefaultScope(GMainContext *context) : context_(context) {
        g_main_context_push_thread_default(context_);
    }
    ~ThreadDefaultScope() { g_main_context_pop_thread_default(context_); }
    ThreadDefaultScope(const ThreadDefaultScope &) = delete;
    ThreadDefaultScope &operator=(const ThreadDefaultScope &) = delete;

  private:
    GMainContext *context_;
};

} // namespace lc
