#include "common/record.hpp"

#include "common/number_parsing.hpp"
#include "common/reporting.hpp"

#include <cmath>
#include <cstring>

namespace lc::tools {
namespace {

// JSON has no infinities and no NaN.
std::string json_number(double value, int digits) {
    if (!std::isfinite(value))
        return "null";
    return digits ? format_digits(value, digits) : format_double(value);
}

std::string json_string(const std::string &text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace

RecordFormat record_format(const char *format) {
    if (!format || std::strcmp(format, "text") == 0)
        return RecordFormat::text;
    if (std::strcmp(format, "json") == 0)
        return RecordFormat::json;
    throw UsageError(std::string("--format: '") + format + "' is not one of text, json");
}

Record &Record::add(Field field) {
    fields_.push_back(std::move(field));
    return *this;
}

Record &Record::integer(const std::string &key, int64_t value) {
    return add({Field::Kind::scalar, key, std::to_string(value), {}, {}});
}

Record &Record::real(const std::string &key, double value, int digits) {
    const std::string json = json_number(value, digits);
    return add({Field::Kind::scalar, key, digits ? format_digits(value, digits) : format_double(value), json, {}});
}

Record &Record::text(const std::string &key, const std::string &value) {
    return add({Field::Kind::string, key, value, {}, {}});
}

Record &Record::flag(const std::string &key, bool value) {
    return add({Field::Kind::scalar, key, value ? "yes" : "no", value ? "true" : "false", {}});
}

Record &Record::none(const std::string &key) { return add({Field::Kind::scalar, key, "none", "null", {}}); }

Record &Record::reals(const std::string &key, const std::vector<double> &values) {
    std::string text, json;
    for (const double value : values) {
        text += (text.empty() ? "" : ",") + format_double(value);
        json += (json.empty() ? "" : ", ") + json_number(value, 0);
    }
    return add({Field::Kind::scalar, key, text, "[" + json + "]", {}});
}

Record &Record::position(const std::string &key, int32_t x, int32_t y) {
    return add({Field::Kind::scalar,
                key,
                std::to_string(x) + "," + std::to_string(y),
                "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}",
                {}});
}

Record &Record::nested(const std::string &key, Record value) {
    return add({Field::Kind::nested, key, {}, {}, {std::move(value)}});
}

Record &Record::records(const std::string &key, std::vector<Record> values) {
    return add({Field::Kind::records, key, {}, {}, std::move(values)});
}

void Record::write(FILE *out, RecordFormat format) const {
    if (format == RecordFormat::text) {
        write_text(out, "");
        return;
    }
    write_json(out, 0);
    std::fputc('\n', out);
}

void Record::write_text(FILE *out, const std::string &prefix) const {
    for (const Field &field : fields_) {
        const std::string key = prefix + field.key;
        switch (field.kind) {
        case Field::Kind::scalar:
        case Field::Kind::string:
            std::fprintf(out, "%s=%s\n", key.c_str(), field.text.c_str());
            break;
        case Field::Kind::nested:
            field.children.front().write_text(out, key + ".");
            break;
        case Field::Kind::records:
            for (std::size_t i = 0; i < field.children.size(); ++i)
                field.children[i].write_text(out, key + "." + std::to_string(i) + ".");
            break;
        }
    }
}

void Record::write_json(FILE *out, int indent) const {
    const std::string inner(static_cast<std::size_t>(indent) + 2, ' ');
    std::fputs("{", out);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Field &field = fields_[i];
        std::fprintf(out, "%s\n%s%s: ", i ? "," : "", inner.c_str(), json_string(field.key).c_str());
        switch (field.kind) {
        case Field::Kind::scalar:
            std::fputs((field.json.empty() ? field.text : field.json).c_str(), out);
            break;
        case Field::Kind::string:
            std::fputs(json_string(field.text).c_str(), out);
            break;
        case Field::Kind::nested:
            field.children.front().write_json(out, indent + 2);
            break;
        case Field::Kind::records:
            std::fputs("[", out);
            for (std::size_t j = 0; j < field.children.size(); ++j) {
                std::fprintf(out, "%s\n%s  ", j ? "," : "", inner.c_str());
                field.children[j].write_json(out, indent + 4);
            }
            std::fprintf(out, "%s]", field.children.empty() ? "" : ("\n" + inner).c_str());
            break;
        }
    }
    std::fprintf(out, "%s}",
                 fields_.empty() ? "" : ("\n" + std::string(static_cast<std::size_t>(indent), ' ')).c_str());
}

} // namespace lc::tools
