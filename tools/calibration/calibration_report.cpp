#include "calibration/calibration_report.hpp"

#include <glib.h>

#include <memory>
#include <utility>

namespace lc::calibration {
namespace {

// The report as a tree, written once and shown two ways: JSON as it is,
// key=value lines with the names on the way down joined by '_', a list as
// its length and then its items numbered from 1 ("pictures=14",
// "picture3_rms=0.2").
struct Node {
    // flag: "yes"/"no" as text, true/false in JSON; none: "none", null.
    enum class Kind { number, text, flag, none, numbers, group, list } kind;
    std::string value;                                 // number, text, flag, none
    std::vector<std::string> values;                   // numbers
    std::vector<std::pair<std::string, Node>> members; // group
    std::vector<Node> items;                           // list
    std::string item_name;                             // list: "picture"

    static Node number(std::string text) { return {Kind::number, std::move(text), {}, {}, {}, {}}; }
    static Node text(std::string text) { return {Kind::text, std::move(text), {}, {}, {}, {}}; }
    static Node flag(bool value) { return {Kind::flag, value ? "yes" : "no", {}, {}, {}, {}}; }
    static Node none() { return {Kind::none, "none", {}, {}, {}, {}}; }
    static Node numbers(std::vector<std::string> values) { return {Kind::numbers, {}, std::move(values), {}, {}, {}}; }
    static Node group() { return {Kind::group, {}, {}, {}, {}, {}}; }
    static Node list(std::string item_name) { return {Kind::list, {}, {}, {}, {}, std::move(item_name)}; }

    void add(std::string name, Node node) { members.emplace_back(std::move(name), std::move(node)); }
};

std::string formatted(const char *format, double value) {
    char text[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_formatd(text, sizeof text, format, value);
    return text;
}

Node pixels(double value) { return Node::number(formatted("%.4f", value)); }
Node coefficient(double value) { return Node::number(formatted("%.7g", value)); }
// The library's fixed-point values read back exactly.
Node exact(double value) { return Node::number(formatted("%.17g", value)); }
Node count(std::size_t value) { return Node::number(std::to_string(value)); }

Node position(Position p) { return Node::numbers({formatted("%.2f", p.x), formatted("%.2f", p.y)}); }

Node coefficients(const std::array<double, 4> &c, Node (*each)(double)) {
    std::vector<std::string> values;
    for (double v : c)
        values.push_back(each(v).value);
    return Node::numbers(std::move(values));
}

void add_errors(Node &group, const ReprojectionError &errors, const std::string &prefix = "") {
    group.add(prefix + "corners", count(errors.corners));
    group.add(prefix + "rms", pixels(errors.rms()));
    group.add(prefix + "largest", pixels(errors.largest));
}

Node report_tree(const CalibrationReport &r) {
    Node root = Node::group();
    root.add("board", Node::text(std::to_string(r.board.columns) + "x" + std::to_string(r.board.rows)));
    root.add("square", Node::number(formatted("%g", r.board.square)));
    root.add("picture_size", Node::text(std::to_string(r.size.width) + "x" + std::to_string(r.size.height)));
    root.add("norm_radius", Node::number(formatted("%g", r.size.norm_radius())));
    root.add("pictures_with_board", count(r.pictures_with_board()));

    const ModelFit &fit = r.result.fit;
    root.add("terms", Node::text(r.terms));
    root.add("coefficients", coefficients(fit.model.coefficients, coefficient));
    root.add("scale", Node::text(scale_rule_name(r.result.rule)));
    root.add("optical_axis", position(fit.model.axis));
    root.add("optical_axis_fitted", Node::flag(r.axis_fitted));
    root.add("iterations", count(static_cast<std::size_t>(fit.iterations)));
    root.add("converged", Node::flag(fit.converged));
    add_errors(root, r.fit);

    // As the check command names them.
    root.add("one_to_one", Node::flag(r.fold.one_to_one));
    root.add("fold_radius", r.fold.fold_radius ? Node::number(formatted("%.6g", *r.fold.fold_radius)) : Node::none());
    root.add("corner_radius", Node::number(formatted("%.6g", r.fold.corner.model_radius)));
    if (r.fold.fold_pixel)
        root.add("fold_pixel",
                 Node::numbers({std::to_string(r.fold.fold_pixel->x), std::to_string(r.fold.fold_pixel->y)}));

    Node table = Node::group();
    if (r.table) {
        table.add("coefficients", coefficients(r.table->coefficients, exact));
        table.add("optical_axis", Node::numbers({std::to_string(r.table->axis_x), std::to_string(r.table->axis_y)}));
        table.add("mode", count(static_cast<std::size_t>(r.table->mode)));
        add_errors(table, r.table->errors);
        add_errors(table, r.table->errors_fit_boards, "fit_boards_");
    } else {
        table.add("skipped", Node::text("the configuration cannot take the fit"));
    }
    root.add("table", std::move(table));

    Node opencv = Node::group();
    if (const auto &reference = r.reference) {
        add_errors(opencv, reference->errors.overall);
        opencv.add("rms_ratio", Node::number(formatted("%.3f", r.fit.rms() / reference->errors.overall.rms())));
        opencv.add("focal_length",
                   Node::numbers({formatted("%.2f", reference->focal_x), formatted("%.2f", reference->focal_y)}));
        opencv.add("principal_point", position(reference->principal_point));
        std::vector<std::string> distortion;
        for (double d : reference->distortion)
            distortion.push_back(formatted("%.6g", d));
        opencv.add("distortion", Node::numbers(std::move(distortion)));
    } else {
        opencv.add("skipped", Node::text("OpenCV's calibration failed on these corners"));
    }
    root.add("opencv", std::move(opencv));

    Node pictures = Node::list("picture");
    for (const auto &picture : r.pictures) {
        Node item = Node::group();
        item.add("file", Node::text(picture.file));
        item.add("board", Node::flag(picture.board));
        if (picture.board) {
            add_errors(item, picture.fit);
            if (r.table)
                add_errors(item, picture.table, "table_");
            if (r.reference) {
                add_errors(item, picture.reference, "opencv_");
                item.add("opencv_distance", Node::number(formatted("%.1f", picture.distance)));
            }
        }
        pictures.items.push_back(std::move(item));
    }
    root.add("pictures", std::move(pictures));

    if (!r.refusals.empty()) {
        Node refused = Node::list("refused");
        for (const auto &reason : r.refusals)
            refused.items.push_back(Node::text(reason));
        root.add("refused", std::move(refused));
    }
    root.add("written", Node::flag(r.written_to.has_value()));
    if (r.written_to)
        root.add("configuration", Node::text(*r.written_to));
    return root;
}

void write_text(const Node &node, const std::string &name, FILE *out) {
    const std::string prefix = name.empty() ? "" : name + "_";
    switch (node.kind) {
    case Node::Kind::number:
    case Node::Kind::text:
    case Node::Kind::flag:
    case Node::Kind::none:
        std::fprintf(out, "%s=%s\n", name.c_str(), node.value.c_str());
        break;
    case Node::Kind::numbers: {
        std::string joined;
        for (const auto &value : node.values)
            joined += (joined.empty() ? "" : ",") + value;
        std::fprintf(out, "%s=%s\n", name.c_str(), joined.c_str());
        break;
    }
    case Node::Kind::group:
        for (const auto &[member, child] : node.members)
            write_text(child, prefix + member, out);
        break;
    case Node::Kind::list:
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

void write_json(const Node &node, int depth, FILE *out) {
    const std::string indent(2 * (depth + 1), ' '), closing(2 * depth, ' ');
    switch (node.kind) {
    case Node::Kind::number:
        std::fputs(node.value.c_str(), out);
        break;
    case Node::Kind::text:
        std::fputs(quoted(node.value).c_str(), out);
        break;
    case Node::Kind::flag:
        std::fputs(node.value == "yes" ? "true" : "false", out);
        break;
    case Node::Kind::none:
        std::fputs("null", out);
        break;
    case Node::Kind::numbers:
        std::fputc('[', out);
        for (std::size_t i = 0; i < node.values.size(); ++i)
            std::fprintf(out, "%s%s", i ? ", " : "", node.values[i].c_str());
        std::fputc(']', out);
        break;
    case Node::Kind::group:
        std::fputs("{\n", out);
        for (std::size_t i = 0; i < node.members.size(); ++i) {
            std::fprintf(out, "%s%s: ", indent.c_str(), quoted(node.members[i].first).c_str());
            write_json(node.members[i].second, depth + 1, out);
            std::fputs(i + 1 < node.members.size() ? ",\n" : "\n", out);
        }
        std::fprintf(out, "%s}", closing.c_str());
        break;
    case Node::Kind::list:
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

std::size_t CalibrationReport::pictures_with_board() const {
    std::size_t found = 0;
    for (const auto &picture : pictures)
        found += picture.board;
    return found;
}

bool CalibrationReport::sound() const { return fold.one_to_one && result.fit.converged; }

void write_report_text(const CalibrationReport &report, FILE *out) { write_text(report_tree(report), "", out); }

void write_report_json(const CalibrationReport &report, FILE *out) {
    write_json(report_tree(report), 0, out);
    std::fputc('\n', out);
}

} // namespace lc::calibration
