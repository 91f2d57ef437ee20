/*
 * Creates a temporary directory, makes it the library's file root, and maps absolute firmware
 * paths into it by putting the root in front. The named helpers build on write and read, so
 * missing directories and failures are handled in one place. A failed write throws, whereas a
 * failed read gives an empty string.
 */
#include "harness/temp_root.hpp"

#include "base/handle.hpp"
#include "platform/file_root.hpp"
#include "simulation/file_tree.hpp"

#include <glib/gstdio.h>

#include <stdexcept>

namespace lc::test {

TempRoot::TempRoot() {
    String dir(g_dir_make_tmp("lens-correction-root-XXXXXX", nullptr));
    if (!dir)
        throw std::runtime_error("cannot create a temporary root");
    root_ = dir.get();
    set_file_root(root_.c_str());
}

TempRoot::~TempRoot() {
    // The file root is reset first, so that the library no longer points at the directory when it
    // is deleted.
    set_file_root(nullptr);
    remove_tree(root_);
}

void TempRoot::write(const std::string &absolute, const std::string &contents) const {
    const std::string path = under(absolute);
    String dir(g_path_get_dirname(path.c_str()));
    // The result is not looked at here; a directory that could not be made shows up as a failed
    // write below.
    g_mkdir_with_parents(dir.get(), 0755);
    if (!g_file_set_contents(path.c_str(), contents.data(), static_cast<gssize>(contents.size()), nullptr))
        throw std::runtime_error("cannot write " + path);
}

std::string TempRoot::read(const std::string &absolute) const {
    String contents;
    gsize length = 0;
    if (!g_file_get_contents(under(absolute).c_str(), contents.out(), &length, nullptr))
        return {};
    // The explicit length keeps zero bytes, which would otherwise cut the text short.
    return std::string(contents.get(), length);
}

bool TempRoot::exists(const std::string &absolute) const {
    return g_file_test(under(absolute).c_str(), G_FILE_TEST_EXISTS);
}

void TempRoot::write_product_info(const std::string &contents) const {
    write("/usr/share/product-info/product_info.conf", contents);
}

void TempRoot::write_sensor_analysis(int32_t x, int32_t y, int32_t r) const {
    // The file holds the three values as 12 raw bytes in the machine's own byte order.
    const int32_t triple[3] = {x, y, r};
    write("/lib/persistent/usr/share/sensor_analysis/cfe.dat",
          std::string(reinterpret_cast<const char *>(triple), sizeof triple));
}

std::string TempRoot::configuration_path(const std::string &number, const std::string &name) const {
    return "/etc/lens_correction/" + number + "/" + name + ".conf";
}

void TempRoot::write_configuration(const std::string &contents, const std::string &number,
                                   const std::string &name) const {
    write(configuration_path(number, name), contents);
}

std::string TempRoot::read_configuration(const std::string &number, const std::string &name) const {
    return read(configuration_path(number, name));
}

} // namespace lc::test
