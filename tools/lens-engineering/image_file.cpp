/*
 * Reads pictures into RgbImage and writes them out through gdk-pixbuf, allowing for input that is
 * too large, cut off or changing. PictureFile::open loads the bytes and takes only the size from
 * the header; decode then runs a second Loader over the same bytes, which must give that size
 * again. While feed pushes data, the loader's signals record size and progress in the Loader
 * object; close has to follow before failure and damage are final. Writing chooses a format by the
 * extension, encodes in memory and then replaces the file. Failures are thrown as ImageFileError.
 */
#include "lens-engineering/image_file.hpp"

#include "lens-engineering/pixbuf_handle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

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
            // Rows may be padded, so the stride and not width times channels leads to the next
            // one: with 3 RGB pixels in a stride of 12, pixel (1, 2) starts at byte 2*12 + 3 = 27.
            // The products are taken as size_t to keep large pictures from overflowing int. A
            // fourth channel, alpha, is skipped.
            const guint8 *p = pixels + std::size_t(y) * std::size_t(stride) + std::size_t(x) * std::size_t(channels);
            image.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), {p[0], p[1], p[2]});
        }
    return image;
}

// The extension after the last '.' of the file name, lower-cased; "" when
// there is none.
std::string extension_of(const std::string &path) {
    // Only the file name counts, so a dot in a directory's name is no extension: "a.b/photo" has
    // none.
    const String name(g_path_get_basename(path.c_str()));
    const char *dot = std::strrchr(name.get(), '.');
    // A leading dot marks a hidden file: ".png" has no extension, while "photo.JPG" gives "jpg".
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
    // Takes over the buffer before the result is tested, so it is freed on every way out.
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
    // gdk_pixbuf_new gives null when it can't allocate the pixels.
    if (!pixbuf)
        throw ImageFileError("cannot make a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                             " picture for " + path);
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    guint8 *pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    // The samples are packed at 3 bytes a pixel, while the pixbuf may pad its rows. Each row is
    // therefore copied by itself: at a width of 5, 15 bytes are copied, and the next row may start
    // at 16.
    const std::size_t row = std::size_t{image.width} * 3;
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(pixels + y * stride, image.samples.data() + y * row, row);
    save(pixbuf.get(), path, format);
    return format;
}

// A gdk-pixbuf loader fed from memory. Once the header has given the size,
// a picture beyond the limits (or other than `expected`) is not decoded:
// asked for a size of 0x0, the loaders allocate nothing.
class Loader {
  public:
    // Without `expected` only the header is wanted, and on_size stops the loader there. The
    // signals get `this` as their data, so the object must stay where it is.
    explicit Loader(std::optional<ImageDimensions> expected) : expected_(expected), loader_(gdk_pixbuf_loader_new()) {
        g_signal_connect(loader_, "size-prepared", G_CALLBACK(on_size), this);
        g_signal_connect(loader_, "area-updated", G_CALLBACK(on_area), this);
    }
    // gdk-pixbuf wants a loader closed before its last reference goes; close does nothing if that
    // has already happened.
    ~Loader() {
        close();
        g_object_unref(loader_);
    }
    // A copy would release the same loader twice, and the signals would still point at the first
    // object.
    Loader(const Loader &) = delete;
    Loader &operator=(const Loader &) = delete;

    // Until `enough` bytes are fed, the header has given a size that is
    // refused, or the loader fails.
    void feed(const std::vector<uint8_t> &bytes, std::size_t enough) {
        constexpr std::size_t chunk = 64 * 1024;
        // `enough` must not exceed bytes.size(), or the subtraction below would wrap. A refusal or
        // failure is noticed between chunks: 150000 bytes go in as 65536, 65536 and 18928.
        for (std::size_t at = 0; at < enough && !refused_ && !failed_; at += chunk) {
            const std::size_t length = std::min(chunk, bytes.size() - at);
            if (!gdk_pixbuf_loader_write(loader_, bytes.data() + at, length, error_.out()))
                failed_ = true;
        }
    }
    void close() {
        if (closed_)
            return;
        // Set before the loader is closed, so a second call, such as the destructor's, returns at
        // once.
        closed_ = true;
        Error error;
        // An error from feed came first and says more, so one found on closing is kept only if
        // there was none.
        if (!gdk_pixbuf_loader_close(loader_, error.out()) && !failed_) {
            failed_ = true;
            error_ = std::move(error);
        }
    }

    // Set even for a picture refused as too large, so having a size does not mean it was accepted.
    std::optional<ImageDimensions> size() const { return size_; }
    // Never a picture that was refused from its header.
    GdkPixbuf *pixbuf() const { return refused_ ? nullptr : gdk_pixbuf_loader_get_pixbuf(loader_); }
    // The refusal goes first, because stopping a loader early can also make it report an error of
    // its own. An empty text means that it stopped on purpose after the header.
    std::string failure() const {
        if (refused_)
            return refused_text_;
        return error_ ? error_->message : "not a picture gdk-pixbuf reads";
    }
    // Why a decoded picture is not whole: the loader's own complaint, rows
    // never decoded, or a JPEG stream without its end (gdk-pixbuf fills
    // the missing rows of a cut-off JPEG and says nothing); empty when it
    // is whole.
    std::string damage(const std::vector<uint8_t> &bytes) const {
        if (failed_)
            return std::string("decoded only in part: ") + (error_ ? error_->message : "the loader failed");
        // If the last update ended at row 300 of 480, the text says that only 300 of its 480 rows
        // are in the file.
        if (size_ && bottom_ < static_cast<int>(size_->height))
            return "cut off: only " + std::to_string(bottom_) + " of its " + std::to_string(size_->height) +
                   " rows are in the file";
        if (is_jpeg() && !ends_jpeg(bytes))
            return "cut off: the JPEG stream has no end";
        return "";
    }

  private:
    // Runs inside gdk_pixbuf_loader_write or close, once the header is read. It notes the size
    // first and then looks for a reason to refuse: no size, beyond the limits, not the expected
    // one, or nothing but the header wanted.
    static void on_size(GdkPixbufLoader *loader, int width, int height, gpointer data) {
        auto *self = static_cast<Loader *>(data);
        if (width <= 0 || height <= 0) {
            self->refuse("its header gives no size");
        } else {
            const ImageDimensions size{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
            self->size_ = size;
            // The product is taken in 64 bits, since two 32-bit sides can multiply to more than 32
            // bits hold.
            if (size.width > largest_picture_side || size.height > largest_picture_side ||
                uint64_t{size.width} * size.height > largest_picture_pixels)
                self->refuse("its header gives " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                             ", more than " + std::to_string(largest_picture_side) + " pixels a side or " +
                             std::to_string(largest_picture_pixels >> 20) + " megapixels");
            else if (self->expected_ &&
                     (self->expected_->width != size.width || self->expected_->height != size.height))
                self->refuse("not the size its header gives");
            else if (!self->expected_)
                self->refuse(""); // only the header was asked for
        }
        // The size can be changed only from within this signal, before the loader makes its
        // picture.
        if (self->refused_)
            gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
    // Takes the maximum because updates needn't run from top to bottom: an interlaced picture
    // passes over its rows repeatedly.
    static void on_area(GdkPixbufLoader *, int, int y, int, int height, gpointer data) {
        auto *self = static_cast<Loader *>(data);
        self->bottom_ = std::max(self->bottom_, y + height);
    }
    void refuse(std::string why) {
        refused_ = true;
        refused_text_ = std::move(why);
    }
    bool is_jpeg() const {
        // Null as long as the loader hasn't recognised a format.
        GdkPixbufFormat *format = gdk_pixbuf_loader_get_format(loader_);
        if (!format)
            return false;
        const String name(gdk_pixbuf_format_get_name(format));
        return std::strcmp(name.get(), "jpeg") == 0;
    }
    // The end-of-image marker last, but for padding after it.
    static bool ends_jpeg(const std::vector<uint8_t> &bytes) {
        // Zero bytes at the end are passed over: a stream ending in ff d9 00 00 still counts as
        // complete, and one of zeros only leaves end at 0 and does not.
        std::size_t end = bytes.size();
        while (end > 0 && bytes[end - 1] == 0)
            --end;
        return end >= 2 && bytes[end - 2] == 0xff && bytes[end - 1] == 0xd9;
    }

    std::optional<ImageDimensions> expected_;
    GdkPixbufLoader *loader_;
    Error error_;
    // failed_ is gdk-pixbuf's verdict, refused_ this class's own; either one ends feed.
    bool failed_ = false, closed_ = false, refused_ = false;
    std::string refused_text_;
    std::optional<ImageDimensions> size_;
    // One past the lowest row updated so far, which makes it comparable with the height.
    int bottom_ = 0;
};

// The size the header gives, decoding nothing: the loader is fed until it
// has read the header and refused to go on.
ImageDimensions header_dimensions(const std::string &path, const std::vector<uint8_t> &bytes) {
    Loader loader(std::nullopt);
    loader.feed(bytes, bytes.size());
    loader.close();
    const auto size = loader.size();
    if (!size) {
        const std::string failure = loader.failure();
        throw ImageFileError("cannot read " + path + ": " + (failure.empty() ? "its header gives no size" : failure));
    }
    // Catches a size that was read but lies beyond the limits. A picture within them was refused
    // with an empty text and passes.
    if (const std::string failure = loader.failure(); !failure.empty())
        throw ImageFileError("cannot read " + path + ": " + failure);
    return *size;
}

} // namespace

PictureFile PictureFile::open(const std::string &path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file)
        throw ImageFileError("cannot read " + path + ": " + g_strerror(errno));
    // Asks about the open descriptor, not the path, so the file tested is the one read even if the
    // path is replaced in between.
    struct stat status = {};
    if (fstat(file.get(), &status) != 0)
        throw ImageFileError("cannot read " + path + ": " + g_strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw ImageFileError("cannot read " + path + ": not a regular file");
    if (static_cast<uint64_t>(status.st_size) > largest_picture_file)
        throw ImageFileError("cannot read " + path + ": larger than " + std::to_string(largest_picture_file >> 20) +
                             " MiB");
    // One byte more than the size, to see a file that grew meanwhile.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    // read may return less than asked for or be interrupted, hence the loop. A file of 1000 bytes
    // gets a buffer of 1001: it fills 1000, then read gives 0 and the loop ends.
    while (filled < bytes.size()) {
        const ssize_t got = read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ImageFileError("cannot read " + path + ": " + g_strerror(errno));
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // The extra byte was filled, so the file has outgrown its size from fstat. One that shrank is
    // cut to what was read.
    if (filled == bytes.size())
        throw ImageFileError("cannot read " + path + ": it changes while it is read");
    bytes.resize(filled);
    const ImageDimensions dimensions = header_dimensions(path, bytes);
    return PictureFile(path, std::move(bytes), dimensions);
}

// A damaged picture is an error unless the caller passes `damage`; then the text goes there and
// the picture is returned as far as it was decoded. For a whole picture the text is cleared, so an
// old one can't linger.
RgbImage PictureFile::decode(std::string *damage) const {
    Loader loader(dimensions_);
    loader.feed(bytes_, bytes_.size());
    loader.close();
    // Still belongs to the loader, which must live until from_pixbuf has copied the pixels.
    GdkPixbuf *pixbuf = loader.pixbuf();
    if (!pixbuf)
        throw ImageFileError("cannot read " + path_ + ": " + loader.failure());
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3)
        throw ImageFileError("cannot read " + path_ + ": not an 8-bit RGB picture");
    if (static_cast<uint32_t>(gdk_pixbuf_get_width(pixbuf)) != dimensions_.width ||
        static_cast<uint32_t>(gdk_pixbuf_get_height(pixbuf)) != dimensions_.height)
        throw ImageFileError("cannot read " + path_ + ": not the size its header gives");
    std::string what = loader.damage(bytes_);
    if (!what.empty()) {
        if (!damage)
            throw ImageFileError("cannot read " + path_ + ": " + what);
        *damage = std::move(what);
    } else if (damage) {
        damage->clear();
    }
    return from_pixbuf(pixbuf);
}

RgbImage read_image(const std::string &path, std::string *damage) { return PictureFile::open(path).decode(damage); }

// Returns gdk-pixbuf's name for the format, which can differ from the extension: "photo.jpg" gives
// "jpeg". A path without an extension is written as PNG.
std::string image_format_for(const std::string &path) {
    const std::string extension = extension_of(path);
    if (extension.empty())
        return "png";
    std::string writable;
    // g_slist_free releases the list alone; the formats in it belong to gdk-pixbuf.
    const std::unique_ptr<GSList, decltype(&g_slist_free)> formats(gdk_pixbuf_get_formats(), g_slist_free);
    std::string found;
    for (GSList *item = formats.get(); item; item = item->next) {
        auto *format = static_cast<GdkPixbufFormat *>(item->data);
        if (!gdk_pixbuf_format_is_writable(format))
            continue;
        const String name(gdk_pixbuf_format_get_name(format));
        const Handle<char *> extensions(gdk_pixbuf_format_get_extensions(format));
        // The array ends with a null pointer. The loop goes on after a match, and the first one
        // found is kept; `writable` gathers every extension for the error text.
        for (char **e = extensions.get(); e && *e; ++e) {
            writable += std::string(writable.empty() ? "." : ", .") + *e;
            if (found.empty() && extension == *e)
                found = name.get();
        }
    }
    if (found.empty())
        throw ImageFileError(path + ": ." + extension + " is not the extension of a format this tool writes (" +
                             writable + ")");
    return found;
}

// The format is settled before any pixels are copied, so an unknown extension fails with the old
// file untouched.
std::string write_image(const RgbImage &image, const std::string &path) {
    return write_in(image, path, image_format_for(path));
}

// PNG whatever the path's extension says.
void write_png(const RgbImage &image, const std::string &path) { write_in(image, path, "png"); }

} // namespace lc::engineering
