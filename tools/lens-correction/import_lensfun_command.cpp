// import-lensfun: a lens's distortion profile from Lensfun's database at a
// focal length, rescaled from the profile's unit to ours and written as c1
// .. c4 like import-ptlens.
#include "common/number_parsing.hpp"
#include "common/reporting.hpp"
#include "lens-correction/coefficient_import.hpp"
#include "lens-correction/lensfun_profile.hpp"
#include "lens-correction/subcommands.hpp"

#include <algorithm>
#include <iterator>

namespace lc::tools {
namespace {

// The 0.05 in this text is written by hand, while the check in run_import_lensfun compares with
// engineering::largest_extrapolation. Whoever changes that constant must change the text as well.
constexpr const char *description =
    "The lens is looked up through liblensfun in its database (--database, default the installed one,\n"
    "Debian's liblensfun-data-v1), by its model and maker as the database spells them: the untranslated\n"
    "name or any of its translations, in UTF-8 whatever the locale ('FC6310 & compatibles' or 'fixed\n"
    "lens'). Where several entries answer to the names they are listed and none is taken: --maker,\n"
    "--profile-crop (the crop factor the profile was calibrated at) and --mount choose among them.\n"
    "'lens-correction lenses' lists and searches the database. A lens that is not rectilinear (a fisheye,\n"
    "...) is refused: its profile corrects the departure from another projection than this model's.\n"
    "Its calibration at --focal is the one liblensfun interpolates between the calibrated focal lengths;\n"
    "a 3rd-order polynomial profile (k1) is the panorama-tools model with b = k1. The profile's aspect\n"
    "ratio and crop factor come from the database; --crop-factor is this camera's (default: the\n"
    "profile's). The picture's corner lies at profile_crop / crop-factor times the radius of the corner of\n"
    "the frame the profile was calibrated on; extrapolation is how far beyond it reaches (0 when inside),\n"
    "and more than 0.05 (5 %) is refused (exit status 2) unless --allow-extrapolation. Then as\n"
    "import-ptlens with the profile's aspect ratio and crop factor.\n"
    "Example:\n"
    "  lens-correction import-lensfun --config dome.conf --lens 'Canon EF 24mm f/2.8' --focal 24";

// Checks the options, finds the profile at the focal length, works out how the profile's unit
// relates to this picture and hands the converted coefficients to import_coefficients, whose
// result becomes the exit status.
int run_import_lensfun(const CommandLine &line) {
    const char *focal = line.text(Option::focal);
    if (!line.text(Option::lens) || !focal)
        throw UsageError("give the lens with --lens MODEL and its focal length with --focal MM");
    // The database pointer is null without --database, which selects the installed database.
    LensfunQuery query{lensfun_choice(line), parse_double("--focal", focal), line.text(Option::database)};
    // The negated comparison refuses a NaN focal length along with 0 and negative ones.
    if (!(query.focal > 0))
        throw UsageError("--focal: '" + std::string(focal) + "' is not a focal length above 0");
    const ImageSize size = image_size(line.text(Option::size));
    const char *camera_crop = line.text(Option::camera_crop);
    // The 0 stands for "not given" and is not used as a crop factor, since the choice below tests
    // camera_crop itself. Parsing here has a malformed --crop-factor refused before the database
    // is searched.
    const double camera = camera_crop ? parse_crop_factor("--crop-factor", camera_crop) : 0;

    const LensfunProfile profile = find_lensfun_profile(query);
    // Without --crop-factor the camera is taken to have the sensor size the profile was calibrated
    // on.
    const double crop = camera_crop ? camera : profile.frame.crop_factor;
    // A fraction of the calibrated radius, 0 when the picture lies inside it. A profile of crop
    // factor 1.6 on a camera of 1.5 puts the picture's corner at 1.6 / 1.5 = 1.067 times that
    // radius, so about 0.067 beyond, which is more than 0.05.
    const double beyond = engineering::profile_extrapolation(profile.frame, crop);
    // Exactly the largest extrapolation still passes. The message gives the same fraction as a
    // percentage, hence the factors of 100.
    if (beyond > engineering::largest_extrapolation && !line.flag(Option::allow_extrapolation))
        throw UsageError("--crop-factor: the picture reaches " + format_digits(100 * beyond, 3) +
                         " % beyond the radius the profile was calibrated on (profile crop factor " +
                         lensfun_number(static_cast<float>(profile.frame.crop_factor)) + ", this camera's " +
                         format_double(crop) + "; at most " + format_double(100 * engineering::largest_extrapolation) +
                         " % without --allow-extrapolation)");
    const double unit = engineering::profile_unit_pixels(profile.frame, crop, size.width, size.height);
    // Half the smaller side of the picture, which is our unit of radius, measured in the profile's
    // unit. For 1920x1080 and a unit of 600 pixels it is 540 / 600 = 0.9. Dividing by 2.0 keeps
    // the half pixel of an odd side.
    const double ratio = std::min(size.width, size.height) / 2.0 / unit;
    Record record = Record::group();
    // The record tells where the coefficients come from. The crop factor goes back to float before
    // it is formatted, because the shortest digits of the float read 1.6 where the widened double
    // would show 1.600000023841858.
    record.add("maker", Record::text(profile.maker))
        .add("lens", Record::text(profile.model))
        .add("profile_model", Record::text(profile.profile_model))
        .add("profile_a", Record::real(profile.ptlens.a, 6))
        .add("profile_b", Record::real(profile.ptlens.b, 6))
        .add("profile_c", Record::real(profile.ptlens.c, 6))
        .add("profile_aspect", Record::real(profile.frame.aspect, 6))
        .add("profile_crop", Record::number(lensfun_number(static_cast<float>(profile.frame.crop_factor))))
        .add("profile_unit", Record::real(unit, 6))
        .add("unit_ratio", Record::real(ratio, 6))
        .add("extrapolation", Record::real(beyond, 4));
    // The profile's coefficients are rescaled by the ratio here, before the import sees them. The
    // record is moved away and must not be used after this call.
    return import_coefficients(line, size, engineering::coefficients_from_ptlens(profile.ptlens, ratio),
                               std::move(record), "lens-correction import-lensfun");
}

// The options of the lens search and the sensor come first, followed by those shared with
// import-ptlens. An option that concerns both imports belongs in import_options.
std::vector<Option> lensfun_options() {
    std::vector<Option> options{Option::lens,  Option::maker,       Option::lens_crop,           Option::mount,
                                Option::focal, Option::camera_crop, Option::allow_extrapolation, Option::database};
    options.insert(options.end(), std::begin(import_options), std::end(import_options));
    return options;
}

} // namespace

// Takes no positional arguments (0, 0): the lens and its focal length come as options, and
// run_import_lensfun itself insists on both.
const Command import_lensfun_command{"import-lensfun",
                                     "coefficients from a lens of Lensfun's database",
                                     {"", "Write a lens's distortion profile from Lensfun's database as c1 .. c4.",
                                      description, 0, 0, lensfun_options(), &camera_options},
                                     run_import_lensfun};

} // namespace lc::tools
