// Files that pose as pictures, for the tests of the commands that read
// pictures: a PNG that is only a header, and a FIFO that a reader which
// waits on it would wait on for ever.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace lc::test {

// A PNG of a width and height whose header is all there is: decoding it
// fails, so that only a reader of the header can tell its size.
inline std::string png_header_only(uint32_t width, uint32_t height) {
    std::string ihdr = "IHDR";
    for (const uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += static_cast<char>((side >> shift) & 0xff);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    uint32_t crc = 0xffffffffu;                     // PNG's CRC-32 of the chunk's type and data
    for (const char byte : ihdr) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png += ihdr;
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>((crc >> shift) & 0xff);
    // The start of the pixel data, where a reader knows the header whole;
    // then the file ends.
    png += std::string("\x00\x00\x10\x00IDAT\x78\x9c", 10);
    return png;
}

// A FIFO at `path` with a writer that waits for a reader, opens, and
// closes at once, again and again: a command that waits on opening the
// FIFO is let go (and sees an empty file) instead of hanging the test, and
// one that refuses it leaves the writer to be let go by the destructor.
class FifoWithWriter {
  public:
    explicit FifoWithWriter(std::string path) : path_(std::move(path)) {
        if (mkfifo(path_.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make the FIFO " + path_);
        writer_ = std::thread([this] {
            while (!done_) {
                const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0)
                    close(fd);
                // Not to spin while a reader keeps it open.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~FifoWithWriter() {
        done_ = true;
        // A reader that does not wait lets the writer's open return.
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (fd >= 0)
            close(fd);
    }
    FifoWithWriter(const FifoWithWriter &) = delete;
    FifoWithWriter &operator=(const FifoWithWriter &) = delete;

    const std::string &path() const { return path_; }

  private:
    std::string path_;
    std::atomic<bool> done_{false};
    std::thread writer_;
};

} // namespace lc::test
