// The library's storage for one run of the tool: the user's files read where
// they are, by the library's own rules, some of them under other names (a
// configuration given with --config, a sensor analysis given with
// --sensor-analysis), and every write the library makes kept in memory, so
// that nothing on disk changes unless the command commits it (see
// saved_changes.hpp). A first start without a sensor analysis is left to
// the camera.
#pragma once

#include "tools_interface/storage.hpp"

#include <map>
#include <optional>
#include <string>

namespace lc::tools {

class SessionStorage : public FileStorage {
  public:
    SessionStorage();
    ~SessionStorage() override;
    SessionStorage(const SessionStorage &) = delete;
    SessionStorage &operator=(const SessionStorage &) = delete;

    // The library's `path` is the user's `file` (a real path).
    void redirect(const std::string &path, const std::string &file);
    // The library's `path` holds `text`.
    void provide(const std::string &path, std::string text);
    // The library's `path` is not there.
    void hide(const std::string &path);

    // What the library last wrote to `path`, if it wrote.
    const std::string *written(const std::string &path) const;

    FileContents read(const std::string &path, const char *shown_path, std::size_t limit, BeyondLimit beyond) override;
    bool exists(const std::string &path) override;
    std::optional<std::string> resolve(const std::string &path) override;
    bool rewrite(const char *step, const std::string &path, std::size_t limit, const FileEdit &edit) override;
    // The user's file where one is put in place, else the path under --root.
    std::string shown_name(const std::string &path, const char *fixed_name) const override;
    bool completes_first_start_without_sensor_analysis() const override { return false; }

  private:
    struct Entry {
        std::optional<std::string> file; // redirected to it
        std::optional<std::string> text; // provided or written
    };
    const Entry *find(const std::string &path) const;

    std::map<std::string, Entry> entries_; // absent: as on disk; neither member: hidden
    Storage *previous_;
};

} // namespace lc::tools
