/*
 * Reads four optional coefficients and builds the correction model from them or, without them,
 * from the parameters in the library's snapshot. Given coefficients are converted with the frame's
 * own number of fractional bits.
 */
#include "lens-correction/model_under_study.hpp"

#include "common/number_parsing.hpp"
#include "common/reporting.hpp"
#include "tools_interface/inspection.hpp"

namespace lc::tools {

std::optional<std::array<double, 4>> given_coefficients(const std::vector<std::string> &arguments) {
    if (arguments.empty())
        return std::nullopt;
    if (arguments.size() != 4)
        throw UsageError("expects no coefficients or all four, C1 C2 C3 C4, got " + std::to_string(arguments.size()));
    std::array<double, 4> c{};
    // Errors name the coefficient as the user counts it: index 0 is C1.
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = parse_double("C" + std::to_string(i + 1), arguments[i]);
    return c;
}

CorrectionModel model_under_study(const Geometry &geometry, const std::optional<std::array<double, 4>> &given) {
    GeometryParameters p = inspection::snapshot().parameters;
    if (!given)
        return correction_model_for_mode(p);
    const int f = p.frame.frac_bits;
    const CoefficientSet set{q_from_double((*given)[0], f), q_from_double((*given)[1], f),
                             q_from_double((*given)[2], f), q_from_double((*given)[3], f)};
    // The mode comes from the prepared geometry, and has to be set before the model is built from
    // these parameters.
    p.mode = geometry.mode;
    return correction_model_with(p, set);
}

} // namespace lc::tools
