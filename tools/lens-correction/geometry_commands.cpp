// point, fov and crop-factor: one computation each, printed as a record.
// The arguments are refused before the library is set up where they can
// be, and where the model has no answer for them. Each answers in the
// state a camera process is in once it has computed its table for the
// image size, as every pipeline does first, unless --before-table; the
// record names the state.
#include "common/number_parsing.hpp"
#include "common/output.hpp"
#include "common/record.hpp"
#include "common/reporting.hpp"
#include "common/table_soundness.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/geometry_setup.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"

#include <array>

namespace lc::tools {
namespace {

// The library on the camera, with the geometry of the command line; the
// record is written when the command has made it.
struct GeometryRun {
    // Construction does the whole set-up, so the run_ functions create this object after checking
    // their own arguments. If prepare_geometry refuses the command line, its UsageError leaves the
    // constructor before a record is written.
    explicit GeometryRun(const CommandLine &line)
        : format(record_format(line.text(Option::report_format))), session(line, Access::read_only),
          geometry(prepare_geometry(line)), after_table(!line.flag(Option::before_table)),
          camera(inspection::camera_state(geometry.size.width, geometry.size.height,
                                          after_table ? inspection::CameraMoment::after_first_table
                                                      : inspection::CameraMoment::before_any_table)) {}
    // Appends the state after the fields the command has put in. The source of the automatic
    // coefficients is named in mode 2 alone, and the mode tested is that of the camera parameters
    // the answer was computed with.
    void write(Record record) {
        record.add("state", Record::text(after_table ? "after_table" : "before_table"));
        if (camera.parameters.mode == automatic_mode)
            record.add("automatic", Record::text(automatic_source_name(geometry.automatic)));
        Output out;
        write_record(record, format, out.get());
        out.finish();
    }
    // Members are constructed in the order declared here. The session must precede geometry,
    // because prepare_geometry needs the library initialised, and camera must stay last, because
    // its initialiser reads geometry.size and after_table. Moving one of them up would read a
    // member not yet built.
    RecordFormat format;
    CameraSession session;
    Geometry geometry;
    bool after_table;
    // The process the answers are for: its parameters and fit limit.
    inspection::CameraState camera;
};

// An angle of view is more than nothing and less than a half turn.
double angle(const char *what, const std::string &text) {
    const double value = parse_double(what, text);
    // Written as a negated range test so that a NaN is refused as well, since its comparisons are
    // false. Both bounds are excluded: 0 and 180 are refused, 179.9 passes.
    if (!(value > 0 && value < 180))
        throw UsageError(std::string(what) + ": " + text +
                         " is not an angle of view in degrees, above 0 and below 180");
    return value;
}

// Checks the pixel against --size before the GeometryRun exists, so a pixel outside the image is
// refused without opening the camera.
int run_point(const CommandLine &line) {
    const int32_t x = parse_int32("X", line.argument(0));
    const int32_t y = parse_int32("Y", line.argument(1));
    const ImageSize size = image_size(line.text(Option::size));
    // The sign tests come before the casts, which would turn -1 into 4294967295. For 1920x1080,
    // (1919, 1079) is the last pixel inside and (1920, 0) is already outside.
    const bool inside =
        x >= 0 && y >= 0 && static_cast<uint32_t>(x) < size.width && static_cast<uint32_t>(y) < size.height;
    if (!inside && !line.flag(Option::outside))
        throw UsageError("(" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                         std::to_string(size.width) + "x" + std::to_string(size.height) + " image: X 0 .. " +
                         std::to_string(size.width - 1) + ", Y 0 .. " + std::to_string(size.height - 1) +
                         " (--outside computes it anyway)");
    // From here on x and y may be negative or beyond the image, when --outside was given.
    GeometryRun run(line);
    const CorrectedPoint corrected = inspection::corrected_point(run.camera, x, y);
    run.write(Record::group().add("x", Record::integer(corrected.x)).add("y", Record::integer(corrected.y)));
    return 0;
}

// Both angles are parsed before the library is set up. The mode cannot be checked that early,
// because it may come from the configuration and not from --mode.
int run_fov(const CommandLine &line) {
    const double hfov = angle("HFOV", line.argument(0));
    const double vfov = angle("VFOV", line.argument(1));
    GeometryRun run(line);
    const CorrectedFov corrected = inspection::corrected_fov(run.camera, hfov, vfov);
    // The computation itself reports whether the mode has a field of view. That is a Failure and
    // not a UsageError, since the arguments were well formed; hfov and vfov are read after this
    // test has passed.
    if (!corrected.mode_implemented)
        throw Failure("the field of view is computed in modes 0 and 2 only, not in mode " +
                      std::to_string(run.camera.parameters.mode) + " (see --mode)");
    run.write(Record::group().add("hfov", Record::real(corrected.hfov)).add("vfov", Record::real(corrected.vfov)));
    return 0;
}

// Computes the factor from the coefficients as given, then judges the mode 2 table that they and
// the factor would produce, and prints the factor if that table holds. The mode of the run does
// not choose which table is judged.
int run_crop_factor(const CommandLine &line) {
    std::array<double, 4> c{};
    // The loop reads four arguments, which the command's argument limits (4, 4) guarantee. The
    // index is raised by one for messages, so a bad first value is reported as C1.
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = parse_double("C" + std::to_string(i + 1), line.argument(i));
    GeometryRun run(line);
    const GeometryParameters &p = run.camera.parameters;
    const double factor = inspection::crop_factor(p, c[0], c[1], c[2], c[3]);
    // The negated test refuses NaN together with 0 and negative factors.
    if (!(factor > 0))
        throw Failure("the crop factor of these coefficients is " + format_double(factor) +
                      ": no scale above 0 keeps the alignment radius in place");
    // Mode 2 scales the table by it: that table must be sound.
    const int f = p.frame.frac_bits;
    // Changes go into a copy, because p refers to the run's own parameters and write() still reads
    // their mode to decide whether to name the automatic source.
    GeometryParameters automatic = p;
    automatic.mode = automatic_mode;
    // The four values are converted to the frame's fixed point with f fractional bits, so the
    // table is judged with the coefficients as they can be stored. The factor above was computed
    // from the unrounded doubles.
    automatic = inspection::with_coefficients(
        automatic, {q_from_double(c[0], f), q_from_double(c[1], f), q_from_double(c[2], f), q_from_double(c[3], f)});
    const TableJudgement judgement =
        judge_table(run.geometry.size, correction_model_for_mode(automatic), automatic.hw_frac_bits);
    // An empty optional means there is nothing to refuse. Otherwise its text opens the message,
    // and no record is printed.
    if (const auto fold = describe_fold(judgement, run.geometry.size))
        throw Failure(*fold + " in mode 2 with these coefficients and crop factor " + format_double(factor));
    run.write(Record::group().add("crop_factor", Record::real(factor)));
    return 0;
}

// Shared by fov and crop-factor; point spells out its own list because it also takes --outside. It
// must stay defined above the commands: objects in one source file are initialised in order of
// definition, and a command placed earlier would read a vector not yet constructed.
const std::vector<Option> geometry_options{Option::size, Option::mode, Option::automatic, Option::report_format,
                                           Option::before_table};

} // namespace

// The two 2s are the fewest and the most arguments accepted; run_point relies on them when it
// reads arguments 0 and 1 without counting.
const Command point_command{
    "point",
    "the corrected position of one pixel",
    {"X Y",
     "Print the corrected position of pixel (X, Y) of the image.",
     "The pixel must lie in the image (--size, default 1920x1080), unless --outside.\n"
     "The answer is that of a process that has computed its table for --size\n"
     "(state=after_table), as a camera's pipeline does before anything else;\n"
     "--before-table gives that of a process that has not (state=before_table): the\n"
     "table's pixel (0, 0) sets the fit limit that every later answer sees.\n"
     "Read-only: what the library writes stays in memory.",
     2,
     2,
     {Option::size, Option::mode, Option::automatic, Option::report_format, Option::outside, Option::before_table},
     &camera_options},
    run_point};

// A change to the modes that have a field of view has to be made in this help text and in the
// message of run_fov too, as both name modes 0 and 2.
const Command fov_command{"fov",
                          "the field of view of the corrected image",
                          {"HFOV VFOV",
                           "Print the field of view of the corrected image, in degrees (each above 0, below 180).",
                           "Modes 0 and 2 only (exit status 1 in mode 1).\n"
                           "The answer is that of a process that has computed its table for --size\n"
                           "(state=after_table); --before-table gives that of a process that has not\n"
                           "(state=before_table).\n"
                           "Read-only: what the library writes stays in memory.",
                           2, 2, geometry_options, &camera_options},
                          run_fov};

// The refusals described here are the two Failures of run_crop_factor, first the factor and then
// the table it scales.
const Command crop_factor_command{"crop-factor",
                                  "the crop factor of four coefficients",
                                  {"C1 C2 C3 C4",
                                   "Print the scale that keeps the alignment radius in place for these coefficients.",
                                   "A factor of 0 or less, or one under which the mode-2 table of these coefficients\n"
                                   "folds over or jumps (see check), is refused with exit status 1.\n"
                                   "The crop factor does not depend on a table computed before (state names it).\n"
                                   "Read-only: what the library writes stays in memory.",
                                   4, 4, geometry_options, &camera_options},
                                  run_crop_factor};

} // namespace lc::tools
