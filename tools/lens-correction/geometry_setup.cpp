/*
 * Puts the size, mode and automatic coefficients of a command line into the initialised library
 * and returns what was chosen. The steps depend on their order: the mode is switched and the size
 * checked before the table is computed, and the coefficients come last. The library's state is
 * shared by the process, so later computations see these settings.
 */
#include "lens-correction/geometry_setup.hpp"

#include "common/coefficients.hpp"
#include "common/reporting.hpp"
#include "common/table_soundness.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"

#include <string>

namespace lc::tools {

Geometry prepare_geometry(const CommandLine &line, std::optional<ImageSize> size) {
    // A size passed by the caller wins over --size. The mode starts as the library's current one
    // and stays so without --mode.
    Geometry geometry{size ? *size : image_size(line.text(Option::size)), lens_correction_get_mode()};
    if (const char *mode_text = line.text(Option::mode)) {
        // Negative numbers are sorted out before the cast to unsigned; use_mode decides about the
        // rest.
        const int32_t mode = parse_int32("--mode", mode_text);
        // A what-if for this run only: the exported setter would write the
        // configuration.
        if (mode < 0 || !use_mode(static_cast<uint32_t>(mode)))
            throw UsageError("--mode: '" + std::string(mode_text) + "' is not 0, 1 or 2");
        geometry.mode = mode;
    }
    require_size_in_fixed_point(geometry.size);
    lens_correction_init_table(geometry.size.width, geometry.size.height);
    // The model is centred on the axis: outside the image it describes
    // another image.
    int32_t x = 0, y = 0;
    lens_correction_get_optical_axis(&x, &y);
    if (!axis_within_table(x, y, geometry.size.width, geometry.size.height))
        throw UsageError("the optical axis (" + std::to_string(x) + ", " + std::to_string(y) + ") lies outside the " +
                         std::to_string(geometry.size.width) + "x" + std::to_string(geometry.size.height) +
                         " image (1 .. width-1, 1 .. height-1): give the size the configuration is made for "
                         "with --size");
    // "unset" returns before set_automatic_coefficients is reached, so the library keeps the
    // coefficients it has.
    const char *given = line.text(Option::automatic);
    if (given && std::string(given) == "unset") {
        geometry.automatic = AutomaticSource::unset;
        return geometry;
    }
    // Stays empty without --auto, and geometry.automatic then keeps its default, current.
    std::optional<std::vector<double>> automatic;
    if (given) {
        automatic = parse_double_list("--auto", given);
        geometry.automatic = AutomaticSource::given;
    }
    // Only mode 2 uses them.
    set_automatic_coefficients(automatic, geometry.mode == automatic_mode);
    return geometry;
}

} // namespace lc::tools
