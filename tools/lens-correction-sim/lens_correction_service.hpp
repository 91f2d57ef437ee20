// The lens-correction service object "/com/quib/LensCorrection", registered
// from the shipped introspection XML. A method call goes to the handler of
// its method in the service contract (method_handlers); every successful
// change is followed by "LensCorrectionUpdated" with the configured
// parameters.
#pragma once

#include "lens-correction-sim/method_handlers.hpp"
#include "tools_interface/handle.hpp"
#include "tools_interface/service_contract.hpp"

namespace lc::sim {

class LensCorrectionService {
  public:
    // Call with the library initialised. Throws tools::Failure.
    explicit LensCorrectionService(GDBusConnection *connection);
    ~LensCorrectionService();
    LensCorrectionService(const LensCorrectionService &) = delete;
    LensCorrectionService &operator=(const LensCorrectionService &) = delete;

  private:
    static void method_call(GDBusConnection *connection, const char *sender, const char *path, const char *interface,
                            const char *method, GVariant *parameters, GDBusMethodInvocation *invocation, gpointer self);
    void answer(const char *method, GVariant *parameters, GDBusMethodInvocation *invocation);
    void emit_updated();

    Handle<GDBusConnection> connection_;
    Handle<GDBusNodeInfo> node_;
    ServiceState state_;
    guint registration_ = 0;
};

} // namespace lc::sim
