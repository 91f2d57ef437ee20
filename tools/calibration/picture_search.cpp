/*
 * Spreads the reading of pictures and the search for the board over several threads. The workers
 * share a counter from which each draws its next file, so a slow picture does not hold up the
 * others.
 */
#include "calibration/picture_search.hpp"

#include "lens-engineering/image_file.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

namespace lc::calibration {

std::vector<PictureSearch> search_pictures(const std::vector<std::string> &files, const BoardGeometry &board,
                                           unsigned workers) {
    // Sized before any thread starts: each index goes to one worker, which writes its element
    // without a lock.
    std::vector<PictureSearch> results(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
            PictureSearch &result = results[i];
            result.file = files[i];
            try {
                const engineering::RgbImage picture = engineering::read_image(files[i]);
                result.size = {picture.width, picture.height};
                result.search = find_board(picture, board);
            } catch (const engineering::ImageFileError &error) {
                // An unreadable picture keeps its place in the results, and the worker goes on.
                result.unreadable = error.what();
            }
        }
    };
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, files.size()));
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i)
        threads.emplace_back(work);
    // The calling thread is a worker too, hence one thread fewer above.
    work();
    for (auto &thread : threads)
        thread.join();
    return results;
}

} // namespace lc::calibration
