// The tools' door to the geometry and the state: the inspection interface
// (what a camera process with this state computes), the vocabulary and
// fixed point it speaks, the copy of the state the tools show, and the
// rules the setters apply, which the tools check a value against before
// they pass it on. Only the headers of this folder, the public header and
// the ownership handles are on the tools' include path.
#pragma once

#include "exports/inspection.hpp"
#include "fixmath/q_format.hpp"
#include "geometry/model_parameters.hpp"
#include "parameters/acceptance.hpp"
#include "state/state_copy.hpp"
