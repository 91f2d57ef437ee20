// What the client tests share: waiting on the global default main context,
// a recorder of update deliveries, and a fixture that checks the
// process-wide listener is left as it was found.
#pragma once

#include "bus/bus_bounds.hpp"
#include "client/update_subscription.hpp"
#include "harness/fake_lens_correction.hpp"
#include "harness/log_capture.hpp"
#include "lens_correction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lc::test {

struct ClientFree {
    void operator()(LensCorrectionClient *client) const { lens_correction_client_set_free(client); }
};
using Client = std::unique_ptr<LensCorrectionClient, ClientFree>;

enum class ClientMode { private_context = 0, synchronous = 1 };
Client make_client(ClientMode mode);
std::string mode_name(const ::testing::TestParamInfo<ClientMode> &info);

// Dispatches what is pending on `context` (nullptr: the global default).
void dispatch_pending(GMainContext *context);

// Runs the global default main context until `done` holds or a generous
// deadline (scaled by the harness's multiplier) passes; false on the
// deadline.
bool wait_until(const std::function<bool()> &done, int deadline_ms = 10000);

// Waits until the listener has a subscribed signal proxy.
bool wait_for_listener_ready();

// Waits until every creation of the listener, overtaken ones included, has
// completed and no retry is pending: whatever they do has been done.
bool wait_for_listener_settled();

// Other bounds on the bus for the tests that run into them, so that they
// do not wait out the defaults; the defaults again when it ends.
class BusBoundsScope {
  public:
    explicit BusBoundsScope(const BusBounds &bounds) { set_bus_bounds(bounds); }
    ~BusBoundsScope() { set_bus_bounds(default_bus_bounds); }
    BusBoundsScope(const BusBoundsScope &) = delete;
    BusBoundsScope &operator=(const BusBoundsScope &) = delete;
};

// Closes `connection` and waits until it says so: g_dbus_connection_close_sync
// may return while the connection still reports itself open, so that the
// library would take it for a working one. Runs no main context, so that
// whatever the closing starts there (the listener's recovery) has not run
// yet when it returns.
bool close_connection(GDBusConnection *connection);

// The connection a handle's calls go out on (a new reference).
Handle<GDBusConnection> connection_of(LensCorrectionClient *client);

// The number of connections the private bus has accepted since it started,
// read from the serial of the unique name (":1.<n>") it gives a probe
// connection; the probe counts as one.
unsigned int connections_accepted();

struct Delivery {
    int recorder; // which recorder received it
    uint32_t param_u;
    std::vector<double> values; // `count` doubles
    bool values_null;
    int32_t param_i1;
    int32_t param_i2;
    bool operator==(const Delivery &) const = default;
};

// One registration that records what reaches it. Several recorders may share
// one journal to see the order of delivery across them.
class UpdateRecorder {
  public:
    struct Journal {
        mutable std::mutex lock;
        std::vector<Delivery> deliveries;
        std::vector<Delivery> snapshot() const;
        // Deliveries with this param_u.
        int count(uint32_t param_u) const;
    };

    UpdateRecorder(int id, Journal &journal);
    ~UpdateRecorder(); // ends the registration
    UpdateRecorder(const UpdateRecorder &) = delete;
    UpdateRecorder &operator=(const UpdateRecorder &) = delete;

    LensCorrectionUpdatedCallback *registration() const { return registration_; }

    static void record(void *self, uint32_t param_u, uint32_t count, const double *values, int32_t param_i1,
                       int32_t param_i2);

  private:
    int id_;
    Journal &journal_;
    LensCorrectionUpdatedCallback *registration_;
};

// Tests that touch the process-wide listener start and end with no
// registration, and leave no creation running.
class ListenerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Emits `param_u` as a marker and waits until `journal` has it: every
    // update sent before it has then arrived, or never will.
    ::testing::AssertionResult flush_updates(FakeLensCorrection &service, UpdateRecorder::Journal &journal,
                                             uint32_t marker);
};

} // namespace lc::test
