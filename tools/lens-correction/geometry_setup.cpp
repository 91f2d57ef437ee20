#include "lens-correction/geometry_setup.hpp"

#include "common/coefficients.hpp"
#include "common/reporting.hpp"
#include "lens_correction.h"
#include "parameters/acceptance.hpp"

namespace lc::tools {

Geometry prepare_geometry(const CommandLine &line, std::optional<ImageSize> size) {
    Geometry geometry{size ? *size : image_size(line.text(Option::size)), lens_correction_get_mode()};
    if (const char *mode_text = line.text(Option::mode)) {
        const int32_t mode = parse_int32("--mode", mode_text);
        // A what-if for this run only: the exported setter would write the
        // configuration.
        if (mode < 0 || !use_mode(static_cast<uint32_t>(mode)))
            throw UsageError("--mode: '" + std::string(mode_text) + "' is not 0, 1 or 2");
        geometry.mode = mode;
    }
    lens_correction_init_table(geometry.size.width, geometry.size.height);
    std::optional<std::vector<double>> automatic;
    if (const char *given = line.text(Option::automatic))
        automatic = parse_double_list("--auto", given);
    set_automatic_coefficients(automatic);
    return geometry;
}

} // namespace lc::tools
