#include "soak/heap_trend.hpp"

#include "soak/memory_in_use.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lc::test {
namespace {

// The "Threads:" line of /proc/self/status; read without allocating.
int thread_count() {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    int threads = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Threads: %d", &threads) == 1)
            break;
    std::fclose(status);
    return threads;
}

// The heap once it holds still. A call's reply can reach the caller before
// the threads that carried it (the bus library's, the fake service's) have
// freed their copies, which puts a kilobyte or two in or out of a sample at
// random; the reading is taken again until two in a row, a millisecond
// apart, agree.
std::size_t settled_heap_in_use() {
    std::size_t previous = heap_in_use();
    for (int attempt = 0; attempt < 200; ++attempt) {
        g_usleep(1000);
        const std::size_t now = heap_in_use();
        if (now == previous)
            return now;
        previous = now;
    }
    return previous;
}

} // namespace

void HeapTrend::sample(long cycle) {
    const double threads = thread_count();
    points_.push_back({static_cast<double>(cycle), threads, static_cast<double>(settled_heap_in_use())});
}

// Least squares of bytes = a + b·cycle + c·threads, on deviations from the
// means; with a constant thread count it is the plain slope of bytes
// against cycle.
HeapTrend::Fit HeapTrend::fit() const {
    Fit result;
    const double n = static_cast<double>(points_.size());
    if (points_.size() < 3)
        return result;
    double mean_cycle = 0, mean_threads = 0, mean_bytes = 0;
    for (const Point &p : points_) {
        mean_cycle += p.cycle / n;
        mean_threads += p.threads / n;
        mean_bytes += p.bytes / n;
    }
    double cc = 0, tt = 0, ct = 0, cb = 0, tb = 0;
    for (const Point &p : points_) {
        const double c = p.cycle - mean_cycle, t = p.threads - mean_threads, b = p.bytes - mean_bytes;
        cc += c * c;
        tt += t * t;
        ct += c * t;
        cb += c * b;
        tb += t * b;
    }
    const double determinant = cc * tt - ct * ct;
    if (tt == 0 || std::fabs(determinant) <= 1e-9 * cc * tt) {
        result.per_cycle = cc > 0 ? cb / cc : 0;
        return result;
    }
    result.per_cycle = (cb * tt - tb * ct) / determinant;
    result.per_thread = (tb * cc - cb * ct) / determinant;
    return result;
}

double HeapTrend::bytes_per_cycle() const { return fit().per_cycle; }

std::string HeapTrend::summary() const {
    if (points_.empty())
        return "no samples";
    const Fit f = fit();
    double fewest = points_.front().threads, most = fewest;
    for (const Point &p : points_) {
        fewest = std::min(fewest, p.threads);
        most = std::max(most, p.threads);
    }
    char text[200];
    if (fewest == most)
        std::snprintf(text, sizeof text, "%zu samples, %.0f to %.0f bytes, %.0f threads, %+.4f bytes per cycle",
                      points_.size(), points_.front().bytes, points_.back().bytes, most, f.per_cycle);
    else
        std::snprintf(text, sizeof text,
                      "%zu samples, %.0f to %.0f bytes, %.0f to %.0f threads (%+.0f bytes each), %+.4f bytes per cycle",
                      points_.size(), points_.front().bytes, points_.back().bytes, fewest, most, f.per_thread,
                      f.per_cycle);
    return text;
}

} // namespace lc::test
