// The service's parameter record "(uuadii)" as key=value pairs: the mode,
// the coefficients, and the optical axis.
#pragma once

#include <cstdint>
#include <cstdio>

namespace lc::tools {

// Pairs separated by `separator` ("\n" for one per line), ended by a newline.
void print_parameter_record(FILE *out, uint32_t mode, uint32_t count, const double *coefficients, int32_t axis_x,
                            int32_t axis_y, const char *separator);

} // namespace lc::tools
