// Every lens of Lensfun's database imported as import-ptlens and
// import-lensfun import it, judged as they judge it, and every accepted
// table compared with liblensfun's own lfModifier at every grid point.
// Each entry with a ptlens or poly3 calibration, at its shortest, middle
// and longest focal length, on cameras of crop factor 1, 1.5 and 2, at
// 1920x1080 and 1280x960; as imported and with --normalise (compared with
// Lensfun's mapping at the printed zoom, and at the fit limit's zoom where
// it acts on every grid point). Entries by their index in the
// database, so that no name lookup enters.
//
//   lensfun_sweep [DATABASE_DIR] [FIRST [COUNT]] 2>/dev/null
//
// (liblensfun warns on standard error about the entries with two
// calibration models.)
// Not a benchmark of speed and not run by `make bench`: it takes about 20
// seconds and prints the figures the documentation gives.
#include "common/table_soundness.hpp"
#include "fixmath/q_format.hpp"
#include "geometry/correction_model.hpp"
#include "lens-engineering/model_normalisation.hpp"
#include "lens-engineering/ptlens_coefficients.hpp"

#include <lensfun.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lc;
using namespace lc::tools;

// With 16 fractional bits 1.0 is stored as 65536. With 4 in the table a position of 1920 px
// becomes 30720, still within a signed 16-bit word.
constexpr int frac_bits = 16, hw_frac_bits = 4;

struct Size {
    uint32_t width, height;
};

// What one import ends with.
struct Outcome {
    // Tally counts by this text and takes a case for an accepted one by its first word, so a
    // verdict that starts with "accepted" must come with compared points.
    std::string verdict; // "accepted" or the refusal's reason
    double largest = 0, squares = 0;
    std::size_t points = 0;
};

// The first test that fails names the case, so a table with several faults is counted once, under
// the earliest of them in this order.
std::string reason(const TableJudgement &j) {
    if (!j.fold.one_to_one)
        return "refused: the mapping folds over in the picture";
    if (j.flaw)
        return "refused: the table folds over";
    if (j.first_unfit)
        return "refused: the words wrap";
    if (j.departs())
        return j.limited_points > 0 ? "refused: departs, the fit limit acting" : "refused: departs, the limit idle";
    return "accepted";
}

// The conversion to 32 bits must not overflow: 40000 * 65536 = 2621440000 is beyond 2147483647 and
// is refused. A NaN fails both comparisons and is refused as well.
bool has_q_form(double value) {
    const double scaled = value * std::ldexp(1.0, frac_bits);
    return scaled > -2147483648.0 && scaled < 2147483647.0;
}

// Turns the profile into fixed-point coefficients, has the table judged against the profile in
// floating point and, if it is accepted, measures it against Lensfun at each grid point. A refusal
// returns early with no points.
Outcome import(const lfLens &lens, const engineering::PtlensModel &model, float focal, double camera_crop, Size size,
               bool normalise) {
    const ImageSize image{size.width, size.height};
    const double unit =
        engineering::profile_unit_pixels({lens.AspectRatio, lens.CropFactor}, camera_crop, size.width, size.height);
    // Half the shorter side in the profile's unit of radius, which carries the coefficients over
    // to this picture's own radius. Were the unit 540 px at 1920x1080, the ratio would be 1.
    const double ratio = std::min(size.width, size.height) / 2.0 / unit;
    const std::array<double, 4> profile = engineering::coefficients_from_ptlens(model, ratio);
    const double ax = size.width / 2.0, ay = size.height / 2.0, n = std::min(size.width, size.height) / 2.0;
    double zoom = 1;
    if (normalise) {
        const auto z = engineering::normalising_zoom({profile, 1, ax, ay, n, size.width, size.height});
        if (!z)
            return {"refused: no zoom normalises it"};
        zoom = *z;
    }
    const std::array<double, 4> c = engineering::zoomed_coefficients(profile, zoom);
    // Checked before q_from_double is called below, and after the zoom, which changes the values
    // that are stored.
    for (double value : c)
        if (!has_q_form(value))
            return {"refused: no fixed-point form"};
    // Halved as integers here and as doubles for ax and ay; the two agree because the sizes swept
    // are even, 960 and 540 for 1920x1080.
    const ModelFrame frame{frac_bits, q_from_int(static_cast<int32_t>(size.width / 2), frac_bits),
                           q_from_int(static_cast<int32_t>(size.height / 2), frac_bits),
                           norm_radius_for(size.width, size.height, frac_bits)};
    const CorrectionModel stored{{q_from_double(c[0], frac_bits), q_from_double(c[1], frac_bits),
                                  q_from_double(c[2], frac_bits), q_from_double(c[3], frac_bits)},
                                 q_one(frac_bits),
                                 frame};
    // Without a constant term of its own the model leaves radius 1 where it is, so the four terms
    // add up to 1: b = 0.05 alone gives d = 0.95.
    const double d = model.d ? *model.d : 1 - model.a - model.b - model.c;
    // The profile itself in double precision, the zoom applied to the point before the polynomial:
    // at a zoom of 1.25 a point 100 px from the axis is looked up at 125 px. It captures locals by
    // reference and is used only within this call.
    const LensMapping mapping = [&](engineering::Position p) {
        const double vx = zoom * (p.x - ax), vy = zoom * (p.y - ay);
        const double r = std::hypot(vx, vy) / unit;
        const double k = ((model.a * r + model.b) * r + model.c) * r + d;
        return engineering::Position{ax + vx * k, ay + vy * k};
    };
    const TableJudgement judgement = judge_table(image, stored, hw_frac_bits, &mapping);
    Outcome outcome{reason(judgement)};
    if (outcome.verdict != "accepted")
        return outcome;
    // Asked first, so that a limit zooming the whole table is not counted as one that acts on some
    // points. Both texts keep the leading "accepted" that Tally looks for.
    if (judgement.limit_zoom != 1)
        outcome.verdict = "accepted, the fit limit zooming the whole table";
    else if (judgement.limited_points > 0)
        outcome.verdict = "accepted, the fit limit acting within 2 px";

    // Lensfun's own mapping of the grid, at the zoom: its centre of a
    // W-pixel picture is (W - 1) / 2, ours W / 2.
    lfModifier modifier(&lens, static_cast<float>(camera_crop), static_cast<int>(size.width),
                        static_cast<int>(size.height));
    // Initialize returns the modifications it will really make; without the distortion among them
    // there is nothing to compare. The scale is left at 1 because the zoom is applied to the
    // points below instead.
    if (!(modifier.Initialize(&lens, LF_PF_F32, focal, 2.8f, 1000.0f, 1.0f, LF_RECTILINEAR, LF_MODIFY_DISTORTION,
                              false) &
          LF_MODIFY_DISTORTION))
        return {"lensfun does not modify it"};
    const TableLayout layout = table_layout(size.width, size.height);
    for (const MappedGridPoint &p : mapped_grid_points(layout, stored)) {
        alignas(16) float theirs[2];
        // The normalising zoom goes on the position before Lensfun maps it, as in `mapping`; the
        // fit limit's zoom goes on the result.
        const double qx = ax + zoom * (p.x - ax), qy = ay + zoom * (p.y - ay);
        // The half pixel leads into Lensfun's coordinates and is added back afterwards: the axis
        // at 960 goes in as 959.5, the centre of 1920 pixels there.
        modifier.ApplyGeometryDistortion(static_cast<float>(qx - 0.5), static_cast<float>(qy - 0.5), 1, 1, theirs);
        // A limit that acts on every grid point zooms the whole table about the axis.
        const double g = judgement.limit_zoom;
        const double tx = ax + g * (theirs[0] + 0.5 - ax), ty = ay + g * (theirs[1] + 0.5 - ay);
        const double dx = tx - p.mapped_x, dy = ty - p.mapped_y;
        outcome.largest = std::max(outcome.largest, std::hypot(dx, dy));
        // Squares and points are handed on rather than a finished RMS, so that Tally can form both
        // the table's own and that of all points together.
        outcome.squares += dx * dx + dy * dy;
        ++outcome.points;
    }
    return outcome;
}

struct Tally {
    std::map<std::string, std::size_t> verdicts;
    double largest = 0, squares = 0;
    std::size_t points = 0;
    // One entry for each accepted table; print sorts it.
    std::vector<double> case_rms;
    std::string largest_case;

    void add(const Outcome &o, const std::string &name) {
        ++verdicts[o.verdict];
        // Refusals are counted, but have no points and would divide by zero below.
        if (o.verdict.rfind("accepted", 0) != 0)
            return;
        if (o.largest > largest) {
            largest = o.largest;
            largest_case = name;
        }
        // Summed over points, so the overall RMS weighs each grid point alike and a larger table
        // counts for more; the median in print weighs each table alike.
        squares += o.squares;
        points += o.points;
        case_rms.push_back(std::sqrt(o.squares / static_cast<double>(o.points)));
    }

    void print(const char *title) {
        std::printf("%s\n", title);
        std::size_t all = 0;
        for (const auto &[verdict, count] : verdicts)
            all += count;
        for (const auto &[verdict, count] : verdicts)
            std::printf("  %-45s %6zu\n", verdict.c_str(), count);
        std::printf("  %-45s %6zu\n", "cases", all);
        // With nothing accepted there is no RMS to form and case_rms is empty, so back() and the
        // median would have no element to read.
        if (points == 0)
            return;
        // For an even number of tables the median printed is the upper of the two middle ones.
        std::sort(case_rms.begin(), case_rms.end());
        std::printf("  accepted tables against lfModifier, every grid point: largest %.3f px (%s), RMS %.3f px; "
                    "per-table RMS median %.3f px, largest %.3f px\n",
                    largest, largest_case.c_str(), std::sqrt(squares / static_cast<double>(points)),
                    case_rms[case_rms.size() / 2], case_rms.back());
    }
};

} // namespace

int main(int argc, char **argv) {
    const char *directory = argc > 1 ? argv[1] : LC_LENSFUN_DATABASE;
    lfDatabase database;
    if (database.LoadDirectory(directory) == false) {
        std::fprintf(stderr, "lensfun_sweep: cannot read the database in %s\n", directory);
        return 1;
    }
    const lfLens *const *lenses = database.GetLenses();
    // The list ends with a null pointer, and a null list counts as empty.
    std::size_t count = 0;
    while (lenses && lenses[count])
        ++count;
    const std::size_t first = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
    // FIRST 100 and COUNT 50 sweep the entries 100 to 149; a count running past the end stops at
    // the last entry.
    const std::size_t last = argc > 3 ? std::min(count, first + std::strtoul(argv[3], nullptr, 10)) : count;

    const Size sizes[] = {{1920, 1080}, {1280, 960}};
    const double crops[] = {1, 1.5, 2};
    Tally imported, normalised;
    std::size_t calibrated = 0, other_types = 0;
    for (std::size_t i = first; i < last; ++i) {
        const lfLens &lens = *lenses[i];
        bool usable = false;
        for (const lfLensCalibDistortion *const *c = lens.CalibDistortion; c && *c; ++c)
            usable = usable || (*c)->Model == LF_DIST_MODEL_PTLENS || (*c)->Model == LF_DIST_MODEL_POLY3;
        // Both factors go into the profile's unit of radius and have to be positive. Entries
        // passed over here appear in no verdict, only in the first number printed at the end.
        if (!usable || !(lens.CropFactor > 0) || !(lens.AspectRatio > 0))
            continue;
        ++calibrated;
        // A projection this model cannot describe: the import refuses it by its type.
        if (lens.Type != LF_RECTILINEAR) {
            ++other_types;
            // 18 is 3 focal lengths by 2 sizes by 3 crop factors, so a refused lens weighs as much
            // as one that is swept. It must follow when one of those lists changes.
            for (int n = 0; n < 18; ++n) {
                imported.verdicts["refused: not rectilinear"]++;
                normalised.verdicts["refused: not rectilinear"]++;
            }
            continue;
        }
        // A lens of fixed focal length has the same value three times and still counts as 18
        // cases.
        const float focals[] = {lens.MinFocal, (lens.MinFocal + lens.MaxFocal) / 2, lens.MaxFocal};
        for (const float focal : focals) {
            lfLensCalibDistortion calibration{};
            // Stays all zero when no usable calibration is found; the loops below then count the
            // refusal and do not import it.
            engineering::PtlensModel model{0, 0, 0, std::nullopt};
            const bool found = lens.InterpolateDistortion(focal, calibration);
            if (found && calibration.Model == LF_DIST_MODEL_PTLENS)
                model = {calibration.Terms[0], calibration.Terms[1], calibration.Terms[2], std::nullopt};
            else if (found && calibration.Model == LF_DIST_MODEL_POLY3)
                model = {0, calibration.Terms[0], 0, std::nullopt};
            for (const Size size : sizes)
                for (const double crop : crops) {
                    const std::string name = "#" + std::to_string(i) + " " + lf_mlstr_get(lens.Model) + " at " +
                                             std::to_string(focal) + " mm, crop " + std::to_string(crop) + ", " +
                                             std::to_string(size.width) + "x" + std::to_string(size.height);
                    // Tested inside the loops rather than before them, so that the refusal is
                    // counted once for each size and crop factor and the total stays at 18.
                    if (!found ||
                        (calibration.Model != LF_DIST_MODEL_PTLENS && calibration.Model != LF_DIST_MODEL_POLY3)) {
                        imported.verdicts["refused: no calibration at that focal length"]++;
                        normalised.verdicts["refused: no calibration at that focal length"]++;
                        continue;
                    }
                    // As import-lensfun refuses it without --allow-extrapolation.
                    const engineering::ProfileFrame frame{lens.AspectRatio, lens.CropFactor};
                    if (engineering::profile_extrapolation(frame, crop) > engineering::largest_extrapolation) {
                        imported.verdicts["refused: extrapolated beyond the profile"]++;
                        normalised.verdicts["refused: extrapolated beyond the profile"]++;
                        continue;
                    }
                    // Each case goes to both tallies, here as in the refusals above, so the two
                    // printed totals of cases are equal and their verdicts can be compared.
                    imported.add(import(lens, model, focal, crop, size, false), name);
                    normalised.add(import(lens, model, focal, crop, size, true), name);
                }
        }
    }
    std::printf("%zu entries, %zu with a ptlens or poly3 calibration (%zu of them not rectilinear)\n", last - first,
                calibrated, other_types);
    imported.print("as imported:");
    normalised.print("with --normalise:");
    return 0;
}
