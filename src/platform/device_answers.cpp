/*
 * Keeps one process-wide set of answers, empty until set, which the setter replaces whole and the
 * getter returns by reference.
 */
#include "platform/device_answers.hpp"

namespace lc {
namespace {

std::optional<DeviceAnswers> &fixed_answers() {
    static std::optional<DeviceAnswers> answers;
    return answers;
}

} // namespace

void set_device_answers(std::optional<DeviceAnswers> answers) { fixed_answers() = std::move(answers); }

const std::optional<DeviceAnswers> &device_answers() { return fixed_answers(); }

} // namespace lc
