// Syntax colouring of code listings.
#include "office/code_listing.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string>

#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

// Space and Word share a colour. Other covers any single character that no rule claims, such as a
// bracket.
enum class CodeTokenClass { Space, String, Comment, Number, Keyword, TypeName, Word, Other };

// Matched against the word lowered in ASCII, so every entry is lower case and "IF" counts as a
// keyword.
constexpr std::array<std::string_view, 72> kCodeKeywords = {
    "fn",     "fungsi",  "let",     "mut",        "pub",    "struct", "enum",   "impl",    "trait",
    "match",  "pilih",   "if",      "jika",       "else",   "lain",   "return", "kembalikan", "def",
    "class",  "import",  "from",    "as",         "const",  "type",   "use",    "for",     "untuk",
    "while",  "selama",  "loop",    "break",      "continue", "async", "await", "select",  "where",
    "insert", "into",    "values",  "update",     "set",    "delete", "join",   "create",  "table",
    "drop",   "alter",   "view",    "index",      "primary", "key",   "foreign", "not",    "null",
    "true",   "benar",   "false",   "salah",      "and",    "or",     "in",     "is",      "echo",
    "printf", "println", "cargo",   "tarvo",      "git",    "bash",   "sudo",   "docker",  "podman",
};

// Matched with the word's exact case: "Vec" is a type name, while "vec" is a plain word.
constexpr std::array<std::string_view, 30> kCodeTypeNames = {
    "i8",  "i16",   "i32", "i64",    "i128",   "isize", "u8",   "u16",  "u32",   "u64",
    "u128", "usize", "f32", "f64",   "bool",   "char",  "str",  "String", "Vec", "Option",
    "Result", "Some", "None", "Ok",  "Err",    "Teks",  "Angka", "Daftar", "Pilihan", "Hasil",
};

bool code_is_digit(char32_t c) { return c >= '0' && c <= '9'; }
// OR-ing with 0x20 folds ASCII upper case onto lower case, so one range test covers both cases.
bool code_is_hex(char32_t c) { return code_is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool code_is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Outside ASCII, ICU's alphabetic property decides.
bool code_starts_word(char32_t c) {
    if (c < 0x80) return code_is_ascii_letter(c) || c == '_';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

CodeTokenClass code_word_class(std::u32string_view word) {
    std::string lower;
    bool ascii = true;
    for (char32_t c : word) {
        if (c >= 0x80) ascii = false;
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    // Every listed word is ASCII, so a word with other characters matches none.
    if (!ascii) return CodeTokenClass::Word;
    // Keywords are tested first, so a word on both lists would count as a keyword.
    if (std::find(kCodeKeywords.begin(), kCodeKeywords.end(), lower) != kCodeKeywords.end())
        return CodeTokenClass::Keyword;
    const std::string exact = encode_chars(word);
    if (std::find(kCodeTypeNames.begin(), kCodeTypeNames.end(), exact) != kCodeTypeNames.end())
        return CodeTokenClass::TypeName;
    return CodeTokenClass::Word;
}

RichTextSegment code_segment(std::u32string_view text, CodeTokenClass cls, float font_size) {
    RichTextSegment s;
    s.text = encode_chars(text);
    s.font_size = font_size;
    s.monospace = true;
    switch (cls) {
        case CodeTokenClass::Space:
        case CodeTokenClass::Word: s.color_rgb = {0.15f, 0.2f, 0.25f}; break;
        case CodeTokenClass::String: s.color_rgb = {0.12f, 0.55f, 0.25f}; break;
        case CodeTokenClass::Comment:
            s.color_rgb = {0.45f, 0.52f, 0.6f};
            s.italic = true;
            break;
        case CodeTokenClass::Number: s.color_rgb = {0.78f, 0.38f, 0.08f}; break;
        case CodeTokenClass::Keyword:
            s.color_rgb = {0.1f, 0.35f, 0.85f};
            s.bold = true;
            break;
        case CodeTokenClass::TypeName:
            s.color_rgb = {0.05f, 0.55f, 0.55f};
            s.bold = true;
            break;
        case CodeTokenClass::Other: s.color_rgb = {0.35f, 0.4f, 0.5f}; break;
    }
    return s;
}

}  // namespace

// Each pass picks a class from the character at p and the one after it, then moves end past the
// token. Because end is always beyond p, the loop always advances and every character lands in
// exactly one segment.
std::vector<RichTextSegment> code_highlight_line(std::string_view line, float font_size) {
    const std::u32string chars = decode_chars(line);
    const size_t n = chars.size();
    std::vector<RichTextSegment> out;
    size_t p = 0;
    while (p < n) {
        const char32_t c = chars[p];
        // The value is 0 at the end of the line, so a final "/" or "-" starts neither a comment
        // nor a number.
        const char32_t next = p + 1 < n ? chars[p + 1] : 0;
        size_t end = p + 1;
        CodeTokenClass cls = CodeTokenClass::Other;
        if (is_white_space(c)) {
            while (end < n && is_white_space(chars[end])) ++end;
            cls = CodeTokenClass::Space;
        } else if (c == '"' || c == '\'') {
            // A string runs to the next unescaped copy of its opening quote, or to the end of the
            // line when it is never closed. A backslash skips the character after it, so 'it\'s'
            // is one token.
            cls = CodeTokenClass::String;
            end = n;
            for (size_t i = p + 1; i < n; ++i) {
                if (chars[i] == '\\') {
                    ++i;
                } else if (chars[i] == c) {
                    end = i + 1;
                    break;
                }
            }
        } else if (c == '#' || (c == '/' && next == '/') || (c == '-' && next == '-')) {
            // These mark a comment even in the middle of a line, so in "a--b" everything from "--"
            // on is a comment.
            cls = CodeTokenClass::Comment;
            end = n;
        } else if (code_is_digit(c) || (c == '-' && code_is_digit(next))) {
            // A minus directly before a digit joins the number, so "x-1" gives the word "x" and
            // the number "-1". After "0x" the token takes hex digits and underscores; otherwise
            // digits, dots and underscores run on, so "1.2.3" is a single number.
            cls = CodeTokenClass::Number;
            const size_t s = c == '-' ? p + 1 : p;
            if (chars[s] == '0' && s + 1 < n && (chars[s + 1] == 'x' || chars[s + 1] == 'X')) {
                end = s + 2;
                while (end < n && (code_is_hex(chars[end]) || chars[end] == '_')) ++end;
            } else {
                // Starting at s is sound because chars[s] is a digit in both cases, so the loop
                // takes at least that character.
                end = s;
                while (end < n && (code_is_digit(chars[end]) || chars[end] == '.' || chars[end] == '_')) ++end;
            }
        } else if (code_starts_word(c)) {
            while (end < n && (is_alphanumeric(chars[end]) || chars[end] == '_')) ++end;
            // A word continues through alphanumerics and underscores, so "x_1" is one word.
            cls = code_word_class(std::u32string_view(chars).substr(p, end - p));
        }
        out.push_back(code_segment(std::u32string_view(chars).substr(p, end - p), cls, font_size));
        p = end;
    }
    return out;
}

std::vector<RichTextLine> code_wrap_segments(std::vector<RichTextSegment> segments, float max_width) {
    std::vector<RichTextLine> lines;
    RichTextLine current;
    float sum = 0;
    for (auto& seg : segments) {
        // Each width is measured with the segment's own size, weight and monospace flag.
        const float w = pdf_measure_text_width(seg.text, seg.font_size, seg.bold, seg.monospace);
        // Spaces are kept at a break, so a Space segment may open a line.
        if (sum + w > max_width && !current.empty()) {
            lines.push_back(std::move(current));
            current.clear();
            sum = 0;
        }
        current.push_back(std::move(seg));
        sum += w;
    }
    if (!current.empty() || lines.empty()) lines.push_back(std::move(current));
    return lines;
}

}  // namespace tarvo::office
