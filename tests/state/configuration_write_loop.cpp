// Rewrites the configuration under the given root forever, cycling the mode
// through 1, 2, 0, until it is killed.
#include "lens_correction.h"
#include "platform/device_answers.hpp"
#include "platform/file_root.hpp"
#include "platform/log.hpp"

#include <cstdio>

namespace {

void drop_message(int, const char *) noexcept {}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    lc::set_log_sink(drop_message);
    lc::set_file_root(argv[1]);
    lc::set_device_answers(lc::DeviceAnswers{"Dome Camera 2", "quib-p1"});
    if (lens_correction_init() != 0)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    for (uint32_t i = 1;; ++i) {
        if (lens_correction_set_mode(i % 3) != 0)
            return 1;
    }
}
