// set: changes made through the library's setters on a scratch copy of the
// camera's files, then saved into the camera's configuration: only the keys
// the changes wrote, in one replacement of the file. Every value is checked
// first, and nothing reaches the file unless every change succeeded, so a
// refused command leaves it as it was (not even the library's first-start
// takeover touches it).
#include "common/command_errors.hpp"
#include "common/number_parsing.hpp"
#include "common/parameter_checks.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/geometry_setup.hpp"
#include "lens-correction/saved_changes.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens_correction.h"
#include "state/model_parameters.hpp"
#include "state/state.hpp"

#include <optional>
#include <vector>

namespace lc::tools {
namespace {

const CommandSpec syntax{
    "lens-correction set", "", "Change coefficients, optical axis, alignment or mode, and write them back.",
    "Examples:\n"
    "  lens-correction set --config dome.conf --coefficient c3=0.12 --coefficient c2=-0.01\n"
    "  lens-correction set --root camera --optical-axis 962,538,1100 --mode 2\n"
    "The optical axis is tested against --size (default 1920x1080): 1 .. width-1, 1 .. height-1."};

struct Changes {
    std::vector<uint32_t> indices;
    std::vector<double> values;
    std::optional<std::vector<int32_t>> optical_axis; // x, y, r
    std::optional<double> alignment;
    std::optional<uint32_t> mode;
};

struct SetOptions {
    OptionStrings coefficients;
    OptionString optical_axis, alignment, mode, size;
};

// "c3=0.12" to index 2 and 0.12.
void parse_coefficient(const std::string &text, Changes &changes) {
    const auto equals = text.find('=');
    const std::string key = text.substr(0, equals);
    if (equals == std::string::npos || key.size() < 2 || key[0] != 'c')
        throw UsageError("--coefficient: '" + text + "' is not cN=VALUE (c1 is the first coefficient)");
    const uint32_t number = parse_uint32("--coefficient " + key, key.substr(1));
    if (number == 0)
        throw UsageError("--coefficient: the first coefficient is c1");
    changes.indices.push_back(number - 1);
    changes.values.push_back(parse_double("--coefficient " + key, text.substr(equals + 1)));
}

Changes parse_changes(const SetOptions &options) {
    Changes changes;
    for (char **text = options.coefficients.values; text && *text; ++text)
        parse_coefficient(*text, changes);
    if (options.optical_axis)
        changes.optical_axis = parse_int32_list("--optical-axis", options.optical_axis.value, 3);
    if (options.alignment)
        changes.alignment = parse_double("--alignment", options.alignment.value);
    if (options.mode) {
        changes.mode = parse_uint32("--mode", options.mode.value);
        if (*changes.mode >= mode_count)
            throw UsageError("--mode: '" + std::string(options.mode.value) + "' is not 0, 1 or 2");
    }
    if (changes.indices.empty() && !changes.optical_axis && !changes.alignment && !changes.mode)
        throw UsageError("nothing to set: give --coefficient, --optical-axis, --alignment or --mode");
    return changes;
}

// What the camera's control data refuses is a bad argument too.
void check_changes(const Changes &changes) {
    for (std::size_t i = 0; i < changes.indices.size(); ++i)
        if (const auto refusal = coefficient_refusal(changes.indices[i], changes.values[i]))
            throw UsageError(*refusal);
    if (changes.optical_axis)
        if (const auto refusal = optical_axis_refusal((*changes.optical_axis)[0], (*changes.optical_axis)[1],
                                                      (*changes.optical_axis)[2]))
            throw UsageError(*refusal);
    uint32_t support = 0;
    lens_correction_get_alignment_support(&support);
    if (changes.alignment && !support)
        throw Failure("this camera does not support alignment (the block type decides; offline see --block-type)");
}

void require(int result, const char *what) {
    if (result != 0)
        throw Failure(std::string("cannot set the ") + what + " (see the messages above)");
}

void apply_changes(const Changes &changes) {
    if (!changes.indices.empty())
        require(lens_correction_set_coefficients(static_cast<uint32_t>(changes.indices.size()),
                                                 changes.indices.data(), changes.values.data()),
                "coefficients");
    if (const auto &axis = changes.optical_axis)
        require(lens_correction_set_optical_axis((*axis)[0], (*axis)[1], (*axis)[2]), "optical axis");
    if (changes.alignment)
        require(lens_correction_set_alignment(*changes.alignment), "alignment");
    if (changes.mode)
        require(lens_correction_set_mode(*changes.mode), "mode");
}

} // namespace

int run_set(int argc, char **argv) {
    CameraOptions camera;
    SetOptions options;
    const std::vector<GOptionEntry> entries{
        {"coefficient", 0, 0, G_OPTION_ARG_STRING_ARRAY, &options.coefficients.values,
         "Set a coefficient, e.g. c3=0.12 (repeatable)", "cN=VALUE"},
        {"optical-axis", 0, 0, G_OPTION_ARG_STRING, &options.optical_axis.value, "Set the optical axis", "X,Y,R"},
        {"alignment", 0, 0, G_OPTION_ARG_STRING, &options.alignment.value, "Set the alignment (clamped to 0 .. 1)",
         "A"},
        {"mode", 0, 0, G_OPTION_ARG_STRING, &options.mode.value, "Set the correction mode (0, 1 or 2)", "M"},
        {"size", 0, 0, G_OPTION_ARG_STRING, &options.size.value,
         "Image size the optical axis must lie in (default 1920x1080)", "WxH"},
    };
    const auto arguments = parse_options(syntax, argc, argv, entries, {camera_option_group(camera)});
    if (!arguments)
        return 0;
    expect_arguments(syntax, *arguments, 0, 0);
    const Changes changes = parse_changes(options);
    const ImageSize size = options.size ? parse_size("--size", options.size.value) : default_image_size;

    CameraSession session(camera, Access::staged);
    lens_correction_init_table(size.width, size.height);
    check_changes(changes);
    apply_changes(changes);
    save_changes(session, {changes.indices, changes.optical_axis.has_value(), changes.alignment.has_value(),
                           changes.mode.has_value()},
                 "lens-correction set");
    return 0;
}

} // namespace lc::tools
