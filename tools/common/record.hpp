// What a command reports, as a tree made once and shown two ways: JSON as
// it is (--format json), or key=value lines for people and shell scripts,
// with the names on the way down joined by '_' and a list as its length
// and then its items numbered from 1 ("pictures=14", "picture3_rms=0.2").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace lc::tools {

struct Record {
    // flag: "yes"/"no" as text, true/false in JSON; none: "none", null.
    enum class Kind { number, text, flag, none, numbers, group, list } kind;
    std::string value;                                   // number, text, flag, none
    std::vector<std::string> values;                     // numbers
    std::vector<std::pair<std::string, Record>> members; // group
    std::vector<Record> items;                           // list
    std::string item_name;                               // list: "picture"

    // A number as its text is to read, JSON's syntax.
    static Record number(std::string text) { return {Kind::number, std::move(text), {}, {}, {}, {}}; }
    static Record integer(int64_t value) { return number(std::to_string(value)); }
    // `digits` significant digits, or 0 for the shortest text that reads
    // back as the same double; JSON's null for what is not finite.
    static Record real(double value, int digits = 0);
    static Record text(std::string text) { return {Kind::text, std::move(text), {}, {}, {}, {}}; }
    static Record flag(bool value) { return {Kind::flag, value ? "yes" : "no", {}, {}, {}, {}}; }
    static Record none() { return {Kind::none, "none", {}, {}, {}, {}}; }
    static Record numbers(std::vector<std::string> values) {
        return {Kind::numbers, {}, std::move(values), {}, {}, {}};
    }
    static Record reals(const std::vector<double> &values);
    static Record position(int32_t x, int32_t y) { return numbers({std::to_string(x), std::to_string(y)}); }
    static Record group() { return {Kind::group, {}, {}, {}, {}, {}}; }
    static Record list(std::string item_name) { return {Kind::list, {}, {}, {}, {}, std::move(item_name)}; }

    Record &add(std::string name, Record record) {
        members.emplace_back(std::move(name), std::move(record));
        return *this;
    }
};

enum class RecordFormat { text, json };

// The value of --format: "text" (the default) or "json". Throws UsageError.
RecordFormat record_format(const char *format);

void write_record(const Record &record, RecordFormat format, FILE *out);

} // namespace lc::tools
