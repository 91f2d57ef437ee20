/*
 * Claims a list of bus names and counts the acquisitions, which GDBus reports through the main
 * context once the constructor has filled the id list. Callbacks hold this object's address until
 * the destructor gives the names up.
 */
#include "lens-correction-sim/bus_names.hpp"

namespace lc::sim {

BusNames::BusNames(GDBusConnection *connection, const std::vector<const char *> &names, std::function<void()> ready,
                   std::function<void(const char *)> lost)
    : ready_(std::move(ready)), lost_(std::move(lost)) {
    // Without queueing, a name that is already taken is refused rather than waited for.
    for (const char *name : names)
        ids_.push_back(g_bus_own_name_on_connection(connection, name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, acquired,
                                                    refused, this, nullptr));
}

BusNames::~BusNames() {
    for (const guint id : ids_)
        g_bus_unown_name(id);
}

void BusNames::acquired(GDBusConnection *, const char *, gpointer self) {
    auto *names = static_cast<BusNames *>(self);
    if (++names->owned_ == names->ids_.size())
        names->ready_();
}

void BusNames::refused(GDBusConnection *, const char *name, gpointer self) {
    static_cast<BusNames *>(self)->lost_(name);
}

} // namespace lc::sim
