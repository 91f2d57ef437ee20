/*
 * Answers file requests from a map of paths that is consulted before the disk. An entry can point
 * to another file, hold text in memory or, with neither, make the path absent; a path without an
 * entry goes on to FileStorage. The constructor installs the object as the current storage and the
 * destructor puts the former one back, so nested instances must end in the reverse order of their
 * creation.
 */
#include "lens-correction/session_storage.hpp"

namespace lc::tools {

SessionStorage::SessionStorage() : previous_(set_storage(this)) {}

SessionStorage::~SessionStorage() { set_storage(previous_); }

void SessionStorage::redirect(const std::string &path, const std::string &file) { entries_[path] = {file, {}}; }

void SessionStorage::provide(const std::string &path, std::string text) { entries_[path] = {{}, std::move(text)}; }

void SessionStorage::hide(const std::string &path) { entries_[path] = {}; }

const SessionStorage::Entry *SessionStorage::find(const std::string &path) const {
    const auto entry = entries_.find(path);
    return entry == entries_.end() ? nullptr : &entry->second;
}

const std::string *SessionStorage::written(const std::string &path) const {
    const Entry *entry = find(path);
    // Provided text is returned as well, since an entry does not record where its text came from.
    // The pointer leads into the map, so it must not be used after the object is gone.
    return entry && entry->text ? &*entry->text : nullptr;
}

FileContents SessionStorage::read(const std::string &path, const char *shown_path, std::size_t limit,
                                  BeyondLimit beyond) {
    const Entry *entry = find(path);
    if (!entry)
        return FileStorage::read(path, shown_path, limit, beyond);
    // If an entry has both members, the text in memory wins over the file.
    if (entry->text) {
        FileContents contents;
        contents.text = beyond == BeyondLimit::ignore ? entry->text->substr(0, limit) : *entry->text;
        return contents;
    }
    if (entry->file)
        return FileStorage::read(*entry->file, entry->file->c_str(), limit, beyond);
    return {FileProblem::cannot_open, {}, std::string("cannot open '") + shown_path + "': No such file or directory"};
}

std::string SessionStorage::shown_name(const std::string &path, const char *) const {
    const Entry *entry = find(path);
    return entry && entry->file ? *entry->file : path;
}

bool SessionStorage::exists(const std::string &path) {
    const Entry *entry = find(path);
    if (!entry)
        return FileStorage::exists(path);
    return entry->text || (entry->file && FileStorage::exists(*entry->file));
}

std::optional<std::string> SessionStorage::resolve(const std::string &path) {
    const Entry *entry = find(path);
    if (!entry)
        return FileStorage::resolve(path);
    // Here the file comes first, unlike in read: a redirected path keeps resolving to the user's
    // file even if the entry holds text too.
    if (entry->file)
        return entry->file;
    return entry->text ? std::optional<std::string>(path) : std::nullopt;
}

bool SessionStorage::replace(const char *, const std::string &path, std::string_view contents) {
    Entry &entry = entries_[path];
    entry.text = std::string(contents);
    return true;
}

} // namespace lc::tools
