// set: changes made through the library's setters, kept in memory, then saved into the camera's configuration: only the
// keys the changes wrote, in one replacement of the file. Every value is checked first, and nothing reaches the file
// unless every change succeeded, so a refused command leaves it as it was (not even the library's first-start takeover
// touches it, unless --sensor-analysis asks for it).
#include "common/number_parsing.hpp"
#include "common/parameter_checks.hpp"
#include "common/reporting.hpp"
#include "common/table_soundness.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/saved_changes.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"

#include <cstdio>
#include <optional>
#include <vector>

namespace lc::tools {
namespace {

constexpr const char *description =
    "Examples:\n"
    "  lens-correction set --config dome.conf --coefficient c3=-0.05 --coefficient c2=-0.01\n"
    "  lens-correction set --root camera --optical-axis 962,538,1100 --mode 2\n"
    "The optical axis is tested against --size (default 1920x1080): 1 .. width-1, 1 .. height-1.\n"
    "With --sensor-analysis FILE the first start the configuration waits for (SensorAnalysisRead=0)\n"
    "takes over FILE's optical axis, and the file records it (SensorAnalysisRead=1); without, the file\n"
    "keeps waiting for the camera's own.\n"
    "A value the control data or the camera refuses exits with 2, and nothing is written.\n"
    "After a change of coefficients or optical axis, the table the library computes from the current\n"
    "coefficients for --size (as modes 0 and 1 compute it) is judged as check judges it: the mapping\n"
    "one-to-one over the picture and the grid in order, its 16-bit words holding every position, and\n"
    "every grid point within 2 pixels of the model without the fit limit; if not, the exit status is 1\n"
    "and nothing is written, unless --allow-fold, --allow-wrap or --allow-departure.";

// The changes asked for on the command line. `indices` and `values` run in parallel: values[i]
// belongs to indices[i], and the setter gets both with the one count indices.size(). An empty
// optional means that the option was not given, which is different from a given zero.
struct Changes {
    std::vector<uint32_t> indices;
    std::vector<double> values;
    std::optional<std::vector<int32_t>> optical_axis; // x, y, r
    std::optional<double> alignment;
    std::optional<uint32_t> mode;
};

Changes parse_changes(const CommandLine &line) {
    Changes changes;
    // Runs once for each --coefficient, so the c3 and c2 of the first example are both collected
    // here and later reach the library in a single call.
    for (const auto &text : line.texts(Option::coefficient))
        parse_coefficient_assignment(text, "--coefficient", changes.indices, changes.values);
    // The count of 3 matters later: check_changes and apply_changes use elements 0 to 2 without
    // looking at the size.
    if (const char *axis = line.text(Option::optical_axis))
        changes.optical_axis = parse_int32_list("--optical-axis", axis, 3);
    if (const char *alignment = line.text(Option::alignment))
        changes.alignment = parse_double("--alignment", alignment);
    if (const char *mode = line.text(Option::new_mode)) {
        changes.mode = parse_uint32("--mode", mode);
        // The message spells out the modes by hand, so it has to follow if mode_count changes.
        if (*changes.mode >= mode_count)
            throw UsageError("--mode: '" + std::string(mode) + "' is not 0, 1 or 2");
    }
    // The optionals are tested for presence, not for value, so `--mode 0` or `--alignment 0` alone
    // is enough to go on.
    if (changes.indices.empty() && !changes.optical_axis && !changes.alignment && !changes.mode)
        throw UsageError("nothing to set: give --coefficient, --optical-axis, --alignment or --mode");
    return changes;
}

// What the camera's control data refuses is a bad argument too.
void check_changes(const Changes &changes) {
    // The first refused coefficient ends the check, so only one refusal is reported even if
    // several values are bad.
    for (std::size_t i = 0; i < changes.indices.size(); ++i)
        if (const auto refusal = coefficient_refusal(changes.indices[i], changes.values[i]))
            throw UsageError(*refusal);
    if (changes.optical_axis)
        if (const auto refusal = optical_axis_refusal((*changes.optical_axis)[0], (*changes.optical_axis)[1],
                                                      (*changes.optical_axis)[2]))
            throw UsageError(*refusal);
    // Starts at 0, so alignment counts as unsupported unless the library says otherwise.
    uint32_t support = 0;
    lens_correction_get_alignment_support(&support);
    if (changes.alignment && !support)
        throw UsageError("this camera does not support alignment (the block type decides; offline see --block-type)");
}

// The setters return 0 for success; any other result becomes a Failure, which keeps run_set from
// reaching save_changes.
void require(int result, const char *what) {
    if (result != 0)
        throw Failure(std::string("cannot set the ") + what + " (see the messages above)");
}

// The setters run one after another, and the first failure stops the rest. Those that ran before
// it have already taken effect in the library, but only there: the session is staged, and the
// camera's file is touched by save_changes alone, which comes later.
void apply_changes(const Changes &changes) {
    if (!changes.indices.empty())
        require(lens_correction_set_coefficients(static_cast<uint32_t>(changes.indices.size()), changes.indices.data(),
                                                 changes.values.data()),
                "coefficients");
    if (const auto &axis = changes.optical_axis)
        require(lens_correction_set_optical_axis((*axis)[0], (*axis)[1], (*axis)[2]), "optical axis");
    if (changes.alignment)
        require(lens_correction_set_alignment(*changes.alignment), "alignment");
    if (changes.mode)
        require(lens_correction_set_mode(*changes.mode), "mode");
}

// The order of the steps matters. The command line is parsed before a session is opened, the
// values are checked before any setter runs, and the table is judged after the setters, because it
// is computed from the coefficients they leave. Each step throws to stop the command, so the save
// is reached only when all of them passed.
int run_set(const CommandLine &line) {
    const Changes changes = parse_changes(line);
    const ImageSize size = image_size(line.text(Option::axis_size));

    CameraSession session(line, Access::staged);
    // Has to come before check_changes, which tests the optical axis against this picture size.
    lens_correction_init_table(size.width, size.height);
    check_changes(changes);
    apply_changes(changes);
    // What moves the table: the coefficients and the axis.
    if (!changes.indices.empty() || changes.optical_axis)
        require_sound_table(
            size, {line.flag(Option::allow_fold), line.flag(Option::allow_wrap), line.flag(Option::allow_departure)});
    // Passes on which parameters changed, not their new values: those are read from what the
    // library wrote. For `--mode 2` alone this is an empty list, false, false, true.
    const bool written = save_changes(
        session,
        {changes.indices, changes.optical_axis.has_value(), changes.alignment.has_value(), changes.mode.has_value()},
        "lens-correction set");
    // The format itself is chosen at run time, so both strings must keep exactly one %s for the
    // path.
    std::printf(written ? "wrote %s\n" : "%s already holds these values\n", session.camera_configuration().c_str());
    // An empty `recorded` does not compare equal to 0, so a configuration without a recorded
    // status gives no note. With --sensor-analysis the note is left out too.
    if (changes.optical_axis && session.first_start().recorded == 0 && !line.text(Option::sensor_analysis))
        report("note: the configuration waits for the camera's first start (SensorAnalysisRead=0), which replaces "
               "this optical axis with the sensor analysis's");
    return 0;
}

} // namespace

const Command set_command{"set",
                          "change coefficients, optical axis, alignment or mode",
                          {"",
                           "Change coefficients, optical axis, alignment or mode, and write them back.",
                           description,
                           0,
                           0,
                           {Option::coefficient, Option::optical_axis, Option::alignment, Option::new_mode,
                            Option::axis_size, Option::allow_fold, Option::allow_departure, Option::allow_wrap},
                           &camera_options},
                          run_set};

} // namespace lc::tools
