// import-ptlens: coefficients of the panorama-tools radial model, as lens
// databases and stitchers publish them, in the profile's own unit of r,
// written as c1 .. c4 through the library, whose control data decides what
// it takes.
#include "common/number_parsing.hpp"
#include "common/reporting.hpp"
#include "lens-correction/coefficient_import.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens-engineering/ptlens_coefficients.hpp"

#include <algorithm>
#include <iterator>

namespace lc::tools {
namespace {

// The powers of s follow from putting r_profile = s * r into the model: a coefficient takes one
// factor s for each power of r it multiplies inside the brackets. With s = 0.9, b = -0.05 becomes
// c3 = -0.05 * 0.81 = -0.0405.
constexpr const char *description =
    "Without D, d = 1 - a - b - c. The profile's r is in units of half the smaller side of the pictures\n"
    "it was calibrated on; with --profile-aspect and --profile-crop (and --crop-factor when this camera's\n"
    "sensor differs from the profile's) that unit is found on the --size picture, and with s = half the\n"
    "smaller side over it, c1 = d, c2 = c*s, c3 = b*s^2, c4 = a*s^3. Without them the profile's unit is\n"
    "taken to be ours (s = 1): right only for pictures of the profile's aspect ratio and crop factor.\n"
    "Each value must have a form in the configuration's fixed point (else exit status 2, never clamped);\n"
    "they are printed as stored, with the largest shift of a pixel that storing them causes\n"
    "(quantisation_shift, pixels). All four are checked against the control data: when one is refused\n"
    "(read-only or out of range) nothing is written and the exit status is 2. The table the library then\n"
    "computes for --size, fit limit and whole pixels included, must be one-to-one, fit its words and\n"
    "depart by at most 2 pixels at every grid point from the model without the fit limit and from the\n"
    "profile's own mapping (departure_largest; fit_limit_points counts the grid points the limit acts\n"
    "on); else the exit status is 1 and nothing is written (see --allow-fold, --allow-wrap,\n"
    "--allow-departure). --normalise zooms the set, (z c1, z^2 c2, z^3 c3, z^4 c4), so that its largest\n"
    "k over the picture is 1, which keeps the limit idle; it prints z (normalisation_scale) and the\n"
    "corrected picture's zoom 1/z, and the profile is compared at that zoom. Only c1 .. c4 change in\n"
    "the file.\n"
    "Examples:\n"
    "  lens-correction import-ptlens --config dome.conf 0.01 -0.05 0\n"
    "  lens-correction import-ptlens --config dome.conf --profile-aspect 3:2 --profile-crop 1 0 -0.0126 0\n"
    "  lens-correction import-ptlens --config dome.conf --normalise --format json 0 0.02 0";

// The arguments come highest power first, A for r^3 down to D for the constant. At least three
// must be present, which the command's limits (3, 4) ensure.
engineering::PtlensModel parse_model(const std::vector<std::string> &arguments) {
    engineering::PtlensModel model{parse_double("A", arguments[0]), parse_double("B", arguments[1]),
                                   parse_double("C", arguments[2]), std::nullopt};
    // Without a fourth argument d stays empty, which is distinct from a given 0. The help's rule
    // then applies: 0.01 -0.05 0 means d = 1 - 0.01 + 0.05 - 0 = 1.04.
    if (arguments.size() == 4)
        model.d = parse_double("D", arguments[3]);
    return model;
}

// Parses the model, finds the ratio between the profile's unit and ours if the profile's frame is
// described, and leaves conversion, checks and writing to import_coefficients.
int run_import_ptlens(const CommandLine &line) {
    const engineering::PtlensModel model = parse_model(line.arguments());
    const ImageSize size = image_size(line.text(Option::size));
    const char *aspect = line.text(Option::profile_aspect);
    const char *crop = line.text(Option::profile_crop);
    const char *camera_crop = line.text(Option::camera_crop);
    // Each ! turns a pointer into "absent", so the comparison is true when exactly one of the two
    // options is given.
    if (!aspect != !crop)
        throw UsageError("--profile-aspect and --profile-crop go together");
    // Testing aspect alone is enough, because the check above has made sure that crop is present
    // or absent with it.
    if (camera_crop && !aspect)
        throw UsageError("--crop-factor needs --profile-aspect and --profile-crop");
    Record record = Record::group();
    // A ratio of 1 takes the profile's unit to be ours, and is kept when no frame is given.
    double ratio = 1;
    if (aspect) {
        const engineering::ProfileFrame frame{parse_aspect("--profile-aspect", aspect),
                                              parse_crop_factor("--profile-crop", crop)};
        // Without --crop-factor the camera's sensor is taken to be as large as the profile's, and
        // the unit then depends on the aspect ratio and the picture size.
        const double camera = camera_crop ? parse_crop_factor("--crop-factor", camera_crop) : frame.crop_factor;
        const double unit = engineering::profile_unit_pixels(frame, camera, size.width, size.height);
        // Half the smaller side of the picture over the profile's unit, the s of the help text. On
        // a 1920x1080 picture with a unit of 540 pixels it is 1, and the coefficients keep their
        // values.
        ratio = std::min(size.width, size.height) / 2.0 / unit;
        // These two fields are in the report only when the frame was given; a reader of the record
        // must allow for their absence.
        record.add("profile_unit", Record::real(unit, 6)).add("unit_ratio", Record::real(ratio, 6));
    }
    // The model goes on unscaled together with its ratio.
    return import_coefficients(line, size, ProfileLens{model, ratio}, std::move(record),
                               "lens-correction import-ptlens");
}

// Appends the shared import options to those that describe the profile's frame.
std::vector<Option> ptlens_options() {
    std::vector<Option> options{Option::profile_aspect, Option::profile_crop, Option::camera_crop};
    options.insert(options.end(), std::begin(import_options), std::end(import_options));
    return options;
}

} // namespace

// The limits 3 and 4 make D optional, and parse_model tells the two cases apart by the number of
// arguments.
const Command import_ptlens_command{
    "import-ptlens",
    "coefficients from the panorama-tools radial model",
    {"A B C [D]", "Write the panorama-tools radial model r_src = (a*r^3 + b*r^2 + c*r + d)*r as c1 .. c4.", description,
     3, 4, ptlens_options(), &camera_options},
    run_import_ptlens};

} // namespace lc::tools
