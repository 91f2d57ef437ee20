// The board searched for in many pictures at once: one picture per worker
// in memory at a time, and only the corners kept, so that memory follows
// the workers, not the pictures.
#pragma once

#include "calibration/board_corners.hpp"

#include <sched.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lc::calibration {

struct PictureSearch {
    std::string file;
    ImageSize size;
    BoardSearch search;
    std::optional<std::string> unreadable; // why the file is no picture
    std::string damage;                    // why it decoded only in part
};

// The workers for `pictures`: `jobs` when not 0, else one for each CPU the
// process may run on (`allowed`, its affinity); never more than the
// pictures, and at least one.
unsigned worker_count(unsigned jobs, const cpu_set_t &allowed, std::size_t pictures);

// The CPUs this process may run on; every CPU when the kernel does not
// say.
cpu_set_t allowed_cpus();

// What the searches of one worker per CPU may hold at once, about: a
// machine of many CPUs runs fewer of them on large pictures.
inline constexpr uint64_t default_search_memory = uint64_t{400} << 20;

// In the order of `files`; `jobs` as worker_count takes it.
std::vector<PictureSearch> search_pictures(const std::vector<std::string> &files, const BoardGeometry &board,
                                           unsigned jobs = 0);

} // namespace lc::calibration
