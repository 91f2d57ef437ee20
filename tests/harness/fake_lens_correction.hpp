// The lens-correction service, faked on the private bus. Every method
// answers with a well-formed default until a test scripts it otherwise;
// what the fake received is recorded for the test to inspect.
#pragma once

#include "harness/fake_service.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lc::test {

inline constexpr const char *lens_correction_name = "com.quib.LensCorrection";
inline constexpr const char *lens_correction_path = "/com/quib/LensCorrection";
inline constexpr const char *lens_correction_interface = "com.quib.LensCorrection";
inline constexpr const char *lens_correction_not_supported = "com.quib.LensCorrection.Error.NotSupported";

// A "(uuadii)" record; `count` defaults to the number of values and may be
// given to disagree with it.
struct Record {
    Record(uint32_t param_u_, std::vector<double> values_, int32_t param_i1_, int32_t param_i2_,
           std::optional<uint32_t> count_ = std::nullopt)
        : param_u(param_u_), values(std::move(values_)), param_i1(param_i1_), param_i2(param_i2_), count(count_) {}

    uint32_t param_u;
    std::vector<double> values;
    int32_t param_i1;
    int32_t param_i2;
    std::optional<uint32_t> count;

    uint32_t sent_count() const { return count ? *count : static_cast<uint32_t>(values.size()); }
    GVariant *to_variant() const; // floating
};

class FakeLensCorrection {
  public:
    // Owns the service name (the test's bus must be running).
    FakeLensCorrection();

    // Replies to `method` with `body` as given, whatever its signature.
    void reply(const std::string &method, GVariant *body);
    void reply_record(const std::string &method, const Record &record);
    void fail(const std::string &method, const std::string &error_name);
    void never_answer(const std::string &method);

    void emit_update(const Record &record);
    // Any signal of the service's interface, e.g. another name or body.
    void emit(const std::string &name, GVariant *body);

    std::vector<ReceivedCall> calls(const std::string &method) const { return service_.calls(method); }
    std::vector<ReceivedCall> calls() const { return service_.calls(); }
    FakeService &service() { return service_; }

  private:
    FakeService service_;
};

} // namespace lc::test
