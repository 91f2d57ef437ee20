/*
 * Makes files and directories appear at other paths by means of bind mounts. show resolves the
 * target as far as it exists; a complete path is bound over directly, while for an incomplete one
 * the deepest existing directory is rebuilt on a tmpfs, extended, and moved over the original.
 * Each call resolves against the tree the earlier calls left, so later targets may lie inside
 * directories already replaced. The process must already be in its private mount namespace, or the
 * mounts would change the machine's own view. A failure throws and leaves the mounts made so far
 * in place.
 */
#include "lens-correction-sim/mounted_view.hpp"

#include "common/reporting.hpp"
#include "tools_interface/handle.hpp"
#include "tools_interface/storage.hpp"

#include <glib/gstdio.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace lc::sim {
namespace {

[[noreturn]] void fail(const std::string &what, int error) { throw tools::Failure(what + ": " + g_strerror(error)); }

// The target must exist and be of the source's kind: a directory binds only onto a directory, a
// file only onto a non-directory.
void bind_mount(const std::string &source, const std::string &target) {
    // Recursive: in a user namespace the kernel refuses to bind a tree
    // without the mounts beneath it.
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        fail("cannot bind " + source + " to " + target, errno);
}

void make_directory(const std::string &path) {
    if (g_mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        fail("cannot create " + path, errno);
}

// The file serves only as a mount point, so it is closed again at once and one that already exists
// is kept.
void make_empty_file(const std::string &path) {
    const FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!fd)
        fail("cannot create " + path, errno);
}

// The entry at `path` made again at `copy`: a link as the same link,
// anything else as a mount point with the original bound onto it.
void reproduce_entry(const std::string &path, const std::string &copy) {
    // lstat looks at the link itself; stat would report what it points to, and the link branch
    // would never be taken.
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        fail("cannot read " + path, errno);
    if (S_ISLNK(info.st_mode)) {
        // The link's text is copied unchanged. A relative one such as "../run" still leads to the
        // same place, because the copy ends up at the original's path.
        String link(g_file_read_link(path.c_str(), nullptr));
        if (!link || symlink(link.get(), copy.c_str()) != 0)
            fail("cannot copy the link " + path, errno);
        return;
    }
    // Sockets and device nodes also take the empty file as their mount point.
    if (S_ISDIR(info.st_mode))
        make_directory(copy);
    else
        make_empty_file(copy);
    bind_mount(path, copy);
}

void reproduce_directory(const std::string &directory, const std::string &copy, const std::string &except) {
    std::unique_ptr<DIR, int (*)(DIR *)> entries(opendir(directory.c_str()), closedir);
    if (!entries)
        fail("cannot read " + directory, errno);
    while (const dirent *entry = readdir(entries.get())) {
        const std::string name = entry->d_name;
        // `except` may be present although it counts as missing: a dangling link, say /dev/log to
        // a socket that is not there, fails to resolve. Copying it would put the link where show
        // wants to create the new entry.
        if (name == "." || name == ".." || name == except)
            continue;
        reproduce_entry(directory + "/" + name, copy + "/" + name);
    }
}

std::vector<std::string> components(const std::string &path) {
    std::vector<std::string> parts;
    Handle<char *> split(g_strsplit(path.c_str(), "/", -1));
    for (char **part = split.get(); *part; ++part)
        if (**part)
            parts.emplace_back(*part);
    return parts;
}

// A path split where it stops existing: the real path of the part that
// exists, and the names below it that do not.
struct Place {
    std::string existing = "/";
    std::vector<std::string> missing;
};

// For /usr/share/product-info on a machine without that last directory, the result is /usr/share
// and the one missing name product-info. After the first missing name the rest are added without a
// lookup.
Place find_place(const std::string &target) {
    Place place;
    for (const std::string &name : components(target)) {
        if (place.missing.empty()) {
            const std::string candidate = (place.existing == "/" ? "" : place.existing) + "/" + name;
            char resolved[PATH_MAX + 1];
            // Links are resolved at each step, so the mount later lands on the real directory and
            // not on a link to it.
            if (realpath(candidate.c_str(), resolved)) {
                place.existing = resolved;
                continue;
            }
            // Only a name that does not exist counts as missing; a denied search or a file in the
            // middle of the path is an error.
            if (errno != ENOENT)
                fail("cannot resolve " + candidate, errno);
        }
        place.missing.push_back(name);
    }
    return place;
}

} // namespace

std::string MountedView::new_copy_directory() {
    const std::string path = staging_.path() + "/" + std::to_string(++copies_);
    make_directory(path);
    // Each copy is a mount of its own because MS_MOVE moves whole mounts, not plain directories.
    if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID, "mode=0755") != 0)
        fail("cannot mount a tmpfs on " + path, errno);
    return path;
}

void MountedView::show(const std::string &source, const std::string &target) {
    const Place place = find_place(target);
    if (place.missing.empty()) {
        bind_mount(source, place.existing);
        return;
    }
    // The first name is already missing here, so the directory to replace would be the root
    // itself.
    if (place.existing == "/")
        throw tools::Failure("cannot show " + target + ": no directory of its path exists");
    const std::string copy = new_copy_directory();
    reproduce_directory(place.existing, copy, place.missing.front());
    std::string inner = copy;
    for (std::size_t i = 0; i < place.missing.size(); ++i) {
        inner += "/" + place.missing[i];
        // With usr, share and sensor_analysis missing, the first two become directories, and the
        // last becomes whatever kind the source is, as the bind needs.
        if (i + 1 < place.missing.size() || tools::is_directory(source))
            make_directory(inner);
        else
            make_empty_file(inner);
    }
    bind_mount(source, inner);
    // Comes last: the copy is filled from the original directory, which this mount hides, and the
    // binds beneath the copy move along with it. The kernel refuses the move while the parent
    // mount is shared, so the mounts must have been made private before.
    if (mount(copy.c_str(), place.existing.c_str(), nullptr, MS_MOVE, nullptr) != 0)
        fail("cannot mount the copy of " + place.existing, errno);
}

void MountedView::show_empty_directory(const std::string &target) {
    // One directory serves every target shown empty, so a file created at one of them appears at
    // the others too.
    const std::string empty = staging_.path() + "/empty";
    make_directory(empty);
    show(empty, target);
}

void show_camera_root(MountedView &view, const std::string &root) {
    String product_info(g_path_get_dirname(product_info_path));
    String sensor_analysis(g_path_get_dirname(sensor_analysis_path));
    for (const char *directory : {configuration_directory, static_cast<const char *>(product_info.get()),
                                  static_cast<const char *>(sensor_analysis.get())}) {
        // The firmware paths are absolute, so joining needs no separator: /tmp/cam and
        // /etc/lens_correction give /tmp/cam/etc/lens_correction.
        const std::string source = root + directory;
        if (tools::is_directory(source))
            view.show(source, directory);
        else
            view.show_empty_directory(directory);
    }
}

} // namespace lc::sim
