/*
 * Evaluates, differentiates and finds the sign changes of polynomials up to degree 4. The search
 * calls itself on the derivative to get the turning points, cuts the interval there and bisects
 * the pieces whose ends have opposite signs. Each level lowers the degree by one, so the recursion
 * ends at a constant.
 */
#include "lens-engineering/radial_polynomial.hpp"

#include <algorithm>
#include <cmath>

namespace lc::engineering {
namespace {

// Enough halvings to reach the spacing of doubles for any bracket.
constexpr int max_bisections = 200;

int sign(double v) { return (v > 0) - (v < 0); }

// Needs opposite signs at the two ends. The returned end is a point where the sign already differs
// from that at `low`, so a root hit exactly is returned itself: 1 - r^2 on (0, 2] gives 1.
double bisect(const Polynomial &p, double low, double high) {
    const int low_sign = sign(p(low));
    for (int i = 0; i < max_bisections; ++i) {
        const double middle = low + (high - low) / 2;
        // No double is left between the ends once the middle rounds onto one of them.
        if (middle <= low || middle >= high)
            break;
        if (sign(p(middle)) == low_sign)
            low = middle;
        else
            high = middle;
    }
    return high;
}

} // namespace

double Polynomial::operator()(double r) const {
    double value = 0;
    // Horner's scheme, from the highest power down.
    for (auto term = terms.rbegin(); term != terms.rend(); ++term)
        value = value * r + *term;
    return value;
}

Polynomial Polynomial::derivative() const {
    Polynomial d;
    for (std::size_t i = 1; i < terms.size(); ++i)
        d.terms[i - 1] = static_cast<double>(i) * terms[i];
    return d;
}

int Polynomial::degree() const {
    for (int i = static_cast<int>(terms.size()) - 1; i >= 0; --i)
        if (terms[static_cast<std::size_t>(i)] != 0)
            return i;
    return -1;
}

// The unused r^4 term is 0, so degree() passes over it.
Polynomial radial_factor(const std::array<double, 4> &c) { return {{c[0], c[1], c[2], c[3], 0}}; }

Polynomial mapped_radius(const std::array<double, 4> &c) { return {{0, c[0], c[1], c[2], c[3]}}; }

std::optional<double> root_bound(const Polynomial &p) {
    const int n = p.degree();
    if (n <= 0)
        return std::nullopt;
    // degree() guarantees that the leading coefficient is not 0, so the divisions below are
    // defined.
    const double lead = std::fabs(p.terms[static_cast<std::size_t>(n)]);
    double largest = 0;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, std::fabs(p.terms[static_cast<std::size_t>(i)]) / lead);
    return 1 + largest;
}

// Between two turning points p is monotonic, so each piece holds at most
// one sign change; a zero at a turning point is an extremum that only
// touches 0.
std::vector<double> sign_changes(const Polynomial &p, double low, double high) {
    if (p.degree() <= 0 || !(low < high))
        return {};
    std::vector<double> edges{low};
    // A turning point at `high` is dropped, since `high` is added below and would otherwise form
    // an empty piece.
    for (double turn : sign_changes(p.derivative(), low, high))
        if (turn > edges.back() && turn < high)
            edges.push_back(turn);
    edges.push_back(high);

    std::vector<double> roots;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const double a = edges[i], b = edges[i + 1];
        const int at_a = sign(p(a)), at_b = sign(p(b));
        if (at_a != 0 && at_b != 0 && at_a != at_b)
            roots.push_back(bisect(p, a, b));
        else if (at_a != 0 && at_b == 0 && b == high)
            roots.push_back(b);
    }
    return roots;
}

std::optional<double> first_sign_change(const Polynomial &p, double low, double high) {
    const auto roots = sign_changes(p, low, high);
    if (roots.empty())
        return std::nullopt;
    return roots.front();
}

} // namespace lc::engineering
