// Lensfun's database as liblensfun holds it, each entry described by what
// the database says of it in UTF-8: the names as it spells them (the
// untranslated one and every translation, whatever the locale), the lens
// type, the frame of its profile and its calibrations. Its files are read
// here, each a regular file of a bounded size, and handed to liblensfun
// from memory, so that a FIFO or a huge file in --database cannot hang or
// exhaust the tool. In a build without liblensfun, loading says so.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct lfDatabase;

namespace lc::tools {

// The largest database file read; the installed ones are well below 1 MiB.
inline constexpr std::size_t largest_database_file = std::size_t{16} << 20;

struct LensfunSpelling {
    std::string language; // "" for the untranslated name
    std::string text;
};

struct LensfunCalibration {
    std::string model; // "ptlens", "poly3", "poly5", ...
    float focal;
};

struct LensfunEntry {
    std::vector<LensfunSpelling> maker, model; // the untranslated one first
    std::string type;                          // "rectilinear", "fisheye", "equisolid", ...
    float crop_factor, aspect_ratio;
    float min_focal, max_focal;
    std::vector<std::string> mounts;
    std::vector<LensfunCalibration> distortion;

    const std::string &maker_name() const { return maker.front().text; }
    const std::string &model_name() const { return model.front().text; }
    bool rectilinear() const { return type == "rectilinear"; }
};

// A lens's distortion at one focal length, as liblensfun interpolates it.
struct LensfunDistortion {
    std::string model; // "ptlens", "poly3", or another liblensfun knows
    float terms[3];
};

class LensfunDatabase {
  public:
    // The directory's *.xml files, or, without one, the installed database
    // and the user's own on top as liblensfun's search has it. Throws
    // Failure for a file that cannot be read safely or is no database file,
    // and for a directory without one.
    explicit LensfunDatabase(const char *directory);
    ~LensfunDatabase();
    LensfunDatabase(const LensfunDatabase &) = delete;
    LensfunDatabase &operator=(const LensfunDatabase &) = delete;

    const std::vector<LensfunEntry> &entries() const { return entries_; }
    // Nothing when the entry has no calibration to interpolate.
    std::optional<LensfunDistortion> distortion(std::size_t entry, float focal) const;

  private:
    std::unique_ptr<lfDatabase> database_;
    std::vector<LensfunEntry> entries_;
};

// A lensfun number (a float) in its shortest form: 7.406, not
// 7.406000137329102.
std::string lensfun_number(float value);

} // namespace lc::tools
