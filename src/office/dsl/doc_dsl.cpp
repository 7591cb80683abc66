/*
 * Reads the document language line by line into a DocDslDocument and provides the builder calls
 * that both the reader and other callers use to add elements. doc_dsl_parse trims each line, skips
 * short lines and "//" lines, and tries header keys first. It hands "tabel(" lines to read_table,
 * which consumes the following lines up to a closing bracket, and sends every other line to
 * read_statement. Paragraph text is split into styled runs by doc_dsl_parse_inline. Heading
 * anchors and footnote numbers depend on how many elements and footnotes exist when each is added,
 * so they follow statement order.
 */
#include "office/dsl/doc_dsl.hpp"

#include <algorithm>
#include <array>

#include "base/unicode_case.hpp"
#include "office/dsl/dsl_lines.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

// Lower-cases the text, keeps only letters, digits and white space, and joins the remaining words
// with hyphens, so "Bab 1: Pendahuluan" gives "bab-1-pendahuluan". When nothing is kept,
// `position` builds the fallback id, such as "heading-ref-3"; the caller passes the element count
// plus one.
std::string heading_anchor(std::string_view text, size_t position) {
    std::u32string kept;
    for (char32_t c : decode_chars(utf8_to_lower(text)))
        if (is_alphanumeric(c) || is_white_space(c)) kept += c;
    std::string id;
    for (const std::string& word : split_white_space(encode_chars(kept))) {
        if (!id.empty()) id += '-';
        id += word;
    }
    return id.empty() ? "heading-ref-" + std::to_string(position) : id;
}

// Where the table caption ends: at its closing quote when it is quoted,
// else at the next comma; with neither it is present and empty.
std::string table_caption(std::string_view line) {
    // Only called when "judul:" occurs in the line, so `at` is never npos here.
    const size_t at = line.find("judul:");
    const std::string_view rest = line.substr(at + 6);
    const std::string_view lead = trim_white_space(rest);
    size_t end = std::string_view::npos;
    std::string_view from = rest;
    // A quoted caption may hold commas. For judul: "Hasil, Akhir", kolom: [...] the closing quote
    // is at index 13 of `lead`, the slice keeps the opening quote, and dsl_strip_chars then
    // removes it, leaving Hasil, Akhir. An unclosed quote falls back to the comma rule.
    if (!lead.empty() && (lead.front() == '"' || lead.front() == '\'')) {
        const size_t close = lead.find(lead.front(), 1);
        if (close != std::string_view::npos) {
            from = lead;
            end = close;
        }
    }
    if (end == std::string_view::npos) {
        end = rest.find(',');
        if (end == std::string_view::npos) return {};
    }
    return std::string(dsl_strip_chars(trim_white_space(from.substr(0, end)), "\"'"));
}

// Reads the rows of the table whose "tabel(" line is lines[i]; returns the
// index of the last line the table took.
size_t read_table(DocDslDocument& document, const std::vector<std::string_view>& lines, size_t i) {
    // Columns come from the first bracketed list after "kolom:". Without "judul:" the caption
    // stays absent rather than empty.
    const std::string_view head = trim_white_space(lines[i]);
    DocDslTable table;
    table.columns = doc_dsl_parse_list(head, "kolom:");
    if (head.find("judul:") != std::string_view::npos) table.caption = table_caption(head);
    // Each following line is a possible row until one starts with ')' or '}'. Blank lines and
    // lines that are not rows are passed over. The returned index is that closing line, which the
    // caller's ++i then skips, or lines.size() when nothing closes the table.
    for (++i; i < lines.size(); ++i) {
        const std::string_view line = trim_white_space(lines[i]);
        if (line.empty()) continue;
        if (line.front() == ')' || line.front() == '}') break;
        if (line.starts_with("baris:") || line.starts_with("baris(")) {
            // An empty key takes the first bracketed list on the line, and a row that yields no
            // items is dropped.
            auto row = doc_dsl_parse_list(line, "");
            if (!row.empty()) table.rows.push_back(std::move(row));
        }
    }
    document.elements.emplace_back(std::move(table));
    return i;
}

// Returns true for any header key, so the line is consumed even when its value is missing or
// empty; in that case the field keeps its default.
bool read_header(DocDslDocument& document, std::string_view line) {
    std::string* field = nullptr;
    if (line.starts_with("judul:")) field = &document.title;
    else if (line.starts_with("penulis:")) field = &document.author;
    else if (line.starts_with("institusi:") || line.starts_with("organisasi:")) field = &document.institution;
    else if (line.starts_with("ukuran:")) field = &document.paper_size;
    else if (line.starts_with("daftar_isi:")) {
        // A daftar_isi line holding "benar" or "true" anywhere turns the contents on, and any
        // other daftar_isi line turns it off.
        document.toc_enabled =
            line.find("benar") != std::string_view::npos || line.find("true") != std::string_view::npos;
        return true;
    } else {
        return false;
    }
    const auto value = doc_dsl_header_value(line);
    if (value && !value->empty()) *field = std::string(*value);
    return true;
}

// The reference run is added only when the last element is a paragraph. After a heading, a table
// or no element at all, the footnote is stored with no mark in the text.
void add_footnote_statement(DocDslDocument& document, std::string text) {
    const uint64_t number = doc_dsl_add_footnote(document, std::move(text));
    if (!document.elements.empty())
        if (auto* paragraph = std::get_if<DocDslParagraph>(&document.elements.back()))
            paragraph->runs.push_back(doc_dsl_footnote_run(number));
}

// One statement line; a line that is none is ignored.
void read_statement(DocDslDocument& document, std::string_view line) {
    static constexpr std::pair<std::string_view, unsigned> kHeadings[] = {
        {"bab(", 1}, {"subbab(", 2}, {"subsubbab(", 3}};
    for (const auto& [prefix, level] : kHeadings)
        if (line.starts_with(prefix)) {
            doc_dsl_add_heading(document, doc_dsl_arg_between(line, prefix, ")"), level);
            return;
        }
    // Both equation spellings pass "(" as the prefix, so one call serves both. Equations from
    // statements are always block equations.
    if (line.starts_with("paragraf(")) doc_dsl_add_paragraph(document, doc_dsl_arg_between(line, "paragraf(", ")"));
    else if (line.starts_with("catatan_kaki("))
        add_footnote_statement(document, doc_dsl_arg_between(line, "catatan_kaki(", ")"));
    else if (line.starts_with("persamaan(") || line.starts_with("rumus("))
        doc_dsl_add_equation(document, doc_dsl_arg_between(line, "(", ")"), true);
    else if (line.starts_with("pemisah_halaman()")) doc_dsl_add_page_break(document);
    else if (line.starts_with("garis_pemisah()")) document.elements.emplace_back(DocDslDivider{});
}

void flush_plain(std::vector<DocDslRun>& runs, std::u32string& buffer) {
    if (buffer.empty()) return;
    runs.push_back(DocDslRun{.text = encode_chars(buffer)});
    buffer.clear();
}

}  // namespace

DocDslDocument doc_dsl_document_new(std::string title) {
    return DocDslDocument{.title = std::move(title),
                          .author = "Nirwasto",
                          .institution = "Tarvo Raverazad Academic Engine",
                          .paper_size = "A4"};
}

void doc_dsl_add_heading(DocDslDocument& document, std::string_view text, unsigned level) {
    // Levels are clamped, so 0 becomes 1 and 9 becomes 6. The anchor fallback gets this heading's
    // 1-based index among the elements.
    const auto clamped = static_cast<uint8_t>(std::clamp(level, 1u, 6u));
    std::string id = heading_anchor(text, document.elements.size() + 1);
    document.elements.emplace_back(DocDslHeading{clamped, std::string(text), std::move(id)});
}

void doc_dsl_add_paragraph(DocDslDocument& document, std::string_view text) {
    document.elements.emplace_back(DocDslParagraph{doc_dsl_parse_inline(text), "justify"});
}

void doc_dsl_add_equation(DocDslDocument& document, std::string latex, bool is_block) {
    document.elements.emplace_back(DocDslEquation{std::move(latex), is_block});
}

uint64_t doc_dsl_add_footnote(DocDslDocument& document, std::string text) {
    // Numbers start at 1 and follow the footnote count, and the label is that number in decimal.
    const uint64_t number = document.footnotes.size() + 1;
    document.footnotes.push_back({std::to_string(number), std::move(text), number});
    return number;
}

void doc_dsl_add_page_break(DocDslDocument& document) { document.elements.emplace_back(DocDslPageBreak{}); }

DocDslRun doc_dsl_footnote_run(uint64_t number) {
    return DocDslRun{.footnote = number, .text = "[" + std::to_string(number) + "]"};
}

std::vector<DocDslRun> doc_dsl_parse_inline(std::string_view text) {
    const std::u32string chars = decode_chars(text);
    const size_t n = chars.size();
    // Reading only moves forward, so an occurrence found once stays the next
    // one until reading passes it, and a marker missing from one position on is
    // missing from every later one: a line full of openers without a closer is
    // read in linear time instead of being searched to its end from each.
    static constexpr std::u32string_view kMarkers[] = {U"]", U"$", U"`", U"**", U"*"};
    // One cached search result per marker. An empty optional means the marker has not been
    // searched yet, and npos means it is absent from the last search start onward.
    std::array<std::optional<size_t>, std::size(kMarkers)> next_seen;
    const auto find_from = [&](std::u32string_view marker, size_t from) {
        const size_t m = static_cast<size_t>(std::ranges::find(kMarkers, marker) - std::begin(kMarkers));
        std::optional<size_t>& seen = next_seen[m];
        if (!seen || (*seen != std::u32string::npos && *seen < from)) seen = chars.find(marker, from);
        return *seen;
    };
    const auto piece = [&](size_t from, size_t to) { return encode_chars(std::u32string_view(chars).substr(from, to - from)); };
    std::vector<DocDslRun> runs;
    std::u32string buffer;
    size_t i = 0;
    // Ends the plain text so far and adds a marked run; reading goes on at `next`.
    const auto take = [&](DocDslRun run, size_t next) {
        flush_plain(runs, buffer);
        runs.push_back(std::move(run));
        i = next;
    };
    while (i < n) {
        const char32_t c = chars[i];
        const bool last = i + 1 == n;
        size_t close = std::u32string::npos;
        // "[^" needs at least one character after it. An empty label still closes, as "[^]",
        // because the search for "]" starts right after the caret.
        if (c == U'[' && i + 2 < n && chars[i + 1] == U'^') {
            if ((close = find_from(U"]", i + 2)) != std::u32string::npos) {
                take(DocDslRun{.text = "[^" + piece(i + 2, close) + "]"}, close + 1);
                continue;
            }
        } else if (c == U'$' && !last && !(i > 0 && chars[i - 1] == U'\\')) {
            if ((close = find_from(U"$", i + 1)) != std::u32string::npos) {
                take(DocDslRun{.text = piece(i, close + 1), .math = true}, close + 1);
                continue;
            }
        } else if (c == U'`' && !last) {
            if ((close = find_from(U"`", i + 1)) != std::u32string::npos) {
                take(DocDslRun{.text = piece(i + 1, close), .code = true}, close + 1);
                continue;
            }
        } else if (c == U'*' && !last) {
            // Bold needs at least two characters after the opening pair. For "**a**" (n = 5), the
            // closing pair is found at 3, giving bold "a", and reading goes on at 5.
            if (chars[i + 1] == U'*' && n - (i + 2) >= 2 && (close = find_from(U"**", i + 2)) != std::u32string::npos) {
                take(DocDslRun{.text = piece(i + 2, close), .bold = true}, close + 2);
                continue;
            }
            // A star straight after another star, as just after a closed bold run, never opens
            // italic.
            if (!(i > 0 && chars[i - 1] == U'*') && (close = find_from(U"*", i + 1)) != std::u32string::npos) {
                take(DocDslRun{.text = piece(i + 1, close), .italic = true}, close + 1);
                continue;
            }
        }
        buffer += c;
        ++i;
    }
    flush_plain(runs, buffer);
    return runs;
}

std::optional<std::string_view> doc_dsl_header_value(std::string_view line) { return dsl_first_quoted(line); }

std::string doc_dsl_arg_between(std::string_view line, std::string_view prefix, std::string_view terminator) {
    return dsl_call_argument(line, prefix, terminator);
}

std::vector<std::string> doc_dsl_parse_list(std::string_view line, std::string_view key) {
    std::string_view rest = line;
    if (!key.empty()) {
        // The key may appear anywhere in the line. Items are read between the first '[' and the
        // first ']' after it; a ']' before the '[' gives no items.
        const size_t at = line.find(key);
        if (at == std::string_view::npos) return {};
        rest = line.substr(at + key.size());
    }
    const size_t open = rest.find('[');
    const size_t close = rest.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
    return dsl_list_items(rest.substr(open + 1, close - open - 1), false);
}

Result<DocDslDocument, std::string> doc_dsl_parse(std::string_view text) {
    // Every default from doc_dsl_document_new stays unless a header gives a non-empty quoted
    // value.
    DocDslDocument document = doc_dsl_document_new("Dokumen Tarvo-Lang");
    const std::vector<std::string_view> lines = dsl_split_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trim_white_space(lines[i]);
        if (line.size() < 4 || line.starts_with("//")) continue;
        // Header keys are tried first, so a line starting with "judul:" is a header, while
        // "tabel(judul: ...)" starts with "tabel(" and reaches the table reader.
        if (read_header(document, line)) continue;
        if (line.starts_with("tabel(")) i = read_table(document, lines, i);
        else read_statement(document, line);
    }
    return document;
}

}  // namespace tarvo::office
