// The model's polynomial in real numbers, for analysis: k(r) = c1 + c2 r +
// c3 r^2 + c4 r^3 and the mapped radius r k(r) that the correction moves a
// point at radius r to. The library evaluates the same polynomial in fixed
// point; here the coefficients are the doubles it stores.
#pragma once

#include <array>
#include <optional>
#include <vector>

namespace lc::engineering {

// Coefficients in ascending powers: terms[i] multiplies r^i.
struct Polynomial {
    std::array<double, 5> terms{};

    double operator()(double r) const;
    Polynomial derivative() const;
    // The highest power with a non-zero coefficient; -1 for the zero polynomial.
    int degree() const;
};

// k(r) from c1 .. c4.
Polynomial radial_factor(const std::array<double, 4> &c);
// r k(r).
Polynomial mapped_radius(const std::array<double, 4> &c);

// Every r in (low, high] at which p changes sign, in increasing order,
// found by bracketing between the turning points of p and bisecting. A root
// where p only touches 0 is no sign change and is not reported; a zero at
// `high` is.
std::vector<double> sign_changes(const Polynomial &p, double low, double high);
std::optional<double> first_sign_change(const Polynomial &p, double low, double high);

// A radius beyond which no polynomial of this degree changes sign (Cauchy's
// bound), or nothing for a constant.
std::optional<double> root_bound(const Polynomial &p);

} // namespace lc::engineering
