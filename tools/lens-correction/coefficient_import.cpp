/*
 * Carries a lens profile from its panorama-tools form to saved coefficients, stopping at the first
 * check that fails. The shorter import_coefficients overload rewraps its four numbers as a
 * ProfileLens and calls the longer one, which does the work. The steps share the library's loaded
 * configuration: the session is opened and the table initialised first, because the axis and the
 * fixed-point format are read back from there. A record is filled along the way and printed when
 * the coefficients or the table are refused as well as on success. Two small parsers for profile
 * options close the code.
 */
#include "lens-correction/coefficient_import.hpp"

#include "common/output.hpp"
#include "common/parameter_checks.hpp"
#include "common/reporting.hpp"
#include "common/table_soundness.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/saved_changes.hpp"
#include "lens-engineering/model_normalisation.hpp"
#include "lens-engineering/radial_polynomial.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"

#include <algorithm>
#include <cmath>

namespace lc::tools {
namespace {

constexpr auto model_terms = static_cast<uint32_t>(model_coefficient_count);

// Twelve digits: d = 1 - a - b - c should read 0.3, not 0.30000000000000004.
std::string number(double value) { return format_digits(value, 12); }

// Whether q_from_double keeps `value` without saturating.
bool has_q_form(double value, int f) {
    // Adds the half that rounds away from zero, then asks whether cutting the fraction lands in 32
    // bits. With f = 16, -32768 gives -2147483648.5, which cuts to the lowest integer and is kept;
    // 32768 gives 2147483648.5 and is refused. NaN fails both comparisons and is refused too.
    const double scaled = value * std::ldexp(1.0, f) + (value > 0 ? 0.5 : -0.5);
    return scaled > -2147483649.0 && scaled < 2147483648.0;
}

// Sends each coefficient to fixed point and back, giving the value that will really be in force:
// with f = 16, 0.1 becomes 6554 / 65536, about 0.100006. The range is tested first because a
// saturated value would pass for a valid one.
std::array<double, 4> stored_values(const std::array<double, 4> &c, int f) {
    std::array<double, 4> stored{};
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (!has_q_form(c[i], f))
            throw UsageError(coefficient_name(static_cast<uint32_t>(i)) + "=" + number(c[i]) +
                             " has no form in the configuration's fixed point (MathFracBits " + std::to_string(f) +
                             ": " + number(std::ldexp(-1.0, 31 - f)) + " .. " +
                             number(std::ldexp(1.0, 31 - f) - std::ldexp(1.0, -f)) + ")");
        stored[i] = q_to_double(q_from_double(c[i], f), f);
    }
    return stored;
}

// The farthest any pixel of the picture moves because the coefficients are
// stored rounded: r |k(r) - k_stored(r)| in pixels, out to the corner
// farthest from the optical axis.
double quantisation_shift(const std::array<double, 4> &exact, const std::array<double, 4> &stored, ImageSize size) {
    int32_t ax = 0, ay = 0;
    lens_correction_get_optical_axis(&ax, &ay);
    // Radii are measured in half the shorter side. For 1920 x 1080 with the axis at (960, 540) the
    // unit is 540 pixels and the farthest corner lies at about 1101.5 / 540 = 2.04.
    const double unit = std::min(size.width, size.height) / 2.0;
    const double corner =
        std::hypot(std::max<double>(ax, size.width - ax), std::max<double>(ay, size.height - ay)) / unit;
    const engineering::Polynomial k = engineering::radial_factor(exact), k_stored = engineering::radial_factor(stored);
    double largest = 0;
    // The maximum is sought by sampling, both ends included. In the same picture the steps are
    // about 0.27 pixels apart.
    constexpr int samples = 4096;
    for (int i = 0; i <= samples; ++i) {
        const double r = corner * i / samples;
        largest = std::max(largest, r * std::fabs(k(r) - k_stored(r)) * unit);
    }
    return largest;
}

// A partial set would be neither lens: all four are taken or none.
std::string refusals(const std::array<double, 4> &c) {
    // Goes through all four even after a refusal, so that one message names each coefficient at
    // fault. An empty result means that all are accepted.
    std::string refused;
    for (uint32_t i = 0; i < model_terms; ++i)
        if (const auto refusal = coefficient_refusal(i, c[i]))
            refused += (refused.empty() ? "refused: " : "; refused: ") + *refusal;
    return refused;
}

void write_coefficients(const std::array<double, 4> &c) {
    const uint32_t indices[model_terms] = {0, 1, 2, 3};
    if (lens_correction_set_coefficients(model_terms, indices, c.data()) != 0)
        throw Failure("cannot write the coefficients (see the messages above)");
}

// The model in real numbers with the loaded configuration's axis, scale 1
// as modes 0 and 1 use it.
engineering::ModelGeometry unscaled_model(const std::array<double, 4> &c, ImageSize size) {
    // Needs the table to have been initialised for this size, since the axis comes from the loaded
    // parameters. It is held in fixed point there and is turned into pixels here.
    const GeometryParameters loaded = inspection::snapshot().parameters;
    const int f = loaded.frame.frac_bits;
    return {c,
            1,
            q_to_double(loaded.frame.axis_x, f),
            q_to_double(loaded.frame.axis_y, f),
            std::min(size.width, size.height) / 2.0,
            size.width,
            size.height};
}

// Where the profile itself takes a pixel of the picture zoomed by `zoom`:
// A + z v (a r^3 + b r^2 + c r + d), r = z |v| in the profile's unit.
LensMapping profile_mapping(const ProfileLens &lens, const engineering::ModelGeometry &geometry, double zoom) {
    const engineering::PtlensModel &m = lens.model;
    // A profile without d has it chosen so that k is 1 at r = 1: a = 0.01, b = -0.02, c = 0.03
    // give d = 0.98, and the four add up to 1.
    const double d = m.d ? *m.d : 1 - m.a - m.b - m.c;
    // The profile's unit in pixels. unit_ratio is this model's unit over the profile's, so a
    // norm_radius of 540 with a ratio of 1.5 gives 360.
    const double unit = geometry.norm_radius / lens.unit_ratio;
    const double ax = geometry.axis_x, ay = geometry.axis_y;
    // Captures by value, which copies the model behind the reference m as well, so the mapping
    // does not depend on `lens` staying alive.
    return [=](engineering::Position p) {
        const double vx = zoom * (p.x - ax), vy = zoom * (p.y - ay);
        const double r = std::hypot(vx, vy) / unit;
        const double k = ((m.a * r + m.b) * r + m.c) * r + d;
        return engineering::Position{ax + vx * k, ay + vy * k};
    };
}

const char *const normalise_remedy = "--normalise zooms the set so that its largest k over the picture is 1, "
                                     "which leaves the limit idle";

} // namespace

int import_coefficients(const CommandLine &line, ImageSize size, const std::array<double, 4> &coefficients,
                        Record record, const char *command) {
    // The order is reversed because the profile model starts with its cubic term, which is c4
    // here, while c1 is the constant. d is given outright, so it is not derived from the other
    // three.
    return import_coefficients(line, size,
                               ProfileLens{{coefficients[3], coefficients[2], coefficients[1], coefficients[0]}, 1},
                               std::move(record), command);
}

int import_coefficients(const CommandLine &line, ImageSize size, const ProfileLens &lens, Record record,
                        const char *command) {
    const RecordFormat format = record_format(line.text(Option::report_format));
    const bool dry_run = line.flag(Option::dry_run), normalise = line.flag(Option::normalise);
    // A dry run opens the configuration for reading only; otherwise changes are staged and reach
    // it through save_changes at the end.
    CameraSession session(line, dry_run ? Access::read_only : Access::staged);
    require_size_in_fixed_point(size);
    // Must come before unscaled_model and stored_values, which read the parameters this loads for
    // the picture's size.
    lens_correction_init_table(size.width, size.height);
    const std::array<double, 4> profile = engineering::coefficients_from_ptlens(lens.model, lens.unit_ratio);
    const engineering::ModelGeometry geometry = unscaled_model(profile, size);
    double zoom = 1;
    if (normalise) {
        const auto z = engineering::normalising_zoom(geometry);
        if (!z)
            throw UsageError("--normalise: k is nowhere above 0 over the picture, so no zoom makes its largest 1");
        zoom = *z;
        // The two entries are reciprocals: a scale of 0.8 is reported as a zoom of 1.25.
        record.add("normalisation_scale", Record::real(zoom, 8)).add("zoom", Record::real(1 / zoom, 8));
    }
    const std::array<double, 4> coefficients = engineering::zoomed_coefficients(profile, zoom);
    // These rounded values are for the record and the shift. The checks and the library are given
    // the unrounded set.
    const std::array<double, 4> stored = stored_values(coefficients, inspection::snapshot().parameters.frame.frac_bits);
    for (uint32_t i = 0; i < model_terms; ++i)
        record.add(coefficient_name(i), Record::number(number(stored[i])));
    record.add("quantisation_shift", Record::real(quantisation_shift(coefficients, stored, size), 4));
    const std::string refused = refusals(coefficients);
    // Called just before each later throw as well as at the end, so the user sees the figures
    // behind a refusal.
    const auto print = [&record, format] {
        Output out;
        write_record(record, format, out.get());
        out.finish();
    };
    if (!refused.empty()) {
        print();
        throw UsageError(refused);
    }
    // The library takes them in a dry run too (in memory), so that their table is
    // judged as well.
    write_coefficients(coefficients);
    // Built from the profile itself with the same zoom, not from the converted coefficients, so a
    // slip in the conversion would show up as a departure.
    const LensMapping mapping = profile_mapping(lens, geometry, zoom);
    const TableJudgement judgement = judge_current_table(size, &mapping);
    add_departure(record, judgement);
    const TableAllowances allow{line.flag(Option::allow_fold), line.flag(Option::allow_wrap),
                                line.flag(Option::allow_departure)};
    // The departure is already in the record by now. The hint about --normalise is left out when
    // that option is in use.
    if (auto refusal = judgement_refusal(judgement, size, allow, normalise ? "" : normalise_remedy)) {
        print();
        throw Failure(std::move(*refusal));
    }
    // Saving comes before the last print, so the configuration's path appears in the record only
    // once the changes have been saved.
    if (!dry_run) {
        save_changes(session, {{0, 1, 2, 3}, false, false, false}, command);
        record.add("configuration", Record::text(session.configuration_path()));
    }
    print();
    return 0;
}

double parse_aspect(const std::string &what, const std::string &text) {
    const auto colon = text.find(':');
    double aspect = 0;
    if (colon == std::string::npos) {
        aspect = parse_double(what, text);
    } else {
        const double w = parse_double(what, text.substr(0, colon)), h = parse_double(what, text.substr(colon + 1));
        // A height of 0 or less becomes an aspect of 0, which the test below refuses. This avoids
        // dividing by zero and keeps "-3:-2" from passing as 1.5.
        aspect = h > 0 ? w / h : 0;
    }
    if (!(aspect > 0))
        throw UsageError(what + ": '" + text + "' is not an aspect ratio W:H of two positive numbers");
    return aspect;
}

double parse_crop_factor(const std::string &what, const std::string &text) {
    const double crop = parse_double(what, text);
    // Written as a negated comparison so that NaN is refused along with 0 and negative numbers.
    if (!(crop > 0))
        throw UsageError(what + ": '" + text + "' is not a crop factor above 0");
    return crop;
}

} // namespace lc::tools
