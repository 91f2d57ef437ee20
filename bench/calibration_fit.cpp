// calibrate's fit, apart from finding the boards: on rendered sets with a
// known lens (none, mild, barrel, pincushion; the axis decentred by up to
// 120 px; 1920x1080 and 4000x3000) the errors of the axis and the
// coefficients; the time of the fit with OpenCV's calibration beside it
// (what the command computes after the detection) for 15 and 25 views; and
// on OpenCV's sample photographs the spread of the axis over 40 random
// subsets of 8 against the standard errors reported.
// Goals: within 1 px of the axis and 0.002 per coefficient; reported axis
// errors within a factor of two of the spread; 25 views in at most twice
// the time of 15.
#include "calibration/board_corners.hpp"
#include "calibration/model_fit.hpp"
#include "calibration/model_scale.hpp"
#include "calibration/reference_calibration.hpp"
#include "lens-engineering/image_file.hpp"
#include "tools/synthetic_board.hpp"

#include <opencv2/calib3d.hpp>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lc;
using calibration::BoardGeometry;
using calibration::FitSettings;
using calibration::Homography;
using calibration::ModelFit;
using calibration::Position;
using tools::ImageSize;

// rms_of, fit_share and detected_corners read this board directly, so they take corners of this
// geometry only. sample_subsets works on another board and hands its own geometry to the fit.
const BoardGeometry &board = test::test_board;

// Linux gives ru_maxrss in kB. It is a high-water mark that does not fall again, so the second
// figure main prints also covers whatever ran before the first.
double peak_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fit's own RMS over its corners, pixels.
double rms_of(const ModelFit &fit, const std::vector<std::vector<Position>> &corners) {
    // The squared distances in x and y go into one sum that is divided by the number of corners,
    // not of coordinates: a single corner 3 px off in x and 4 px in y gives 5 px. Without a corner
    // the division is 0 / 0.
    double sum = 0;
    std::size_t count = 0;
    // Index i is the picture and j the corner in both lists, so `corners` must be the very list
    // the fit was made from, in the same order.
    const auto ideal = calibration::ideal_corners(fit.boards, board);
    for (std::size_t i = 0; i < corners.size(); ++i)
        for (std::size_t j = 0; j < corners[i].size(); ++j) {
            const Position p = engineering::camera_position(fit.model, ideal[i][j]);
            sum += std::pow(p.x - corners[i][j].x, 2) + std::pow(p.y - corners[i][j].y, 2);
            ++count;
        }
    return std::sqrt(sum / static_cast<double>(count));
}

struct Lens {
    const char *name;
    // In the order of the fitted model's coefficients: rendered_sets compares the two index by
    // index.
    std::array<double, 4> c;
    Position offset; // of the axis from the picture's centre, pixels
};

struct Timing {
    // The start value is far above a real run's time, so the first run replaces it. The two minima
    // may come from different runs, and `result` is the last run's fit, whichever was fastest.
    double fit = 1e9, reference = 1e9; // seconds, the best of three runs
    ModelFit result;
    double seconds() const { return fit + reference; }
};

// The fit and OpenCV's calibration of the same corners, as the command
// runs them.
Timing fit_share(const std::vector<std::vector<Position>> &corners, ImageSize size) {
    Timing timing;
    // Other load on the machine can only lengthen a run, so the shortest of three is the steadiest
    // figure.
    for (int run = 0; run < 3; ++run) {
        auto start = std::chrono::steady_clock::now();
        // The empty last setting leaves the axis to the fit; rendered_sets passes a position there
        // to hold the axis still.
        timing.result = calibration::fit_model(corners, board, {size, true, true, std::nullopt});
        timing.fit = std::min(timing.fit, seconds_since(start));
        start = std::chrono::steady_clock::now();
        calibration::calibrate_reference(corners, board, size);
        timing.reference = std::min(timing.reference, seconds_since(start));
    }
    return timing;
}

// Rendered and searched on 4 threads, one picture each at a time.
std::vector<std::vector<Position>> detected_corners(const engineering::ModelGeometry &model, ImageSize size,
                                                    const std::vector<Homography> &placed) {
    // One slot for each picture: a thread writes only the slots of its own pictures, so no lock is
    // needed, and the order stays that of `placed` whichever thread ends first.
    std::vector<std::optional<std::vector<Position>>> found(placed.size());
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            // Worker w takes each fourth picture from w on: of 15, worker 1 takes 1, 5, 9 and 13,
            // and worker 3 takes 3, 7 and 11.
            for (std::size_t i = w; i < placed.size(); i += 4)
                found[i] = calibration::find_board(test::board_picture(model, size, placed[i]), board).corners;
        });
    // The slots may be read only after the joins; the threads also hold references to this
    // function's locals.
    for (auto &worker : workers)
        worker.join();
    std::vector<std::vector<Position>> corners;
    // Pictures without a board found drop out here, so the result can be shorter than `placed` and
    // its indices need not be those of the poses.
    for (auto &f : found)
        if (f)
            corners.push_back(std::move(*f));
    return corners;
}

bool rendered_sets() {
    const Lens lenses[] = {
        {"none", {1, 0, 0, 0}, {-59.5, 60.5}},
        {"mild", {1, 0, -0.012, 0.001}, {120, -40}},
        {"barrel", {1, 0.01, -0.09, 0.015}, {-80, -100}},
        {"pincushion", {1, 0, 0.05, -0.004}, {70, 90}},
    };
    bool all = true;
    std::printf("rendered sets, 15 views of a 9x6 board, found by the detector:\n");
    for (const ImageSize size : {ImageSize{1920, 1080}, ImageSize{4000, 3000}})
        for (const auto &lens : lenses) {
            // For "none" at 1920x1080 this is (960 - 59.5, 540 + 60.5) = (900.5, 600.5).
            const Position axis{size.width / 2.0 + lens.offset.x, size.height / 2.0 + lens.offset.y};
            const auto model = test::picture_model(lens.c, axis, size);
            const auto corners = detected_corners(model, size, test::spread_poses(model, size, 15));
            // Too few boards count as a missed goal, but the remaining lenses still run.
            if (corners.size() < 3) {
                std::printf("  %ux%u %-10s: only %zu boards found\n", size.width, size.height, lens.name,
                            corners.size());
                all = false;
                continue;
            }
            const Timing timing = fit_share(corners, size);
            const auto &m = timing.result.model;
            const double axis_error = std::hypot(m.axis_x - axis.x, m.axis_y - axis.y);
            // The worst of the four coefficients counts, not their mean, so one bad term cannot
            // hide behind three good ones.
            double coefficient_error = 0;
            for (int i = 0; i < 4; ++i)
                coefficient_error = std::max(coefficient_error, std::fabs(m.coefficients[i] - lens.c[i]));
            // The errors are asked of the fit after choose_scale; the axis and coefficients judged
            // above are those of the fit before it.
            const auto reported = calibration::standard_errors(calibration::choose_scale(timing.result), true);
            // The profile of the error about the axis found: kept 0.5 px
            // beside it, the rest fitted anew, the error grows.
            const double at_fit = rms_of(timing.result, corners);
            // The smallest of the four rises is kept. At a true minimum a step to either side, in
            // x or in y, raises the error, so a single rise of zero or less shows that the fit
            // stopped beside its minimum.
            double least_rise = 1e9;
            for (const auto &[dx, dy] : {std::pair{-0.5, 0.0}, {0.5, 0.0}, {0.0, -0.5}, {0.0, 0.5}}) {
                FitSettings kept{size, true, true, Position{m.axis_x + dx, m.axis_y + dy}};
                least_rise =
                    std::min(least_rise, rms_of(calibration::fit_model(corners, board, kept), corners) - at_fit);
            }
            // The reported axis errors are printed but not judged here; sample_subsets holds them
            // against a measured spread.
            const bool ok = axis_error <= 1 && coefficient_error <= 0.002 && timing.result.converged && least_rise > 0;
            all = all && ok;
            std::printf("  %ux%u %-10s axis (%+.0f, %+.0f): %2zu boards, axis %.2f px off (reported +-%.2f/%.2f), "
                        "coefficients within %.5f, converged %s, rms %.4f px, +%.1e px at least with the axis 0.5 px "
                        "beside, fit and OpenCV %.3f s%s\n",
                        size.width, size.height, lens.name, lens.offset.x, lens.offset.y, corners.size(), axis_error,
                        (*reported.axis)[0], (*reported.axis)[1], coefficient_error,
                        timing.result.converged ? "yes" : "no", at_fit, least_rise, timing.seconds(),
                        ok ? "" : "  MISSED");
        }
    return all;
}

// Exact corners with noise of a detector, 0.05 px: the fit's time does
// not depend on how they were found. On one CPU and on 4 (the fit's
// starts and the jackknife's groups run on threads of their own).
bool timings() {
    const ImageSize size{1920, 1080};
    const auto model = test::picture_model({1, 0.01, -0.09, 0.015}, {1000.5, 520.5}, size);
    cpu_set_t allowed;
    // Kept for two uses: the CPUs below are picked from this mask, and it is put back at the end.
    sched_getaffinity(0, sizeof allowed, &allowed);
    bool ok = true;
    for (const int cores : {1, 4}) {
        cpu_set_t set;
        CPU_ZERO(&set);
        // Takes the first `cores` CPUs this process may use, or all of them if there are fewer.
        // Allowed CPUs 2, 3, 6 and 7 give {2} for one core and {2, 3, 6, 7} for four.
        for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cores; ++c)
            if (CPU_ISSET(c, &allowed)) {
                CPU_SET(c, &set);
                ++taken;
            }
        // Holds for the calling thread and for the threads it starts from here on, which inherit
        // the mask, so the fit's own threads are confined too.
        sched_setaffinity(0, sizeof set, &set);
        // Seeded anew for each core count, so one core and four get the same noise and their times
        // compare like with like.
        std::mt19937 random(5);
        std::normal_distribution<double> noise(0, 0.05);
        // Set by the row of 15 views, which therefore has to stay ahead of 25 in the list below.
        double at15 = 0;
        for (const std::size_t views : {15u, 20u, 25u}) {
            auto corners = test::camera_corners(model, test::spread_poses(model, size, views), board);
            for (auto &picture : corners)
                for (auto &p : picture)
                    p = {p.x + noise(random), p.y + noise(random)};
            const Timing both = fit_share(corners, size);
            const ModelFit &fit = both.result;
            if (views == 15)
                at15 = both.fit;
            std::printf(
                "  %d core(s), %zu views: the fit %.3f s (%zu starts, %d iterations, converged %s), OpenCV's "
                "calibration %.3f s%s\n",
                cores, views, both.fit, fit.starts, fit.iterations, fit.converged ? "yes" : "no", both.reference,
                views == 25 ? (both.fit <= 2 * at15 ? "; the fit within twice 15's" : "; the fit MORE than twice 15's")
                            : "");
            // Only the row of 25 views is judged: 0.30 s at 15 views allows 0.60 s at 25. OpenCV's
            // time is printed beside it and does not count.
            ok = ok && (views != 25 || both.fit <= 2 * at15);
        }
    }
    // Without this the sample photographs and the rendered sets, run later in the same process,
    // would stay on the last mask.
    sched_setaffinity(0, sizeof allowed, &allowed);
    return ok;
}

std::vector<std::string> sample_photographs() {
    std::vector<std::string> files;
    const std::filesystem::path directory = "/usr/share/doc/opencv-doc/examples/data";
    // The numbers have two digits, left07.jpg and left12.jpg. Files that are absent are passed
    // over, and an empty list makes sample_subsets skip its test.
    for (int i = 1; i <= 14; ++i) {
        const auto path = directory / (std::string("left") + (i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
        if (std::filesystem::exists(path))
            files.push_back(path.string());
    }
    return files;
}

// The sample standard deviation, dividing by n - 1: 1 and 3 give a mean of 2, a sum of 2 and a
// result of 1.41. It needs at least two values, hence the size checks before the calls for OpenCV.
double deviation(const std::vector<double> &values) {
    double mean = 0, sum = 0;
    for (double v : values)
        mean += v / static_cast<double>(values.size());
    for (double v : values)
        sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

// Takes a copy because nth_element reorders it. The list must not be empty; for an even count this
// is the upper of the two middle values, the 21st smallest of 40.
double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

bool sample_subsets() {
    const BoardGeometry samples{9, 6, 1};
    std::vector<std::vector<Position>> corners;
    ImageSize size{0, 0};
    for (const auto &file : sample_photographs()) {
        const auto picture = engineering::read_image(file);
        // The last picture's size stands for the whole set in the fits below, so the photographs
        // have to share one size.
        size = {picture.width, picture.height};
        if (auto found = calibration::find_board(picture, samples).corners)
            corners.push_back(std::move(*found));
    }
    // A subset of 8 cannot be drawn from fewer. The result is true so that a machine without the
    // photographs does not report a missed goal.
    if (corners.size() < 8) {
        std::printf("OpenCV's sample photographs: %zu with a board (opencv-doc installed?); skipped\n", corners.size());
        return true;
    }
    std::mt19937 random(30);
    std::vector<double> xs, ys, jackknife_x, jackknife_y, jacobian_x, jacobian_y, opencv_x, opencv_y;
    for (int subset = 0; subset < 40; ++subset) {
        std::vector<std::size_t> order(corners.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Shuffling the indices and taking the first 8 draws without repetition: no picture is
        // twice in a subset, though different subsets share pictures.
        std::shuffle(order.begin(), order.end(), random);
        std::vector<std::vector<Position>> chosen;
        for (std::size_t i = 0; i < 8; ++i)
            chosen.push_back(corners[order[i]]);
        const ModelFit fit = calibration::fit_model(chosen, samples, {size, true, true, std::nullopt});
        const auto scaled = calibration::choose_scale(fit);
        xs.push_back(fit.model.axis_x);
        ys.push_back(fit.model.axis_y);
        const auto reported = calibration::standard_errors(scaled, true);
        jackknife_x.push_back((*reported.axis)[0]);
        jackknife_y.push_back((*reported.axis)[1]);
        // A copy with only the covariance exchanged, so both estimates go through the same
        // standard_errors and differ by nothing but their covariance.
        auto by_jacobian = scaled;
        by_jacobian.fit.shape_covariance = fit.jacobian_covariance;
        const auto jacobian = calibration::standard_errors(by_jacobian, true);
        jacobian_x.push_back((*jacobian.axis)[0]);
        jacobian_y.push_back((*jacobian.axis)[1]);
        // OpenCV's calibration may give no result; its lists then have fewer than 40 entries,
        // which changes the printed spread but not the verdict.
        if (const auto reference = calibration::calibrate_reference(chosen, samples, size)) {
            opencv_x.push_back(reference->principal_point.x);
            opencv_y.push_back(reference->principal_point.y);
        }
    }
    // The scatter of the 40 axes is what a reported error should predict. The median keeps a few
    // odd subsets from setting the reported figure.
    const double spread_x = deviation(xs), spread_y = deviation(ys);
    const double reported_x = median(jackknife_x), reported_y = median(jackknife_y);
    std::printf("OpenCV's sample photographs, %zu with a board, 40 random subsets of 8:\n"
                "  axis spread (standard deviation) %.2f / %.2f px; median reported (jackknife) %.2f / %.2f px, "
                "the Jacobian's %.2f / %.2f px; OpenCV's principal point spreads %.2f / %.2f px\n",
                corners.size(), spread_x, spread_y, reported_x, reported_y, median(jacobian_x), median(jacobian_y),
                opencv_x.size() > 1 ? deviation(opencv_x) : 0.0, opencv_y.size() > 1 ? deviation(opencv_y) : 0.0);
    // Holds in both directions: 1.0 against 1.9 passes and 1.0 against 2.1 fails, whichever of
    // them is the spread.
    const auto within_two = [](double a, double b) { return a <= 2 * b && b <= 2 * a; };
    const bool ok = within_two(spread_x, reported_x) && within_two(spread_y, reported_y);
    std::printf("  reported errors %s a factor of two of the spread\n", ok ? "within" : "NOT within");
    return ok;
}

// The peak memory of a command run by a fresh copy of this program: a
// child forked from the benchmark itself would count the benchmark's own
// pages, resident until its exec, in its peak. Writes the peak, in kB, to
// `report` and exits with the command's status.
int report_peak_memory(const char *report, char **command) {
    const pid_t child = fork();
    if (child == 0) {
        // execv returns only on failure. _exit then ends the child without flushing the output
        // buffers it copied from its parent, and 127 is the status shells use for a command that
        // cannot be run.
        execv(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 127;
    // Written before this process ends, so run_command finds it once its waitpid returns.
    std::ofstream(report) << usage.ru_maxrss << "\n";
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}

// The whole command, as a user runs it, on `cores` CPUs: its wall time
// and its peak memory, both of the child alone.
struct CommandRun {
    double seconds = 0, megabytes = 0;
    // Stays -1 for a command that did not end by itself, such as one killed by a signal.
    int status = -1;
};

// Two processes lie below this one: the child becomes a fresh copy of this program, and that copy
// forks the command and measures it through report_peak_memory. The wall time includes starting
// the copy.
CommandRun run_command(const std::vector<std::string> &arguments, int cores, const std::string &messages) {
    CommandRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c = 0; c < cores; ++c)
            CPU_SET(c, &set);
        // Set in the child, so the benchmark keeps its own CPUs. The mask outlives execv and
        // passes on through fork, and so reaches the command and its threads.
        sched_setaffinity(0, sizeof set, &set);
        const int null = open("/dev/null", O_WRONLY);
        // Truncated on each run, so whole_command reads the messages of the latest run only.
        const int err = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // argv keeps pointers into these strings, so they have to live until execv. The first
        // three entries are this program, the flag and the report; main passes on what follows
        // from argv + 3.
        std::string self = "/proc/self/exe", flag = "--peak-memory-of", report = messages + ".peak";
        std::vector<char *> argv{self.data(), flag.data(), report.data()};
        for (const auto &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        // execv needs the closing null, and the copy relies on it again when it hands on the rest
        // of the list.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.seconds = seconds_since(start);
    double kilobytes = 0;
    std::ifstream(messages + ".peak") >> kilobytes;
    run.megabytes = kilobytes / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// calibrate on 15 (and 25) rendered pictures of a barrel lens, written as
// PNG files, with the sample camera's configuration.
void whole_command(const char *tool, const char *sample_camera) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("lc-calibration-fit-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const std::string configuration = (directory / "camera.conf").string();
    std::filesystem::copy_file(std::string(sample_camera) + "/etc/lens_correction/q1785/simulated-dome-camera.conf",
                               configuration);
    std::printf("the whole command (lens-correction calibrate, detection included), barrel lens:\n");
    for (const ImageSize size : {ImageSize{1920, 1080}, ImageSize{4000, 3000}}) {
        const Position axis{size.width / 2.0 + 70.5, size.height / 2.0 - 50.5};
        const auto model = test::picture_model({1, 0.01, -0.09, 0.015}, axis, size);
        const auto placed = test::spread_poses(model, size, 25);
        std::vector<std::string> files;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            files.push_back((directory / (std::to_string(size.width) + "-" + std::to_string(i) + ".png")).string());
            engineering::write_png(test::board_picture(model, size, placed[i]), files.back());
        }
        for (const std::size_t views : {15u, 25u})
            for (const int cores : {1, 4}) {
                std::vector<std::string> arguments{tool,  "calibrate", "--config", configuration, "--board",
                                                   "9x6", "--square",  "20",       "--allow-wrap"};
                arguments.insert(arguments.end(), files.begin(), files.begin() + static_cast<std::ptrdiff_t>(views));
                const std::string messages = (directory / "messages.txt").string();
                const CommandRun run = run_command(arguments, cores, messages);
                std::printf("  %ux%u, %zu pictures, %d core(s): %.2f s, %.0f MB, exit %d\n", size.width, size.height,
                            views, cores, run.seconds, run.megabytes, run.status);
                // After a success only the warnings are shown, after a failure each line the
                // command wrote.
                std::ifstream said(messages);
                for (std::string line; std::getline(said, line);)
                    if (run.status != 0 || line.find("warning") != std::string::npos)
                        std::printf("    %s\n", line.c_str());
            }
        // Removed before the next size is rendered, so the directory holds the pictures of one
        // size at a time.
        for (const auto &file : files)
            std::filesystem::remove(file);
    }
    std::filesystem::remove_all(directory);
}

} // namespace

int main(int argc, char **argv) {
    // Has to come before the tests: the fresh copy started by run_command must do nothing but run
    // the command. More than three arguments means there is a command to run.
    if (argc > 3 && std::string(argv[1]) == "--peak-memory-of")
        return report_peak_memory(argv[2], argv + 3);
    bool ok = true;
    std::printf("the fit's time at 1920x1080:\n");
    // The call stands before `ok`, here and below, so that a missed goal does not short-circuit
    // the tests after it.
    ok = timings() && ok;
    std::printf("peak memory after the timings: %.0f MB\n", peak_megabytes());
    ok = sample_subsets() && ok;
    ok = rendered_sets() && ok;
    std::printf("peak memory: %.0f MB (rendering included)\n", peak_megabytes());
    if (argc == 3)
        whole_command(argv[1], argv[2]);
    std::printf("%s\n", ok ? "every goal met" : "a goal MISSED");
    return 0;
}
