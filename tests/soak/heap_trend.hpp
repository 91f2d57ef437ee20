// Heap samples over a long run, judged by their trend: the least-squares
// slope of the bytes in use against the cycle number. The difference of the
// last sample and the first mixes noise and one-off growth (a cache filled
// late, a buffer grown once) with steady growth; a slope over many samples
// shows the steady growth, which is what months of running multiply.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lc::test {

class HeapTrend {
  public:
    // Room for the samples is made here, so that taking them allocates
    // nothing that a later sample would count.
    explicit HeapTrend(std::size_t expected_samples) { points_.reserve(expected_samples); }

    // Records heap_in_use() at `cycle`.
    void sample(long cycle);

    // Bytes per cycle; 0 with fewer than two samples.
    double bytes_per_cycle() const;
    std::size_t samples() const { return points_.size(); }
    // "<n> samples, <first> to <last> bytes, <slope> bytes per cycle".
    std::string summary() const;

  private:
    struct Point {
        double cycle;
        double bytes;
    };
    std::vector<Point> points_;
};

} // namespace lc::test
