/*
 * Joins the coefficients into a single value first, so a record has four pairs whatever their
 * count, with the separator three times between them.
 */
#include "lens-correction/record_printing.hpp"

#include "common/number_parsing.hpp"

namespace lc::tools {

void print_parameter_record(FILE *out, uint32_t mode, uint32_t count, const double *coefficients, int32_t axis_x,
                            int32_t axis_y, const char *separator) {
    std::fprintf(out, "mode=%u%scoefficients=%s%soptical_axis_x=%d%soptical_axis_y=%d\n", mode, separator,
                 join_doubles(coefficients, count).c_str(), separator, axis_x, separator, axis_y);
}

} // namespace lc::tools
