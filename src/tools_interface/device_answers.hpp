// The tools' door to the device-answer seam: the answers of the camera's
// device-information and image-control services, which a tool without a
// camera around it supplies itself.
#pragma once

#include "platform/device_answers.hpp"
