// lens-correction offline: on a camera root and on a single configuration
// file, without any bus, its output checked against known values and
// against the library computing the same thing in this process.
#include "base/handle.hpp"
#include "geometry/table_layout.hpp"
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "platform/device_answers.hpp"
#include "platform/file_root.hpp"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include <glib/gstdio.h>
#include <unistd.h>

namespace lc::test {
namespace {

// Runs the tool's offline commands as child processes, on a simulated camera root or a temporary
// configuration file, and compares status, output and file bytes with fixed values or with tables
// the library computes in this process. That library works on global state: LibraryOnSample
// installs a file root, device answers and lens state and takes them back in its destructor, so it
// is kept in a short scope of its own. The OfflineFile and FirstStart fixtures own the temporary
// files of tests that check which bytes a command changes. JSON and SVG are read back by a Python
// child and by GLib's markup parser, so python3 has to be on the search path.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string write_temp_file(const std::string &directory, const std::string &name, const std::string &text) {
    const std::string path = directory + "/" + name;
    // The length -1 makes GLib take the text up to its terminating NUL. A file already under that
    // name is replaced, so two calls with the same name leave the second text under the same path.
    g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
    return path;
}

// The library in this process, started on another copy of the sample
// camera as the tool starts it, with the automatic coefficients set to the
// current ones.
class LibraryOnSample {
  public:
    LibraryOnSample(uint32_t width, uint32_t height, int32_t mode) {
        // The order of the steps matters. The reset clears what an earlier user of the globals
        // left, and the file root and device answers have to be in place before
        // lens_correction_init, which starts the library on them.
        reset();
        set_file_root(camera_.root().c_str());
        set_device_answers(DeviceAnswers{"Simulated Dome Camera", std::nullopt});
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(lens_correction_init(), 0);
        lens_correction_init_table(width, height);
        // The current coefficients are copied into the automatic ones because that is the tool's
        // default for --auto. Left unset, mode 2 would give the identity and the comparison with
        // the tool would fail.
        double values[4];
        const uint32_t indices[4] = {0, 1, 2, 3};
        lens_correction_get_coefficients(4, nullptr, values);
        lens_correction_set_auto_coefficients(4, indices, values);
        EXPECT_EQ(lens_correction_set_mode(static_cast<uint32_t>(mode)), 0);
    }
    // This body runs before camera_ is destroyed, so the library lets go of the root while the
    // camera that owns it still exists.
    ~LibraryOnSample() {
        reset();
        set_device_answers(std::nullopt);
        set_file_root(nullptr);
    }

  private:
    static void reset() {
        lens_correction_free();
        lens_state = LensCorrectionState{};
        // The fit factor is reset by a call of its own and would otherwise carry over from one
        // table to the next computation. Its effect is large: the same point maps to x 1224 before
        // a table and to 1305 after one.
        reset_corner_fit_factor();
    }
    SampleCamera camera_;
};

// The library's own table, in a buffer that starts as zeros.
std::vector<uint16_t> library_table(uint32_t width, uint32_t height, int32_t *margins) {
    // The size is in bytes and the elements are 16-bit words, hence the division by 2. The zeros
    // matter because a row can be longer than its columns: with 61 columns and a pitch of 64,
    // three cells per row are compared in the raw format too.
    std::vector<uint16_t> buffer(table_layout(width, height).byte_size() / 2);
    // The margins come back in the order top, bottom, left, right, which the callers rely on when
    // they index the array. A LibraryOnSample of the same size has to be alive during the call.
    EXPECT_EQ(lens_correction_calculate_transformation_table(buffer.data(), &margins[0], &margins[1], &margins[2],
                                                             &margins[3]),
              0);
    return buffer;
}

// "x,y,mapped_x,mapped_y" lines of the library's own table.
std::vector<std::string> library_table_csv(uint32_t width, uint32_t height, int32_t *margins) {
    const TableLayout layout = table_layout(width, height);
    const std::vector<uint16_t> buffer = library_table(width, height, margins);
    std::vector<std::string> lines{"x,y,mapped_x,mapped_y"};
    for (uint32_t row = 0; row < layout.rows; ++row)
        for (uint32_t column = 0; column < layout.columns; ++column) {
            // A cell is four 16-bit words, the mapped x in the first and the mapped y in the
            // second. cell_index accounts for the row pitch, so the column count must not be used
            // to step from row to row.
            const std::size_t word = layout.cell_index(row, column) * 4;
            // The cast restores the sign of the stored word, and the arithmetic shift drops the
            // fractional bits by rounding down. With 4 bits, a word of -8 stands for -0.5 and
            // gives -1, where a division would give 0.
            const int mx = static_cast<int16_t>(buffer[word]) >> lens_correction_get_hw_frac_bits();
            const int my = static_cast<int16_t>(buffer[word + 1]) >> lens_correction_get_hw_frac_bits();
            // Grid points lie 32 pixels apart. At 1920x1080 the last one is column 60, row 34,
            // which is (1920, 1088).
            lines.push_back(std::to_string(column * 32) + "," + std::to_string(row * 32) + "," + std::to_string(mx) +
                            "," + std::to_string(my));
        }
    return lines;
}

TEST(OfflineTool, ShowLaysOutEveryParameterAfterTheFirstStartWithoutChangingTheRoot) {
    SampleCamera camera;
    const std::string before = camera.configuration();
    const ToolRun run = run_tool({"show", "--root", camera.root(), "--block-type", "quib-sim"});
    ASSERT_EQ(run.status, 0) << run.describe();
    // Two of these values can be worked out. A signed 16-bit word with 4 fractional bits keeps 12
    // bits for whole pixels, hence -2048 .. 2047. With 16 fractional bits c3 is 7864 / 65536 =
    // 0.1199951172, the nearest step to 0.12.
    for (const char *expected : {
             "configuration         " /* the user's file, not the scratch copy */,
             "camera block type     quib-sim",
             "fixed point           MathFracBits 16, HWFracBits 4 (table words hold -2048 .. 2047 pixels)",
             "mode                  0",
             "coefficients          4",
             "  c3    0.1199951172   0              0.1        -0.5       0.5        0.001      no",
             "optical axis          x 962, y 538, r 1100 (read-only: no)",
             "  write only from sensor analysis: 0",
             "alignment             0 (supported: yes)",
         })
        EXPECT_TRUE(contains(run.out, expected)) << run.describe();
    // The path is shown with the camera root in front, so it names a file that can be opened on
    // the host.
    EXPECT_TRUE(contains(run.out, "  sensor analysis     taken over from " + camera.root() +
                                      "/lib/persistent/usr/share/sensor_analysis/cfe.dat at this start"));
    EXPECT_TRUE(contains(run.out, camera.configuration_path()));
    // The start took over a new optical axis, 962, 538, yet the configuration on disk must not
    // show it.
    EXPECT_EQ(camera.configuration(), before) << "a read-only command wrote the camera's files";
}

TEST(OfflineTool, TableFormatsAgreeWithTheLibraryInEveryMode) {
    SampleCamera camera;
    for (const int mode : {0, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const std::string mode_text = std::to_string(mode);
        const ToolRun csv = run_tool({"table", "--root", camera.root(), "--mode", mode_text, "--format", "csv"});
        ASSERT_EQ(csv.status, 0) << csv.describe();
        int32_t margins[4] = {};
        std::vector<std::string> expected;
        {
            // The block ends the library's life before the next mode builds another one, since
            // both would use the same globals. The expected lines and margins are copied out
            // first.
            LibraryOnSample library(1920, 1080, mode);
            expected = library_table_csv(1920, 1080, margins);
        }
        EXPECT_EQ(lines_of(csv.out), expected);
        // One header and 61 x 35 = 2135 points. 1920 / 32 + 1 gives 61 columns, and 1080 / 32 =
        // 33.75 is rounded up to 34 before the 1 is added, giving 35 rows.
        ASSERT_EQ(expected.size(), 1u + 61 * 35);

        // The text rows hold the same numbers after a commented header.
        const ToolRun text = run_tool({"table", "--root", camera.root(), "--mode", mode_text});
        ASSERT_EQ(text.status, 0) << text.describe();
        std::vector<std::string> rows;
        for (const auto &line : lines_of(text.out)) {
            // Two kinds of line carry no numbers: comments starting with # and the row of column
            // titles, recognised by mapped_x.
            if (line.rfind("#", 0) == 0 || line.find("mapped_x") != std::string::npos)
                continue;
            // Reading by fields drops the padding, so the test does not depend on the column
            // widths of the text format.
            std::istringstream fields(line);
            std::string x, y, mx, my;
            fields >> x >> y >> mx >> my;
            rows.push_back(x + "," + y + "," + mx + "," + my);
        }
        // The first expected line is the CSV header, which has no counterpart among the collected
        // rows.
        EXPECT_EQ(rows, std::vector<std::string>(expected.begin() + 1, expected.end()));
        EXPECT_TRUE(contains(text.out, "# grid 61 columns x 35 rows every 32 pixels, row pitch 64 cells"));

        const ToolRun only_margins = run_tool({"table", "--root", camera.root(), "--mode", mode_text, "--margins"});
        // Margins exist in mode 2 alone. In mode 0 the option is refused with status 2, and the
        // text table leaves its margin line out instead of printing zeros.
        if (mode == 2) {
            ASSERT_EQ(only_margins.status, 0) << only_margins.describe();
            EXPECT_EQ(only_margins.out, "top_margin=" + std::to_string(margins[0]) + "\nbottom_margin=" +
                                            std::to_string(margins[1]) + "\nleft_margin=" + std::to_string(margins[2]) +
                                            "\nright_margin=" + std::to_string(margins[3]) + "\n");
            EXPECT_TRUE(contains(text.out, "# margins top " + std::to_string(margins[0])));
        } else {
            EXPECT_EQ(only_margins.status, 2) << only_margins.describe();
            EXPECT_TRUE(contains(only_margins.err, "mode 2 only"));
            EXPECT_FALSE(contains(text.out, "# margins"));
        }
    }
}

// What a camera process computes in mode 2 before its lens control has set
// the automatic coefficients: the identity, said on standard error; and
// every mode-2 output names where its automatic coefficients came from.
TEST(OfflineTool, ModeTwoWithUnsetAutomaticCoefficientsIsTheIdentityAndSaysSo) {
    SampleCamera camera;
    const ToolRun unset = run_tool({"table", "--root", camera.root(), "--mode", "2", "--auto", "unset", "--margins"});
    ASSERT_EQ(unset.status, 0) << unset.describe();
    // A table that moves no point needs no margin on any side.
    EXPECT_EQ(unset.out, "top_margin=0\nbottom_margin=0\nleft_margin=0\nright_margin=0\n");
    EXPECT_TRUE(contains(unset.err, "lens-correction: warning: lens_correction_calculate_transformation_table: mode 2 "
                                    "computes with the automatic coefficients, which nothing has set in this process"));
    const ToolRun text = run_tool({"table", "--root", camera.root(), "--mode", "2", "--auto", "unset"});
    // The coefficients are printed as the zeros they are. Put into the model they would give a
    // factor of 0, so the identity checked two lines below is a case of its own and not the result
    // of that formula.
    EXPECT_TRUE(contains(text.out, "coefficients 0 0 0 0\n"));
    EXPECT_TRUE(contains(text.out, "# automatic coefficients: unset (--auto unset)"));
    // The last row lies at 34 x 32 = 1088, below the 1080 lines of the picture, because the grid
    // has to cover the last, partial cell.
    EXPECT_TRUE(contains(text.out, "\n  1920   1088     1920     1088\n")) << "the grid's last point in place";
    const ToolRun by_default = run_tool({"table", "--root", camera.root(), "--mode", "2"});
    EXPECT_TRUE(contains(by_default.out, "# automatic coefficients: the current coefficients, --auto's default"));
    // The warning belongs to the unset case. With the default the coefficients are set, so
    // standard error must stay empty.
    EXPECT_EQ(by_default.err, "");
    const ToolRun point = run_tool({"point", "--root", camera.root(), "--mode", "2", "--auto", "unset", "100", "100"});
    EXPECT_EQ(point.out, "x=100\ny=100\nstate=after_table\nautomatic=unset\n");
    // Values given by hand are a third source beside unset and the default, and the JSON names it
    // in a key of its own.
    const ToolRun json =
        run_tool({"table", "--root", camera.root(), "--mode", "2", "--auto", "1,0,0.1,0", "--format", "json"});
    EXPECT_TRUE(contains(json.out, "\"automatic_coefficients\": \"given\",\n"));
}

TEST(OfflineTool, JsonTableIsValidAndHoldsTheCsvPoints) {
    SampleCamera camera;
    const ToolRun csv =
        run_tool({"table", "--root", camera.root(), "--size", "1280x720", "--mode", "2", "--format", "csv"});
    // The file goes beside the camera's root and not into it, so the camera's own tree stays as it
    // was.
    const std::string json_path = camera.root() + "/../table.json";
    const ToolRun json = run_tool({"table", "--root", camera.root(), "--size", "1280x720", "--mode", "2", "--format",
                                   "json", "--output", json_path});
    ASSERT_EQ(json.status, 0) << json.describe();
    // With --output the table goes to the file, and standard output carries this one line alone.
    EXPECT_EQ(json.out, "wrote " + json_path + "\n");
    // A script's view of it.
    const std::string script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "print('x,y,mapped_x,mapped_y')\n"
        "for p in d['points']: print('%d,%d,%d,%d'%(p['x'],p['y'],p['mapped_x'],p['mapped_y']))\n"
        "g=d['grid']; m=d['margins']\n"
        "sys.stderr.write('%d %d %d %d %d %s\\n'%(d['width'],d['height'],g['columns'],g['rows'],"
        "g['pitch'],sorted(m)))\n";
    // The argument list ends in a null pointer. The cast below is needed because g_spawn_sync
    // takes a char ** for a list it does not change.
    const char *argv[] = {"python3", "-c", script.c_str(), json_path.c_str(), nullptr};
    String out, err;
    int status = -1;
    // G_SPAWN_SEARCH_PATH looks python3 up on PATH. The status is 0 only if the child ended
    // normally with exit code 0, so a Python exception, such as one for invalid JSON, fails the
    // test with its traceback.
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                             out.out(), err.out(), &status, nullptr));
    ASSERT_EQ(status, 0) << err.get();
    // The script prints the points in the layout of the CSV format, so the two outputs can be
    // compared as whole strings, header and order of points included.
    EXPECT_EQ(std::string(out.get()), csv.out);
    // 1280 / 32 + 1 gives 41 columns, and 720 / 32 = 22.5 is rounded up to 23 for 24 rows. The
    // rows are 44 cells long, so the pitch differs from the column count here as well. The margin
    // names are sorted because their order in the JSON is not part of the check.
    EXPECT_EQ(std::string(err.get()), "1280 720 41 24 44 ['bottom', 'left', 'right', 'top']\n");
}

TEST(OfflineTool, RawTableIsTheLibrarysBufferByteForByte) {
    SampleCamera camera;
    const std::string raw = camera.root() + "/../table.raw";
    const ToolRun run = run_tool({"table", "--root", camera.root(), "--mode", "2", "--format", "raw", "--output", raw});
    ASSERT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, "wrote " + raw + "\n");
    int32_t margins[4] = {};
    std::vector<uint16_t> expected;
    {
        // Size and mode have to match what the tool was run with. The tool got no --size, and the
        // reference table uses 1920x1080.
        LibraryOnSample library(1920, 1080, 2);
        expected = library_table(1920, 1080, margins);
    }
    String bytes;
    gsize length = 0;
    ASSERT_TRUE(g_file_get_contents(raw.c_str(), bytes.out(), &length, nullptr));
    // The length is asserted before the comparison, which reads that many bytes from both buffers.
    ASSERT_EQ(length, 17920u); // 35 rows of 64 cells of 8 bytes
    // The comparison covers the unused cells at the end of each row too. They agree only if the
    // tool also starts from a buffer of zeros.
    EXPECT_EQ(std::memcmp(bytes.get(), expected.data(), length), 0);
}

// What a script reads from show, check and point.
TEST(OfflineTool, ShowCheckAndPointPrintJsonForScripts) {
    SampleCamera camera;
    const std::string directory = camera.root() + "/..";
    std::vector<std::string> files;
    for (const std::vector<std::string> &command :
         std::vector<std::vector<std::string>>{{"show"}, {"check"}, {"point", "1230", "540"}}) {
        // The subcommand comes first, then the common options, then the positional arguments. For
        // point this gives "point --root ... --format json 1230 540".
        std::vector<std::string> arguments{command[0], "--root", camera.root(), "--format", "json"};
        arguments.insert(arguments.end(), command.begin() + 1, command.end());
        const ToolRun run = run_tool(arguments);
        ASSERT_EQ(run.status, 0) << run.describe();
        files.push_back(directory + "/" + command[0] + ".json");
        g_file_set_contents(files.back().c_str(), run.out.c_str(), -1, nullptr);
    }
    // The same point is asked for again as text, so the JSON is checked against the tool's own
    // text output and not against numbers written here.
    const ToolRun point = run_tool({"point", "--root", camera.root(), "1230", "540"});
    const std::string script = "import json,sys\n"
                               "s,c,p=(json.load(open(f)) for f in sys.argv[1:])\n"
                               "print(s['optical_axis']['x'], s['coefficients'][2]['current'], "
                               "s['first_start']['outcome'], s['word_range'][1], s['alignment']['supported'])\n"
                               "print(c['one_to_one'], c['corner_pixel'][0], c['words_hold_positions'], "
                               "c['fold_radius'], c['coefficients'][0])\n"
                               "print('x=%d\\ny=%d' % (p['x'], p['y']))\n";
    // With -c Python puts "-c" into sys.argv[0], so the three files are sys.argv[1:], in the order
    // show, check, point that the script unpacks.
    const char *argv[] = {"python3",        "-c",   script.c_str(), files[0].c_str(), files[1].c_str(),
                          files[2].c_str(), nullptr};
    String out, err;
    int status = -1;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                             out.out(), err.out(), &status, nullptr));
    ASSERT_EQ(status, 0) << err.get();
    auto text = key_values(point.out);
    EXPECT_EQ(text["state"], "after_table");
    // The JSON carries c3 with all its digits, where the text of show rounds it to ten. Alignment
    // is False here because no --block-type is given, while the same root with quib-sim reports it
    // as supported.
    EXPECT_EQ(std::string(out.get()), "962 0.1199951171875 taken_over 2047 False\nTrue 0 True 9.29415 1\nx=" +
                                          text["x"] + "\ny=" + text["y"] + "\n");
}

// Counts the elements of an SVG document by name; fails on XML errors.
struct ElementCounter {
    std::map<std::string, int> counts;
    // GMarkup calls a plain function, so this is static and gets its object through the user data
    // pointer handed to g_markup_parse_context_new.
    static void start(GMarkupParseContext *, const char *name, const char **, const char **, gpointer self, GError **) {
        // A name seen for the first time starts at 0 in the map, so elements need no registration.
        ++static_cast<ElementCounter *>(self)->counts[name];
    }
};

TEST(OfflineTool, SvgPictureHoldsTheFrameTheGridEveryMappedPointAndTheAxis) {
    SampleCamera camera;
    const ToolRun run = run_tool({"table", "--root", camera.root(), "--format", "svg"});
    ASSERT_EQ(run.status, 0) << run.describe();
    // GMarkup takes no XML declaration.
    const std::string document = run.out.substr(run.out.find("<svg"));
    ElementCounter counter;
    // The other callbacks may be null. Text and closing tags are not reported then, but the parser
    // still checks them.
    GMarkupParser parser{ElementCounter::start, nullptr, nullptr, nullptr, nullptr};
    GMarkupParseContext *context = g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &counter, nullptr);
    Error error;
    // The end_parse call is what reports elements left open at the end of the text. It is skipped
    // once parsing has failed, because the error is already set.
    const bool parsed = g_markup_parse_context_parse(context, document.c_str(), -1, error.out()) &&
                        g_markup_parse_context_end_parse(context, error.out());
    // The context is freed before the assertion, which would leave the function and leak it.
    g_markup_parse_context_free(context);
    ASSERT_TRUE(parsed) << error->message;
    EXPECT_EQ(counter.counts["svg"], 1);
    EXPECT_EQ(counter.counts["rect"], 2);                     // background, image frame
    // One polyline per row and per column of the grid, 96 together.
    EXPECT_EQ(counter.counts["polyline"], 61 + 35);           // the mapped rows and columns
    EXPECT_EQ(counter.counts["circle"], 61 * 35 + 1);         // every mapped point, the axis
    // 61 + 35 grid lines, one shift for each of the 2135 points and two strokes for the axis cross
    // make 2233.
    EXPECT_EQ(counter.counts["line"], 61 + 35 + 61 * 35 + 2); // grid, shifts, the axis cross
    EXPECT_TRUE(contains(run.out, "optical axis (962, 538)"));
    EXPECT_TRUE(contains(run.out, "<rect x=\"0\" y=\"0\" width=\"1920\" height=\"1080\""));
}

// The worked values of the model: F 16, axis (960, 540), c3 = 0.1.
class OfflineFile : public ::testing::Test {
  protected:
    OfflineFile() {
        // GLib replaces the XXXXXX with a unique suffix and creates the directory, so tests
        // running side by side do not share files.
        String made(g_dir_make_tmp("lens-correction-tools-test-XXXXXX", nullptr));
        directory_ = made.get();
    }
    ~OfflineFile() override {
        // The directory can be removed only when it is empty, so the files go first. A path listed
        // twice does no harm, as the second unlink simply finds nothing.
        for (const auto &path : files_)
            g_unlink(path.c_str());
        g_rmdir(directory_.c_str());
    }
    std::string file(const std::string &text) {
        // The name is fixed, so a second call in the same test replaces the first configuration
        // and returns the same path.
        files_.push_back(write_temp_file(directory_, "dome.conf", text));
        return files_.back();
    }
    std::string read(const std::string &path) {
        String contents;
        g_file_get_contents(path.c_str(), contents.out(), nullptr, nullptr);
        return contents.get();
    }

    std::string directory_;
    // Everything created in the directory has to be listed here, or the final rmdir fails. The
    // list's length also numbers the sensor analysis files in FirstStart.
    std::vector<std::string> files_;
};

TEST_F(OfflineFile, PointFovAndCropFactorGiveTheWorkedValues) {
    const std::string path = file(with_key(sample_configuration, "Alignment", "CropFactor", "0"));
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    // Before any table the fit limit is 1.0; a process that has computed its
    // table (the default) has the one its pixel (0, 0) set, 1 / k there.
    const Case cases[] = {
        {{"point", "--config", path, "--before-table", "1230", "540"}, "x=1224\ny=540\nstate=before_table\n"},
        {{"point", "--config", path, "1230", "540"}, "x=1305\ny=540\nstate=after_table\n"},
        {{"point", "--config", path, "960", "540"}, "x=960\ny=540\nstate=after_table\n"},
        {{"crop-factor", "--config", path, "1", "0", "0.1", "0"},
         "crop_factor=0.9217376708984375\nstate=after_table\n"},
        {{"fov", "--config", path, "90", "60"}, "hfov=90\nvfov=60\nstate=after_table\n"},
    };
    for (const auto &c : cases) {
        const ToolRun run = run_tool(c.arguments);
        EXPECT_EQ(run.status, 0) << run.describe();
        // The whole output is compared, so an extra line would fail the test as well.
        EXPECT_EQ(run.out, c.expected) << c.arguments[0] << "\n" << run.describe();
    }
}

TEST_F(OfflineFile, FovInModeTwoWithoutDistortionKeepsTheAnglesUpToRounding) {
    const std::string path = file(with_key(sample_configuration, "CoefficientControlData.c1", "ReadOnly", "false"));
    // With c1 = 1 and the others 0 the factor is 1 at every radius, so any change in the angles
    // comes from the arithmetic alone.
    const ToolRun run = run_tool({"fov", "--config", path, "--mode", "2", "--auto", "1,0,0,0", "90", "60"});
    ASSERT_EQ(run.status, 0) << run.describe();
    double hfov = 0, vfov = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "hfov=%lf\nvfov=%lf", &hfov, &vfov), 2) << run.out;
    EXPECT_NEAR(hfov, 90, 0.02); // the degree and radian constants carry 16 fractional bits
    EXPECT_NEAR(vfov, 60, 0.02);
    // The automatic coefficients are given on the command line, so the warning about unset ones
    // must not appear.
    EXPECT_EQ(run.err, "");
}

TEST_F(OfflineFile, SetWritesBackThroughTheLibraryAndRefusesWhatTheControlDataRefuses) {
    const std::string path = file(sample_configuration);
    // k = 1 - 0.5 r + 0.25 r^2 crosses the fit limit of pixel (0, 0) near the right edge, where the
    // table jumps, and maps the bottom right corner beyond what a word holds: written all the same.
    const ToolRun set =
        run_tool({"set", "--config", path, "--coefficient", "c3=0.25", "--coefficient", "c2=-0.5", "--optical-axis",
                  "900,500,1000", "--mode", "2", "--allow-fold", "--allow-wrap", "--allow-departure"});
    ASSERT_EQ(set.status, 0) << set.describe();
    EXPECT_EQ(set.out, "wrote " + path + "\n");
    const std::string written = read(path);
    // The last of these is a comment in the sample file. It shows that the file was edited and not
    // written anew from the parsed keys.
    for (const char *line :
         {"c2=-0.5\n", "c3=0.25\n", "x=900\n", "y=500\n", "r=1000\n", "Mode=2\n", "# barrel distortion\n"})
        EXPECT_TRUE(contains(written, line)) << written;
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK));

    struct Refusal {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // Each row fails for a reason of its own, and all of them end with status 2. The empty row
    // gives set no change to make, which is refused as well.
    const Refusal refusals[] = {
        {{"--coefficient", "c1=1.1"}, 2, "c1 is read-only"},
        {{"--coefficient", "c3=1.5"}, 2, "c3=1.5 is outside its range [-1, 1]"},
        {{"--coefficient", "c5=0.1"}, 2, "no coefficient c5"},
        {{"--optical-axis", "0,500,1000"}, 2, "is not inside the 1920x1080 image"},
        {{"--optical-axis", "900,500"}, 2, "--optical-axis: '900,500' is not 3 comma-separated integers"},
        {{"--mode", "3"}, 2, "--mode: '3' is not 0, 1 or 2"},
        {{"--alignment", "0.5"}, 2, "does not support alignment"},
        {{}, 2, "nothing to set"},
    };
    for (const auto &refusal : refusals) {
        std::vector<std::string> arguments{"set", "--config", path};
        arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
        const ToolRun run = run_tool(arguments);
        EXPECT_EQ(run.status, refusal.status) << run.describe();
        EXPECT_TRUE(contains(run.err, refusal.message)) << run.describe();
        // The comparison is with the file as the successful set left it, so the text must survive
        // every refusal in turn.
        EXPECT_EQ(read(path), written) << "a refused set changed the file";
    }

    // The same option was refused above without a block type. Whether alignment is supported
    // follows from the block type, which the file does not supply here.
    const ToolRun aligned = run_tool({"set", "--config", path, "--block-type", "quib-x", "--alignment", "0.25"});
    ASSERT_EQ(aligned.status, 0) << aligned.describe();
    EXPECT_TRUE(contains(read(path), "CropFactor=0.25\n"));
}

// A configuration that waits for the camera's first start, with a comment
// right above a group, where the key-file writer would add a blank line.
const std::string first_start = std::string(sample_configuration) +
                                "\n# 0 until the camera's first start has taken over its sensor analysis.\n"
                                "[SensorAnalysisReadStatus]\nSensorAnalysisRead=0\n";

// `text` with the one occurrence of each `from` replaced by its `to`.
std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>> &changes) {
    // The changes are applied one after another to the text already changed, each to the first
    // place where it is found. The newline in a search text matters: "c2=0\n" does not match
    // "c2=0.25\n".
    for (const auto &[from, to] : changes) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // A missing text is already reported as a failure. The check keeps replace() from throwing
        // on npos, so the test can go on and show the difference.
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

// The library rewrites every key it stores (c3=0.1 comes back as
// 0.100006103515625) and would record a first start; set and import-ptlens
// leave all of that to the camera and change the file only in the bytes of
// what they were asked for. Without --sensor-analysis no first start is
// tried, so nothing speaks of the host's sensor analysis either.
TEST_F(OfflineFile, SetAndImportChangeTheFileOnlyWhenTheySucceedAndOnlyWhereAsked) {
    const std::string path = file(first_start);
    const ToolRun refused = run_tool({"set", "--config", path, "--coefficient", "c1=5"});
    EXPECT_EQ(refused.status, 2) << refused.describe();
    EXPECT_TRUE(contains(refused.err, "c1 is read-only"));
    EXPECT_EQ(read(path), first_start) << "a refused set changed the file";

    const ToolRun set = run_tool({"set", "--config", path, "--coefficient", "c2=0.25", "--mode", "2"});
    ASSERT_EQ(set.status, 0) << set.describe();
    const std::string after_set = replaced(first_start, {{"c2=0\n", "c2=0.25\n"}, {"Mode=0\n", "Mode=2\n"}});
    // The file still holds c3=0.1 and SensorAnalysisRead=0 here. Either one would differ if the
    // library's own writing had reached the file.
    EXPECT_EQ(read(path), after_set);
    EXPECT_EQ(set.err, "");

    // PTLens gives its coefficients from the highest power down, a, b, c, d, while c1 .. c4 go up.
    // So 0, 0.05, 0, 1 becomes c1=1, c2=0, c3=0.05, c4=0, and c1 is part of every import.
    const ToolRun imported = run_tool({"import-ptlens", "--config", path, "0", "0.05", "0", "1"});
    EXPECT_EQ(imported.status, 2) << "c1 is read-only\n" << imported.describe();
    const std::string writable = replaced(after_set, {{"ReadOnly=true\n", "ReadOnly=false\n"}});
    g_file_set_contents(path.c_str(), writable.c_str(), -1, nullptr);
    ASSERT_EQ(run_tool({"import-ptlens", "--config", path, "0", "0.05", "0", "1"}).status, 0);
    // The stored c3 is the nearest step of 16 fractional bits: 0.05 x 65536 = 3276.8 is rounded to
    // 3277, and 3277 / 65536 = 0.0500030517578125. Mode=2 from the earlier set stays.
    EXPECT_EQ(read(path), replaced(writable, {{"c2=0.25\n", "c2=0\n"}, {"c3=0.1\n", "c3=0.0500030517578125\n"}}));
}

class FirstStart : public OfflineFile {
  protected:
    // x, y and r as the sensor analysis stores them, in the machine's order.
    std::string sensor_analysis(int32_t x, int32_t y, int32_t r, std::size_t length = 12) {
        const int32_t triple[3] = {x, y, r};
        // Each call adds an entry to files_, so the number differs from call to call and an
        // earlier file is not overwritten.
        const std::string path = directory_ + "/cfe-" + std::to_string(files_.size()) + ".dat";
        g_file_set_contents(path.c_str(), reinterpret_cast<const char *>(triple), static_cast<gssize>(length), nullptr);
        files_.push_back(path);
        return path;
    }
};

TEST_F(FirstStart, ShowTellsWhetherASensorAnalysisWasTakenOver) {
    const std::string path = file(first_start);
    const ToolRun without = run_tool({"show", "--config", path});
    ASSERT_EQ(without.status, 0) << without.describe();
    EXPECT_TRUE(contains(without.out, "optical axis          x 960, y 540, r 1100"));
    EXPECT_TRUE(contains(without.out, "  sensor analysis     a first start is due (SensorAnalysisRead=0), but there "
                                      "is no sensor analysis to take over (--sensor-analysis FILE)"));
    // A missing sensor analysis is part of the normal answer and not a warning, so standard error
    // stays empty and the status is 0.
    EXPECT_EQ(without.err, "");

    const std::string cfe = sensor_analysis(962, 538, 1100);
    const ToolRun with = run_tool({"show", "--config", path, "--sensor-analysis", cfe});
    ASSERT_EQ(with.status, 0) << with.describe();
    EXPECT_TRUE(contains(with.out, "optical axis          x 962, y 538, r 1100"));
    EXPECT_TRUE(contains(with.out, "  sensor analysis     taken over from " + cfe + " at this start"));
    EXPECT_EQ(read(path), first_start) << "show wrote the takeover into the file";

    // This writes the sample over the file used so far. It has no SensorAnalysisReadStatus group,
    // so the given sensor analysis is left alone and the axis stays at 960, 540.
    const ToolRun done = run_tool({"show", "--config", file(sample_configuration), "--sensor-analysis", cfe});
    EXPECT_TRUE(contains(done.out, "  sensor analysis     no first start (no SensorAnalysisReadStatus group)"));
    EXPECT_TRUE(contains(done.out, "x 960, y 540"));
}

// The parameters are still shown, but the start that would fail to take
// the sensor analysis over fails the command, and the messages name the
// file the user has, not the camera's fixed path for it.
TEST_F(FirstStart, ShowFailsOnASensorAnalysisThatCannotBeTakenOver) {
    const std::string path = file(first_start);
    const std::string short_file = sensor_analysis(962, 538, 1100, 2);
    const ToolRun run = run_tool({"show", "--config", path, "--sensor-analysis", short_file});
    // The failure shows in the status and the messages, while the output below still holds the
    // axis from the configuration, 960, 540.
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_TRUE(contains(run.out, "optical axis          x 960, y 540, r 1100"));
    EXPECT_TRUE(contains(run.err, "'" + short_file + "' holds 2 bytes, fewer than x, y and r need"));
    EXPECT_TRUE(contains(run.err, "the sensor analysis " + short_file + " cannot be taken over"));

    SampleCamera camera;
    const std::string in_root = camera.root() + "/lib/persistent/usr/share/sensor_analysis/cfe.dat";
    ASSERT_EQ(g_mkdir_with_parents((camera.root() + "/lib/persistent/usr/share/sensor_analysis").c_str(), 0755), 0);
    // This replaces the sensor analysis in the camera's tree with two bytes, the same shortage as
    // above but reached through --root.
    ASSERT_TRUE(g_file_set_contents(in_root.c_str(), "ab", 2, nullptr));
    const ToolRun rooted = run_tool({"show", "--root", camera.root()});
    EXPECT_TRUE(contains(rooted.err, "'" + in_root + "' holds 2 bytes")) << rooted.describe();
}

TEST_F(FirstStart, SetWithASensorAnalysisRecordsItsTakeoverAndNothingElse) {
    const std::string path = file(first_start);
    // The radius is 1101, one more than in the configuration, so the test also sees that r is
    // taken over and not just x and y.
    const ToolRun set =
        run_tool({"set", "--config", path, "--sensor-analysis", sensor_analysis(962, 538, 1101), "--mode", "1"});
    ASSERT_EQ(set.status, 0) << set.describe();
    // One command makes three changes: the mode it was asked for, the axis from the sensor
    // analysis, and the flag that keeps the next start from taking it over again.
    const std::string taken_over = replaced(first_start, {{"Mode=0\n", "Mode=1\n"},
                                                          {"x=960\ny=540\nr=1100\n", "x=962\ny=538\nr=1101\n"},
                                                          {"SensorAnalysisRead=0\n", "SensorAnalysisRead=1\n"}});
    EXPECT_EQ(read(path), taken_over);

    // Nothing to take over: refused, and nothing is written.
    const struct {
        std::string configuration, sensor_analysis;
        int status;
        // The first two rows have a first start due but no usable data, a file without r and one
        // of -1 values, and end with status 1. In the third the flag is already 1, so the option
        // itself is out of place and the status is 2.
        const char *message;
    } refusals[] = {
        {first_start, sensor_analysis(962, 538, 1100, 8), 1, "was not taken over (see the messages above)"},
        {first_start, sensor_analysis(-1, -1, -1), 1, "was not taken over"},
        {taken_over, sensor_analysis(962, 538, 1100), 2, "the configuration waits for no first start"},
    };
    for (const auto &refusal : refusals) {
        // The file is set anew for each row, since the third needs a configuration whose first
        // start is done.
        g_file_set_contents(path.c_str(), refusal.configuration.c_str(), -1, nullptr);
        const ToolRun run =
            run_tool({"set", "--config", path, "--sensor-analysis", refusal.sensor_analysis, "--mode", "2"});
        EXPECT_EQ(run.status, refusal.status) << run.describe();
        EXPECT_TRUE(contains(run.err, refusal.message)) << run.describe();
        EXPECT_EQ(read(path), refusal.configuration);
    }
}

// ForceBdcOff takes effect at the next start of a process, not at the one
// that loads it: this start went by the block type it was given.
TEST_F(OfflineFile, ForceBdcOffLeavesTheStartThatLoadsItAsItWas) {
    const std::string path = file(with_key(sample_configuration, "Control", "ForceBdcOff", "1"));
    // quib-x supports alignment, so the answers below show whether the loaded ForceBdcOff=1 has
    // changed the block type of this start.
    const ToolRun show = run_tool({"show", "--config", path, "--block-type", "quib-x"});
    ASSERT_EQ(show.status, 0) << show.describe();
    EXPECT_TRUE(contains(show.out, "camera block type     quib-x\n"));
    EXPECT_TRUE(contains(show.out, "force BDC off         yes (from the next start of a process on)\n"));
    EXPECT_TRUE(contains(show.out, "(supported: yes)"));
    // Alignment is still accepted, as it would not be without a supporting block type.
    const ToolRun set = run_tool({"set", "--config", path, "--block-type", "quib-x", "--alignment", "0.25"});
    EXPECT_EQ(set.status, 0) << set.describe();
    EXPECT_TRUE(contains(read(path), "CropFactor=0.25\n"));
}

TEST(OfflineTool, SetOnACameraRootChangesOnlyWhatItWasAskedFor) {
    SampleCamera camera;
    const std::string before = camera.configuration();
    // A precondition of the test: the warning expected at the end is given because a first start
    // is still due.
    ASSERT_EQ(camera.key("SensorAnalysisReadStatus", "SensorAnalysisRead"), "0");
    const ToolRun set = run_tool({"set", "--root", camera.root(), "--optical-axis", "961,539,1101"});
    ASSERT_EQ(set.status, 0) << set.describe();
    // Byte for byte: not even a blank line of the key file's writer.
    const std::string axis = "x=960\ny=540\nr=1100\n";
    std::string expected = before;
    // The three lines are replaced as one block, which has to match the sample camera's
    // configuration exactly, order included.
    expected.replace(expected.find(axis), axis.size(), "x=961\ny=539\nr=1101\n");
    EXPECT_EQ(camera.configuration(), expected);
    // A first start takes the axis from the sensor analysis, 962, 538 on this camera, and so would
    // replace the one just set. The command therefore succeeds but says so.
    EXPECT_TRUE(contains(set.err, "the configuration waits for the camera's first start"));
}

TEST(OfflineTool, BadArgumentsNameWhatIsWrongAndExitWithTwo) {
    SampleCamera camera;
    const std::string loop = camera.root() + "/loop1";
    // The link points to its own name, so opening it ends with ELOOP, whose message one of the
    // cases expects.
    ASSERT_EQ(symlink("loop1", loop.c_str()), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Some limits can be worked out. A width of 32767 needs (32767 + 31) / 32 = 1024 steps, so the
    // last grid point is at 1024 x 32 = 32768, one more than 16 fractional bits leave room for.
    // This camera limits c3 to -0.5 .. 0.5, as show prints, so 0.9 is refused.
    const Case cases[] = {
        {{}, "Usage: lens-correction COMMAND"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"point", "--root", camera.root(), "12"}, "expects X Y, got 1 argument"},
        {{"point", "--root", camera.root(), "12", "1.5"}, "Y: '1.5' is not an integer"},
        {{"point", "--root", camera.root(), "99999999999", "540"},
         "X: '99999999999' is out of range (-2147483648 .. 2147483647)"},
        {{"point", "--root", camera.root(), "--size", "32767x1080", "--outside", "0", "0"},
         "--size: 32767x1080 has no form in the configuration's fixed point: its table reaches pixel 32768, and "
         "MathFracBits 16 holds at most 32767"},
        {{"fov", "--root", camera.root(), "90", "nan"}, "VFOV: 'nan' is not a finite number"},
        {{"crop-factor", "--root", camera.root(), "1", "0", "x", "0"}, "C3: 'x' is not a finite number"},
        {{"table", "--root", camera.root(), "--size", "1920"}, "--size: '1920' is not a size WxH"},
        {{"table", "--root", camera.root(), "--size", "0x1080"}, "--size: '0x1080' is not a size of at least 1x1"},
        {{"table", "--root", camera.root(), "--size", "4294967295x4294967295"},
         "--size: '4294967295x4294967295' is larger than a table can be (at most 65535 pixels a side)"},
        {{"table", "--root", camera.root(), "--size", "65536x1080"}, "at most 65535 pixels a side"},
        {{"table", "--root", camera.root(), "--format", "png"}, "--format: 'png' is not one of text, csv, json, svg"},
        {{"table", "--root", camera.root(), "--mode", "5"}, "--mode: '5' is not 0, 1 or 2"},
        {{"table", "--root", camera.root(), "--auto", "1,0,0,0,0"}, "--auto takes exactly 4 values"},
        {{"table", "--root", camera.root(), "--auto", "1,0,0.1"}, "--auto takes exactly 4 values, c1 .. c4"},
        {{"table", "--root", camera.root(), "--auto", "1,0,0.9,0"}, "--auto: c3=0.9 is outside its range"},
        {{"table", "--root", camera.root(), "--margins"}, "the margins are computed in mode 2 only"},
        {{"table", "--config", "absent.conf"}, "--config: there is no absent.conf"},
        {{"table", "--config", loop}, "--config: " + loop + ": Too many levels of symbolic links"},
        {{"show", "--root", "absent"}, "--root: there is no absent"},
        {{"show", "--root", camera.root(), "--sensor-analysis", "absent"}, "--sensor-analysis: there is no absent"},
        {{"show", "--root", camera.root(), "--format", "csv"}, "--format: 'csv' is not text or json"},
        {{"point", "--root", camera.root(), "-5", "10"},
         "(-5, 10) is outside the 1920x1080 image: X 0 .. 1919, Y 0 .. 1079 (--outside computes it anyway)"},
        {{"point", "--root", camera.root(), "5000", "5000"}, "(5000, 5000) is outside the 1920x1080 image"},
        {{"point", "--root", camera.root(), "1920", "0"}, "(1920, 0) is outside"},
        {{"point", "--root", camera.root(), "--size", "640x480", "100", "100"},
         "the optical axis (962, 538) lies outside the 640x480 image"},
        {{"fov", "--root", camera.root(), "-100", "60"}, "HFOV: -100 is not an angle of view in degrees"},
        {{"fov", "--root", camera.root(), "400", "60"}, "HFOV: 400 is not an angle of view"},
        {{"fov", "--root", camera.root(), "90", "0"}, "VFOV: 0 is not an angle of view"},
        {{"fov", "--root", camera.root(), "90", "180"}, "VFOV: 180 is not an angle of view"},
        {{"table", "--root", camera.root(), "--config", "x.conf"}, "--root and --config exclude each other"},
        {{"show", "--frobnicate"}, "Unknown option --frobnicate"},
        {{"client", "Frobnicate"}, "unknown method 'Frobnicate'"},
        {{"client", "set-mode"}, "expects MODE, got 0 arguments"},
        {{"client", "set-enabled", "2"}, "ENABLED: '2' is not 0 or 1"},
        {{"monitor", "--count", "0"}, "--count: give at least 1"},
    };
    for (const auto &c : cases) {
        const ToolRun run = run_tool(c.arguments);
        EXPECT_EQ(run.status, 2) << run.describe();
        EXPECT_TRUE(contains(run.err, c.message)) << run.describe();
        // A script reading standard output must get nothing from a refused command, not even the
        // usage text.
        EXPECT_EQ(run.out, "");
    }
}

TEST(OfflineTool, FovHasNoAnswerInModeOne) {
    SampleCamera camera;
    const ToolRun run = run_tool({"fov", "--root", camera.root(), "--mode", "1", "90", "60"});
    // The arguments are well formed and the mode exists, so the status is 1 and not the 2 of a bad
    // argument.
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_TRUE(contains(run.err, "the field of view is computed in modes 0 and 2 only, not in mode 1"));
    EXPECT_EQ(run.out, "");
}

TEST(OfflineTool, NegativeNumbersAreArgumentsNotOptions) {
    SampleCamera camera;
    // -20 looks like an option but has to reach the command as X. It lies left of the picture, so
    // --outside is needed to have it computed.
    const ToolRun run = run_tool({"point", "--root", camera.root(), "--outside", "-20", "540"});
    EXPECT_EQ(run.status, 0) << run.describe();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with "x=".
    EXPECT_EQ(run.out.rfind("x=", 0), 0u) << run.out;
}

TEST(OfflineTool, EverySubcommandAndMethodHasHelp) {
    const std::vector<std::vector<std::string>> commands{
        {"show"},
        {"table"},
        {"point"},
        {"fov"},
        {"crop-factor"},
        {"set"},
        {"client"},
        {"monitor"},
        {"client", "set-parameters"},
        {"client", "GetParameters"},
        {"client", "get-lens-correction"},
        {"client", "set-coefficients"},
        {"client", "set-enabled"},
        {"client", "set-automatic"},
        {"client", "set-mode"},
        {"client", "set-alignment"},
        {"client", "get-alignment"},
        {"client", "get-alignment-support"},
        {"client", "reset-to-defaults"},
    };
    // Each entry is copied, because --help is appended to it below.
    for (auto arguments : commands) {
        std::string name = "lens-correction";
        for (const auto &argument : arguments)
            name += " " + argument;
        arguments.push_back("--help");
        const ToolRun run = run_tool(arguments);
        EXPECT_EQ(run.status, 0) << run.describe();
        // The added --help makes sure there is a second element, so arguments[1] exists for a
        // plain subcommand too. A method may also be given by its GetParameters spelling, and its
        // usage line then shows the command form get-parameters.
        EXPECT_TRUE(contains(run.out, "Usage:\n  " + (arguments[1] == "GetParameters"
                                                          ? std::string("lens-correction client get-parameters")
                                                          : name)))
            << run.describe();
    }
    const ToolRun top = run_tool({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_TRUE(contains(top.out, "crop-factor"));
}

} // namespace
} // namespace lc::test
