#include "calibration/picture_search.hpp"

#include "lens-engineering/image_file.hpp"

#include <algorithm>
#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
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

namespace {

// What searching a picture holds in memory besides its file, measured:
// the decoded picture twice (gdk-pixbuf's and ours), its grey copy and
// the detector's, about 8 bytes a pixel and 16 MB.
constexpr uint64_t search_bytes_per_pixel = 8;
constexpr uint64_t search_overhead = uint64_t{16} << 20;

// Searches that do not fit start when others have ended; one always runs.
class MemoryBudget {
  public:
    explicit MemoryBudget(uint64_t total) : total_(total) {}

    void take(uint64_t bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [&] { return used_ == 0 || used_ + bytes <= total_; });
        used_ += bytes;
    }
    void give(uint64_t bytes) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            used_ -= bytes;
        }
        freed_.notify_all();
    }

  private:
    const uint64_t total_;
    uint64_t used_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
};

class Reservation {
  public:
    Reservation(MemoryBudget *budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {
        if (budget_)
            budget_->take(bytes_);
    }
    ~Reservation() {
        if (budget_)
            budget_->give(bytes_);
    }
    Reservation(const Reservation &) = delete;
    Reservation &operator=(const Reservation &) = delete;

  private:
    MemoryBudget *budget_;
    uint64_t bytes_;
};

void search_one(const std::string &file, const BoardGeometry &board, MemoryBudget *budget, PictureSearch &result) {
    result.file = file;
    try {
        const engineering::PictureFile picture_file = engineering::PictureFile::open(file);
        const auto dimensions = picture_file.dimensions();
        const Reservation reserved(budget, picture_file.bytes() + search_overhead +
                                               search_bytes_per_pixel * dimensions.width * dimensions.height);
        engineering::RgbImage picture = picture_file.decode(&result.damage);
        result.size = {picture.width, picture.height};
        result.search = find_board(picture, board);
    } catch (const engineering::ImageFileError &error) {
        result.unreadable = error.what();
    } catch (const std::exception &error) {
        // OpenCV's own exceptions, or memory: this picture only.
        result.unreadable = "cannot search " + file + ": " + error.what();
    }
}

} // namespace

std::vector<PictureSearch> search_pictures(const std::vector<std::string> &files, const BoardGeometry &board,
                                           unsigned jobs) {
    // The pictures' buffers are larger than glibc's mmap threshold, which
    // then rises to their size and leaves the freed buffers in the heap,
    // where the next picture's do not fit: memory grew with every picture.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    std::vector<PictureSearch> results(files.size());
    // Chosen workers hold what they take; one per CPU is bounded by memory,
    // not by the CPUs of the machine.
    MemoryBudget budget(default_search_memory);
    MemoryBudget *bounded = jobs == 0 ? &budget : nullptr;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < files.size();)
            search_one(files[i], board, bounded, results[i]);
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
