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

// Shown by --help, and it states rules the code keeps elsewhere: the exact match of the model name
// and b = k1 are done in find_lensfun_profile, the default of --crop-factor in run_import_lensfun.
// A change there needs a change here.
constexpr const char *description =
    "The lens is looked up through liblensfun in its database (--database, default the installed one,\n"
    "Debian's liblensfun-data-v1), by its model exactly as the database spells it. Its calibration at\n"
    "--focal is the one liblensfun interpolates between the calibrated focal lengths; a 3rd-order\n"
    "polynomial profile (k1) is the panorama-tools model with b = k1. The profile's aspect ratio and crop\n"
    "factor come from the database; --crop-factor is this camera's (default: the profile's). Then as\n"
    "import-ptlens with --profile-aspect and --profile-crop.\n"
    "Example:\n"
    "  lens-correction import-lensfun --config dome.conf --lens 'Canon EF 24mm f/2.8' --focal 24";

int run_import_lensfun(const CommandLine &line) {
    const char *lens = line.text(Option::lens);
    const char *focal = line.text(Option::focal);
    // Both are options rather than positional arguments, so the argument count cannot enforce them
    // and their absence is caught here.
    if (!lens || !focal)
        throw UsageError("give the lens with --lens MODEL and its focal length with --focal MM");
    LensfunQuery query{lens, std::nullopt, parse_double("--focal", focal), line.text(Option::database)};
    // Written as a negated comparison so that a NaN is refused too; `focal <= 0` would let it
    // through.
    if (!(query.focal > 0))
        throw UsageError("--focal: '" + std::string(focal) + "' is not a focal length above 0");
    if (const char *maker = line.text(Option::maker))
        query.maker = maker;
    const ImageSize size = image_size(line.text(Option::size));
    const char *camera_crop = line.text(Option::camera_crop);
    // Parsed before the lookup, so that a malformed crop factor is refused without loading the
    // database. The 0 is a placeholder that is not used: without the option the profile's own crop
    // factor is taken below.
    const double camera = camera_crop ? parse_crop_factor("--crop-factor", camera_crop) : 0;

    const LensfunProfile profile = find_lensfun_profile(query);
    const double crop = camera_crop ? camera : profile.frame.crop_factor;
    const double unit = engineering::profile_unit_pixels(profile.frame, crop, size.width, size.height);
    // How many of the profile's units fit in half the smaller side. For 1920x1080 that half is 540
    // pixels, so a unit of 600 pixels gives 540 / 600 = 0.9. Dividing by 2.0 keeps the half pixel
    // of an odd side.
    const double ratio = std::min(size.width, size.height) / 2.0 / unit;
    Record record = Record::group();
    record.add("maker", Record::text(profile.maker))
        .add("lens", Record::text(profile.model))
        .add("profile_model", Record::text(profile.profile_model))
        .add("profile_a", Record::real(profile.ptlens.a, 6))
        .add("profile_b", Record::real(profile.ptlens.b, 6))
        .add("profile_c", Record::real(profile.ptlens.c, 6))
        .add("profile_aspect", Record::real(profile.frame.aspect, 6))
        .add("profile_crop", Record::real(profile.frame.crop_factor, 6))
        .add("profile_unit", Record::real(unit, 6))
        .add("unit_ratio", Record::real(ratio, 6));
    // The profile arrives without d, which then is 1 - a - b - c. A 3rd-order profile with k1 =
    // -0.01 and a ratio of 0.9 thus gives c1 = 1.01 and c3 = -0.01 * 0.81 = -0.0081.
    return import_coefficients(line, size, engineering::coefficients_from_ptlens(profile.ptlens, ratio),
                               std::move(record), "lens-correction import-lensfun");
}

// The options of the lookup, followed by those that import-ptlens appends to its own list as well.
std::vector<Option> lensfun_options() {
    std::vector<Option> options{Option::lens, Option::maker, Option::focal, Option::camera_crop, Option::database};
    options.insert(options.end(), std::begin(import_options), std::end(import_options));
    return options;
}

} // namespace

// The two zeros are the least and greatest number of positional arguments: this command takes
// none.
const Command import_lensfun_command{"import-lensfun",
                                     "coefficients from a lens of Lensfun's database",
                                     {"", "Write a lens's distortion profile from Lensfun's database as c1 .. c4.",
                                      description, 0, 0, lensfun_options(), &camera_options},
                                     run_import_lensfun};

} // namespace lc::tools
