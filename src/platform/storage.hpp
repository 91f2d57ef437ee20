// Where the library reads its inputs (the configuration, the
// product-information and the sensor-analysis files) and writes its
// configuration. The shipped library reads the files where they are, by the
// bounded rules of read_regular_file, and replaces the configuration
// atomically; a tool that must not change the camera it looks at supplies
// a storage of its own.
#pragma once

#include "platform/regular_file_reader.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace lc {

class Storage {
  public:
    virtual ~Storage() = default;

    // The file at `path`, by the rules of read_regular_file.
    virtual FileContents read(const std::string &path, const char *shown_path, std::size_t limit,
                              BeyondLimit beyond) = 0;
    virtual bool exists(const std::string &path) = 0;
    // `path` with its symbolic links resolved, or nothing when that fails
    // (typically because the file is not there).
    virtual std::optional<std::string> resolve(const std::string &path) = 0;
    // Replaces the file's contents completely or not at all; false leaves it
    // as it was, the problem logged as "<step>: <what happened>".
    virtual bool replace(const char *step, const std::string &path, std::string_view contents) = 0;
    // The name the messages give the file read at `path`, the firmware's
    // `fixed_name` under a file root: the camera's own name for it, or, in a
    // tool, the file that the person running it knows.
    virtual std::string shown_name(const std::string &path, const char *fixed_name) const {
        static_cast<void>(path);
        return fixed_name;
    }

    // Whether a first start that finds no sensor analysis is recorded as
    // done all the same, as the camera does, or left to a later start.
    virtual bool completes_first_start_without_sensor_analysis() const { return true; }
};

// The files as they are.
class FileStorage : public Storage {
  public:
    FileContents read(const std::string &path, const char *shown_path, std::size_t limit, BeyondLimit beyond) override;
    bool exists(const std::string &path) override;
    std::optional<std::string> resolve(const std::string &path) override;
    bool replace(const char *step, const std::string &path, std::string_view contents) override;
};

// The storage in use. Like the rest of the lens_correction_ family it has
// no lock: change it only while no other thread uses the family.
Storage &storage();

// Puts `replacement` (not owned; it must outlive its use) in place, nullptr
// the default; returns the storage it replaced.
Storage *set_storage(Storage *replacement);

} // namespace lc
