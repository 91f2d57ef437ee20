// The record on disk: a GLib key file, one group per configuration. Values
// that must survive in every bit are integers or the hexadecimal bit
// patterns of doubles; the inputs of the calls are decimal doubles that
// read back exactly. The table words of each configuration are stored
// whole, so that a test can name the first one that differs: as the
// difference of each word from a prediction by its neighbours (a smooth
// table leaves mostly 0), zigzag varints, deflated, base64.
#include "golden_record.hpp"

#include "base/handle.hpp"
#include "geometry/table_layout.hpp"

#include <cinttypes>
#include <cstdio>

namespace lc {
template <> struct HandleTraits<GConverter> {
    static void release(GConverter *p) { g_object_unref(p); }
};
template <> struct HandleTraits<guchar> {
    static void release(guchar *p) { g_free(p); }
};
template <> struct HandleTraits<gint> {
    static void release(gint *p) { g_free(p); }
};
} // namespace lc

namespace lc::golden {
namespace {

// GLib puts a # before the lines of a comment, so the space at the start of each line separates
// the text from it.
constexpr const char *header = " Golden record of the correction geometry: fixed configurations and every\n"
                               " result computed from them with the library's own fixed-point layer.\n"
                               " Every build on every architecture must compute exactly these values\n"
                               " (tests/geometry/golden). Made by golden-record-generator; regenerate\n"
                               " it only when a change of the results is intended: make golden.";

// The word predicted for grid point (row, column) of one coordinate from
// those before it: the plane through its left, upper and upper-left
// neighbours; on the first row the line through the two on its left, in
// the first column the line through the two above. 16-bit wrapping.
class PlanePredictor {
  public:
    // Zero columns count as one, since predict divides by the count.
    explicit PlanePredictor(uint32_t columns) : columns_(columns == 0 ? 1 : columns) {}

    // `seen` holds the words of this coordinate so far, in grid order.
    uint16_t predict(const std::vector<uint16_t> &seen) const {
        // The position follows from the number of words seen, so the caller must append each word
        // before asking for the next. With 4 columns and 5 words seen this is row 1, column 1:
        // at(1) is seen[4] on the left, at(4) is seen[1] above and at(5) is seen[0] at the upper
        // left.
        const std::size_t n = seen.size();
        const std::size_t row = n / columns_;
        const std::size_t column = n % columns_;
        auto at = [&](std::size_t back) { return seen[n - back]; };
        // The cases keep at() inside the words already seen: column 1 has a single word to its
        // left and repeats it, as a line needs two. After 10 and 13, column 2 is predicted as 2 *
        // 13 - 10 = 16.
        if (row == 0)
            return column == 0 ? 0 : column == 1 ? at(1) : static_cast<uint16_t>(2u * at(1) - at(2));
        if (column == 0)
            return row == 1 ? at(columns_) : static_cast<uint16_t>(2u * at(columns_) - at(2 * columns_));
        // Left 20, above 15 and upper left 12 predict 23. The sum may fall below 0 or pass 65535;
        // the cast keeps its low 16 bits in writing and reading alike, so the residual still
        // restores the word.
        return static_cast<uint16_t>(at(1) + at(columns_) - at(columns_ + 1));
    }

  private:
    std::size_t columns_;
};

// Maps differences near 0 of either sign to small numbers (0, -1, 1, -2 become 0, 1, 2, 3) and
// writes seven bits at a time, lowest first, with the top bit set while more follow. A residual of
// 100 becomes 200 and the bytes c8 01; -3 becomes 5 and the single byte 05.
void append_varint(std::vector<uint8_t> &bytes, uint16_t residual) {
    // The residual is a difference modulo 65536; read as signed, 65533 is -3 and stays short. The
    // extreme -32768 becomes 65535, so a residual takes three bytes at most.
    const auto value = static_cast<int16_t>(residual);
    auto zigzag = static_cast<uint32_t>(value < 0 ? -2 * value - 1 : 2 * value);
    // The test comes after the first byte so that a residual of 0 still writes one byte; without
    // it the reader would lose a word.
    do {
        bytes.push_back(static_cast<uint8_t>((zigzag & 0x7fu) | (zigzag > 0x7fu ? 0x80u : 0u)));
        zigzag >>= 7;
    } while (zigzag != 0);
}

// All x words, then all y words, each as its difference from the prediction.
std::vector<uint8_t> residual_bytes(const std::vector<uint16_t> &words, uint32_t columns) {
    const PlanePredictor predictor(columns);
    std::vector<uint8_t> bytes;
    for (std::size_t coordinate = 0; coordinate < 2; ++coordinate) {
        // Starting empty for each coordinate puts the predictor back at grid point (0, 0), and
        // keeps x words from being predicted by y words.
        std::vector<uint16_t> seen;
        for (std::size_t i = coordinate; i < words.size(); i += 2) {
            // The prediction uses the true words before this one, which the reader has rebuilt by
            // the same point, so both sides work with the same number.
            append_varint(bytes, static_cast<uint16_t>(words[i] - predictor.predict(seen)));
            seen.push_back(words[i]);
        }
    }
    return bytes;
}

// Undoes residual_bytes and needs the same column count: another count would give other
// predictions without an error here, and it is left to the digest test in read_entry to notice.
// Empty input gives an empty table.
std::optional<std::vector<uint16_t>> words_of_residuals(const std::vector<uint8_t> &bytes, uint32_t columns) {
    std::vector<uint16_t> residuals;
    for (std::size_t i = 0; i < bytes.size();) {
        uint32_t zigzag = 0;
        for (unsigned shift = 0;; shift += 7) {
            // Refuses bytes that end inside a varint, and a fourth byte, as 16 bits need at most
            // three (shifts 0, 7 and 14).
            if (i == bytes.size() || shift > 14)
                return std::nullopt;
            zigzag |= uint32_t{bytes[i] & 0x7fu} << shift;
            if ((bytes[i++] & 0x80u) == 0)
                break;
        }
        // Odd numbers stand for negative values: 5 >> 1 is 2, inverted -3, which the cast stores
        // as 65533. The even 200 gives 100.
        residuals.push_back(static_cast<uint16_t>((zigzag & 1u) ? ~(zigzag >> 1) : zigzag >> 1));
    }
    if (residuals.size() % 2 != 0)
        return std::nullopt;
    const PlanePredictor predictor(columns);
    const std::size_t points = residuals.size() / 2;
    std::vector<uint16_t> words(residuals.size());
    for (std::size_t coordinate = 0; coordinate < 2; ++coordinate) {
        std::vector<uint16_t> seen;
        for (std::size_t point = 0; point < points; ++point) {
            // The residuals lie in two halves while the words alternate: with 3 points, residual 4
            // is the y of point 1 and goes to word 3. The cast drops the carry, so prediction 2
            // with residual 65533 gives 65535, which is 2 - 3 modulo 65536.
            const auto word = static_cast<uint16_t>(predictor.predict(seen) + residuals[coordinate * points + point]);
            words[2 * point + coordinate] = word;
            seen.push_back(word);
        }
    }
    return words;
}

// Runs all of `input` through the converter; nothing on an error.
std::optional<std::vector<uint8_t>> convert(GConverter *converter, const std::vector<uint8_t> &input) {
    // A first guess, 656 bytes for 100 bytes of input; the loop doubles it when it proves too
    // small, so it does not limit the result.
    std::vector<uint8_t> output(input.size() * 4 + 256);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    for (;;) {
        if (produced == output.size())
            output.resize(output.size() * 2);
        gsize read = 0;
        gsize written = 0;
        // Made anew in each round, because GLib expects an empty error location when a call
        // starts.
        Error error;
        const GConverterResult result =
            g_converter_convert(converter, input.data() + consumed, input.size() - consumed, output.data() + produced,
                                output.size() - produced, G_CONVERTER_INPUT_AT_END, &read, &written, error.out());
        if (result == G_CONVERTER_ERROR) {
            // Lack of space is the one error with a remedy: nothing was consumed, so the same
            // input is offered again with a larger buffer. Other errors, such as damaged or
            // truncated data, end the conversion.
            if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NO_SPACE))
                return std::nullopt;
            output.resize(output.size() * 2);
            continue;
        }
        consumed += read;
        produced += written;
        if (result == G_CONVERTER_FINISHED) {
            // Cuts off the unused tail, whose zero bytes would otherwise be read as further
            // residuals of 0.
            output.resize(produced);
            return output;
        }
    }
}

std::string encode_table(const std::vector<uint16_t> &words, uint32_t columns) {
    Handle<GConverter> deflate(G_CONVERTER(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW, 9)));
    const auto packed = convert(deflate.get(), residual_bytes(words, columns));
    if (!packed)
        return {};
    String text(g_base64_encode(packed->data(), packed->size()));
    return text.get();
}

std::optional<std::vector<uint16_t>> decode_table(const char *text, uint32_t columns) {
    gsize length = 0;
    Handle<guchar> packed(g_base64_decode(text, &length));
    // Raw deflate has no header that tells the format, so the format given here must match the one
    // in encode_table.
    Handle<GConverter> inflate(G_CONVERTER(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW)));
    const auto bytes = convert(inflate.get(), std::vector<uint8_t>(packed.get(), packed.get() + length));
    if (!bytes)
        return std::nullopt;
    return words_of_residuals(*bytes, columns);
}

std::string hex64(uint64_t value) {
    // Sixteen digits and the closing null take 17 of these bytes. Leading zeros are kept, so the
    // values have equal width; the double 1.0 gives 3ff0000000000000.
    char text[19];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// Reads the keys of one group; the first missing or unreadable key is kept
// as the problem, so that one test at the end says whether it was complete.
class GroupReader {
  public:
    GroupReader(GKeyFile *file, const char *group) : file_(file), group_(group) {}

    // On failure GLib returns 0, which is handed on once the problem is noted, so the caller must
    // test problem() before trusting what it read.
    int64_t integer(const char *key) {
        Error error;
        const gint64 value = g_key_file_get_int64(file_, group_, key, error.out());
        note(key, error);
        return value;
    }

    std::string string(const char *key) {
        Error error;
        String value(g_key_file_get_string(file_, group_, key, error.out()));
        note(key, error);
        return value ? value.get() : "";
    }

    std::vector<int32_t> integers(const char *key) {
        gsize length = 0;
        Error error;
        // An empty list may come back as null without an error, so null gives an empty vector and
        // problem() alone tells it from a failure.
        Handle<gint> values(g_key_file_get_integer_list(file_, group_, key, &length, error.out()));
        note(key, error);
        return values ? std::vector<int32_t>(values.get(), values.get() + length) : std::vector<int32_t>{};
    }

    std::vector<double> doubles(const char *key) {
        gsize length = 0;
        Error error;
        Handle<double> values(g_key_file_get_double_list(file_, group_, key, &length, error.out()));
        note(key, error);
        return values ? std::vector<double>(values.get(), values.get() + length) : std::vector<double>{};
    }

    std::vector<uint64_t> bit_patterns(const char *key) {
        gsize length = 0;
        Error error;
        Handle<char *> values(g_key_file_get_string_list(file_, group_, key, &length, error.out()));
        note(key, error);
        std::vector<uint64_t> patterns;
        for (gsize i = 0; values && i < length; ++i)
            patterns.push_back(g_ascii_strtoull(values.get()[i], nullptr, 16));
        return patterns;
    }

    uint64_t bit_pattern(const char *key) {
        const std::vector<uint64_t> patterns = bit_patterns(key);
        if (patterns.size() != 1)
            refuse(std::string(key) + " does not hold one value");
        return patterns.empty() ? 0 : patterns[0];
    }

    template <std::size_t N> std::array<int32_t, N> fixed_integers(const char *key) {
        const std::vector<int32_t> values = integers(key);
        std::array<int32_t, N> out{};
        if (values.size() != N)
            refuse(std::string(key) + " does not hold " + std::to_string(N) + " values");
        for (std::size_t i = 0; i < N && i < values.size(); ++i)
            out[i] = values[i];
        return out;
    }

    // Later problems can follow from the first, as a missing Width also changes the columns used
    // to decode the table; keeping the first one names the cause.
    void refuse(const std::string &why) {
        if (problem_.empty())
            problem_ = why;
    }
    const std::string &problem() const { return problem_; }

  private:
    void note(const char *key, const Error &error) {
        if (error)
            refuse(std::string(key) + ": " + error->message);
    }

    // Borrowed, as is group_: the key file and the group name must both outlive the reader.
    GKeyFile *file_;
    const char *group_;
    std::string problem_;
};

template <typename T, std::size_t N> std::vector<std::array<T, N>> in_groups(const std::vector<T> &flat) {
    std::vector<std::array<T, N>> groups(flat.size() / N);
    for (std::size_t i = 0; i < groups.size() * N; ++i)
        groups[i / N][i % N] = flat[i];
    return groups;
}

template <typename T, std::size_t N> std::vector<T> flattened(const std::vector<std::array<T, N>> &groups) {
    std::vector<T> flat;
    for (const auto &group : groups)
        flat.insert(flat.end(), group.begin(), group.end());
    return flat;
}

void set_integers(GKeyFile *file, const char *group, const char *key, const std::vector<int32_t> &values) {
    std::vector<gint> list(values.begin(), values.end());
    g_key_file_set_integer_list(file, group, key, list.data(), list.size());
}

void set_doubles(GKeyFile *file, const char *group, const char *key, const std::vector<double> &values) {
    std::vector<double> list(values);
    g_key_file_set_double_list(file, group, key, list.data(), list.size());
}

void set_bit_patterns(GKeyFile *file, const char *group, const char *key, const std::vector<uint64_t> &values) {
    // The strings are complete before pointers to them are taken, since growing `texts` moves them
    // and could leave an earlier c_str() dangling.
    std::vector<std::string> texts;
    for (uint64_t value : values)
        texts.push_back(hex64(value));
    std::vector<const char *> list;
    for (const auto &text : texts)
        list.push_back(text.c_str());
    g_key_file_set_string_list(file, group, key, list.data(), list.size());
}

// Writer and reader both name the groups through this function, counting from 0, so the count in
// Record is enough to find them.
std::string group_name(std::size_t index) { return "Configuration " + std::to_string(index); }

void write_entry(GKeyFile *file, const char *group, const Entry &entry) {
    const Configuration &c = entry.configuration;
    const Results &r = entry.results;
    g_key_file_set_string(file, group, "Kind", c.kind.c_str());
    g_key_file_set_integer(file, group, "MathFracBits", c.math_frac_bits);
    g_key_file_set_integer(file, group, "HWFracBits", c.hw_frac_bits);
    // Stored as 64 bits, since a uint32_t above 2147483647 would not fit the gint of the plain
    // integer setter.
    g_key_file_set_int64(file, group, "Width", c.width);
    g_key_file_set_int64(file, group, "Height", c.height);
    set_integers(file, group, "OpticalAxis", {c.axis_x, c.axis_y});
    g_key_file_set_integer(file, group, "Alignment", c.alignment);
    g_key_file_set_integer(file, group, "Mode", c.mode);
    set_integers(file, group, "Coefficients", {c.coefficients.begin(), c.coefficients.end()});
    set_integers(file, group, "AutoCoefficients", {c.auto_coefficients.begin(), c.auto_coefficients.end()});
    set_integers(file, group, "Points", flattened(c.points));

    g_key_file_set_integer(file, group, "TableResult", r.table_result);
    set_integers(file, group, "Margins", {r.margins.begin(), r.margins.end()});
    g_key_file_set_int64(file, group, "TableWords", static_cast<gint64>(r.table.size()));
    // The digest is taken of the words before packing, so on reading it checks the prediction, the
    // deflating and the base64 together.
    g_key_file_set_string(file, group, "TableDigest", hex64(table_digest(r.table)).c_str());
    g_key_file_set_string(file, group, "Table", encode_table(r.table, table_layout(c.width, c.height).columns).c_str());
    g_key_file_set_string(file, group, "CornerFitFactor", hex64(r.corner_fit_factor).c_str());
    set_integers(file, group, "CorrectedPoints", flattened(r.corrected_points));
    set_bit_patterns(file, group, "CorrectedFieldsOfView", flattened(r.fields_of_view));
    set_bit_patterns(file, group, "CropFactors", r.crop_factors);
}

// The inputs of the calls that every configuration shares.
struct SharedCalls {
    std::vector<std::array<double, 2>> fields_of_view;
    std::vector<std::array<double, 4>> crop_factor_inputs;
};

// Reading goes on after a bad key with zeros or empty values in its place; the entry is handed out
// only if no problem was noted by the end. `error` must not be null, as it is written without a
// test.
std::optional<Entry> read_entry(GKeyFile *file, const char *group, const SharedCalls &calls, std::string *error) {
    GroupReader in(file, group);
    Entry entry;
    Configuration &c = entry.configuration;
    Results &r = entry.results;
    c.kind = in.string("Kind");
    c.math_frac_bits = static_cast<int32_t>(in.integer("MathFracBits"));
    c.hw_frac_bits = static_cast<int32_t>(in.integer("HWFracBits"));
    // Width and height must be read before the table, whose column count is computed from them.
    c.width = static_cast<uint32_t>(in.integer("Width"));
    c.height = static_cast<uint32_t>(in.integer("Height"));
    const auto axis = in.fixed_integers<2>("OpticalAxis");
    c.axis_x = axis[0];
    c.axis_y = axis[1];
    c.alignment = static_cast<int32_t>(in.integer("Alignment"));
    c.mode = static_cast<int32_t>(in.integer("Mode"));
    c.coefficients = in.fixed_integers<4>("Coefficients");
    c.auto_coefficients = in.fixed_integers<4>("AutoCoefficients");
    c.points = in_groups<int32_t, 2>(in.integers("Points"));
    c.fields_of_view = calls.fields_of_view;
    c.crop_factor_inputs = calls.crop_factor_inputs;

    r.table_result = static_cast<int32_t>(in.integer("TableResult"));
    r.margins = in.fixed_integers<4>("Margins");
    const auto words = static_cast<std::size_t>(in.integer("TableWords"));
    const uint64_t digest = in.bit_pattern("TableDigest");
    const auto table = decode_table(in.string("Table").c_str(), table_layout(c.width, c.height).columns);
    if (!table || table->size() != words || table_digest(*table) != digest)
        in.refuse("the table words do not give TableWords and TableDigest");
    else
        r.table = *table;
    r.corner_fit_factor = in.bit_pattern("CornerFitFactor");
    r.corrected_points = in_groups<int32_t, 2>(in.integers("CorrectedPoints"));
    r.fields_of_view = in_groups<uint64_t, 2>(in.bit_patterns("CorrectedFieldsOfView"));
    r.crop_factors = in.bit_patterns("CropFactors");
    // Results belong to inputs by position, so unequal counts would leave some without a partner.
    if (r.corrected_points.size() != c.points.size() || r.fields_of_view.size() != c.fields_of_view.size() ||
        r.crop_factors.size() != c.crop_factor_inputs.size())
        in.refuse("the number of results differs from the number of inputs");

    if (!in.problem().empty()) {
        *error = std::string(group) + ": " + in.problem();
        return std::nullopt;
    }
    return entry;
}

} // namespace

bool write_record(const std::string &path, const std::vector<Entry> &entries, std::string *error) {
    // An empty list must be stopped first: entries.front() below needs an entry, and read_record
    // refuses a count of 0.
    if (entries.empty()) {
        *error = "no configurations";
        return false;
    }
    // The shared inputs are stored once, taken from the first entry, so an entry with other inputs
    // would be read back with the wrong ones. The doubles are compared exactly, without a
    // tolerance.
    const Configuration &first = entries.front().configuration;
    for (const Entry &entry : entries)
        if (entry.configuration.fields_of_view != first.fields_of_view ||
            entry.configuration.crop_factor_inputs != first.crop_factor_inputs) {
            *error = "the configurations differ in the calls they share";
            return false;
        }
    Handle<GKeyFile> file(g_key_file_new());
    g_key_file_set_int64(file.get(), "Record", "Configurations", static_cast<gint64>(entries.size()));
    g_key_file_set_comment(file.get(), nullptr, nullptr, header, nullptr);
    set_doubles(file.get(), "Record", "FieldsOfView", flattened(first.fields_of_view));
    set_doubles(file.get(), "Record", "CropFactorInputs", flattened(first.crop_factor_inputs));
    for (std::size_t i = 0; i < entries.size(); ++i)
        write_entry(file.get(), group_name(i).c_str(), entries[i]);
    Error failure;
    if (!g_key_file_save_to_file(file.get(), path.c_str(), failure.out())) {
        *error = failure->message;
        return false;
    }
    return true;
}

std::optional<std::vector<Entry>> read_record(const std::string &path, std::string *error) {
    Handle<GKeyFile> file(g_key_file_new());
    Error failure;
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, failure.out())) {
        *error = path + ": " + failure->message;
        return std::nullopt;
    }
    GroupReader in(file.get(), "Record");
    const int64_t count = in.integer("Configurations");
    const SharedCalls calls{in_groups<double, 2>(in.doubles("FieldsOfView")),
                            in_groups<double, 4>(in.doubles("CropFactorInputs"))};
    if (!in.problem().empty() || count <= 0) {
        *error = path + ": Record: " + (in.problem().empty() ? "no configurations" : in.problem());
        return std::nullopt;
    }
    std::vector<Entry> entries;
    for (int64_t i = 0; i < count; ++i) {
        // One bad configuration refuses the whole record and drops the entries read before it;
        // read_entry has set *error by then.
        auto entry = read_entry(file.get(), group_name(static_cast<std::size_t>(i)).c_str(), calls, error);
        if (!entry)
            return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace lc::golden
