#include "lens-engineering/image_file.hpp"

#include "lens-engineering/pixbuf_handle.hpp"

#include <cstring>

namespace lc::engineering {
namespace {

std::string message_of(const Error &error) { return error ? error->message : "unknown error"; }

// Only 8-bit RGB and RGBA exist in gdk-pixbuf's memory format.
RgbImage from_pixbuf(GdkPixbuf *pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8 *pixels = gdk_pixbuf_read_pixels(pixbuf);
    RgbImage image(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guint8 *p = pixels + std::size_t(y) * std::size_t(stride) + std::size_t(x) * std::size_t(channels);
            image.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), {p[0], p[1], p[2]});
        }
    return image;
}

} // namespace

RgbImage read_image(const std::string &path) {
    Error error;
    Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
    if (!pixbuf)
        throw ImageFileError("cannot read " + path + ": " + message_of(error));
    if (gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || gdk_pixbuf_get_n_channels(pixbuf.get()) < 3)
        throw ImageFileError("cannot read " + path + ": not an 8-bit RGB picture");
    return from_pixbuf(pixbuf.get());
}

void write_png(const RgbImage &image, const std::string &path) {
    Pixbuf pixbuf(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(image.width), static_cast<int>(image.height)));
    if (!pixbuf)
        throw ImageFileError("cannot make a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                             " picture for " + path);
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    guint8 *pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    const std::size_t row = std::size_t{image.width} * 3;
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(pixels + y * stride, image.samples.data() + y * row, row);
    Error error;
    if (!gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", error.out(), nullptr))
        throw ImageFileError("cannot write " + path + ": " + message_of(error));
}

} // namespace lc::engineering
