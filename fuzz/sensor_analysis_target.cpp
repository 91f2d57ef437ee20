// The sensor-analysis reader on arbitrary file contents, as axis and as offsets.
#include "fuzz_root.hpp"

#include "state/configuration.hpp"
#include "state/state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    lc::fuzz::write_file(lc::sensor_analysis_path, data, size);
    for (int offsets : {0, 1}) {
        lc::lens_state.math_frac_bits = static_cast<int32_t>(size % 31);
        lc::lens_state.cfe_values_are_offsets = offsets;
        (void)lc::read_optical_axis_cfe(lc::lens_state);
    }
    lc::lens_state = lc::LensCorrectionState{};
    return 0;
}
