#include "calibration/picture_search.hpp"

#include "lens-engineering/image_file.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace lc::calibration {

unsigned worker_count(unsigned jobs, const cpu_set_t &allowed, std::size_t pictures) {
    const unsigned cpus = jobs != 0 ? jobs : static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(cpus, pictures)));
}

cpu_set_t allowed_cpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A machine of more CPUs than a cpu_set_t holds refuses the call; one
    // worker per CPU of the set is plenty there.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) == 0) {
        CPU_ZERO(&allowed);
        const unsigned cpus = std::clamp(std::thread::hardware_concurrency(), 1u, unsigned{CPU_SETSIZE});
        for (unsigned cpu = 0; cpu < cpus; ++cpu)
            CPU_SET(cpu, &allowed);
    }
    return allowed;
}

std::vector<PictureSearch> search_pictures(const std::vector<std::string> &files, const BoardGeometry &board,
                                           unsigned jobs) {
    std::vector<PictureSearch> results(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
            PictureSearch &result = results[i];
            result.file = files[i];
            try {
                const engineering::RgbImage picture = engineering::read_image(files[i], &result.damage);
                result.size = {picture.width, picture.height};
                result.search = find_board(picture, board);
            } catch (const engineering::ImageFileError &error) {
                result.unreadable = error.what();
            } catch (const std::exception &error) {
                // OpenCV's own exceptions, or memory: this picture only.
                result.unreadable = "cannot search " + files[i] + ": " + error.what();
            }
        }
    };
    const unsigned workers = worker_count(jobs, allowed_cpus(), files.size());
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (auto &thread : threads)
        thread.join();
    return results;
}

} // namespace lc::calibration
