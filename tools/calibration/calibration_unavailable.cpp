// calibrate in a build without OpenCV: not in the list of commands, and
// named anyway, it says why it cannot run.
#include "common/reporting.hpp"
#include "lens-correction/subcommands.hpp"

namespace lc::tools {

namespace {

int unavailable(const std::string &, int, char **) {
    throw Failure("this lens-correction was built without calibrate (the build option -Dcalibration, which "
                  "needs OpenCV)");
}

} // namespace

const Command calibrate_command{"calibrate", nullptr, {}, nullptr, unavailable};

} // namespace lc::tools
