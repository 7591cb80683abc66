// The formatter.  The keyword pass reads the text once, character by character,
// copying string literals and comments untouched and looking each whole word up
// in the chosen style's table; the re-indentation counts brackets line by line
// (inside literals and comments too, which the format command accepts).
#include "tools/formatter.hpp"

#include <span>
#include <utility>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

using KeywordRow = std::pair<std::string_view, std::string_view>;

// Indonesian and other forms to English; the first matching row wins.
constexpr KeywordRow kToEnglish[] = {
    {"fungsi", "fn"},        {"def", "fn"},          {"kembalikan", "return"},   {"jika", "if"},
    {"kalau", "elif"},       {"selain_itu", "else"}, {"kalau_tidak", "else"},    {"jika_tidak", "else"},
    {"selain", "else"},      {"lainnya", "else"},    {"selama", "while"},        {"untuk", "for"},
    {"dalam", "in"},         {"di", "in"},           {"ulang", "loop"},          {"misal", "let"},
    {"biar", "let"},         {"diketahui", "let"},   {"diket", "let"},           {"tetap", "const"},
    {"konst", "const"},      {"struktur", "struct"}, {"kelas", "class"},         {"pilihan", "enum"},
    {"varian", "enum"},      {"opsi", "enum"},       {"cocokkan", "match"},      {"sesuaikan", "match"},
    {"cocok", "match"},      {"benar", "true"},      {"salah", "false"},         {"kosong", "null"},
    {"nihil", "null"},       {"impor", "import"},    {"muat", "import"},         {"sebagai", "as"},
    {"coba", "try"},         {"tangkap", "catch"},   {"lempar", "throw"},        {"asinkron", "async"},
    {"tunggu_hasil", "await"}, {"cetak", "print"},   {"lanjut", "continue"},     {"henti", "break"},
    {"berhenti", "break"},   {"tipe", "type"},       {"sifat", "trait"},         {"terapkan", "impl"},
    {"implementasi", "impl"}, {"baru", "new"},       {"ini", "self"},            {"pinjam", "borrow"},
    {"mutabel", "mut"},
};
// The count pins the table's length, so a row added or removed must change it too. Rows are
// searched in order, so if two rows share a left side, only the earlier one is ever used.
static_assert(std::size(kToEnglish) == 53);

// English and other forms to Indonesian.
constexpr KeywordRow kToIndonesian[] = {
    {"fn", "fungsi"},         {"func", "fungsi"},       {"function", "fungsi"},  {"def", "fungsi"},
    {"return", "kembalikan"}, {"if", "jika"},           {"elif", "kalau"},       {"else", "selain_itu"},
    {"while", "selama"},      {"for", "untuk"},         {"in", "dalam"},         {"loop", "ulang"},
    {"let", "misal"},         {"var", "misal"},         {"const", "tetap"},      {"struct", "struktur"},
    {"class", "kelas"},       {"enum", "pilihan"},      {"match", "cocokkan"},   {"true", "benar"},
    {"false", "salah"},       {"null", "kosong"},       {"nil", "kosong"},       {"import", "impor"},
    {"as", "sebagai"},        {"try", "coba"},          {"catch", "tangkap"},    {"throw", "lempar"},
    {"async", "asinkron"},    {"await", "tunggu_hasil"}, {"print", "cetak"},     {"println", "cetak"},
    {"continue", "lanjut"},   {"break", "berhenti"},    {"type", "tipe"},        {"trait", "sifat"},
    {"interface", "sifat"},   {"impl", "terapkan"},     {"new", "baru"},         {"self", "ini"},
    {"this", "ini"},          {"borrow", "pinjam"},     {"mut", "mutabel"},
};
// The count pins this table's length in the same way. It is not the inverse of the English table,
// since several words map to one: "fn", "func", "function" and "def" all become "fungsi".
static_assert(std::size(kToIndonesian) == 43);

// A linear scan with byte-exact comparison returns the right side of the first row whose left side
// equals the word; any other word comes back unchanged. With the English table "jika" gives "if",
// while "Jika" stays as it is.
std::string_view translate_word(std::string_view word, std::span<const KeywordRow> table) {
    for (const auto& [from, to] : table)
        if (from == word) return to;
    return word;
}

// The end of a quoted literal opened at `i`: past the closing quote, or the end
// of the text.  A backslash takes the character after it along.
size_t literal_end(std::string_view s, size_t i, char quote) {
    // Scanning starts after the opening quote. For "a\"b" at 0, j reaches the backslash at 2 and
    // skips the escaped quote to 4. It then passes b and returns 6 at the closing quote.
    size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == '\\') {
            j += 1;
            // The escaped character is skipped as a whole UTF-8 sequence, so an escaped quote
            // cannot end the literal. A backslash as the last byte just ends the loop.
            if (j < s.size()) j += utf8_decode(s, j).length;
            continue;
        }
        if (s[j] == quote) return j + 1;
        ++j;
    }
    // An unclosed literal swallows the rest of the text, so nothing after it is translated.
    return s.size();
}

// A digit may continue a word but not begin one, so x2 is one word, while a leading digit is
// copied as a single non-word character.
bool is_word_start(char32_t c) { return c == '_' || is_unicode_alphabetic(c); }
bool is_word_part(char32_t c) { return c == '_' || is_unicode_alphabetic(c) || is_unicode_numeric(c); }

}  // namespace

std::optional<FormatStyle> parse_format_style(std::string_view name) {
    // Names are compared after lower-casing, so "ID" and "English" are accepted too.
    const std::string lowered = utf8_to_lower(name);
    for (std::string_view id : {"id", "indo", "indonesia", "nusantara"})
        if (lowered == id) return FormatStyle::Indonesian;
    for (std::string_view en : {"en", "eng", "english", "internasional", "international"})
        if (lowered == en) return FormatStyle::English;
    return std::nullopt;
}

std::string format_normalize_keywords(std::string_view s, FormatStyle style) {
    // Any style other than English selects the Indonesian table.
    const std::span<const KeywordRow> table =
        style == FormatStyle::English ? std::span<const KeywordRow>(kToEnglish) : std::span<const KeywordRow>(kToIndonesian);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        size_t end;
        // Both double and single quotes open a literal, which is copied verbatim up to its end.
        if (c == '"' || c == '\'') {
            end = literal_end(s, i, c);
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            size_t close = s.find("*/", i + 2);
            end = close == std::string_view::npos ? s.size() : close + 2;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            size_t line_end = s.find('\n', i);
            // A line comment stops before its newline, which the next pass then copies as a
            // non-word character.
            end = line_end == std::string_view::npos ? s.size() : line_end;
        } else {
            Utf8Char ch = utf8_decode(s, i);
            // Anything that cannot start a word is copied as its full UTF-8 sequence, so
            // multi-byte characters are never split.
            if (!is_word_start(ch.code_point)) {
                out.append(s.substr(i, ch.length));
                i += ch.length;
                continue;
            }
            // The word extends over every following word character. Only the whole word is looked
            // up, so "jikalau" is not split into "jika" and a rest.
            end = i + ch.length;
            while (end < s.size()) {
                Utf8Char next = utf8_decode(s, end);
                if (!is_word_part(next.code_point)) break;
                end += next.length;
            }
            out.append(translate_word(s.substr(i, end - i), table));
            i = end;
            continue;
        }
        // This is the shared tail for literals and comments: the span from i to end is copied
        // untouched.
        out.append(s.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string format_source(std::string_view source, std::optional<FormatStyle> style) {
    // It is declared outside the branch because source is re-pointed at it and must stay valid
    // through the loop.
    std::string normalized;
    if (style) {
        normalized = format_normalize_keywords(source, *style);
        source = normalized;
    }
    std::string out;
    // The reserve leaves room for a quarter more than the input, for the added indentation.
    out.reserve(source.size() + source.size() / 4);
    size_t depth = 0;
    for (std::string_view raw : split_source_lines(source)) {
        std::string_view line = trim_unicode_space(raw);
        // Blank or whitespace-only lines become bare newlines with no indentation.
        if (line.empty()) {
            out += '\n';
            continue;
        }
        const bool closes_first = line.front() == '}' || line.front() == ']';
        // A line that opens with a closer is outdented one level from the current depth, never
        // below zero.
        const size_t level = closes_first && depth > 0 ? depth - 1 : depth;
        out.append(level * 4, ' ');
        out.append(line);
        out += '\n';
        // Brackets are counted anywhere on the line, and the net change is applied after printing.
        // For "} else {" at depth 1, the line is printed at level 0; it has one open and one
        // close, so depth stays 1.
        size_t opens = 0, closes = 0;
        for (char ch : line) {
            if (ch == '{' || ch == '[') ++opens;
            if (ch == '}' || ch == ']') ++closes;
        }
        if (opens > closes) depth += opens - closes;
        else depth -= std::min(depth, closes - opens);
    }
    return out;
}

}  // namespace tarvo
