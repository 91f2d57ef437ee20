// The unpacking of the service's parameter record from arbitrary serialised
// data, read as the record itself and as a variant holding any type, the way
// replies and signal bodies reach the client.
#include "fuzz_root.hpp"

#include "client/parameter_record.hpp"

#include <cstdlib>
#include <cstring>

namespace {

void unpack(GVariant *candidate) {
    std::optional<lc::ParameterRecord> record = lc::unpack_parameter_record(candidate);
    if (!record || !record->count_matches_values())
        return;
    lc::Handle<double> values = record->copy_values();
    if ((record->count == 0) != (values.get() == nullptr))
        std::abort();
    double sum = 0;
    for (uint32_t i = 0; i < record->count; ++i)
        sum += values.get()[i]; // every element is readable
    (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    // GVariant reads its data in place: give it an aligned copy it owns.
    lc::Handle<GBytes> bytes(g_bytes_new(data, size));
    lc::Handle<GVariant> record(
        g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(lc::parameter_record_type), bytes.get(), FALSE)));
    unpack(record.get());
    lc::Handle<GVariant> boxed(
        g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE_VARIANT, bytes.get(), FALSE)));
    lc::Handle<GVariant> inner(g_variant_get_variant(boxed.get()));
    unpack(inner.get());
    return 0;
}
