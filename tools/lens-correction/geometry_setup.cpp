#include "lens-correction/geometry_setup.hpp"

#include "common/command_errors.hpp"
#include "common/parameter_checks.hpp"
#include "lens_correction.h"
#include "state/state.hpp"

#include <cstdio>

namespace lc::tools {
namespace {

constexpr uint32_t model_coefficients = 4;

// The automatic coefficients come from the camera's lens control at run
// time, which a tool does not have: unless told otherwise it uses the
// current ones, so that mode 2 shows the crop-factor scaling of the same
// lens. A value the control data refuses stays 0 in the library; say so.
void set_automatic_coefficients(const OptionString &given) {
    const uint32_t count = std::min(lens_correction_get_number_coefficients(), model_coefficients);
    if (count == 0)
        return;
    std::vector<double> values(count);
    if (given) {
        const auto parsed = parse_double_list("--auto", given.value);
        if (parsed.size() > count)
            throw UsageError("--auto: the configuration has " + std::to_string(count) + " coefficients");
        values.assign(parsed.begin(), parsed.end());
    } else {
        lens_correction_get_coefficients(count, nullptr, values.data());
    }
    std::vector<uint32_t> indices(values.size());
    for (uint32_t i = 0; i < indices.size(); ++i)
        indices[i] = i;
    for (uint32_t i = 0; i < indices.size(); ++i)
        if (const auto refusal = coefficient_refusal(i, values[i]))
            std::fprintf(stderr, "lens-correction: warning: automatic %s not taken: %s\n",
                         coefficient_name(i).c_str(), refusal->c_str());
    lens_correction_set_auto_coefficients(static_cast<uint32_t>(indices.size()), indices.data(), values.data());
}

} // namespace

std::vector<GOptionEntry> geometry_entries(GeometryOptions &options) {
    return {
        {"size", 0, 0, G_OPTION_ARG_STRING, &options.size.value, "Image size (default 1920x1080)", "WxH"},
        {"mode", 0, 0, G_OPTION_ARG_STRING, &options.mode.value,
         "Compute in this mode (0, 1 or 2) instead of the configured one; nothing is written", "M"},
        {"auto", 0, 0, G_OPTION_ARG_STRING, &options.automatic.value,
         "Automatic coefficients for mode 2 (default: the current ones)", "C1,C2,C3,C4"},
    };
}

Geometry prepare_geometry(const GeometryOptions &options) {
    Geometry geometry{options.size ? parse_size("--size", options.size.value) : default_image_size,
                      lens_correction_get_mode()};
    if (options.mode) {
        const int32_t mode = parse_int32("--mode", options.mode.value);
        if (mode < 0 || mode > 2)
            throw UsageError("--mode: '" + std::string(options.mode.value) + "' is not 0, 1 or 2");
        // A what-if for this run only: the exported setter would write the
        // configuration.
        lens_state.mode = mode;
        geometry.mode = mode;
    }
    lens_correction_init_table(geometry.size.width, geometry.size.height);
    set_automatic_coefficients(options.automatic);
    return geometry;
}

} // namespace lc::tools
