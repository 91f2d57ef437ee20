// The camera's parameters as one value, and which coefficients and scale
// they select: the automatic set with its crop factor in mode 2, the
// current set unscaled in every other mode. Nothing here reads the
// process-wide state; its users pass the value in.
#pragma once

#include "geometry/coefficient_set.hpp"
#include "geometry/model_parameters.hpp"
#include "geometry/radial_model.hpp"

#include <cstdint>

namespace lc {

// Everything the geometry reads of a camera's parameters. A process's
// value is its state after lens_correction_init_table (table size and
// norm_radius as recorded there).
struct GeometryParameters {
    ModelFrame frame;          // F, optical axis, norm_radius
    int32_t alignment = 0;     // Q(F)
    int32_t hw_frac_bits = 0;  // fractional bits of the table's words
    uint32_t table_width = 0;  // pixels
    uint32_t table_height = 0; // pixels
    int32_t mode = 0;
    CoefficientSet current;        // the first four current coefficients
    CoefficientSet automatic;      // the first four automatic coefficients
    bool has_coefficients = false; // a configuration is loaded

    friend constexpr bool operator==(const GeometryParameters &, const GeometryParameters &) = default;
};

// Whether the far edge of a width x height image (its larger side) has a
// Q(F) form. Without one the unit of distance or the coordinates of the
// image wrap, and nothing computed from them means anything.
bool table_size_has_q_form(uint32_t width, uint32_t height, int frac_bits) noexcept;

// Whether the last grid coordinate of a width x height table (the first
// multiple of 32 at or past the larger side) has a Q(F) form; beyond it the
// grid's coordinates wrap.
bool table_grid_has_q_form(uint32_t width, uint32_t height, int frac_bits) noexcept;

// `p` with the table size (and its norm_radius) that
// lens_correction_init_table(width, height) would record.
GeometryParameters with_table_size(GeometryParameters p, uint32_t width, uint32_t height) noexcept;

// The crop factor (Q(F)) of `c` in the frame and alignment of `p`: 1.0 when
// the alignment radius is 0 or no table size is recorded.
int32_t crop_factor_of(const GeometryParameters &p, const CoefficientSet &c) noexcept;

// lens_correction_calculate_crop_factor's rule: each coefficient through
// q_from_float, crop_factor_of, and the scale back through q_to_float; 1.0
// for a table size without a Q(F) form (table_size_has_q_form), whose unit
// of distance has wrapped.
double crop_factor_of_doubles(const GeometryParameters &p, double c1, double c2, double c3, double c4) noexcept;

CorrectionModel automatic_correction_model(const GeometryParameters &p) noexcept;
CorrectionModel current_correction_model(const GeometryParameters &p) noexcept;
CorrectionModel correction_model_for_mode(const GeometryParameters &p) noexcept;

// The model that `p`'s mode makes of the set `c` in place of the configured
// one: scaled by its crop factor in mode 2, by 1.0 otherwise.
CorrectionModel correction_model_with(const GeometryParameters &p, const CoefficientSet &c) noexcept;

// Whether the model can be evaluated at all: a table size is recorded (the
// normalised radius divides) and a configuration is loaded.
bool correction_model_is_usable(const GeometryParameters &p) noexcept;

// The limit in place before a mode-2 computation uses the automatic set:
// the one the corrected point of pixel (0, 0) leaves, unless `fit_limit` is
// already below 1.0.
double primed_fit_limit(const GeometryParameters &p, double fit_limit) noexcept;

} // namespace lc
