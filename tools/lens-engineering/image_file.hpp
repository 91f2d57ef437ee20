// Pictures on disk, through gdk-pixbuf: any format it reads, checked
// before it is decoded; written in the format the file name says, by
// replacing the file in one step.
#pragma once

#include "lens-engineering/rgb_image.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace lc::engineering {

struct ImageFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ImageDimensions {
    uint32_t width = 0;
    uint32_t height = 0;
};

// What a picture may be before it is decoded: far beyond any sensor, and
// within what memory takes for a few pictures at once.
inline constexpr uint64_t largest_picture_file = uint64_t{512} << 20;
inline constexpr uint32_t largest_picture_side = 16384;
inline constexpr uint64_t largest_picture_pixels = uint64_t{1} << 27;

// A picture file read whole into memory, refused unless it is a regular
// file of at most largest_picture_file bytes whose header gives a size
// within the limits above. What is decoded is the bytes checked, so that
// a file replaced in between cannot slip past the checks.
class PictureFile {
  public:
    // Throws ImageFileError naming the file. Opened without blocking: a
    // FIFO or a device is refused, not waited on.
    static PictureFile open(const std::string &path);

    const std::string &path() const { return path_; }
    std::size_t bytes() const { return bytes_.size(); }
    // As the header gives it, without decoding the picture.
    ImageDimensions dimensions() const { return dimensions_; }
    // Alpha is dropped. A picture that decodes only in part (cut off, or
    // damaged) is refused unless `damage` is given, which then says what
    // is wrong, or is empty for a whole picture. Throws ImageFileError
    // naming the file.
    RgbImage decode(std::string *damage = nullptr) const;

  private:
    PictureFile(std::string path, std::vector<uint8_t> bytes, ImageDimensions dimensions)
        : path_(std::move(path)), bytes_(std::move(bytes)), dimensions_(dimensions) {}

    std::string path_;
    std::vector<uint8_t> bytes_;
    ImageDimensions dimensions_;
};

// PictureFile::open(path).decode(damage).
RgbImage read_image(const std::string &path, std::string *damage = nullptr);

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
