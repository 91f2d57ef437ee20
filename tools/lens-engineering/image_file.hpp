// Pictures on disk, through gdk-pixbuf: any format it reads, PNG written.
#pragma once

#include "lens-engineering/rgb_image.hpp"

#include <stdexcept>
#include <string>

namespace lc::engineering {

struct ImageFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Alpha is dropped. Throws ImageFileError naming the file.
RgbImage read_image(const std::string &path);
void write_png(const RgbImage &image, const std::string &path);

} // namespace lc::engineering
