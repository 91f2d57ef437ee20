#include "fixmath/q_format.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "state/configuration.hpp"
#include "state/configuration_text.hpp"
#include "state/device_identification.hpp"
#include "state/state.hpp"

#include <algorithm>
#include <optional>

namespace lc {
namespace {

constexpr const char *step = "write_configuration_file";

// The written keys go into the key file, and into the text only those whose
// value there would read back otherwise: a key that reads as what the
// state holds keeps its spelling. The text, not the key file, says what is
// stored: a failed write leaves its keys set in the key file.
class KeyStore {
  public:
    // A load error is ignored here: a key that cannot be read from stored_ counts as changed and
    // is written.
    KeyStore(GKeyFile *file, std::string_view text) : file_(file), stored_(g_key_file_new()) {
        (void)g_key_file_load_from_data(stored_.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
    }

    // Doubles that the reader turns into the Q(F) value `q`, after `adjust`.
    void set_q_double(const ConfigurationKey &at, int32_t q, double (*adjust)(double) = nullptr) {
        const std::optional<double> old = real(at);
        const int f = lens_state.math_frac_bits;
        g_key_file_set_double(file_, at.group.c_str(), at.key.c_str(), q_to_double(q, f));
        // With F at 8, a stored 0.50 and a q of 128 agree, so the text keeps 0.50. A missing or
        // unreadable number leaves old empty and is noted as changed.
        note(at, old && q_from_double(adjust ? adjust(*old) : *old, f) == q);
    }
    // Integers that the reader turns into `value`, after `adjust`.
    void set_integer(const ConfigurationKey &at, int value, int (*adjust)(int) = nullptr) {
        const std::optional<int> old = integer(at);
        g_key_file_set_integer(file_, at.group.c_str(), at.key.c_str(), value);
        note(at, old && (adjust ? adjust(*old) : *old) == value);
    }
    // Lists the key without comparing, so the caller checks has() first to keep a value the text
    // already holds.
    void add_boolean(const ConfigurationKey &at, bool value) {
        g_key_file_set_boolean(file_, at.group.c_str(), at.key.c_str(), value);
        note(at, false);
    }
    // Asks the stored text, so a key set during a write that failed still counts as absent and is
    // added next time.
    bool has(const ConfigurationKey &at) const {
        return g_key_file_has_key(stored_.get(), at.group.c_str(), at.key.c_str(), nullptr);
    }
    bool has_group(const char *group) const { return g_key_file_has_group(file_, group); }

    const std::vector<KeyValue> &edits() const { return edits_; }

  private:
    std::optional<double> real(const ConfigurationKey &at) const {
        Error error;
        const double value = g_key_file_get_double(stored_.get(), at.group.c_str(), at.key.c_str(), error.out());
        return error ? std::nullopt : std::optional<double>(value);
    }
    std::optional<int> integer(const ConfigurationKey &at) const {
        Error error;
        const int value = g_key_file_get_integer(stored_.get(), at.group.c_str(), at.key.c_str(), error.out());
        return error ? std::nullopt : std::optional<int>(value);
    }
    // Takes the value's raw form from file_, so the setter must have stored it there before this
    // call.
    void note(const ConfigurationKey &at, bool unchanged) {
        if (unchanged)
            return;
        String value(g_key_file_get_value(file_, at.group.c_str(), at.key.c_str(), nullptr));
        edits_.push_back({at.group, at.key, value.get()});
    }

    // Not owned; it must outlive the store.
    GKeyFile *file_;
    Handle<GKeyFile> stored_;
    std::vector<KeyValue> edits_;
};

bool loads_as_key_file(const std::string &text) {
    Handle<GKeyFile> loaded(g_key_file_new());
    return g_key_file_load_from_data(loaded.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
}

// A stored 1.7 becomes 1.0 here and so matches a held 1.0, which leaves 1.7 in the text.
double clamped_alignment(double d) { return std::clamp(d, 0.0, 1.0); }
int offsets_flag(int value) { return value != 0 ? 1 : 0; }

void store_optical_axis(KeyStore &store) {
    const std::vector<ConfigurationKey> offsets = optical_axis_offset_keys();
    // Paired with the keys by index, so both must keep the order x, y, r.
    const int32_t offset_values[] = {lens_state.x_offset, lens_state.y_offset, lens_state.r_offset};
    for (std::size_t i = 0; i < offsets.size(); ++i)
        store.set_integer(offsets[i], offset_values[i]);
    store.set_integer({"OpticalAxis", "CfeValuesAreOffsets"}, lens_state.cfe_values_are_offsets == 1 ? 1 : 0,
                      offsets_flag);
    const std::vector<ConfigurationKey> axis = optical_axis_keys();
    const int32_t values[] = {lens_state.optical_axis_x, lens_state.optical_axis_y, lens_state.optical_axis_r};
    for (std::size_t i = 0; i < axis.size(); ++i)
        store.set_integer(axis[i], q_to_int(values[i], lens_state.math_frac_bits));
    // The reader requires "ReadOnly"; a group the writer created lacks it.
    const ConfigurationKey read_only = optical_axis_read_only_key();
    if (!store.has(read_only))
        store.add_boolean(read_only, lens_state.optical_axis_read_only != 0);
}

void store_keys(KeyStore &store) {
    // The index is not checked, so coefficients must hold at least coefficient_count entries.
    for (uint32_t i = 0; i < lens_state.coefficient_count; ++i)
        store.set_q_double(coefficient_key(i), lens_state.coefficients[i].value);
    store_optical_axis(store);
    store.set_integer(mode_key(), lens_state.mode);
    store.set_integer({"Control", "DisableImageStabilization"}, lens_state.disable_image_stabilization);
    store.set_q_double(alignment_key(), lens_state.alignment, clamped_alignment);
    // The read status goes only into a group the key file already has; the group is not created
    // for it.
    const ConfigurationKey read = sensor_analysis_read_key();
    if (store.has_group(read.group.c_str()))
        store.set_integer(read, lens_state.sensor_analysis_read);
}

} // namespace

ConfigurationKey coefficient_key(uint32_t index) {
    // Appended, not "c" + to_string(): GCC 12 at -O3 reports a false
    // -Werror=restrict in the inlined insert.
    std::string key = "c";
    // Index 0 gives c1. The widening keeps the largest index from wrapping around to c0.
    key += std::to_string(uint64_t{index} + 1);
    return {"Coefficients", std::move(key)};
}

std::vector<ConfigurationKey> optical_axis_keys() {
    return {{"OpticalAxis", "x"}, {"OpticalAxis", "y"}, {"OpticalAxis", "r"}};
}

ConfigurationKey optical_axis_read_only_key() { return {"OpticalAxis", "ReadOnly"}; }

std::vector<ConfigurationKey> optical_axis_offset_keys() {
    return {{"OpticalAxis", "x_offset"}, {"OpticalAxis", "y_offset"}, {"OpticalAxis", "r_offset"}};
}

ConfigurationKey sensor_analysis_read_key() { return {"SensorAnalysisReadStatus", "SensorAnalysisRead"}; }

// Names the keys whose values a take-over of the sensor analysis sets: the offsets when the flag
// is 1, otherwise the axis itself, and the read status with either.
std::vector<ConfigurationKey> first_start_keys() {
    std::vector<ConfigurationKey> keys =
        lens_state.cfe_values_are_offsets == 1 ? optical_axis_offset_keys() : optical_axis_keys();
    keys.push_back(sensor_analysis_read_key());
    return keys;
}

ConfigurationKey alignment_key() { return {"Alignment", "CropFactor"}; }

ConfigurationKey mode_key() { return {"Control", "Mode"}; }

int write_configuration_file() {
    GKeyFile *file = lens_state.key_file.get();
    if (!file) {
        log_message(LOG_ERR, "%s: no configuration loaded", step);
        return -1;
    }
    KeyStore store(file, lens_state.configuration_text);
    store_keys(store);
    String path = get_configuration_file_name();
    if (!path) {
        log_message(LOG_ERR, "Failed to determine configuration file name");
        return -1;
    }
    // The edits go into the file as it is now, so that what another writer
    // changed since this process loaded or wrote it stays: only the keys
    // whose value this process changed are written.
    bool edited = false;
    const bool replaced = storage().rewrite(step, path.get(), configuration_limit, [&](const FileContents *current) {
        // What no load takes is no configuration to keep: the file is
        // written as this process holds it.
        const std::string *base = current ? &current->text : nullptr;
        if (current && current->problem != FileProblem::none) {
            log_message(LOG_WARNING, "%s: %s, so it is written as this process last loaded it", step,
                        current->reason.c_str());
            base = nullptr;
        } else if (base && !loads_as_key_file(*base)) {
            log_message(LOG_WARNING, "%s: '%s' does not load, so it is written as this process last loaded it", step,
                        path.get());
            base = nullptr;
        }
        std::string text = with_values(base ? *base : lens_state.configuration_text, store.edits());
        // The next start would refuse a larger file and lose the configuration.
        if (text.size() > configuration_limit) {
            log_message(LOG_ERR, "%s: the configuration would be larger than %zu bytes", step, configuration_limit);
            return std::optional<std::string>();
        }
        edited = true;
        return std::optional<std::string>(std::move(text));
    });
    if (!replaced || !edited)
        return -1;
    lens_state.configuration_text = with_values(lens_state.configuration_text, store.edits());
    return 0;
}

} // namespace lc
