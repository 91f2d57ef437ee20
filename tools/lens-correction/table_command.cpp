// table: the transformation table in one of its output formats.
#include "common/number_parsing.hpp"
#include "common/reporting.hpp"
#include "lens-correction/camera_session.hpp"
#include "lens-correction/decoded_table.hpp"
#include "lens-correction/subcommands.hpp"
#include "lens-correction/table_accuracy.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace lc::tools {
namespace {

constexpr const char *description =
    "Formats: text (a commented header, then x y mapped_x mapped_y per grid point), csv, json,\n"
    "svg (a picture of the grid, the mapped positions and the optical axis).\n"
    "--margins prints the four mode-2 margins as key=value lines instead of the table.\n"
    "--size is at most 65535x65535: the table's 16-bit words hold no larger position.\n"
    "--accuracy compares the table, interpolated bilinearly between grid points, with the model's\n"
    "mapping of every pixel: the largest deviation in pixels, where it is, and the mean.\n"
    "Read-only: offline the library runs on a scratch copy of the files.";

struct Format {
    const char *name;
    TableWriter write;
};

constexpr Format formats[] = {
    {"text", write_table_text},
    {"csv", write_table_csv},
    {"json", write_table_json},
    {"svg", write_table_svg},
};

TableWriter find_format(const char *name) {
    std::string known;
    for (const auto &format : formats) {
        if (std::strcmp(format.name, name) == 0)
            return format.write;
        known += known.empty() ? format.name : std::string(", ") + format.name;
    }
    throw UsageError(std::string("--format: '") + name + "' is not one of " + known);
}

// Standard output, or a file that is closed when the write is done.
class Output {
  public:
    explicit Output(const char *path) : path_(path ? path : "") {
        if (!path_.empty() && !(file_ = std::fopen(path_.c_str(), "w")))
            throw Failure("cannot write " + path_ + ": " + std::strerror(errno));
    }
    ~Output() {
        if (file_)
            std::fclose(file_);
    }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    FILE *get() const { return file_ ? file_ : stdout; }
    void finish() {
        FILE *out = get();
        const bool failed = std::fflush(out) != 0 || std::ferror(out);
        if (failed)
            throw Failure("cannot write " + (path_.empty() ? std::string("the output") : path_));
    }

  private:
    std::string path_;
    FILE *file_ = nullptr;
};

// The table's 16-bit words hold no position beyond 65535 pixels; a larger
// size would only ask for gigabytes of table.
constexpr uint32_t max_table_side = 65535;

void check_table_size(const char *size) {
    if (!size)
        return;
    const ImageSize parsed = parse_size("--size", size);
    if (parsed.width <= max_table_side && parsed.height <= max_table_side)
        return;
    throw UsageError("--size: '" + std::string(size) + "' is larger than a table can be (at most " +
                     std::to_string(max_table_side) + " pixels a side)");
}

int run_table(const CommandLine &line) {
    const bool margins_only = line.flag(Option::margins), accuracy = line.flag(Option::accuracy);
    const char *format = line.text(Option::format);
    if ((margins_only || accuracy) && format)
        throw UsageError(std::string(accuracy ? "--accuracy" : "--margins") + " and --format exclude each other");
    if (margins_only && accuracy)
        throw UsageError("--margins and --accuracy exclude each other");
    const TableWriter write = margins_only ? write_margins
                              : accuracy   ? write_table_accuracy
                                           : find_format(format ? format : "text");

    check_table_size(line.text(Option::size));

    CameraSession session(line, Access::read_only);
    const Geometry geometry = prepare_geometry(line);
    const TransformationTable table = compute_table(geometry);
    if (margins_only && !table.margins)
        throw Failure("the margins are computed in mode 2 only (this is mode " + std::to_string(table.mode) +
                      "; see --mode)");
    Output out(line.text(Option::output));
    write(table, out.get());
    out.finish();
    return 0;
}

} // namespace

const Command table_command{
    "table",
    "the transformation table as text, CSV, JSON or an SVG picture",
    {"",
     "Compute the transformation table for an image size.",
     description,
     0,
     0,
     {Option::size, Option::mode, Option::automatic, Option::format, Option::output, Option::margins, Option::accuracy},
     &camera_options},
    run_table};

} // namespace lc::tools
