/*
 * Moves pictures between disk and RgbImage by way of gdk-pixbuf. Reading decodes into a pixbuf,
 * checks its layout and copies out packed RGB rows. Writing copies the rows into a new pixbuf,
 * encodes it in memory and only then touches the file, so a failed encoding leaves an existing
 * file as it was. When the name decides the format, that is settled before a pixbuf is made.
 * Failures leave as ImageFileError carrying the path.
 */
#include "lens-engineering/image_file.hpp"

#include "lens-engineering/pixbuf_handle.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace lc::engineering {
namespace {

// An error left unset still yields a text, so callers can append the result without a check.
std::string message_of(const Error &error) { return error ? error->message : "unknown error"; }

// Only 8-bit RGB and RGBA exist in gdk-pixbuf's memory format.
RgbImage from_pixbuf(GdkPixbuf *pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8 *pixels = gdk_pixbuf_read_pixels(pixbuf);
    RgbImage image(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows start stride bytes apart, which can be more than width * channels because of
            // padding. A pixel advances by 3 or 4 bytes, and the fourth, alpha, is not read.
            const guint8 *p = pixels + std::size_t(y) * std::size_t(stride) + std::size_t(x) * std::size_t(channels);
            image.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), {p[0], p[1], p[2]});
        }
    return image;
}

// The extension after the last '.' of the file name, lower-cased; "" when
// there is none.
std::string extension_of(const std::string &path) {
    // Only the base name is searched, so a dot in a directory name, as in "a.b/photo", counts for
    // nothing.
    const String name(g_path_get_basename(path.c_str()));
    const char *dot = std::strrchr(name.get(), '.');
    // A leading dot marks a hidden file: ".png" has no extension. "photo." gives "" too, from the
    // empty text after its dot.
    if (!dot || dot == name.get())
        return "";
    const String lower(g_ascii_strdown(dot + 1, -1));
    return lower.get();
}

void save(GdkPixbuf *pixbuf, const std::string &path, const std::string &format) {
    gchar *buffer = nullptr;
    gsize size = 0;
    Error error;
    const bool encoded = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format.c_str(), error.out(), nullptr);
    // Takes the buffer before the check below, so that it has an owner on the throwing path too.
    const String owned(buffer);
    if (!encoded)
        throw ImageFileError("cannot write " + path + ": " + message_of(error));
    // A temporary file renamed over the old one.
    if (!g_file_set_contents(path.c_str(), owned.get(), static_cast<gssize>(size), error.out()))
        throw ImageFileError("cannot write " + path + ": " + message_of(error));
}

std::string write_in(const RgbImage &image, const std::string &path, const std::string &format) {
    Pixbuf pixbuf(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(image.width), static_cast<int>(image.height)));
    if (!pixbuf)
        throw ImageFileError("cannot make a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                             " picture for " + path);
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    guint8 *pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    // RgbImage rows are packed while the pixbuf's may be padded, so each row is copied by itself:
    // at width 5 a row holds 15 bytes, but gdk-pixbuf spaces the rows 16 apart.
    const std::size_t row = std::size_t{image.width} * 3;
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(pixels + y * stride, image.samples.data() + y * row, row);
    save(pixbuf.get(), path, format);
    return format;
}

} // namespace

ImageDimensions read_image_dimensions(const std::string &path) {
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height)) {
        // The header query reports no reason for failing, so the file is opened here only to tell
        // one that cannot be opened, which errno explains, from one whose format is not
        // recognised.
        const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        throw ImageFileError("cannot read " + path + ": " +
                             (file ? std::string("not a picture gdk-pixbuf reads") : g_strerror(errno)));
    }
    if (width <= 0 || height <= 0)
        throw ImageFileError("cannot read " + path + ": its header gives no size");
    return {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

RgbImage read_image(const std::string &path) {
    Error error;
    Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
    if (!pixbuf)
        throw ImageFileError("cannot read " + path + ": " + message_of(error));
    // from_pixbuf reads three one-byte samples per pixel, so other layouts must be turned away
    // before it runs.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || gdk_pixbuf_get_n_channels(pixbuf.get()) < 3)
        throw ImageFileError("cannot read " + path + ": not an 8-bit RGB picture");
    return from_pixbuf(pixbuf.get());
}

std::string image_format_for(const std::string &path) {
    const std::string extension = extension_of(path);
    if (extension.empty())
        return "png";
    std::string writable;
    // gdk-pixbuf keeps the formats; only the list itself is the caller's, hence g_slist_free
    // without freeing the items.
    const std::unique_ptr<GSList, decltype(&g_slist_free)> formats(gdk_pixbuf_get_formats(), g_slist_free);
    std::string found;
    for (GSList *item = formats.get(); item; item = item->next) {
        auto *format = static_cast<GdkPixbufFormat *>(item->data);
        if (!gdk_pixbuf_format_is_writable(format))
            continue;
        const String name(gdk_pixbuf_format_get_name(format));
        const Handle<char *> extensions(gdk_pixbuf_format_get_extensions(format));
        for (char **e = extensions.get(); e && *e; ++e) {
            writable += std::string(writable.empty() ? "." : ", .") + *e;
            // The first match wins, but the loop runs on so that the error can list the writable
            // extensions. "A.JPG" is compared as "jpg" and yields "jpeg".
            if (found.empty() && extension == *e)
                found = name.get();
        }
    }
    if (found.empty())
        throw ImageFileError(path + ": ." + extension + " is not the extension of a format this tool writes (" +
                             writable + ")");
    return found;
}

std::string write_image(const RgbImage &image, const std::string &path) {
    return write_in(image, path, image_format_for(path));
}

void write_png(const RgbImage &image, const std::string &path) { write_in(image, path, "png"); }

} // namespace lc::engineering
