// Inspection: what a camera process with this library's state computes,
// for tools that report it (check, table --accuracy, point, fov,
// crop-factor, the imports). Read-only: nothing here changes the state or
// the process's fit limit, and every answer comes from the same geometry
// functions the exported ones run, so a tool cannot compute something else
// than the camera does.
//
// How to use it:
//
//   1. Load the configuration as usual (lens_correction_init), then take a
//      CameraState for the image size and the moment you want to describe:
//
//        using namespace lc::inspection;
//        const CameraState cam = camera_state(1920, 1080, CameraMoment::after_first_table);
//
//      `after_first_table` is what a pipeline sees once it has computed its
//      table for that size (the README's example: pixel (1230, 540) of the
//      sample camera corrects to (1304, 541)); `before_any_table` is a
//      process that has only called lens_correction_init_table (1223, 540).
//      A CameraState is a plain value: copy it, change its parameters (for
//      instance with_coefficients() for a candidate set, or
//      cam.parameters.mode), and ask again with camera_state(p, moment).
//   2. Ask it: table(cam) for the words, margins and wrap verdict of
//      lens_correction_calculate_transformation_table; grid_positions(p)
//      for the same grid before the words cut it to 16 bits (what fold
//      checks want); corrected_point, corrected_fov, crop_factor.
//
// Every answer depends on the arguments alone; only snapshot() and
// camera_state(width, height, ...) read the process-wide state. Like the
// lens_correction_ family, none of it is thread-safe (the crop factor keeps
// a process-wide memo of its last result, which changes no answer): call
// from one thread or serialise.
#pragma once

#include "geometry/corrected_fov.hpp"
#include "geometry/corrected_point.hpp"
#include "geometry/correction_model.hpp"
#include "geometry/crop_factor.hpp"
#include "geometry/edge_margins.hpp"
#include "geometry/table_layout.hpp"
#include "geometry/transformation_table.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace lc::inspection {

// A copy of what the geometry reads of the state right now, and the
// process's fit limit (corner_fit_factor) right now.
struct Snapshot {
    GeometryParameters parameters; // table size and norm_radius as last recorded
    double fit_limit;
};
Snapshot snapshot() noexcept;

// Which moment of a camera process to describe.
enum class CameraMoment {
    before_any_table,  // fit limit 1.0: nothing has evaluated pixel (0, 0) yet
    after_first_table, // the limit a table of these parameters leaves
};

// The explicit value a camera process computes with: its parameters and
// its fit limit. Results depend on both; print which moment they are for.
struct CameraState {
    GeometryParameters parameters;
    double fit_limit;
};

// The loaded configuration after lens_correction_init_table(width, height),
// at `moment`. Reads the state (its table size is not used).
CameraState camera_state(uint32_t width, uint32_t height, CameraMoment moment) noexcept;

// `p` (already with its table size, see with_table_size) at `moment`.
CameraState camera_state(const GeometryParameters &p, CameraMoment moment) noexcept;

// `p` with `c` in place of the coefficient set its mode uses (the automatic
// set in mode 2, the current set otherwise); the mode-2 scale follows.
GeometryParameters with_coefficients(GeometryParameters p, const CoefficientSet &c) noexcept;

// Whether the far edge of `p`'s table size has a Q(F) form. Without one the
// unit of distance and the coordinates wrap: corrected_point returns the
// input position and crop_factor 1.0, as the exported functions do; a tool
// should refuse the size.
inline bool size_has_q_form(const GeometryParameters &p) noexcept {
    return table_size_has_q_form(p.table_width, p.table_height, p.frame.frac_bits);
}

// A table as lens_correction_calculate_transformation_table fills it.
struct Table {
    TableLayout layout;
    // layout.byte_size() / 2 words, zero where the table writes nothing
    // (cell 0 of each row, words 2 and 3 of every cell, the cells past the
    // last column). Read a grid point's words with layout.cell_index(row,
    // column) * words_per_cell (+ 1 for y) and table_word_pixel(word,
    // parameters.hw_frac_bits).
    std::vector<uint16_t> words;
    // status: filled, or words_wrap (filled, some position held wrapped;
    // the export returns -1), axis_refused (no words), no_memory.
    // margins: mode 2 only. fit_limit: the limit after the table.
    // result(): what the export returns.
    TableOutcome outcome;
    // With words_wrap: the first grid point (in grid order) whose position
    // its word does not hold.
    std::optional<MappedGridPoint> first_unfit;
};

// Computes the table for `cam` (the margins and the limit after it depend
// on cam.fit_limit only where the table is refused). Throws std::bad_alloc.
Table table(const CameraState &cam);

// Every grid point of `p`'s table with the whole-pixel position it is
// mapped to, in grid order (row by row from pixel (0, 0)), fit limit
// included: the values the table's words hold before they are cut to 16
// bits. Throws std::bad_alloc.
std::vector<MappedGridPoint> grid_positions(const GeometryParameters &p);

// lens_correction_calculate_lens_corrected_point_i for `cam`; the returned
// fit_limit is what the process holds after the call.
inline CorrectedPoint corrected_point(const CameraState &cam, int32_t x, int32_t y) noexcept {
    return corrected_point_for_caller(cam.parameters, cam.fit_limit, x, y);
}

// lens_correction_calculate_lens_corrected_fov for `cam`. mode_implemented
// is false where the export logs "Not implemented for mode N" (mode 1 and
// every value but 0 and 2); the angles are the inputs then.
inline CorrectedFov corrected_fov(const CameraState &cam, double hfov, double vfov) noexcept {
    return calculate_lens_corrected_fov(cam.parameters, cam.fit_limit, hfov, vfov);
}

// lens_correction_calculate_crop_factor for `p` (its optical axis,
// alignment and table size; not its coefficients or mode).
inline double crop_factor(const GeometryParameters &p, double c1, double c2, double c3, double c4) noexcept {
    return crop_factor_of_doubles(p, c1, c2, c3, c4);
}

// The crop-factor iteration for `c` in `p`'s frame, with how it ended.
CropFactorIteration crop_factor_iteration(const GeometryParameters &p, const CoefficientSet &c) noexcept;

} // namespace lc::inspection
