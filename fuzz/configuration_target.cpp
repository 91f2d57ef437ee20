// The configuration load on arbitrary file contents: a failed load leaves the
// file as it was; a successful one writes a file that loads again.
#include "fuzz_root.hpp"

#include "lens_correction.h"
#include "platform/device_answers.hpp"
#include "state/configuration.hpp"
#include "state/device_identification.hpp"
#include "state/state.hpp"

#include <cstdlib>

namespace {

constexpr const char *configuration = "/etc/lens_correction/f1/fuzz-unit.conf";

void prepare_device() {
    static bool prepared = false;
    if (prepared)
        return;
    const std::string info = "product-number = F1\n";
    lc::fuzz::write_file(lc::product_info_path, reinterpret_cast<const uint8_t *>(info.data()), info.size());
    lc::set_device_answers(lc::DeviceAnswers{"Fuzz Unit", "quib-fuzz"});
    prepared = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    prepare_device();
    lc::fuzz::write_file(configuration, data, size);
    const std::string before(reinterpret_cast<const char *>(data), size);
    if (lens_correction_init() != 0) {
        if (lc::fuzz::read_file(configuration) != before)
            std::abort(); // a failed load changed the file
    } else {
        if (lc::write_configuration_file() != 0 || lens_correction_update() != 0)
            std::abort(); // what the writer saved does not load again
    }
    lens_correction_free();
    lc::lens_state = lc::LensCorrectionState{};
    return 0;
}
