// calibrate end to end: pictures of a board made from a known model, a
// picture without a board, too few pictures, bad arguments, --write within
// the control data, JSON, and OpenCV's sample photographs when the
// opencv-doc package is installed.
#include "base/handle.hpp"
#include "calibration/model_scale.hpp"
#include "calibration/picture_search.hpp"
#include "harness/library_fixture.hpp"
#include "harness/temp_root.hpp"
#include "lens-engineering/image_file.hpp"
#include "tools/picture_files.hpp"
#include "tools/synthetic_board.hpp"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace lc::test {
namespace {

// The expected messages and report values spell this size out as 640x480, and several of the
// pictures made below take their poses and offsets from it. Changing it here means changing those
// literals too.
constexpr ImageSize size{640, 480};
// The model that draws the pictures is also the yardstick the fits are held to. Literals further
// down follow from it: the axis (327.3, 236.8) rounds to the table axis 327,237, and the summary
// printed by the first test repeats these numbers as text.
const ModelGeometry truth = picture_model({1, 0.01, -0.09, 0.015}, {327.3, 236.8}, size);

// Reads a comma-separated list such as "327.3,236.8" into {327.3, 236.8}. Empty text gives an
// empty vector, so a key absent from the report shows up as a wrong size; callers that index the
// result therefore assert the size first. A part that does not begin with a number makes std::stod
// throw, which fails the test as well.
std::vector<double> numbers(const std::string &text) {
    std::vector<double> values;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        values.push_back(std::stod(part));
    return values;
}

// The sample camera's configuration, its sensor analysis already taken
// over, as a file of its own.
std::string camera_configuration() {
    // The file is read afresh on each call and handed back as text, so a test can change keys in
    // its own copy with with_key and leave the sample untouched. An unreadable sample throws
    // instead of returning an empty configuration.
    String text;
    const std::string path = std::string(LC_SAMPLE_CAMERA) + "/etc/lens_correction/q1785/simulated-dome-camera.conf";
    if (!g_file_get_contents(path.c_str(), text.out(), nullptr, nullptr))
        throw std::runtime_error("cannot read " + path);
    // With the value 0 the tool warns that the camera's first start is still to come and will
    // replace the axis. Setting 1 keeps that warning out of the tests that are not about it.
    return with_key(text.get(), "SensorAnalysisReadStatus", "SensorAnalysisRead", "1");
}

// A soft copy of a picture: three passes of a box blur `radius` pixels
// wide, about a Gaussian of sigma 1.4 radius.
engineering::RgbImage blurred(const engineering::RgbImage &picture, int radius) {
    // Works on the copy in place: each pass averages along rows or along columns, and a horizontal
    // and a vertical pass together make one square box blur. Only the first channel is computed,
    // so the input has to be grey, with three equal channels.
    engineering::RgbImage result = picture;
    const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
    std::vector<double> line;
    const auto pass = [&](bool across) {
        const int length = across ? w : h, lines = across ? h : w;
        for (int l = 0; l < lines; ++l) {
            // Maps position i along line l to a pixel, so the same loops serve both directions. In
            // a picture 640 wide, l = 2 and i = 5 give x = 5, y = 2 and sample 3 * (2 * 640 + 5) =
            // 3855 when going across, but x = 2, y = 5 and sample 9606 when going down. The
            // reference points into the result, so assigning through it changes the picture.
            const auto at = [&](int i) -> uint8_t & {
                const int x = across ? i : l, y = across ? l : i;
                return result.samples[3 * (static_cast<std::size_t>(y) * picture.width + x)];
            };
            // The averages of a line are gathered here before being stored. Written straight back,
            // they would be read again by the windows of the next pixels and smear the picture to
            // one side.
            line.assign(length, 0);
            for (int i = 0; i < length; ++i) {
                double sum = 0;
                // Positions beyond the ends repeat the edge pixel, so the divisor 2 * radius + 1
                // holds at the borders too. With radius 8 and i = 0, the nine steps from -8 to 0
                // read pixel 0 and the other eight read pixels 1 to 8, which makes 17 samples.
                for (int j = -radius; j <= radius; ++j)
                    sum += at(std::clamp(i + j, 0, length - 1));
                line[i] = sum / (2 * radius + 1);
            }
            // An average of bytes stays within 0 to 255, so the rounded value fits the cast
            // without clamping.
            for (int i = 0; i < length; ++i)
                at(i) = static_cast<uint8_t>(std::lround(line[i]));
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    // Copies the blurred channel over the two the passes left alone; without this the picture
    // would keep sharp green and blue channels.
    for (std::size_t i = 0; i < result.samples.size(); i += 3)
        result.samples[i + 1] = result.samples[i + 2] = result.samples[i];
    return result;
}

// Sensor noise: normally distributed grey levels of `sigma`, the same for
// every run.
engineering::RgbImage noisy(engineering::RgbImage picture, double sigma, unsigned seed) {
    // The engine's sequence for a seed is fixed by the C++ standard, but the way
    // normal_distribution uses it is left to the library. Another standard library may therefore
    // draw different noise from the same seed, and the tolerances of the tests need room for that.
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0, sigma);
    for (std::size_t i = 0; i < picture.samples.size(); i += 3) {
        // One draw serves all three channels, which keeps the picture grey. The clamp matters at
        // black and white: 255 with noise of +3 gives 258, which the cast alone would turn into 2.
        // The bounds are long because std::clamp needs the same type as std::lround returns.
        const auto v = static_cast<uint8_t>(std::clamp(std::lround(picture.samples[i] + normal(random)), 0L, 255L));
        picture.samples[i] = picture.samples[i + 1] = picture.samples[i + 2] = v;
    }
    return picture;
}

// OpenCV's own sample photographs, from Debian's opencv-doc package.
std::vector<std::string> sample_photographs() {
    String out;
    int status = -1;
    std::vector<std::string> files;
    // Both a dpkg that cannot be started and one that ends with an error, as it does for a package
    // that is not installed, lead to an empty list. Callers must be ready for that: one test skips
    // itself, another goes on with the synthetic pictures alone.
    if (!g_spawn_command_line_sync("dpkg -L opencv-doc", out.out(), nullptr, &status, nullptr) || status != 0)
        return files;
    std::istringstream in(out.get());
    for (std::string line; std::getline(in, line);) {
        // A line without a slash is handled too: rfind gives npos, adding 1 wraps it to 0, and the
        // whole line is taken as the name.
        const auto slash = line.rfind('/');
        const std::string name = line.substr(slash + 1);
        // Ten characters leave exactly two between "left" and ".jpg": left01.jpg passes, while
        // left.jpg with 8 and left001.jpg with 11 do not.
        if (g_str_has_prefix(name.c_str(), "left") && g_str_has_suffix(name.c_str(), ".jpg") && name.size() == 10)
            files.push_back(line);
    }
    return files;
}

// The pictures are made once for all tests: eight poses of the board, an
// empty picture, a board partly outside the picture, a blurred one and
// one of another size.
class CalibrateTool : public ::testing::Test {
  protected:
    // GoogleTest runs this once before the first test of the suite, so the costly drawing is not
    // repeated for each test. The tests share these files and must treat them as read-only; what a
    // test changes belongs in its own directory_.
    static void SetUpTestSuite() {
        pictures_ = std::make_unique<TempRoot>();
        const auto poses = board_poses(size, optical_axis(truth));
        for (std::size_t i = 0; i < poses.size(); ++i)
            engineering::write_png(board_picture(truth, size, poses[i]), board(i));
        engineering::write_png(empty_picture(size), empty());
        engineering::write_png(empty_picture({320, 240}), small());
        // Moves the posed board 260 pixels to the right: a corner at x = 400 lands at 660, beyond
        // the picture's width of 640. The shift is applied after the pose, so it is not itself
        // tilted or scaled by the pose.
        const Homography right{{1, 0, 260, 0, 1, 0, 0, 0, 1}};
        engineering::write_png(board_picture(truth, size, right.after(poses[0])), partial());
        // Squares of about 15 pixels, blurred by more than that.
        const Homography smaller{{0.5, 0, size.width / 4.0, 0, 0.5, size.height / 4.0, 0, 0, 1}};
        // Halving the scale and adding a quarter of the size leaves the picture's centre where it
        // was: 0.5 * 320 + 160 = 320 and 0.5 * 240 + 120 = 240. The board thus shrinks in place
        // and stays wholly visible, so blur is the one reason to skip it. Radius 8 averages over
        // 17 pixels, more than a square is wide.
        engineering::write_png(blurred(board_picture(truth, size, smaller.after(poses[0])), 8), soft());
        constexpr ImageSize half{320, 240};
        // The same camera at half the size: the coefficients stay, while the axis and the pose are
        // halved. Unlike the empty picture of this size, this one shows a board, so it counts when
        // the tool demands one size for all pictures.
        const ModelGeometry small_truth = picture_model(truth.coefficients, {truth.axis_x / 2, truth.axis_y / 2}, half);
        const Homography halved{{0.5, 0, 0, 0, 0.5, 0, 0, 0, 1}};
        engineering::write_png(board_picture(small_truth, half, halved.after(poses[0])), small_board());
    }
    // The pointer is static and outlives the fixture objects, so it is released here, at the end
    // of the suite, rather than during the program's static destruction.
    static void TearDownTestSuite() { pictures_.reset(); }

    // These path helpers read pictures_ and so work only between SetUpTestSuite and
    // TearDownTestSuite. The index starts at 0 while the report numbers pictures from 1 in the
    // order given: with board(0) first, it is reported as picture1.
    static std::string board(std::size_t i) { return pictures_->path() + "/board" + std::to_string(i) + ".png"; }
    static std::string empty() { return pictures_->path() + "/empty.png"; }
    static std::string small() { return pictures_->path() + "/small.png"; }
    static std::string partial() { return pictures_->path() + "/partial.png"; }
    static std::string soft() { return pictures_->path() + "/soft.png"; }
    static std::string small_board() { return pictures_->path() + "/small-board.png"; }
    // The names are put together without looking at the disk. A count above the number of poses
    // would name pictures that were not written.
    static std::vector<std::string> boards(std::size_t count = 8) {
        std::vector<std::string> files;
        for (std::size_t i = 0; i < count; ++i)
            files.push_back(board(i));
        return files;
    }

    // Returns the full path to hand to the tool, while read takes the bare name. Using a name
    // again replaces the file, which the tests that loop over cases rely on to start each case
    // from a known configuration.
    std::string file(const std::string &name, const std::string &text) {
        directory_.write("/" + name, text);
        return directory_.path() + "/" + name;
    }
    std::string read(const std::string &name) const { return directory_.read("/" + name); }
    std::string directory_path() const { return directory_.path(); }

    // The options come before the pictures: {"--write"} with one picture gives calibrate --config
    // FILE --board 9x6 --write PICTURE. The board size is fixed here, so a test that needs another
    // one, or none, builds its own list and calls run_tool directly.
    static ToolRun calibrate(const std::string &configuration, std::vector<std::string> arguments,
                             const std::vector<std::string> &pictures) {
        arguments.insert(arguments.begin(), {"calibrate", "--config", configuration, "--board", "9x6"});
        arguments.insert(arguments.end(), pictures.begin(), pictures.end());
        return run_tool(arguments);
    }

  private:
    // Shared by the whole suite, in contrast to directory_ below: GoogleTest makes a new fixture
    // object for each test, so files written there cannot leak from one test into the next.
    static std::unique_ptr<TempRoot> pictures_;
    TempRoot directory_;
};

std::unique_ptr<TempRoot> CalibrateTool::pictures_;

TEST_F(CalibrateTool, RecoversAKnownModelFromItsPictures) {
    const std::string configuration = file("camera.conf", camera_configuration());
    const ToolRun run = calibrate(configuration, {"--square", "20"}, boards());
    ASSERT_EQ(run.status, 0) << run.describe();
    // Not const, because looking up a key with [] may insert it. A key the tool did not print
    // reads as empty text, so the comparisons below fail on it instead of going unnoticed.
    auto values = key_values(run.out);
    const auto c = numbers(values["coefficients"]);
    const auto axis = numbers(values["optical_axis"]);
    ASSERT_EQ(c.size(), 4u);
    ASSERT_EQ(axis.size(), 2u);
    std::printf("synthetic pictures: coefficients %s (truth 1,0.01,-0.09,0.015), axis %s (truth 327.3,236.8), "
                "rms %s px, table rms %s px, OpenCV rms %s px\n",
                values["coefficients"].c_str(), values["optical_axis"].c_str(), values["rms"].c_str(),
                values["table_rms"].c_str(), values["opencv_rms"].c_str());
    // The tolerance is absolute and the same for each coefficient: c2 = 0.01 passes between 0.009
    // and 0.011.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c[i], truth.coefficients[i], 1e-3) << "c" << i + 1;
    EXPECT_NEAR(axis[0], truth.axis_x, 0.5);
    EXPECT_NEAR(axis[1], truth.axis_y, 0.5);
    EXPECT_LT(std::stod(values["rms"]), 0.1);
    EXPECT_EQ(values["scale"], "axis");
    EXPECT_EQ(values["pictures_with_board"], "8");
    // Eight pictures with 9 x 6 = 54 inner corners each make 432.
    EXPECT_EQ(values["corners"], "432");
    EXPECT_EQ(values["converged"], "yes");
    EXPECT_EQ(values["one_to_one"], "yes");
    // The table stores whole pixels: even with the boards placed for it, it
    // cannot come closer than about 0.3 pixel.
    EXPECT_EQ(values["table_optical_axis"], "327,237");
    EXPECT_LT(std::stod(values["table_rms"]), std::stod(values["rms"]) + 0.45);
    // Judged with the boards where the fit put them, the table has to do worse than with boards
    // placed for the table itself. Equal figures would mean that the second placing had no effect.
    EXPECT_GT(std::stod(values["table_fit_boards_rms"]), std::stod(values["table_rms"]));
    EXPECT_EQ(values["picture8_board"], "yes");
    EXPECT_EQ(values["written"], "no");
    EXPECT_EQ(read("camera.conf"), camera_configuration()) << "a dry run writes nothing";
}

TEST_F(CalibrateTool, APictureWithoutABoardIsSkipped) {
    const std::string configuration = file("camera.conf", camera_configuration());
    const ToolRun run = calibrate(configuration, {}, {board(0), empty(), board(2), board(3)});
    ASSERT_EQ(run.status, 0) << run.describe();
    EXPECT_TRUE(contains(run.err, empty() + " (640x480): skipped: no 9x6 board found"));
    auto values = key_values(run.out);
    EXPECT_EQ(values["pictures"], "4");
    EXPECT_EQ(values["pictures_with_board"], "3");
    // A skipped picture keeps its number, so the numbers match the order on the command line:
    // empty() was given second and is picture2, and board(2) after it is picture3.
    EXPECT_EQ(values["picture2_file"], empty());
    EXPECT_EQ(values["picture2_board"], "no");
    // A skipped picture must have no rms key at all. Looking it up with [] would give empty text
    // for an absent key and an empty one alike, so the key is counted instead.
    EXPECT_EQ(values.count("picture2_rms"), 0u);
    EXPECT_EQ(values["picture3_board"], "yes");
    // Three pictures with a board of 54 corners each make 162; the empty one adds none.
    EXPECT_EQ(values["corners"], "162");
}

// Each skipped picture says why, and one without the board sets no size
// for the others.
TEST_F(CalibrateTool, ASkippedPictureSaysWhy) {
    const std::string configuration = file("camera.conf", camera_configuration());
    // The 320x240 picture comes first on purpose. If the first picture read set the common size
    // whether or not it shows a board, the 640x480 ones after it would be refused.
    const ToolRun run = calibrate(configuration, {}, {small(), partial(), soft(), board(0), board(2), board(3)});
    ASSERT_EQ(run.status, 0) << run.describe();
    EXPECT_TRUE(contains(run.err, small() + " (320x240): skipped: no 9x6 board found"));
    EXPECT_TRUE(contains(run.err, partial() + " (640x480): skipped: the board is partly outside the picture"));
    EXPECT_TRUE(contains(run.err, soft() + " (640x480): skipped: the picture is too blurred"));
    EXPECT_EQ(key_values(run.out)["picture_size"], "640x480");
}

// A file that is no picture, or one that must not be decoded, costs only
// itself: it is skipped with its reason, and promptly (a FIFO is not
// waited on, a header of 60000x60000 pixels not decoded).
TEST_F(CalibrateTool, AnUnreadablePictureIsSkippedWithItsReason) {
    const std::string configuration = file("camera.conf", camera_configuration());
    const std::string missing = directory_path() + "/missing.png";
    const std::string text = file("text.png", "not a picture\n");
    // The file holds little more than a header, yet decoding what it announces would take 60000 *
    // 60000 * 3 bytes, about 10.8 GB. The tool has to judge it by the header's figures.
    const std::string huge = file("huge.png", png_header_only(60000, 60000));
    const FifoWithWriter fifo(directory_path() + "/fifo.png");
    const ToolRun run =
        calibrate(configuration, {}, {board(0), missing, text, huge, fifo.path(), board(2), board(3), board(4)});
    ASSERT_EQ(run.status, 0) << run.describe();
    // The text for the file that is no picture stops after the colon, since the reason that
    // follows is not pinned down here. The other three are checked up to their reason.
    for (const std::string &reason :
         {"cannot read " + missing + ": No such file or directory: skipped", "cannot read " + text + ": ",
          "cannot read " + huge + ": its header gives 60000x60000, more than 16384 pixels a side",
          "cannot read " + fifo.path() + ": not a regular file: skipped"})
        EXPECT_TRUE(contains(run.err, reason));
    auto values = key_values(run.out);
    EXPECT_EQ(values["pictures_with_board"], "4");

    // With no readable picture left the status is 2, as for bad arguments. Status 1 is what the
    // tests expect when pictures were read but too few show the board, or when the fit is unsound.
    const ToolRun none = calibrate(configuration, {}, {missing, huge});
    EXPECT_EQ(none.status, 2) << none.describe();
    EXPECT_TRUE(contains(none.err, "none of the 2 files named is a picture this tool reads"));
}

// The board of another size than --board is named with its size, wherever
// it lies in the picture, and the closing line says which board to give.
TEST_F(CalibrateTool, ABoardOfAnotherSizeIsNamed) {
    const std::string configuration = file("camera.conf", camera_configuration());
    std::vector<std::string> pictures = boards(4);
    // Without the opencv-doc package this list is empty and the test still runs on its four
    // synthetic pictures; the total in the closing message is therefore computed, not written out.
    const auto photographs = sample_photographs();
    pictures.insert(pictures.end(), photographs.begin(), photographs.end());
    // The fixture's calibrate helper always passes --board 9x6, so the argument list is built here
    // and handed over by a lambda called on the spot.
    const ToolRun run = run_tool([&] {
        std::vector<std::string> arguments{"calibrate", "--config", configuration, "--board", "8x6"};
        arguments.insert(arguments.end(), pictures.begin(), pictures.end());
        return arguments;
    }());
    EXPECT_EQ(run.status, 1) << run.describe();
    for (const auto &picture : pictures)
        EXPECT_TRUE(contains(run.err, picture + " (640x480): skipped: a board of 9x6 inner corners, not 8x6: "
                                                "check --board"));
    EXPECT_TRUE(contains(run.err, "only 0 of " + std::to_string(pictures.size()) +
                                      " pictures show the whole 8x6 board; the fit needs at least 3: they show a "
                                      "9x6 board, give --board 9x6"));
}

// Sharpness is judged on the picture itself, not on the reduced copy that
// is searched first, which looks sharper by its reduction.
TEST_F(CalibrateTool, ABlurredLargePictureIsTooBlurred) {
    constexpr ImageSize full_hd{1920, 1080};
    const ModelGeometry camera = picture_model(truth.coefficients, {961.5, 541.5}, full_hd);
    // Squares of about 12 pixels, which a blur of sigma 7 leaves too soft
    // for the detector.
    const Homography smaller{{0.125, 0, full_hd.width * 0.44, 0, 0.125, full_hd.height * 0.44, 0, 0, 1}};
    // An eighth of the scale with an offset of 0.44 of the size keeps the small board near the
    // middle: x = 960 maps to 0.125 * 960 + 844.8 = 964.8. The whole board stays in view, so its
    // place cannot be the reason for the skip.
    const auto picture = board_picture(camera, full_hd, smaller.after(board_poses(full_hd, optical_axis(camera))[0]));
    // The matrix uses the picture's own memory without copying it. Its constructor takes a pointer
    // to non-const data, hence the cast; the blur only reads from this matrix.
    cv::Mat grey(static_cast<int>(picture.height), static_cast<int>(picture.width), CV_8UC3,
                 const_cast<uint8_t *>(picture.samples.data()));
    engineering::RgbImage soft = picture;
    // A view of the copy's samples. GaussianBlur writes into existing memory when size and type
    // already match, so the result lands in soft. A view of another size or type would be given
    // new memory, and soft would stay sharp.
    cv::Mat soft_view(grey.rows, grey.cols, CV_8UC3, soft.samples.data());
    // The zero size lets OpenCV derive the kernel's width from the sigma of 7.
    cv::GaussianBlur(grey, soft_view, cv::Size(0, 0), 7);
    const std::string sharp_file = directory_path() + "/sharp.png", soft_file = directory_path() + "/soft.png";
    engineering::write_png(picture, sharp_file);
    engineering::write_png(soft, soft_file);
    const std::string configuration = file("camera.conf", camera_configuration());
    // The sharp picture is the control: it shows the same board at the same size and is accepted,
    // so softness alone explains the other's rejection. One board is still too few for a fit,
    // hence status 1.
    const ToolRun run = calibrate(configuration, {}, {sharp_file, soft_file});
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_TRUE(contains(run.err, soft_file + " (1920x1080): skipped: the picture is too blurred"));
    EXPECT_TRUE(contains(run.err, "only 1 of 2 pictures show the whole 9x6 board"));
}

// As many workers as CPUs the process may run on, or --jobs; never more
// than the pictures.
TEST_F(CalibrateTool, WorkersFollowTheAllowedCpusAndJobs) {
    const auto cpus = [](std::initializer_list<int> numbers) {
        cpu_set_t set;
        // A local cpu_set_t starts with indeterminate bits, so it has to be cleared before CPUs
        // are added.
        CPU_ZERO(&set);
        for (const int n : numbers)
            CPU_SET(n, &set);
        return set;
    };
    struct Case {
        cpu_set_t allowed;
        unsigned jobs;
        std::size_t pictures;
        unsigned workers;
    };
    // Zero jobs stands for no --jobs. CPUs are counted, not taken by their highest number: {3, 7,
    // 12} gives 3 workers. A given --jobs wins over the CPUs in both directions, 1 on six CPUs and
    // 4 on two. Two pictures hold six CPUs down to 2 workers, and with no pictures or an empty CPU
    // set the answer is still 1, never 0.
    const Case cases[] = {
        {cpus({0}), 0, 15, 1},    {cpus({3, 7, 12}), 0, 15, 3},        {cpus({0, 1, 2, 3, 4, 5}), 1, 15, 1},
        {cpus({0, 1}), 4, 15, 4}, {cpus({0, 1, 2, 3, 4, 5}), 0, 2, 2}, {cpus({0, 1}), 0, 0, 1},
        {cpus({}), 0, 15, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(calibration::worker_count(c.jobs, c.allowed, c.pictures), c.workers)
            << CPU_COUNT(&c.allowed) << " CPUs, --jobs " << c.jobs << ", " << c.pictures << " pictures";

    // What taskset sets: the affinity of the thread that asks.
    std::thread([] {
        // This runs in a thread of its own because an affinity set with pid 0 applies to the
        // calling thread alone. The restriction ends with the thread, and the rest of the test
        // program keeps its CPUs.
        cpu_set_t one;
        ASSERT_EQ(sched_getaffinity(0, sizeof one, &one), 0);
        int first = 0;
        // The CPU is picked from those already allowed, since CPU 0 may be outside the set, in a
        // container for instance, and restricting the thread to it would then fail. The search
        // ends because a running thread is allowed at least one CPU.
        while (!CPU_ISSET(first, &one))
            ++first;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const cpu_set_t allowed = calibration::allowed_cpus();
        EXPECT_EQ(CPU_COUNT(&allowed), 1);
        EXPECT_TRUE(CPU_ISSET(first, &allowed));
    }).join();
}

TEST_F(CalibrateTool, FewerThanThreeBoardsIsAnError) {
    const std::string configuration = file("camera.conf", camera_configuration());
    const ToolRun run = calibrate(configuration, {}, {board(0), empty(), board(1)});
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_TRUE(contains(run.err, "only 2 of 3 pictures show the whole 9x6 board; the fit needs at least 3"));
    // Without a fit there is no report at all. An unsound fit differs: it still prints its report,
    // with written=no.
    EXPECT_EQ(run.out, "");
}

// An unsound result exits 1, writes nothing and says what to try.
TEST_F(CalibrateTool, RefusesToWriteAnUnsoundResult) {
    const std::string original = camera_configuration();
    struct Case {
        const char *name;
        std::string configuration;
        std::vector<std::string> arguments;
        std::vector<std::string> pictures;
        std::string message;
    };
    // Each case passes the count of three pictures and fails on the result instead. A 5x4 board
    // can be found in several places inside the 9x6 one, seven fraction bits do not suit the
    // table's positions, and one picture given three times adds no new view.
    const Case cases[] = {
        {"a board size that finds sub-boards", original, {"--board", "5x4"}, boards(), "check --board"},
        {"the table's words wrap",
         with_key(original, "Fixmath", "HWFracBits", "7"),
         {},
         boards(),
         "cannot hold its positions"},
        {"one view three times", original, {}, {board(1), board(1), board(1)}, "show the same view"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string configuration = file("camera.conf", c.configuration);
        std::vector<std::string> arguments{"calibrate", "--config", configuration, "--write"};
        // The board size is added only for cases without arguments of their own, so that --board
        // is not given twice. A new case with other arguments has to bring its own --board.
        if (c.arguments.empty())
            arguments.insert(arguments.end(), {"--board", "9x6"});
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), c.pictures.begin(), c.pictures.end());
        const ToolRun run = run_tool(arguments);
        EXPECT_EQ(run.status, 1) << run.describe();
        EXPECT_TRUE(contains(run.err, c.message));
        EXPECT_EQ(key_values(run.out)["written"], "no") << run.describe();
        // Compared with the case's own text rather than the sample's, since the second case starts
        // from a changed configuration.
        EXPECT_EQ(read("camera.conf"), c.configuration);
    }
}

// What the report adds to the fit: which start it came from, its standard
// errors, where the corners reach, and whether OpenCV's comparison holds.
TEST_F(CalibrateTool, ReportsStartUncertaintyAndCoverage) {
    const std::string configuration = file("camera.conf", camera_configuration());
    const ToolRun run = calibrate(configuration, {}, boards());
    ASSERT_EQ(run.status, 0) << run.describe();
    auto values = key_values(run.out);
    EXPECT_TRUE(values["start"] == "pinhole" || values["start"] == "zero_distortion" ||
                values["start"] == "homographies" || values["start"] == "undistorted")
        << values["start"];
    const auto errors = numbers(values["coefficient_errors"]);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], 0); // c1 = 1 sets the scale
    // Starts at c2: c1 is held at 1 and has an error of exactly 0. The lower bound catches an
    // error that was not computed, the upper one a fit the pictures hardly determine.
    for (int i = 1; i < 4; ++i) {
        EXPECT_GT(errors[i], 0) << "c" << i + 1;
        EXPECT_LT(errors[i], 0.005) << "c" << i + 1;
    }
    const auto axis = numbers(values["optical_axis_errors"]);
    ASSERT_EQ(axis.size(), 2u);
    EXPECT_GT(axis[0], 0);
    EXPECT_LT(axis[0], 0.5);
    // Eight views: the jackknife's, with the Jacobian's beside.
    EXPECT_EQ(values["standard_errors_from"], "jackknife over 8 views");
    EXPECT_EQ(numbers(values["optical_axis_errors_jacobian"]).size(), 2u);
    EXPECT_GT(std::stod(values["coverage"]), 30);
    EXPECT_EQ(values["extrapolated"], "yes");
    EXPECT_TRUE(contains(run.err, "beyond, the correction is extrapolated"));
    // On these pictures OpenCV's own fit ends far from the corners.
    EXPECT_GT(std::stod(values["opencv_rms"]), 3 * std::stod(values["rms"]));
    // OpenCV's result is a comparison and does not decide the outcome: the run above ended with
    // status 0 although this verdict is no.
    EXPECT_EQ(values["opencv_plausible"], "no");
    EXPECT_TRUE(contains(run.err, "OpenCV's own calibration of these corners is implausible"));
}

// Every strength of distortion converges to the truth with one camera for
// all views, on pictures with sensor noise; the figures go beside
// OpenCV's.
TEST_F(CalibrateTool, EveryStrengthConvergesWithOneCamera) {
    struct Case {
        const char *name;
        std::array<double, 4> c;
        Position axis;
    };
    const Case cases[] = {
        {"weak barrel", {1, 0, -0.02, 0}, {318.4, 244.1}},
        {"strong barrel", {1, -0.01, -0.06, 0.0075}, {331.7, 233.2}},
        {"pincushion", {1, 0, 0.04, -0.004}, {324.2, 238.9}},
    };
    const std::string configuration = file("camera.conf", camera_configuration());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ModelGeometry model = picture_model(c.c, c.axis, size);
        const auto poses = board_poses(size, c.axis);
        std::vector<std::string> pictures;
        for (std::size_t i = 0; i < poses.size(); ++i) {
            // The names are the same in each case, so a case overwrites the pictures of the one
            // before. This works because the tool has finished with them by then.
            pictures.push_back(directory_path() + "/" + std::to_string(i) + ".png");
            // The picture's index is the seed: the pictures of a case carry different noise, but
            // picture i gets the same random draws in each case and each run.
            engineering::write_png(noisy(board_picture(model, size, poses[i]), 1.5, static_cast<unsigned>(i)),
                                   pictures.back());
        }
        const ToolRun run = calibrate(configuration, {}, pictures);
        ASSERT_EQ(run.status, 0) << run.describe();
        auto values = key_values(run.out);
        EXPECT_EQ(values["converged"], "yes");
        // The truth in the scale the report chose.
        calibration::ModelFit truth_fit;
        // Coefficients can be compared only in a common scale, so the truth goes through the same
        // choose_scale before the comparison. Otherwise a correct fit reported in another scale
        // would look wrong.
        truth_fit.model = model;
        const auto expected = calibration::choose_scale(truth_fit).fit.model;
        const auto got = numbers(values["coefficients"]), axis = numbers(values["optical_axis"]);
        ASSERT_EQ(got.size(), 4u);
        double worst = 0;
        for (int i = 0; i < 4; ++i)
            worst = std::max(worst, std::fabs(got[i] - expected.coefficients[i]));
        // The axis is a position in picture pixels and is compared with the case's own axis
        // directly, without the change of scale the coefficients need.
        const double axis_error = std::hypot(axis[0] - c.axis.x, axis[1] - c.axis.y);
        const auto principal = numbers(values["opencv_principal_point"]);
        std::printf("%s: coefficients within %.5f, axis %.2f px off (OpenCV's principal point %.2f px, its rms "
                    "%s px against our %s px), start %s\n",
                    c.name, worst, axis_error, std::hypot(principal[0] - c.axis.x, principal[1] - c.axis.y),
                    values["opencv_rms"].c_str(), values["rms"].c_str(), values["start"].c_str());
        EXPECT_LT(worst, 0.002);
        EXPECT_LT(axis_error, 1.5);
    }
}

// Beside the configuration it wrote: the record with where it came from,
// the corners' errors, each picture with its corners and one corrected.
TEST_F(CalibrateTool, WriteLeavesARecordAndPictures) {
    const std::string configuration = file("camera.conf", camera_configuration());
    const ToolRun dry = calibrate(configuration, {}, boards(4));
    ASSERT_EQ(dry.status, 0) << dry.describe();
    EXPECT_FALSE(g_file_test((configuration + ".calibration").c_str(), G_FILE_TEST_EXISTS)) << "a dry run";
    const ToolRun run = calibrate(configuration, {"--write"}, boards(4));
    ASSERT_EQ(run.status, 0) << run.describe();
    const std::string directory = configuration + ".calibration/";
    const std::string record = read("camera.conf.calibration/record.json");
    // The record is searched as plain text, so the spacing counts: "written": true must have one
    // space after the colon.
    for (const char *key : {"\"provenance\"", "\"date\"", "\"coefficient_errors\"", "\"coverage\"", "\"rotation\"",
                            "\"translation\"", "\"written\": true"})
        EXPECT_TRUE(contains(record, key));
    EXPECT_TRUE(contains(read("camera.conf.calibration/residuals.svg"), "times longer"));
    // The corner pictures are numbered from 1 like the report's, so with four pictures the first
    // and the last are checked. Reading them back also shows that they decode as pictures, beyond
    // merely existing.
    for (const char *name : {"corners-1.png", "corners-4.png", "corrected.png"}) {
        SCOPED_TRACE(name);
        const auto picture = engineering::read_image(directory + name);
        EXPECT_EQ(picture.width, size.width);
        EXPECT_EQ(picture.height, size.height);
    }
}

// An axis fitted on pictures of another size than the table's is written
// only when told to scale it.
TEST_F(CalibrateTool, WriteRefusesAnAxisFromPicturesOfAnotherSize) {
    const std::string original = camera_configuration();
    const std::string configuration = file("camera.conf", original);
    const ToolRun refused = calibrate(configuration, {"--write", "--table-size", "1280x960"}, boards());
    EXPECT_EQ(refused.status, 2) << refused.describe();
    EXPECT_TRUE(contains(refused.err, "fitted on 640x480 pictures, the table is 1280x960: give --scale-axis"));
    EXPECT_EQ(read("camera.conf"), original);
    // Permission to scale is not enough here: from 640x480 to 1920x1080 x would grow by 3 and y by
    // 2.25, so no single factor fits both.
    const ToolRun other = calibrate(configuration, {"--write", "--table-size", "1920x1080", "--scale-axis"}, boards());
    EXPECT_EQ(other.status, 2) << other.describe();
    EXPECT_TRUE(contains(other.err, "of another aspect ratio"));

    const ToolRun scaled = calibrate(configuration, {"--write", "--table-size", "1280x960", "--scale-axis"}, boards());
    ASSERT_EQ(scaled.status, 0) << scaled.describe();
    const auto fitted = numbers(key_values(scaled.out)["optical_axis"]);
    Handle<GKeyFile> written(g_key_file_new());
    const std::string text = read("camera.conf");
    ASSERT_TRUE(g_key_file_load_from_data(written.get(), text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr));
    // The added half comes from pixel centres lying on whole numbers. Pixel 0 of the picture
    // covers pixels 0 and 1 of the doubled table, whose common centre is 0.5 = 2 * 0 + 0.5. An
    // axis fitted at x = 327.3 is thus stored as 655, from 655.1.
    EXPECT_EQ(g_key_file_get_integer(written.get(), "OpticalAxis", "x", nullptr), std::lround(2 * fitted[0] + 0.5));
    EXPECT_EQ(g_key_file_get_integer(written.get(), "OpticalAxis", "y", nullptr), std::lround(2 * fitted[1] + 0.5));
    EXPECT_TRUE(contains(scaled.err, "written scaled to the 1280x960 table"));
}

// --write tells that the first start the configuration waits for replaces
// the axis written.
TEST_F(CalibrateTool, WriteSaysAPendingFirstStartReplacesTheAxis) {
    const std::string waiting = with_key(camera_configuration(), "SensorAnalysisReadStatus", "SensorAnalysisRead", "0");
    const ToolRun run = calibrate(file("camera.conf", waiting), {"--write"}, boards());
    ASSERT_EQ(run.status, 0) << run.describe();
    EXPECT_TRUE(contains(run.err, "waits for the camera's first start (SensorAnalysisRead=0), which replaces"));
    // The counterpart with the analysis already read: the message must depend on the key, not
    // appear on each --write.
    const ToolRun done = calibrate(file("done.conf", camera_configuration()), {"--write"}, boards());
    ASSERT_EQ(done.status, 0) << done.describe();
    EXPECT_FALSE(contains(done.err, "first start"));
}

TEST_F(CalibrateTool, RefusesBadArguments) {
    const std::string configuration = file("camera.conf", camera_configuration());
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each message must name the culprit, and the status is 2 throughout. In the case with two
    // sizes board(0) sets the size and the later picture is the one reported. The file
    // configuration + ".png" was not created, so nothing readable is left. The last case fixes the
    // axis at x = 900, outside pictures 640 wide. Zero is refused for --jobs although worker_count
    // itself takes 0 as not given.
    const Case cases[] = {
        {{"calibrate", "--config", configuration, board(0)}, "--board COLSxROWS is required"},
        {{"calibrate", "--config", configuration, "--board", "2x6", board(0)}, "fewer than 3x3 inner corners"},
        {{"calibrate", "--config", configuration, "--board", "9x6"}, "expects IMAGE..., got 0 arguments"},
        {{"calibrate", "--config", configuration, "--board", "9x6", "--square", "0", board(0)},
         "'0' is not a length above 0"},
        {{"calibrate", "--config", configuration, "--board", "9x6", "--terms", "c1,c2", board(0)},
         "leaves out c1 or c3"},
        {{"calibrate", "--config", configuration, "--board", "9x6", "--terms", "c1,c3,c5", board(0)},
         "'c5' is not one of c1, c2, c3, c4"},
        {{"calibrate", "--config", configuration, "--board", "9x6", "--format", "xml", board(0)},
         "'xml' is not text or json"},
        {{"calibrate", "--config", configuration, "--board", "9x6", "--jobs", "0", board(0)},
         "--jobs: give at least 1"},
        {{"calibrate", "--config", configuration, "--board", "9x6", "--write", "--dry-run", board(0)},
         "--write and --dry-run exclude each other"},
        {{"calibrate", "--config", configuration, "--board", "9x6", board(0), small_board()},
         "all pictures must have one size: " + small_board() + " is 320x240, " + board(0) + " is 640x480"},
        {{"calibrate", "--config", configuration, "--board", "9x6", configuration + ".png"},
         "none of the 1 files named is a picture this tool reads"},
        {{"calibrate", "--config", file("far.conf", with_key(camera_configuration(), "OpticalAxis", "x", "900")),
          "--board", "9x6", "--fix-axis", board(0), board(1), board(2)},
         "the configured optical axis (900, "},
    };
    for (const auto &c : cases) {
        const ToolRun run = run_tool(c.arguments);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.status, 2) << run.describe();
        EXPECT_TRUE(contains(run.err, c.message));
    }
}

TEST_F(CalibrateTool, WriteStoresTheFitAsTheLibraryWritesIt) {
    const std::string original = camera_configuration();
    const std::string configuration = file("camera.conf", original);
    const ToolRun run = calibrate(configuration, {"--write"}, boards());
    ASSERT_EQ(run.status, 0) << run.describe();
    auto values = key_values(run.out);
    EXPECT_EQ(values["written"], "yes");
    EXPECT_EQ(values["configuration"], configuration);
    // The sample configuration's axis belongs to a 1920x1080 table.
    EXPECT_TRUE(contains(run.err, "warning: the configuration's optical axis (960, 540) is far from the centre of the "
                                  "640x480 pictures"))
        << run.err;
    // Everything else as it was: the same file with the fitted keys
    // replaced, in the library's fixed point.
    const auto stored = numbers(values["table_coefficients"]);
    // The expected file is built from table_coefficients, not coefficients, because the
    // configuration receives the values as the table's fixed point holds them. The axis is the
    // truth rounded to whole pixels, 327.3 to 327 and 236.8 to 237.
    std::string expected = with_key(original, "OpticalAxis", "x", "327");
    expected = with_key(expected, "OpticalAxis", "y", "237");
    const char *keys[] = {"c1", "c2", "c3", "c4"};
    for (int i = 0; i < 4; ++i) {
        char text[G_ASCII_DTOSTR_BUF_SIZE];
        // The files are compared as text, so the form of each number counts. g_ascii_dtostr writes
        // a decimal point in any locale and enough digits to read the same double back.
        g_ascii_dtostr(text, sizeof text, stored[i]);
        expected = with_key(expected, "Coefficients", keys[i], text);
    }
    // Both texts go through GKeyFile and out again. Loaded without the flag that keeps comments,
    // they lose comments and blank lines, so the comparison covers groups, keys, their order and
    // their values.
    Handle<GKeyFile> want(g_key_file_new()), got(g_key_file_new());
    ASSERT_TRUE(g_key_file_load_from_data(want.get(), expected.c_str(), expected.size(), G_KEY_FILE_NONE, nullptr));
    const std::string written = read("camera.conf");
    ASSERT_TRUE(g_key_file_load_from_data(got.get(), written.c_str(), written.size(), G_KEY_FILE_NONE, nullptr));
    String want_text(g_key_file_to_data(want.get(), nullptr, nullptr));
    String got_text(g_key_file_to_data(got.get(), nullptr, nullptr));
    EXPECT_STREQ(got_text.get(), want_text.get());

    // With the axis kept, only the coefficients change.
    const std::string kept =
        file("kept.conf", with_key(with_key(original, "OpticalAxis", "x", "327"), "OpticalAxis", "y", "237"));
    // The axis was first set to 327,237 because --fix-axis refuses one outside the pictures, and
    // the sample's x of 960 is beyond their width of 640.
    const ToolRun fixed = calibrate(kept, {"--write", "--fix-axis"}, boards());
    ASSERT_EQ(fixed.status, 0) << fixed.describe();
    values = key_values(fixed.out);
    EXPECT_EQ(values["optical_axis"], "327.00,237.00");
    EXPECT_EQ(values["optical_axis_fitted"], "no");
    EXPECT_EQ(values["written"], "yes");
    Handle<GKeyFile> kept_file(g_key_file_new());
    const std::string kept_text = read("kept.conf");
    ASSERT_TRUE(
        g_key_file_load_from_data(kept_file.get(), kept_text.c_str(), kept_text.size(), G_KEY_FILE_NONE, nullptr));
    EXPECT_EQ(g_key_file_get_integer(kept_file.get(), "OpticalAxis", "x", nullptr), 327);
    EXPECT_EQ(g_key_file_get_integer(kept_file.get(), "OpticalAxis", "y", nullptr), 237);
    // Twice the tolerance of the free fit: the axis is held 0.3 pixel off the truth in x and 0.2
    // in y, and the coefficients have to absorb that.
    EXPECT_NEAR(g_key_file_get_double(kept_file.get(), "Coefficients", "c3", nullptr), truth.coefficients[2], 2e-3);
}

TEST_F(CalibrateTool, ARefusedValueIsNamedAndNothingIsWritten) {
    const std::string original = camera_configuration();
    struct Case {
        const char *name;
        std::string configuration;
        const char *refusal;
    };
    // The first case narrows c3 to between -0.05 and 0.05, while the pictures call for about
    // -0.09. The other two would accept the value itself but forbid changing it.
    const Case cases[] = {
        {"c3 out of range",
         with_key(with_key(original, "CoefficientControlData.c3", "Min", "-0.05"), "CoefficientControlData.c3", "Max",
                  "0.05"),
         "refused: c3="},
        {"c2 read-only", with_key(original, "CoefficientControlData.c2", "ReadOnly", "true"),
         "refused: c2 is read-only"},
        {"axis read-only", with_key(original, "OpticalAxis", "ReadOnly", "true"),
         "refused: the optical axis is read-only"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string configuration = file("refusing.conf", c.configuration);
        const ToolRun run = calibrate(configuration, {"--write"}, boards(4));
        EXPECT_EQ(run.status, 2) << run.describe();
        EXPECT_TRUE(contains(run.err, c.refusal));
        auto values = key_values(run.out);
        // The report is still printed when the configuration refuses the fit, and says so twice:
        // nothing was written, and the table was skipped with its reason.
        EXPECT_EQ(values["written"], "no");
        EXPECT_EQ(values["table_skipped"], "the configuration cannot take the fit");
        EXPECT_EQ(read("refusing.conf"), c.configuration);
    }
}

// What the JSON says is what the text says.
TEST_F(CalibrateTool, JsonHoldsTheSameReport) {
    const std::string configuration = file("camera.conf", camera_configuration());
    const std::vector<std::string> pictures{board(0), empty(), board(2), board(3)};
    const ToolRun text = calibrate(configuration, {}, pictures);
    const ToolRun json = calibrate(configuration, {"--format", "json"}, pictures);
    ASSERT_EQ(json.status, 0) << json.describe();
    // The script prints the JSON's values under the text report's keys and with its number
    // formats, since the two are compared as strings. A change of precision in the text report has
    // to be repeated here. JSON lists count from 0, so pictures[1] answers for picture2, and null
    // stands for the text's none. The lines start at the margin because Python would reject the
    // indentation.
    const std::string script = file("read.py", R"(import json, sys
report = json.load(open(sys.argv[1]))
print("coefficients=" + ",".join("%.7g" % c for c in report["coefficients"]))
print("rms=%.4f" % report["rms"])
print("table_rms=%.4f" % report["table"]["rms"])
print("opencv_rms=%.4f" % report["opencv"]["rms"])
print("picture2_board=" + ("yes" if report["pictures"][1]["board"] else "no"))
print("fold_radius=" + ("none" if report["fold_radius"] is None else "%g" % report["fold_radius"]))
print("picture3_rms=%.4f" % report["pictures"][2]["rms"])
)");
    const std::string output = file("report.json", json.out);
    String out, err;
    int status = -1;
    // GLib splits this line into arguments itself, without a shell but by similar quoting rules,
    // so a space in either path would break it apart.
    const std::string command = "python3 " + script + " " + output;
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), out.out(), err.out(), &status, nullptr));
    ASSERT_EQ(status, 0) << err.get() << json.out;
    auto expected = key_values(text.out);
    // Goes through what the script printed, not the whole text report, which may hold more. A key
    // unknown to the text report compares with empty text and fails.
    for (const auto &[key, value] : key_values(out.get()))
        EXPECT_EQ(value, expected[key]) << key;
}

TEST_F(CalibrateTool, CalibratesOpenCVsSamplePhotographs) {
    const auto photographs = sample_photographs();
    if (photographs.empty())
        GTEST_SKIP() << "opencv-doc is not installed";
    const std::string configuration = file("camera.conf", camera_configuration());
    const ToolRun run = calibrate(configuration, {}, photographs);
    ASSERT_EQ(run.status, 0) << run.describe();
    auto values = key_values(run.out);
    const double rms = std::stod(values["rms"]), opencv = std::stod(values["opencv_rms"]);
    const double table = std::stod(values["table_rms"]);
    std::printf("OpenCV's %zu sample photographs: %s of them with the board; coefficients %s, axis %s;\n"
                "  rms %.4f px (OpenCV's full model %.4f px, ratio %.3f), table rms %.4f px (%.4f above the fit)\n",
                photographs.size(), values["pictures_with_board"].c_str(), values["coefficients"].c_str(),
                values["optical_axis"].c_str(), rms, opencv, rms / opencv, table, table - rms);
    // The photographs show a 9x6 board, the size the helper passes, and none of them may be
    // skipped.
    EXPECT_EQ(values["pictures_with_board"], std::to_string(photographs.size()));
    // The bound is relative because real photographs have no known truth. If OpenCV's full model
    // reached 0.4 pixel, this fit could have up to 0.48.
    EXPECT_LE(rms, 1.2 * opencv);
    // What the table adds through its whole-pixel positions is bounded in pixels, apart from the
    // quality of the fit itself.
    EXPECT_LE(table - rms, 0.3);
    EXPECT_EQ(values["one_to_one"], "yes");
}

} // namespace
} // namespace lc::test
