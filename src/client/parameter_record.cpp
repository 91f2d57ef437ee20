/*
 * Converts between the service's parameter record and a D-Bus value, sending the count beside the
 * array without forcing the two to agree, so a reader checks count_matches_values before
 * copy_values.
 */
#include "client/parameter_record.hpp"

namespace lc {

bool ParameterRecord::count_matches_values() const { return g_variant_n_children(values.get()) == count; }

Handle<double> ParameterRecord::copy_values() const {
    gsize length = 0;
    const void *elements = g_variant_get_fixed_array(values.get(), &length, sizeof(double));
    // The smaller of the two lengths keeps the copy inside the array: count 5 over 3 elements
    // copies 3. Zero bytes make g_memdup2 return null.
    const gsize copied = MIN(length, static_cast<gsize>(count));
    return Handle<double>(static_cast<double *>(g_memdup2(elements, copied * sizeof(double))));
}

namespace {

GVariant *pack_values(uint32_t count, const double *values) {
    GVariantBuilder array;
    g_variant_builder_init(&array, G_VARIANT_TYPE("ad"));
    for (uint32_t i = 0; i < count; ++i)
        g_variant_builder_add(&array, "d", values[i]);
    return g_variant_builder_end(&array);
}

} // namespace

GVariant *pack_parameter_record(uint32_t param_u, uint32_t count, const double *values, int32_t param_i1,
                                int32_t param_i2) {
    return g_variant_new("(uu@adii)", param_u, count, pack_values(count, values), param_i1, param_i2);
}

std::optional<ParameterRecord> unpack_parameter_record(GVariant *record) {
    if (!record || !g_variant_is_of_type(record, G_VARIANT_TYPE(parameter_record_type)))
        return std::nullopt;
    ParameterRecord unpacked;
    // The type was checked above because g_variant_get needs a matching format. "@ad" hands out a
    // new reference, which the handle then owns.
    g_variant_get(record, "(uu@adii)", &unpacked.param_u, &unpacked.count, unpacked.values.out(), &unpacked.param_i1,
                  &unpacked.param_i2);
    return unpacked;
}

} // namespace lc
