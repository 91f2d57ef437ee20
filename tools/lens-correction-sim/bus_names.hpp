// The well-known names of the simulated camera's three services, owned on
// one connection. Reports once all are owned, or when one is refused.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <vector>

namespace lc::sim {

class BusNames {
  public:
    // `ready` runs once every name is owned; `lost` when any is refused or lost.
    BusNames(GDBusConnection *connection, const std::vector<const char *> &names, std::function<void()> ready,
             std::function<void(const char *name)> lost);
    ~BusNames();
    BusNames(const BusNames &) = delete;
    BusNames &operator=(const BusNames &) = delete;

  private:
    static void acquired(GDBusConnection *, const char *name, gpointer self);
    static void refused(GDBusConnection *, const char *name, gpointer self);

    std::vector<guint> ids_;
    std::size_t owned_ = 0;
    std::function<void()> ready_;
    std::function<void(const char *)> lost_;
};

} // namespace lc::sim
