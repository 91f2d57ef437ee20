// import-ptlens: coefficients of the panorama-tools radial model, as lens
// databases and stitchers publish them, written as c1 .. c4 through the
// library, whose control data decides what it takes.
#include "common/number_parsing.hpp"
#include "common/output.hpp"
#include "common/parameter_checks.hpp"
#include "common/record.hpp"
#include "common/reporting.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/saved_changes.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens-engineering/ptlens_coefficients.hpp"
#include "lens_correction.h"
#include "state/model_parameters.hpp"

namespace lc::tools {
namespace {

constexpr const char *description =
    "r is normalised by half the smaller image side in both models, so c1 = d, c2 = c, c3 = b, c4 = a;\n"
    "without D, d = 1 - a - b - c. All four are checked against the control data first: when one is\n"
    "refused (read-only or out of range) nothing is written and the exit status is 2. Only c1 .. c4\n"
    "change in the file.\n"
    "Examples:\n"
    "  lens-correction import-ptlens --config dome.conf 0.01 -0.05 0\n"
    "  lens-correction import-ptlens --root camera --dry-run 0 -0.0126 0 1.0126";

constexpr auto model_terms = static_cast<uint32_t>(model_coefficient_count);

// Twelve digits: d = 1 - a - b - c should read 0.3, not 0.30000000000000004.
std::string number(double value) { return format_digits(value, 12); }

engineering::PtlensModel parse_model(const std::vector<std::string> &arguments) {
    engineering::PtlensModel model{parse_double("A", arguments[0]), parse_double("B", arguments[1]),
                                   parse_double("C", arguments[2]), std::nullopt};
    if (arguments.size() == 4)
        model.d = parse_double("D", arguments[3]);
    return model;
}

// A partial set would be neither lens: all four are taken or none.
std::string refusals(const std::array<double, 4> &c) {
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

int run_import_ptlens(const CommandLine &line) {
    const bool dry_run = line.flag(Option::dry_run);
    const auto coefficients = engineering::coefficients_from_ptlens(parse_model(line.arguments()));

    CameraSession session(line, dry_run ? Access::read_only : Access::staged);
    Record record = Record::group();
    for (uint32_t i = 0; i < model_terms; ++i)
        record.add(coefficient_name(i), Record::number(number(coefficients[i])));
    const std::string refused = refusals(coefficients);
    if (refused.empty() && !dry_run) {
        write_coefficients(coefficients);
        save_changes(session, {{0, 1, 2, 3}, false, false, false}, "lens-correction import-ptlens");
        record.add("configuration", Record::text(session.configuration_path()));
    }
    Output out;
    write_record(record, RecordFormat::text, out.get());
    out.finish();
    if (!refused.empty())
        throw UsageError(refused);
    return 0;
}

} // namespace

const Command import_ptlens_command{
    "import-ptlens",
    "coefficients from the panorama-tools radial model",
    {"A B C [D]",
     "Write the panorama-tools radial model r_src = (a*r^3 + b*r^2 + c*r + d)*r as c1 .. c4.",
     description,
     3,
     4,
     {Option::dry_run},
     &camera_options},
    run_import_ptlens};

} // namespace lc::tools
