// What a command reports, as named values in order: written as key=value
// lines for people and shell scripts, or as one JSON object (--format
// json). A nested record becomes "outer.inner=" lines, a list of numbers
// or a position one comma-separated value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lc::tools {

enum class RecordFormat { text, json };

// The value of a --format option of a command that prints a record:
// "text" (the default) or "json". Throws UsageError.
RecordFormat record_format(const char *format);

class Record {
  public:
    Record &integer(const std::string &key, int64_t value);
    // `digits` significant digits, or 0 for the shortest text that reads
    // back as the same double.
    Record &real(const std::string &key, double value, int digits = 0);
    Record &text(const std::string &key, const std::string &value);
    Record &flag(const std::string &key, bool value); // yes/no, true/false
    Record &none(const std::string &key);             // none, null
    Record &reals(const std::string &key, const std::vector<double> &values);
    Record &position(const std::string &key, int32_t x, int32_t y); // "x,y", {"x": .., "y": ..}
    Record &nested(const std::string &key, Record value);
    Record &records(const std::string &key, std::vector<Record> values);

    void write(FILE *out, RecordFormat format) const;

  private:
    struct Field;
    void write_text(FILE *out, const std::string &prefix) const;
    void write_json(FILE *out, int indent) const;
    Record &add(Field field);

    std::vector<Field> fields_;
};

struct Record::Field {
    enum class Kind { scalar, string, nested, records } kind;
    std::string key;
    std::string text; // scalar: the number as JSON writes it; string: the text
    std::string json; // scalar only, when it differs from `text` (booleans, null, lists)
    std::vector<Record> children;
};

} // namespace lc::tools
