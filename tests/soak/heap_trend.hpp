// Heap samples over a long run, judged by their trend: the least-squares
// slope of the bytes in use against the cycle number. The difference of the
// last sample and the first mixes noise and one-off growth (a cache filled
// late, a buffer grown once) with steady growth; a slope over many samples
// shows the steady growth, which is what months of running multiply.
//
// GLib starts worker threads of its own as it needs them (for the
// asynchronous set-up of a connection, say) and keeps a few alive; each
// holds some heap for as long as it lives. The fit therefore takes the
// number of threads as a second variable, so that what arrives with a
// thread is not read as growth per cycle.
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

    // Records heap_in_use() and the process's thread count at `cycle`.
    void sample(long cycle);

    // Bytes per cycle; 0 with fewer than three samples.
    double bytes_per_cycle() const;
    std::size_t samples() const { return points_.size(); }
    // "<n> samples, <first> to <last> bytes, <threads>, <slope> bytes per
    // cycle", with the bytes per thread when the thread count varied.
    std::string summary() const;

  private:
    struct Point {
        double cycle;
        double threads;
        double bytes;
    };
    struct Fit {
        double per_cycle = 0;
        double per_thread = 0;
    };
    Fit fit() const;
    std::vector<Point> points_;
};

} // namespace lc::test
