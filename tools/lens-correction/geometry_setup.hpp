// What every computing subcommand sets up before it asks the library: the
// image size of the table, the automatic coefficients that mode 2 uses,
// and optionally a mode to compute in.
#pragma once

#include "common/number_parsing.hpp"
#include "lens-correction/option_parsing.hpp"

#include <vector>

namespace lc::tools {

inline constexpr ImageSize default_image_size{1920, 1080};

struct GeometryOptions {
    OptionString size;
    OptionString mode;
    OptionString automatic;
};

std::vector<GOptionEntry> geometry_entries(GeometryOptions &options);

struct Geometry {
    ImageSize size;
    int32_t mode;
};

// Call with the library initialised. Throws UsageError.
Geometry prepare_geometry(const GeometryOptions &options);

} // namespace lc::tools
