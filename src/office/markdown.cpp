/*
 * Parses Markdown text into a list of typed blocks and renders that list as an HTML fragment.
 * markdown_parse_blocks classifies each trimmed line by a fixed sequence of prefix tests and lets
 * list, table and code blocks consume the lines that follow. MdRenderer visits each block and
 * appends its HTML to one shared string. Inline text goes through parse_inline_runs and comes back
 * as nested tags in markdown_render_inline_html, and all text is HTML-escaped on the way out.
 */
#include "office/markdown.hpp"

#include <algorithm>
#include <charconv>

#include "office/dsl/dsl_lines.hpp"
#include "office/inline_runs.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

// The space after the bracket is required, and the mark may be a space, x or X.
bool md_task_prefix(std::string_view t) {
    return t.starts_with("- [ ] ") || t.starts_with("- [x] ") || t.starts_with("- [X] ");
}

// Also matches task lines, which is why the parser tests for tasks first and the bullet loop stops
// at one.
bool md_bullet_prefix(std::string_view t) {
    return t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ");
}

// Cuts at every bar and drops pieces that trim to nothing, so outer bars add no cells; an empty
// cell between bars is dropped too: "| a | | b |" gives {"a", "b"}.
std::vector<std::string> md_split_row(std::string_view t) {
    std::vector<std::string> cells;
    size_t start = 0;
    while (true) {
        const size_t bar = t.find('|', start);
        const std::string_view piece =
            trim_white_space(t.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (!piece.empty()) cells.emplace_back(piece);
        if (bar == std::string_view::npos) return cells;
        start = bar + 1;
    }
}

// Example: ":-:" is center, "--:" right, ":--" and "---" left; a lone ":" both starts and ends
// with a colon, so it is center.
ColumnAlignment md_alignment(std::string_view cell) {
    const bool starts = cell.starts_with(':');
    const bool ends = cell.ends_with(':');
    if (starts && ends) return ColumnAlignment::Center;
    if (ends) return ColumnAlignment::Right;
    return ColumnAlignment::Left;
}

std::string_view md_style(const std::vector<ColumnAlignment>& alignments, size_t i) {
    const ColumnAlignment a = i < alignments.size() ? alignments[i] : ColumnAlignment::Left;
    if (a == ColumnAlignment::Center) return " style='text-align: center;'";
    if (a == ColumnAlignment::Right) return " style='text-align: right;'";
    return " style='text-align: left;'";
}

// Adds the apostrophe, which markdown_escape_html leaves alone, because the renderer's attributes
// are single-quoted.
std::string md_attribute(std::string_view text) {
    std::string out;
    for (const char c : markdown_escape_html(text)) {
        if (c == '\'') out += "&#39;";
        else out += c;
    }
    return out;
}

// A visitor for std::visit with one overload per block alternative, each appending to the same
// output string.
struct MdRenderer {
    std::string& out;

    void operator()(const MdHeading& b) const {
        const std::string level = std::to_string(b.level);
        out += "<h" + level + ">" + markdown_render_inline_html(b.text) + "</h" + level + ">\n";
    }
    void operator()(const MdParagraph& b) const { out += "<p>" + markdown_render_inline_html(b.text) + "</p>\n"; }
    void operator()(const MdCodeBlock& b) const {
        // Code is escaped but not run through inline parsing, so markup inside it stays literal;
        // an empty language still gives the class "language-".
        out += "<pre><code class='language-" + md_attribute(b.language) + "'>" + markdown_escape_html(b.code) +
               "</code></pre>\n";
    }
    void operator()(const MdBlockQuote& b) const {
        out += "<blockquote>" + markdown_render_inline_html(b.text) + "</blockquote>\n";
    }
    void operator()(const MdBulletList& b) const {
        out += "<ul>\n";
        for (const std::string& item : b.items) out += "  <li>" + markdown_render_inline_html(item) + "</li>\n";
        out += "</ul>\n";
    }
    // Source numbers are not written, so the list is numbered from 1 whatever the text said.
    void operator()(const MdNumberedList& b) const {
        out += "<ol>\n";
        for (const MdNumberedItem& item : b.items) {
            out += "  <li>" + markdown_render_inline_html(item.text) + "</li>\n";
        }
        out += "</ol>\n";
    }
    void operator()(const MdTaskList& b) const {
        out += "<ul class='task-list'>\n";
        for (const MdTaskItem& item : b.items) {
            // The checked attribute is added only for checked items, and every box is disabled so
            // it only shows state.
            out += "  <li><input type='checkbox' ";
            if (item.checked) out += "checked";
            out += " disabled/> " + markdown_render_inline_html(item.text) + "</li>\n";
        }
        out += "</ul>\n";
    }
    void operator()(const MdTable& b) const {
        out += "<table><thead><tr>\n";
        for (size_t i = 0; i < b.header.size(); ++i) {
            out += "  <th" + std::string(md_style(b.alignments, i)) + ">" + markdown_render_inline_html(b.header[i]) +
                   "</th>\n";
        }
        out += "</tr></thead><tbody>\n";
        for (const auto& row : b.rows) {
            out += "<tr>\n";
            // Cells are styled by their own index, so cells past the known alignments fall back to
            // left.
            for (size_t j = 0; j < row.size(); ++j) {
                out += "  <td" + std::string(md_style(b.alignments, j)) + ">" + markdown_render_inline_html(row[j]) +
                       "</td>\n";
            }
            out += "</tr>\n";
        }
        out += "</tbody></table>\n";
    }
    void operator()(const MdFootnoteDefinition& b) const {
        // The label goes into the id through md_attribute and into the visible text through plain
        // escaping.
        out += "<div class='footnote-def' id='fn-" + md_attribute(b.label) + "'><sup>[" +
               markdown_escape_html(b.label) + "]</sup> " + markdown_render_inline_html(b.text) + "</div>\n";
    }
    void operator()(const MdTableOfContents&) const {
        // Writes only the titled placeholder; no headings are listed.
        out += "<nav class='table-of-contents'><div class='toc-title'>Daftar Isi</div></nav>\n";
    }
    void operator()(const MdHorizontalRule&) const { out += "<hr />\n"; }
};

}  // namespace

// Requires at least one digit followed by ". ": "12. Buy" gives 12 and "Buy", while "1.Buy" or a
// number too large for from_chars yields nothing.
std::optional<MdNumberedItem> markdown_parse_numbered_item(std::string_view line) {
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 0 || line.substr(digits, 2) != ". ") return std::nullopt;
    MdNumberedItem item;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + digits, item.number);
    if (ec != std::errc{} || end != line.data() + digits) return std::nullopt;
    item.text = trim_white_space(line.substr(digits + 2));
    return item;
}

MarkdownDocument markdown_parse_blocks(std::string_view text) {
    MarkdownDocument doc{.source = std::string(text), .blocks = {}};
    const std::vector<std::string_view> lines = dsl_split_lines(text);
    size_t i = 0;
    // Every block test looks at the trimmed line; only code lines are kept untrimmed.
    const auto trimmed = [&](size_t k) { return trim_white_space(lines[k]); };
    while (i < lines.size()) {
        const std::string_view t = trimmed(i);
        if (t.empty()) {
            ++i;
        } else if (t.starts_with('#')) {
            const size_t hashes = t.find_first_not_of('#');
            const size_t level = hashes == std::string_view::npos ? t.size() : hashes;
            doc.blocks.emplace_back(MdHeading{.level = static_cast<uint8_t>(std::min<size_t>(level, 255)),
                                              .text = std::string(trim_white_space(t.substr(level)))});
            ++i;
        } else if (t == "---" || t == "***" || t == "___") {
            doc.blocks.emplace_back(MdHorizontalRule{});
            ++i;
        } else if (t == "[TOC]" || t == "[toc]" || t == "[[toc]]" || t == "[[TOC]]") {
            doc.blocks.emplace_back(MdTableOfContents{});
            ++i;
        } else if (t.starts_with("```")) {
            MdCodeBlock block{.language = std::string(trim_white_space(t.substr(3))), .code = {}};
            ++i;
            bool first = true;
            while (i < lines.size() && !trimmed(i).starts_with("```")) {
                if (!first) block.code += '\n';
                block.code += lines[i++];
                first = false;
            }
            // Skips the closing fence only when one was found.
            if (i < lines.size()) ++i;
            doc.blocks.emplace_back(std::move(block));
        } else if (t.starts_with('>')) {
            // All leading '>' marks are dropped, so ">> a" gives "a"; on a line of only marks find
            // returns npos and min keeps substr at the end, giving empty text. Each quote line is
            // its own block.
            const size_t marks = std::min(t.find_first_not_of('>'), t.size());
            doc.blocks.emplace_back(MdBlockQuote{std::string(trim_white_space(t.substr(marks)))});
            ++i;
        } else if (t.size() > 5 && md_task_prefix(t)) {
            MdTaskList list;
            while (i < lines.size() && trimmed(i).size() >= 6 && md_task_prefix(trimmed(i))) {
                const std::string_view item = trimmed(i++);
                // Index 3 is the mark between the brackets, and the text starts after the
                // six-character prefix.
                list.items.push_back({.checked = item[3] != ' ', .text = std::string(trim_white_space(item.substr(6)))});
            }
            doc.blocks.emplace_back(std::move(list));
        } else if (md_bullet_prefix(t)) {
            MdBulletList list;
            while (i < lines.size() && md_bullet_prefix(trimmed(i)) && !md_task_prefix(trimmed(i))) {
                list.items.emplace_back(trim_white_space(trimmed(i++).substr(2)));
            }
            doc.blocks.emplace_back(std::move(list));
        } else if (markdown_parse_numbered_item(t)) {
            MdNumberedList list;
            while (i < lines.size()) {
                std::optional<MdNumberedItem> item = markdown_parse_numbered_item(trimmed(i));
                if (!item) break;
                list.items.push_back(std::move(*item));
                ++i;
            }
            doc.blocks.emplace_back(std::move(list));
        } else if (t.starts_with('|') && t.ends_with('|')) {
            MdTable table{.header = md_split_row(t), .alignments = {}, .rows = {}};
            ++i;
            // The next raw line counts as the delimiter row if it contains "---" anywhere; without
            // one, every header column gets a default-constructed alignment from the resize below.
            if (i < lines.size() && lines[i].find("---") != std::string_view::npos) {
                for (const std::string& cell : md_split_row(trimmed(i))) table.alignments.push_back(md_alignment(cell));
                ++i;
            }
            if (table.alignments.size() < table.header.size()) table.alignments.resize(table.header.size());
            while (i < lines.size() && trimmed(i).starts_with('|')) table.rows.push_back(md_split_row(trimmed(i++)));
            doc.blocks.emplace_back(std::move(table));
        } else if (t.starts_with("[^") && t.find("]:") != std::string_view::npos) {
            const size_t close = t.find("]:");
            doc.blocks.emplace_back(MdFootnoteDefinition{.label = std::string(trim_white_space(t.substr(2, close - 2))),
                                                         .text = std::string(trim_white_space(t.substr(close + 2)))});
            ++i;
        } else {
            // Each remaining line is its own paragraph; consecutive text lines are not joined.
            doc.blocks.emplace_back(MdParagraph{std::string(t)});
            ++i;
        }
    }
    return doc;
}

std::string markdown_escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string markdown_render_inline_html(std::string_view text) {
    // Empty text returns at once; if the parser yields no runs for non-empty text, the whole text
    // is escaped as it is.
    if (text.empty()) return {};
    const std::vector<TextRun> runs = parse_inline_runs(text, InlineFormat{});
    if (runs.empty()) return markdown_escape_html(text);
    std::string out;
    for (const TextRun& run : runs) {
        const TextStyle& st = run.style;
        std::string html = markdown_escape_html(run.text);
        // The wrapping order makes code the innermost tag, then strong/em, del and u, with the
        // colour span outermost; underline is written only for runs that are not bold.
        if (st.is_monospace) html = "<code>" + html + "</code>";
        if (st.bold && st.italic) html = "<strong><em>" + html + "</em></strong>";
        else if (st.bold) html = "<strong>" + html + "</strong>";
        else if (st.italic) html = "<em>" + html + "</em>";
        if (st.strikethrough) html = "<del>" + html + "</del>";
        if (st.underline && !st.bold) html = "<u>" + html + "</u>";
        if (st.color_hex) html = "<span style=\"color: " + *st.color_hex + ";\">" + html + "</span>";
        out += html;
    }
    return out;
}

std::string markdown_render_html_page(const MarkdownDocument& document) {
    std::string out = "<div class='tarvo-markdown'>\n";
    for (const MarkdownBlock& block : document.blocks) std::visit(MdRenderer{out}, block);
    out += "</div>\n";
    return out;
}

}  // namespace tarvo::office
