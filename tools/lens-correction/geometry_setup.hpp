// What every computing command sets up before it asks the library: the
// image size of the table, the automatic coefficients that mode 2 uses,
// and optionally a mode to compute in (--size, --auto, --mode).
#pragma once

#include "common/coefficients.hpp"
#include "common/command_line.hpp"
#include "common/number_parsing.hpp"

#include <optional>

namespace lc::tools {

struct Geometry {
    ImageSize size;
    int32_t mode;
    AutomaticSource automatic = AutomaticSource::current;
};

// "--auto unset" sets no automatic coefficient, leaving what a fresh
// camera process has. Call with the library initialised; `size`, when given, replaces --size.
// Throws UsageError, also when the optical axis lies outside the image.
Geometry prepare_geometry(const CommandLine &line, std::optional<ImageSize> size = std::nullopt);

} // namespace lc::tools
