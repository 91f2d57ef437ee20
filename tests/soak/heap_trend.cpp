#include "soak/heap_trend.hpp"

#include "soak/memory_in_use.hpp"

#include <cstdio>

namespace lc::test {

void HeapTrend::sample(long cycle) {
    points_.push_back({static_cast<double>(cycle), static_cast<double>(heap_in_use())});
}

double HeapTrend::bytes_per_cycle() const {
    const double n = static_cast<double>(points_.size());
    if (points_.size() < 2)
        return 0;
    double mean_cycle = 0, mean_bytes = 0;
    for (const Point &p : points_) {
        mean_cycle += p.cycle / n;
        mean_bytes += p.bytes / n;
    }
    double covariance = 0, variance = 0;
    for (const Point &p : points_) {
        covariance += (p.cycle - mean_cycle) * (p.bytes - mean_bytes);
        variance += (p.cycle - mean_cycle) * (p.cycle - mean_cycle);
    }
    return variance > 0 ? covariance / variance : 0;
}

std::string HeapTrend::summary() const {
    if (points_.empty())
        return "no samples";
    char text[160];
    std::snprintf(text, sizeof text, "%zu samples, %.0f to %.0f bytes, %+.4f bytes per cycle", points_.size(),
                  points_.front().bytes, points_.back().bytes, bytes_per_cycle());
    return text;
}

} // namespace lc::test
