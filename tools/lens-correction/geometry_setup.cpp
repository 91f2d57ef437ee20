#include "lens-correction/geometry_setup.hpp"

#include "common/automatic_coefficients.hpp"
#include "common/command_errors.hpp"
#include "lens_correction.h"
#include "parameters/acceptance.hpp"

namespace lc::tools {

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
        // A what-if for this run only: the exported setter would write the
        // configuration.
        if (mode < 0 || !use_mode(static_cast<uint32_t>(mode)))
            throw UsageError("--mode: '" + std::string(options.mode.value) + "' is not 0, 1 or 2");
        geometry.mode = mode;
    }
    lens_correction_init_table(geometry.size.width, geometry.size.height);
    std::optional<std::vector<double>> automatic;
    if (options.automatic)
        automatic = parse_double_list("--auto", options.automatic.value);
    set_automatic_coefficients(automatic, "lens-correction");
    return geometry;
}

} // namespace lc::tools
