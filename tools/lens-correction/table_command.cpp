// table: the transformation table in one of its output formats.
#include "common/number_parsing.hpp"
#include "common/output.hpp"
#include "common/record.hpp"
#include "common/reporting.hpp"
#include "common/table_soundness.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/decoded_table.hpp"
#include "lens-correction/model_under_study.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens-correction/table_accuracy.hpp"
#include "tools_interface/inspection.hpp"

#include <unistd.h>

#include <cstring>
#include <string>

namespace lc::tools {
namespace {

// Repeats in words what the code below holds: the names in `formats`, the limit max_table_side and
// which options go together. Change both at once. The range follows from the fraction bits: with 4
// of them, 2^(15-4) = 2048, hence -2048 .. 2047.
constexpr const char *description =
    "Formats: text (a commented header, then x y mapped_x mapped_y per grid point), csv, json,\n"
    "svg (a picture of the grid, the mapped positions and the optical axis), raw (the buffer as the\n"
    "library filled it, in the machine's byte order: rows of pitch cells of 8 bytes, the x and y\n"
    "word first; what the library does not write is 0).\n"
    "--margins prints the four mode-2 margins as key=value lines instead of the table.\n"
    "A 16-bit word holds positions from -2^(15-HWFracBits) to 2^(15-HWFracBits)-1 pixels (-2048 .. 2047\n"
    "at 4): when a mapped position lies beyond, the table fails (exit status 1) unless --allow-wrap.\n"
    "--size is at most 65535x65535.\n"
    "--accuracy compares the table, interpolated bilinearly between grid points, with the model's\n"
    "mapping of every pixel: the largest deviation in pixels, where it is, and the mean; then the\n"
    "judgement of check: the largest departure of a grid point from the model without the fit limit\n"
    "(departure_largest, at most 2 pixels) and how many grid points the limit acts on. When the mapping\n"
    "or the table folds over or the table departs further, it names the place and the exit status is 1.\n"
    "It takes four coefficients C1 C2 C3 C4 in place of the configured set as check does, and --format\n"
    "text (default) or json.\n"
    "Read-only: what the library writes stays in memory.";

// Pairs the word given after --format with the function that writes the table.
struct Format {
    const char *name;
    TableWriter write;
};

// An unknown name is answered with this list in this order. "text" has to stay, since run_table
// looks it up when no format is given.
constexpr Format formats[] = {
    {"text", write_table_text}, {"csv", write_table_csv}, {"json", write_table_json},
    {"svg", write_table_svg},   {"raw", write_table_raw},
};

// Collects the names it has passed while it searches, so the list is complete exactly when nothing
// matched and the error needs it: "text, csv, json, svg, raw".
TableWriter find_format(const char *name) {
    std::string known;
    for (const auto &format : formats) {
        if (std::strcmp(format.name, name) == 0)
            return format.write;
        known += known.empty() ? format.name : std::string(", ") + format.name;
    }
    throw UsageError(std::string("--format: '") + name + "' is not one of " + known);
}

// The table's 16-bit words hold no position beyond 65535 pixels; a larger
// size would only ask for gigabytes of table.
constexpr uint32_t max_table_side = 65535;

// Null means the option was not given, and there is nothing to check. Each side is tested by
// itself: 65535x65535 passes, 65536x1 is refused.
void check_table_size(const char *size) {
    if (!size)
        return;
    const ImageSize parsed = parse_size("--size", size);
    if (parsed.width <= max_table_side && parsed.height <= max_table_side)
        return;
    throw UsageError("--size: '" + std::string(size) + "' is larger than a table can be (at most " +
                     std::to_string(max_table_side) + " pixels a side)");
}

// Checks the arguments before it opens the session, then refuses positions the words can't hold,
// and only then measures. The record is written before a fold or a departure is thrown, so the
// figures are there even when the exit status is 1.
int run_accuracy(const CommandLine &line) {
    const RecordFormat format = record_format(line.text(Option::format));
    const auto given = given_coefficients(line.arguments());
    check_table_size(line.text(Option::size));
    CameraSession session(line, Access::read_only);
    const Geometry geometry = prepare_geometry(line);
    const CorrectionModel model = model_under_study(geometry, given);
    // The configured set through the library's own table, whose words the
    // library itself warns about; a given set through its grid.
    if (!given) {
        require_words_hold_positions(compute_table(geometry), line.flag(Option::allow_wrap));
    } else if (const WordFit fit = word_fit(table_layout(geometry.size.width, geometry.size.height), model);
               !fit.fits() && !line.flag(Option::allow_wrap)) {
        throw Failure(unfit_words(fit));
    }
    // The judgement covers the grid against the model without the fit limit, whereas
    // table_accuracy compares every pixel with the limit applied. The record carries both.
    const TableJudgement judgement = judge_table(geometry.size, model, inspection::snapshot().parameters.hw_frac_bits);
    Record record = table_accuracy(geometry.size, model);
    add_departure(record, judgement);
    Output out(line.text(Option::output));
    write_record(record, format, out.get());
    out.finish();
    // A fold is reported ahead of a departure: when both occur, only the fold is named.
    if (const auto fold = describe_fold(judgement, geometry.size))
        throw Failure(*fold);
    if (judgement.departs())
        throw Failure(describe_departure(judgement, geometry.size));
    return 0;
}

// Sorts out which options exclude each other before any work starts. --format together with
// --accuracy is allowed, because run_accuracy reads the option itself and accepts a different set
// of names.
int run_table(const CommandLine &line) {
    const bool margins_only = line.flag(Option::margins), accuracy = line.flag(Option::accuracy);
    const char *format = line.text(Option::format);
    if (margins_only && format)
        throw UsageError("--margins and --format exclude each other");
    if (margins_only && accuracy)
        throw UsageError("--margins and --accuracy exclude each other");
    if (accuracy)
        return run_accuracy(line);
    // The command's syntax admits up to four coefficients for every use of it, so the plain table
    // has to turn them away here.
    if (!line.arguments().empty())
        throw UsageError("coefficients C1 C2 C3 C4 go with --accuracy only");
    // write_margins has the same signature as the table writers, so the margins go through the
    // same computing, checking and output steps as a table.
    const TableWriter write = margins_only ? write_margins : find_format(format ? format : "text");
    // Only a terminal is refused: with --output, or with standard output sent to a file or pipe,
    // the raw bytes go through.
    if (write == write_table_raw && !line.text(Option::output) && isatty(STDOUT_FILENO))
        throw UsageError("--format raw writes binary: give --output FILE or redirect standard output");

    check_table_size(line.text(Option::size));

    CameraSession session(line, Access::read_only);
    const Geometry geometry = prepare_geometry(line);
    // write_margins reads the optional margins without testing them, so other modes must be
    // stopped before it is called. The mode is known only once prepare_geometry has run, and
    // testing it here still spares the computation of the table.
    if (margins_only && geometry.mode != automatic_mode)
        throw UsageError("the margins are computed in mode 2 only (this is mode " + std::to_string(geometry.mode) +
                         "; see --mode)");
    const TransformationTable table = compute_table(geometry);
    // Has to come before the writer, so that a table with wrapped positions is not written unless
    // --allow-wrap asks for it.
    require_words_hold_positions(table, line.flag(Option::allow_wrap));
    Output out(line.text(Option::output));
    write(table, out.get());
    out.finish();
    return 0;
}

} // namespace

// `dispatch` keeps its null default, so the parsed command line goes to run_table.
const Command table_command{"table",
                            "the transformation table as text, CSV, JSON or an SVG picture",
                            {"[C1 C2 C3 C4]",
                             "Compute the transformation table for an image size.",
                             description,
                             0,
                             4,
                             {Option::size, Option::mode, Option::automatic, Option::format, Option::output,
                              Option::margins, Option::accuracy, Option::allow_wrap},
                             &camera_options},
                            run_table};

} // namespace lc::tools
