// The one place where the geometry's explicit value is taken from the
// process-wide state: the exported geometry functions and the inspection
// interface both start here.
#pragma once

#include "geometry/correction_model.hpp"

namespace lc {

// The state's parameters as the geometry reads them, now.
GeometryParameters camera_geometry_parameters() noexcept;

} // namespace lc
