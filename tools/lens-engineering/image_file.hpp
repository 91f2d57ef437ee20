// Pictures on disk, through gdk-pixbuf: any format it reads; written in the
// format the file name says, by replacing the file in one step.
#pragma once

#include "lens-engineering/rgb_image.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lc::engineering {

struct ImageFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ImageDimensions {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size a picture's header gives, without decoding the picture. Throws
// ImageFileError naming the file.
ImageDimensions read_image_dimensions(const std::string &path);
// Alpha is dropped. Throws ImageFileError naming the file.
RgbImage read_image(const std::string &path);

// The gdk-pixbuf format that the name's extension ("png", "jpg", "bmp"...)
// names, PNG for a name without one. Throws ImageFileError for an extension
// of no format gdk-pixbuf writes.
std::string image_format_for(const std::string &path);
// Written to a temporary file beside `path`, then renamed over it: a reader
// or a kill never sees a part of a picture. Returns the format's name.
// Throws ImageFileError naming the file.
std::string write_image(const RgbImage &image, const std::string &path);
// PNG whatever the name, replaced in one step as well.
void write_png(const RgbImage &image, const std::string &path);

} // namespace lc::engineering
