// Help screens, usage lines and usage errors.  The layout: the about line, the
// usage line, then the nested commands, the positional arguments and the options,
// each as two aligned columns; no argument of the tables has a help text, so
// their right column holds only a default where there is one.
#include "cli/args/render.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cli/args/parser.hpp"

namespace tarvo::args {

namespace {

struct Row {
    std::string left;
    std::string right;
};

void append_rows(std::string& out, const std::vector<Row>& rows, size_t width) {
    for (const auto& r : rows) {
        if (r.right.empty()) {
            out += fmt::format("  {}\n", r.left);
        } else {
            out += fmt::format("  {:<{}}  {}\n", r.left, width, r.right);
        }
    }
}

size_t left_width(const std::vector<Row>& rows) {
    size_t w = 0;
    for (const auto& r : rows) w = std::max(w, r.left.size());
    return w;
}

std::string describe(const ArgDef& arg) {
    std::string text(arg.spec.help);
    if (arg.has_default && !arg.is_flag()) {
        if (!text.empty()) text += ' ';
        text += fmt::format("[default: {}]", arg.default_text);
    }
    return text;
}

std::string option_left(const ArgDef& arg) {
    std::string left = arg.spec.short_form ? fmt::format("-{}, ", arg.spec.short_form) : std::string("    ");
    left += "--" + arg.long_name;
    if (!arg.is_flag()) left += fmt::format(" <{}>", arg.spec.value_name);
    return left;
}

// Optimal string alignment distance: edits with adjacent transpositions, the
// usual shape of a typo.  A transposition reaches two rows back, so three rows
// over `b` are kept and turned round instead of a whole table.
size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<size_t> before(b.size() + 1), above(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) above[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, above);
        std::swap(above, row);
    }
    return above[b.size()];
}

}  // namespace

std::string arg_display(const ArgDef& arg) {
    if (arg.is_positional())
        return arg.spec.required ? fmt::format("<{}>", arg.spec.value_name) : fmt::format("[{}]", arg.spec.value_name);
    if (arg.is_flag()) return "--" + arg.long_name;
    return fmt::format("--{} <{}>", arg.long_name, arg.spec.value_name);
}

std::string render_usage(const Command& cmd, std::string_view path) {
    std::string out(path);
    if (cmd.raw_words) return out + " [ARGS]...";
    if (cmd.has_options()) out += " [OPTIONS]";
    for (const ArgDef* p : cmd.positionals()) out += " " + arg_display(*p);
    if (!cmd.subcommands.empty()) out += cmd.subcommand_required ? " <COMMAND>" : " [COMMAND]";
    return out;
}

std::string render_help(const Command& cmd, std::string_view path) {
    std::string out;
    if (!cmd.about.empty()) out += cmd.about + "\n\n";
    out += "Usage: " + render_usage(cmd, path) + "\n";
    if (cmd.raw_words) return out;

    if (!cmd.subcommands.empty()) {
        std::vector<Row> rows;
        for (const auto& s : cmd.subcommands) rows.push_back({s.name, s.about});
        if (cmd.help_subcommand) rows.push_back({"help", "Print this message or the help of the given subcommand(s)"});
        out += "\nCommands:\n";
        append_rows(out, rows, left_width(rows));
    }

    std::vector<Row> positional_rows, option_rows;
    for (const auto& a : cmd.args) {
        if (a.is_positional()) positional_rows.push_back({arg_display(a), describe(a)});
        else option_rows.push_back({option_left(a), describe(a)});
    }
    option_rows.push_back({"-h, --help", "Print help"});
    if (!cmd.version.empty()) option_rows.push_back({"-V, --version", "Print version"});
    size_t width = std::max(left_width(positional_rows), left_width(option_rows));
    if (!positional_rows.empty()) {
        out += "\nArguments:\n";
        append_rows(out, positional_rows, width);
    }
    out += "\nOptions:\n";
    append_rows(out, option_rows, width);
    return out;
}

std::string render_version(const Command& cmd) { return fmt::format("{} {}\n", cmd.name, cmd.version); }

std::string render_error(const Command& cmd, std::string_view path, const ParseError& error) {
    std::string out = "error: " + error.message + "\n";
    if (!error.tips.empty()) {
        out += "\n";
        for (const auto& tip : error.tips) out += "  tip: " + tip + "\n";
    }
    out += "\nUsage: " + render_usage(cmd, path) + "\n\nFor more information, try '--help'.\n";
    return out;
}

std::optional<std::string> closest_match(std::string_view word, const std::vector<std::string>& candidates) {
    std::optional<std::string> best;
    size_t best_distance = 0;
    for (const auto& c : candidates) {
        size_t limit = std::max<size_t>(1, c.size() / 3);
        // The distance is at least the difference of the lengths: a word that
        // much longer or shorter is no typo of `c`, however long it is.
        size_t length_gap = word.size() > c.size() ? word.size() - c.size() : c.size() - word.size();
        if (length_gap > limit) continue;
        size_t d = edit_distance(word, c);
        if (d > limit || d >= c.size()) continue;
        if (!best || d < best_distance) {
            best = c;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace tarvo::args
