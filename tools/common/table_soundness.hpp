// Whether the table the library computes can go to a camera, judged by
// what a camera would do with it: the mapping must be one-to-one over the
// picture and keep every pair of neighbouring grid points in order, the
// 16-bit words must hold every position, and the table, fit limit and
// whole-pixel flooring included, must stay within departure_tolerance of
// the lens: of the smooth model of the same set and scale without the
// limit, in double precision, and of the lens profile's own mapping where
// the set came from one. A limit that acts on every grid point is a zoom of
// the whole table, and the lens is taken at that zoom. The one judgement that check, table --accuracy
// and every command that writes coefficients make (crop-factor takes its
// folds).
#pragma once

#include "common/number_parsing.hpp"
#include "common/record.hpp"
#include "lens-engineering/fold_over.hpp"
#include "lens-engineering/model_geometry.hpp"
#include "tools_interface/inspection.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lc::tools {

// Pixels. The table floors every position to whole pixels, which moves it
// by less than one pixel in each coordinate: less than sqrt(2) = 1.414
// pixels in all. The fixed point's rounding of the scaled offsets, the
// root and the factor adds hundredths of a pixel at 1080 lines. What is
// left up to 2 pixels is margin; a tear or zoom from the fit limit of
// 2 pixels or more is a camera correcting for another lens than this one.
inline constexpr double departure_tolerance = 2.0;

// Two neighbouring grid points, 32 pixels apart, whose mapped positions
// are not in order (x along a row, y down a column).
struct TableFlaw {
    bool along_row; // x steps along a row, else y steps down a column
    MappedGridPoint from, to;
    int32_t step;
};

// The first flaw of the grid of the table for `size`, row by row and along
// each row left to right, the step to the right before the step down;
// `points` in grid order.
std::optional<TableFlaw> first_table_flaw(ImageSize size, const std::vector<MappedGridPoint> &points);

// "the computed table folds over: grid points (736, 480) and (768, 480)
// map to x 845 and 839" and the like.
std::string describe_flaw(const TableFlaw &flaw);

// Where a lens takes a pixel of the corrected picture: the camera's pixel
// it is read from, in pixels.
using LensMapping = std::function<engineering::Position(engineering::Position corrected)>;

// How far the table strays from a mapping: the largest distance over every
// grid point between the position the table holds and the mapping's.
struct Departure {
    double largest = 0; // pixels
    double rms = 0;     // pixels
    MappedGridPoint at{};
    engineering::Position mapping_there{};
};

struct TableJudgement {
    engineering::FoldOver fold; // of the mapping, out to the picture's farthest corner
    std::optional<TableFlaw> flaw;
    WordRange words{};
    std::optional<MappedGridPoint> first_unfit; // a position its word cannot hold
    Departure model;                            // from the smooth model without the fit limit
    std::optional<Departure> profile;           // from the lens profile's mapping
    uint32_t grid_points = 0;
    uint32_t limited_points = 0; // grid points whose factor the fit limit changes
    // The fit limit where it acts on every grid point, a zoom of the whole
    // table that both departures are measured at; else 1.
    double limit_zoom = 1;

    bool one_to_one() const { return fold.one_to_one && !flaw; }
    const Departure &largest_departure() const;
    bool departs() const { return largest_departure().largest > departure_tolerance; }
};

// The departure and how many grid points the fit limit acts on, as every
// command's record shows them: "departure" (the larger of the two, with
// where it is, the table's position and the mapping's there, and the
// tolerance), "model_departure" and "profile_departure" (largest and RMS),
// "fit_limit_points" of "grid_points".
void add_departure(Record &record, const TableJudgement &judgement);

// The model in real numbers: the set and scale of `model` as doubles, in
// its frame, on a picture of `size`.
engineering::ModelGeometry smooth_model(const CorrectionModel &model, ImageSize size);

// Pure in its arguments: every grid point of the table for `size` mapped
// through the library's own model, fit limit from pixel (0, 0) on, as the
// table is filled.
TableJudgement judge_table(ImageSize size, const CorrectionModel &model, int hw_frac_bits,
                           const LensMapping *profile = nullptr);

// Throws UsageError when the grid's last column or row for `size` (the
// first multiple of 32 at or past the far edge) has no form in the loaded
// configuration's fixed point: every position there would wrap.
void require_size_in_fixed_point(ImageSize size);

struct TableAllowances {
    bool fold = false, wrap = false, departure = false;
};

// "the mapping is not one-to-one over the picture ..." or describe_flaw,
// with the size; nothing when the judgement finds neither.
std::optional<std::string> describe_fold(const TableJudgement &judgement, ImageSize size);

// "the computed table departs from the model without the fit limit by 4.93
// pixels at grid point (832, 352) ..." and, where the fit limit acts, how
// often and `limit_remedy` (by default the one any set has; "" for none).
std::string describe_departure(const TableJudgement &judgement, ImageSize size, const char *limit_remedy = nullptr);

// What a refused judgement says, with the remedy of each flaw: nothing
// when the table may be written. `limit_remedy` is added where the fit
// limit acts ("--normalise zooms ..."); "" for none.
std::optional<std::string> judgement_refusal(const TableJudgement &judgement, ImageSize size, TableAllowances allow,
                                             const char *limit_remedy = nullptr);

// The judgement of the table of the loaded configuration's current
// coefficients for `size`, as modes 0 and 1 compute it (mode 2 uses the
// automatic set, which the lens control gives at run time and no file
// holds). Records `size` with lens_correction_init_table; the size is
// checked with require_size_in_fixed_point first.
TableJudgement judge_current_table(ImageSize size, const LensMapping *profile = nullptr);

// For every command that writes coefficients, after the library took them
// and before the file is replaced: the refusal of judge_current_table, or
// nothing. `limit_remedy` as for judgement_refusal; by default the one any
// set has.
std::optional<std::string> table_refusal(ImageSize size, TableAllowances allow, const LensMapping *profile = nullptr,
                                         const char *limit_remedy = nullptr);

// Throws Failure with table_refusal's message.
void require_sound_table(ImageSize size, TableAllowances allow);

} // namespace lc::tools
