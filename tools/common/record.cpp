/*
 * Prints a Record tree as key=value lines or as JSON. Both writers walk the tree recursively and
 * switch on the kind, which decides which of the fields are read. Scalars are already text when
 * they get here, so the writers do not format numbers themselves.
 */
#include "common/record.hpp"

#include "common/number_parsing.hpp"
#include "common/reporting.hpp"

#include <cmath>
#include <cstring>

namespace lc::tools {
namespace {

// `name` is the finished key of this node, empty only at the root, whose members therefore get no
// leading '_'. A list "pictures" with item name "picture" and two groups holding "rms" prints
// pictures=2, picture1_rms=... and picture2_rms=...; the items start from the item name, not from
// the list's key.
void write_text(const Record &node, const std::string &name, FILE *out) {
    const std::string prefix = name.empty() ? "" : name + "_";
    switch (node.kind) {
    case Record::Kind::number:
    case Record::Kind::text:
    case Record::Kind::flag:
    case Record::Kind::none:
        std::fprintf(out, "%s=%s\n", name.c_str(), node.value.c_str());
        break;
    case Record::Kind::numbers: {
        std::string joined;
        for (const auto &value : node.values)
            joined += (joined.empty() ? "" : ",") + value;
        std::fprintf(out, "%s=%s\n", name.c_str(), joined.c_str());
        break;
    }
    case Record::Kind::group:
        for (const auto &[member, child] : node.members)
            write_text(child, prefix + member, out);
        break;
    case Record::Kind::list:
        std::fprintf(out, "%s=%zu\n", name.c_str(), node.items.size());
        for (std::size_t i = 0; i < node.items.size(); ++i)
            write_text(node.items[i], node.item_name + std::to_string(i + 1), out);
        break;
    }
}

std::string quoted(const std::string &text) {
    std::string result = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            result += '\\';
            result += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            result += escape;
        } else {
            result += static_cast<char>(c);
        }
    }
    return result + "\"";
}

// The caller has already written the indentation and any key before this node, and writes the
// comma or newline after it. At depth 0 members are indented by two spaces and the closing bracket
// by none.
void write_json(const Record &node, int depth, FILE *out) {
    const std::string indent(2 * (depth + 1), ' '), closing(2 * depth, ' ');
    switch (node.kind) {
    case Record::Kind::number:
        std::fputs(node.value.c_str(), out);
        break;
    case Record::Kind::text:
        std::fputs(quoted(node.value).c_str(), out);
        break;
    case Record::Kind::flag:
        std::fputs(node.value == "yes" ? "true" : "false", out);
        break;
    case Record::Kind::none:
        std::fputs("null", out);
        break;
    case Record::Kind::numbers:
        std::fputc('[', out);
        for (std::size_t i = 0; i < node.values.size(); ++i)
            std::fprintf(out, "%s%s", i ? ", " : "", node.values[i].c_str());
        std::fputc(']', out);
        break;
    case Record::Kind::group:
        std::fputs("{\n", out);
        for (std::size_t i = 0; i < node.members.size(); ++i) {
            std::fprintf(out, "%s%s: ", indent.c_str(), quoted(node.members[i].first).c_str());
            write_json(node.members[i].second, depth + 1, out);
            std::fputs(i + 1 < node.members.size() ? ",\n" : "\n", out);
        }
        std::fprintf(out, "%s}", closing.c_str());
        break;
    case Record::Kind::list:
        std::fputs("[\n", out);
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            std::fputs(indent.c_str(), out);
            write_json(node.items[i], depth + 1, out);
            std::fputs(i + 1 < node.items.size() ? ",\n" : "\n", out);
        }
        std::fprintf(out, "%s]", closing.c_str());
        break;
    }
}

} // namespace

Record Record::real(double value, int digits) {
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value))
        return none();
    return number(digits ? format_digits(value, digits) : format_double(value));
}

Record Record::reals(const std::vector<double> &values) {
    std::vector<std::string> texts;
    for (const double value : values)
        texts.push_back(real(value).value);
    return numbers(std::move(texts));
}

RecordFormat record_format(const char *format) {
    if (!format || std::strcmp(format, "text") == 0)
        return RecordFormat::text;
    if (std::strcmp(format, "json") == 0)
        return RecordFormat::json;
    throw UsageError(std::string("--format: '") + format + "' is not text or json");
}

void write_record(const Record &record, RecordFormat format, FILE *out) {
    if (format == RecordFormat::text)
        return write_text(record, "", out);
    write_json(record, 0, out);
    // write_json() ends at the closing bracket without a newline, so the last line is finished
    // here.
    std::fputc('\n', out);
}

} // namespace lc::tools
