#include "platform/file_root.hpp"
#include "platform/log.hpp"
#include "state/device_identification.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace lc {
namespace {

constexpr const char *step = "get_FW_product_name";
constexpr std::string_view product_number_key = "product-number = ";
constexpr std::string_view separators = " \n\t";
constexpr std::size_t product_number_capacity = 31; // 30 characters and the NUL

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const noexcept { return fd_; }

  private:
    int fd_;
};

// The whole file as text, cut at its first NUL as a C string would be.
std::optional<std::string> read_product_info() {
    const std::string path = rooted_path(product_info_path);
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        log_message(LOG_ERR, "%s: Error when opening %s", step, product_info_path);
        return std::nullopt;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || info.st_size <= 0) {
        log_message(LOG_ERR, "%s: Allocation of buffer failed", step);
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t n = read(fd.get(), text.data() + filled, text.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled == 0) {
        log_message(LOG_ERR, "%s: Error reading %s", step, product_info_path);
        return std::nullopt;
    }
    text.resize(std::strlen(text.c_str()));
    return text;
}

} // namespace

std::optional<std::string> get_FW_product_name() {
    const std::optional<std::string> text = read_product_info();
    if (!text)
        return std::nullopt;
    const std::string_view view(*text);
    const std::size_t key = view.find(product_number_key);
    if (key == std::string_view::npos) {
        log_message(LOG_ERR, "%s: no product-number in %s", step, product_info_path);
        return std::nullopt;
    }
    const std::string_view rest = view.substr(key + product_number_key.size());
    const std::size_t begin = rest.find_first_not_of(separators);
    const std::string_view value =
        begin == std::string_view::npos ? std::string_view{} : rest.substr(begin, rest.find_first_of(separators, begin) - begin);
    if (value.empty() || value.size() >= product_number_capacity) {
        log_message(LOG_ERR, "%s: workstr too long", step);
        return std::nullopt;
    }
    std::string number(value);
    for (char &c : number)
        c = g_ascii_tolower(c);
    return number;
}

} // namespace lc
