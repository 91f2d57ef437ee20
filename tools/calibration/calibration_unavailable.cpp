// calibrate in a build without OpenCV: the command is there, and says why
// it cannot run.
#include "common/command_errors.hpp"
#include "lens-correction/subcommands.hpp"

namespace lc::tools {

int run_calibrate(int, char **) {
    throw Failure("this lens-correction was built without calibrate (the build option -Dcalibration, which "
                  "needs OpenCV)");
}

} // namespace lc::tools
