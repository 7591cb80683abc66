// The built-in methods of `teks`: case, trimming, splitting and joining,
// searching, replacing, repetition, `format` and character-class tests.
//
// Texts are UTF-8 bytes.  Lengths and the character-class tests count
// characters; `find` answers a byte offset, and prefix and suffix tests
// compare bytes.  Case mapping is ICU's full mapping in the root locale, so a
// character may become several ('ß' -> "SS") and lower case knows the final
// sigma.  No method changes the receiver: each builds a new value.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unicode/uchar.h>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "runtime/environment.hpp"
#include "runtime/methods.hpp"
#include "runtime/numeric.hpp"
#include "runtime/operators.hpp"
#include "runtime/text_length.hpp"

namespace tarvo {

namespace {

enum class TextMethod {
    Len, Upper, Lower, Trim, LStrip, RStrip, Split, Join, Replace, Find, Count, Contains,
    StartsWith, EndsWith, Title, Capitalize, Chars, Repeat, Format, IsDigit, IsAlpha, IsAlnum,
};

const MethodNames<TextMethod>& text_method_names() {
    static const MethodNames<TextMethod> names = {
        {"len", TextMethod::Len},           {"panjang", TextMethod::Len},
        {"upper", TextMethod::Upper},       {"besar", TextMethod::Upper},
        {"huruf_besar", TextMethod::Upper}, {"lower", TextMethod::Lower},
        {"kecil", TextMethod::Lower},       {"huruf_kecil", TextMethod::Lower},
        {"trim", TextMethod::Trim},         {"strip", TextMethod::Trim},
        {"pangkas", TextMethod::Trim},      {"hapus_spasi", TextMethod::Trim},
        {"lstrip", TextMethod::LStrip},     {"pangkas_kiri", TextMethod::LStrip},
        {"rstrip", TextMethod::RStrip},     {"pangkas_kanan", TextMethod::RStrip},
        {"split", TextMethod::Split},       {"pisah", TextMethod::Split},
        {"join", TextMethod::Join},         {"gabung", TextMethod::Join},
        {"ganti", TextMethod::Replace},     {"replace", TextMethod::Replace},
        {"find", TextMethod::Find},         {"cari", TextMethod::Find},
        {"index", TextMethod::Find},        {"indeks", TextMethod::Find},
        {"count", TextMethod::Count},       {"hitung", TextMethod::Count},
        {"contains", TextMethod::Contains}, {"memuat", TextMethod::Contains},
        {"mengandung", TextMethod::Contains},
        {"startswith", TextMethod::StartsWith}, {"diawali", TextMethod::StartsWith},
        {"mulai_dengan", TextMethod::StartsWith},
        {"endswith", TextMethod::EndsWith}, {"diakhiri", TextMethod::EndsWith},
        {"akhir_dengan", TextMethod::EndsWith},
        {"title", TextMethod::Title},       {"judul", TextMethod::Title},
        {"capitalize", TextMethod::Capitalize}, {"kapital", TextMethod::Capitalize},
        {"chars", TextMethod::Chars},       {"karakter", TextMethod::Chars},
        {"repeat", TextMethod::Repeat},     {"ulangi", TextMethod::Repeat},
        {"format", TextMethod::Format},
        {"isdigit", TextMethod::IsDigit},   {"apakah_angka", TextMethod::IsDigit},
        {"isalpha", TextMethod::IsAlpha},   {"apakah_huruf", TextMethod::IsAlpha},
        {"isalnum", TextMethod::IsAlnum},   {"apakah_alfanumerik", TextMethod::IsAlnum},
    };
    return names;
}

// --- characters -----------------------------------------------------------------

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool is_letter(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }

bool is_numeric(char32_t c) {
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Byte length of the character that starts at `i`.
size_t char_length(std::string_view s, size_t i) { return utf8_decode(s, i).length; }

// --- case mapping -------------------------------------------------------------------

std::string map_case(std::string_view s, bool upper) { return upper ? utf8_to_upper(s) : utf8_to_lower(s); }

// The first character in upper case and the rest in lower case.  The rest is
// lowered together with the first character, so that a final sigma sees the
// letter before it; the first character's own lower form is then cut off (it
// has nothing before it, so alone it lowers as it did in place).
void append_capitalized(std::string& out, std::string_view word) {
    if (word.empty()) return;
    const size_t first = char_length(word, 0);
    const std::string lowered = map_case(word, false);
    const size_t cut = map_case(word.substr(0, first), false).size();
    out += map_case(word.substr(0, first), true);
    out.append(lowered, cut < lowered.size() ? cut : lowered.size());
}

// --- trimming and splitting -----------------------------------------------------------

template <typename Pred>
std::string_view trim_where(std::string_view s, Pred remove, bool left, bool right) {
    size_t begin = 0;
    if (left) {
        while (begin < s.size()) {
            const Utf8Char c = utf8_decode(s, begin);
            if (!remove(c.code_point)) break;
            begin += c.length;
        }
    }
    size_t end = s.size();
    if (right) {
        while (end > begin) {
            size_t start = end - 1;
            for (int back = 0; back < 3 && start > begin && is_continuation(s[start]); ++back) --start;
            const Utf8Char c = utf8_decode(s, start);
            char32_t code_point = c.code_point;
            // A stray byte at the end is a character of its own.
            if (start + c.length != end) {
                start = end - 1;
                code_point = kReplacementCharacter;
            }
            if (!remove(code_point)) break;
            end = start;
        }
    }
    return s.substr(begin, end - begin);
}

std::vector<std::string_view> whitespace_words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        Utf8Char c = utf8_decode(s, i);
        if (is_white_space(c.code_point)) {
            i += c.length;
            continue;
        }
        const size_t start = i;
        while (i < s.size() && !is_white_space((c = utf8_decode(s, i)).code_point)) i += c.length;
        words.push_back(s.substr(start, i - start));
    }
    return words;
}

Value text_list(const std::vector<std::string_view>& pieces) {
    std::vector<Value> items;
    items.reserve(pieces.size());
    for (std::string_view p : pieces) items.push_back(Value::text(p));
    return Value::list(std::move(items));
}

// Every character on its own, in order.
std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < s.size();) {
        const size_t n = char_length(s, i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// A text of `piece`.  When the text it comes from has one byte for every
// character, so has the piece, and its count is known as it is made (the
// pieces of a split are usually measured next).
Value text_piece(std::string_view piece, bool one_byte_characters) {
    Value v = Value::text(piece);
    if (one_byte_characters) static_cast<const TextObject*>(v.payload())->length = static_cast<uint32_t>(piece.size());
    return v;
}

// The pieces of `s` between the occurrences of `separator`, a character or
// a text `width` bytes long.
template <typename Separator>
Value split_on(std::string_view s, Separator separator, size_t width, bool one_byte_characters) {
    // Counted first, so that the list is allocated once, at its size, and
    // the pieces go straight into it.
    size_t count = 1;
    for (size_t at = 0; (at = s.find(separator, at)) != std::string_view::npos; at += width) ++count;
    std::vector<Value> items;
    items.reserve(count);
    size_t start = 0;
    for (size_t at; (at = s.find(separator, start)) != std::string_view::npos; start = at + width)
        items.push_back(text_piece(s.substr(start, at - start), one_byte_characters));
    items.push_back(text_piece(s.substr(start), one_byte_characters));
    return Value::list(std::move(items));
}

Value split_text(const Value& text, std::span<const Value> args, const std::string& separator) {
    const std::string_view s = text.as_text();
    if (args.empty()) return text_list(whitespace_words(s));
    if (separator.empty()) {
        std::vector<std::string_view> pieces;
        pieces.push_back({});
        for (std::string_view c : characters(s)) pieces.push_back(c);
        pieces.push_back({});
        return text_list(pieces);
    }
    // The usual separator is one byte ("," or "\n"): found by a bare memchr,
    // where a general find costs more per call than a short piece to scan.
    const bool one_byte_characters = text_length(text) == s.size();
    if (separator.size() == 1) return split_on(s, separator[0], 1, one_byte_characters);
    return split_on(s, std::string_view(separator), separator.size(), one_byte_characters);
}

// --- building texts ----------------------------------------------------------------------

// Appends `piece`, refusing a text beyond the size that texts may have.
Result<Unit, ControlFlow> append_bounded(std::string& out, std::string_view piece, Span span) {
    if (piece.size() > kMaxTextBytes - out.size()) return runtime_err(kTooLargeMessage, span);
    out.append(piece);
    return Unit{};
}

// How many of the first `limit` occurrences of the non-empty `old` the text
// has, and the size of the text with them replaced by `with`.
struct Replacement {
    uint64_t found = 0;
    size_t size = 0;
};
Replacement count_replacements(std::string_view s, std::string_view old, std::string_view with, uint64_t limit) {
    Replacement r;
    for (size_t at = 0; r.found < limit && (at = s.find(old, at)) != std::string_view::npos; at += old.size())
        ++r.found;
    // Counted in 64 bits: a size past kMaxTextBytes is refused, never wrapped.
    r.size = with.size() >= old.size() ? s.size() + r.found * (with.size() - old.size())
                                       : s.size() - r.found * (old.size() - with.size());
    return r;
}

// Writes the text that count_replacements measured to `out`.
void write_replaced(char* out, std::string_view s, std::string_view old, std::string_view with, uint64_t found) {
    size_t start = 0;
    for (uint64_t done = 0; done < found; ++done) {
        const size_t at = s.find(old, start);
        out = std::copy(s.data() + start, s.data() + at, out);
        out = std::copy(with.begin(), with.end(), out);
        start = at + old.size();
    }
    std::copy(s.begin() + static_cast<ptrdiff_t>(start), s.end(), out);
}

// The receiver with at most `limit` occurrences of `old` replaced, from the
// left; the empty `old` occurs at every character boundary.
Result<std::string, ControlFlow> replace_text(std::string_view s, std::string_view old, std::string_view with,
                                              uint64_t limit, Span span) {
    std::string out;
    if (old.empty()) {
        // Measured before it is built, like the replacements below: a result
        // past the cap is refused at once instead of after gigabytes of copying.
        uint64_t boundaries = 1;
        for (size_t i = 0; i < s.size(); i += char_length(s, i)) ++boundaries;
        const uint64_t inserted = std::min(limit, boundaries);
        if (s.size() > kMaxTextBytes || (!with.empty() && inserted > (kMaxTextBytes - s.size()) / with.size()))
            return runtime_err(kTooLargeMessage, span);
        out.reserve(s.size() + inserted * with.size());
        uint64_t done = 0;
        for (size_t i = 0; i <= s.size();) {
            if (done < limit) {
                out.append(with);
                ++done;
            }
            if (i == s.size()) break;
            const size_t n = char_length(s, i);
            out.append(s.substr(i, n));
            i += n;
        }
        return out;
    }
    const Replacement r = count_replacements(s, old, with, limit);
    if (r.size > kMaxTextBytes) return runtime_err(kTooLargeMessage, span);
    out.resize(r.size);
    write_replaced(out.data(), s, old, with, r.found);
    return out;
}

// replace_text as a text value, written straight into the value.
EvalResult replace_text_value(std::string_view s, std::string_view old, std::string_view with, uint64_t limit,
                              Span span) {
    if (old.empty()) return Value::text(TRY(replace_text(s, old, with, limit, span)));
    const Replacement r = count_replacements(s, old, with, limit);
    if (r.size > kMaxTextBytes) return runtime_err(kTooLargeMessage, span);
    char* bytes;
    Value out = Value::text_to_fill(r.size, &bytes);
    write_replaced(bytes, s, old, with, r.found);
    return out;
}

// The count argument of replace: truncated, NaN and negatives as none, and
// saturated at the largest unsigned 64-bit count.
uint64_t replace_limit(std::span<const Value> args) {
    const Value* v = method_arg(args, 2);
    if (!v || !v->is_number()) return UINT64_MAX;
    const double n = v->as_number();
    if (!(n > 0)) return 0;
    if (n >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(n);
}

// Positional placeholders: "{i}" everywhere when present, else the first "{}".
EvalResult format_text(std::string_view s, std::span<const Value> args, Span span) {
    std::string current(s);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string placeholder = "{" + std::to_string(i) + "}";
        const bool indexed = current.find(placeholder) != std::string::npos;
        const size_t plain = indexed ? std::string::npos : current.find("{}");
        if (!indexed && plain == std::string::npos) continue;
        const std::string shown = TRY(method_arg_text(args, i, span));
        if (indexed) {
            current = TRY(replace_text(current, placeholder, shown, UINT64_MAX, span));
        } else {
            std::string next = current.substr(0, plain);
            TRY(append_bounded(next, shown, span));
            TRY(append_bounded(next, std::string_view(current).substr(plain + 2), span));
            current = std::move(next);
        }
    }
    return Value::text(std::move(current));
}

EvalResult repeat_text(std::string_view s, std::span<const Value> args, Span span) {
    const Value* v = method_arg(args, 0);
    int64_t count = 1;
    if (v && v->is_number()) count = double_to_int64_saturating(v->as_number());
    if (count < 1 || s.empty()) return Value::text(std::string());
    if (static_cast<uint64_t>(count) > kMaxTextBytes / s.size()) return runtime_err(kTooLargeMessage, span);
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) out.append(s);
    return Value::text(std::move(out));
}

EvalResult join_list(std::string_view separator, std::span<const Value> args, Span span) {
    const Value* v = method_arg(args, 0);
    if (!v || !v->is_list()) return Value::text(separator);
    const std::vector<Value>& items = v->as_list();
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) TRY(append_bounded(out, separator, span));
        if (items[i].is_text()) {
            TRY(append_bounded(out, items[i].as_text(), span));
        } else {
            TRY(append_bounded(out, TRY(value_to_display_checked(items[i], span)), span));
        }
    }
    return Value::text(std::move(out));
}

template <typename Pred>
bool every_character(std::string_view s, Pred pred) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size();) {
        const Utf8Char c = utf8_decode(s, i);
        if (!pred(c.code_point)) return false;
        i += c.length;
    }
    return true;
}

size_t count_occurrences(std::string_view s, std::string_view needle) {
    if (needle.empty()) return utf8_length(s) + 1;
    size_t n = 0;
    for (size_t at = s.find(needle); at != std::string_view::npos; at = s.find(needle, at + needle.size())) ++n;
    return n;
}

EvalResult run_text_method(TextMethod method, const Value& receiver, std::span<const Value> args, Span span) {
    std::string_view s = receiver.as_text();
    switch (method) {
        case TextMethod::Len: return Value::number(static_cast<double>(text_length(receiver)));
        case TextMethod::Upper: return Value::text(map_case(s, true));
        case TextMethod::Lower: return Value::text(map_case(s, false));
        case TextMethod::Trim: {
            const Value* set = method_arg(args, 0);
            if (set && set->is_text()) {
                std::vector<char32_t> chars;
                std::string_view t = set->as_text();
                for (size_t i = 0; i < t.size();) {
                    const Utf8Char c = utf8_decode(t, i);
                    chars.push_back(c.code_point);
                    i += c.length;
                }
                auto in_set = [&](char32_t c) {
                    for (char32_t x : chars)
                        if (x == c) return true;
                    return false;
                };
                return Value::text(trim_where(s, in_set, true, true));
            }
            return Value::text(trim_where(s, is_white_space, true, true));
        }
        case TextMethod::LStrip: return Value::text(trim_where(s, is_white_space, true, false));
        case TextMethod::RStrip: return Value::text(trim_where(s, is_white_space, false, true));
        case TextMethod::Split: return split_text(receiver, args, TRY(method_arg_text(args, 0, span)));
        case TextMethod::Join: return join_list(s, args, span);
        case TextMethod::Replace: {
            if (args.size() < 2) return runtime_err("Metode 'ganti'/'replace' memerlukan 2 argumen", span);
            const std::string old = TRY(method_arg_text(args, 0, span));
            const std::string with = TRY(method_arg_text(args, 1, span));
            return replace_text_value(s, old, with, replace_limit(args), span);
        }
        case TextMethod::Find: {
            const std::string needle = TRY(method_arg_text(args, 0, span));
            const size_t at = s.find(needle);
            return Value::number(at == std::string::npos ? -1.0 : static_cast<double>(at));
        }
        case TextMethod::Count:
            return Value::number(static_cast<double>(count_occurrences(s, TRY(method_arg_text(args, 0, span)))));
        case TextMethod::Contains:
            return Value::boolean(s.find(TRY(method_arg_text(args, 0, span))) != std::string::npos);
        case TextMethod::StartsWith:
            return Value::boolean(std::string_view(s).starts_with(TRY(method_arg_text(args, 0, span))));
        case TextMethod::EndsWith:
            return Value::boolean(std::string_view(s).ends_with(TRY(method_arg_text(args, 0, span))));
        case TextMethod::Title: {
            std::string out;
            for (std::string_view word : whitespace_words(s)) {
                if (!out.empty()) out += ' ';
                append_capitalized(out, word);
            }
            return Value::text(std::move(out));
        }
        case TextMethod::Capitalize: {
            std::string out;
            append_capitalized(out, s);
            return Value::text(std::move(out));
        }
        case TextMethod::Chars: return text_list(characters(s));
        case TextMethod::Repeat: return repeat_text(s, args, span);
        case TextMethod::Format: return format_text(s, args, span);
        case TextMethod::IsDigit:
            return Value::boolean(every_character(s, [](char32_t c) { return c >= '0' && c <= '9'; }));
        case TextMethod::IsAlpha: return Value::boolean(every_character(s, is_letter));
        case TextMethod::IsAlnum:
            return Value::boolean(every_character(s, [](char32_t c) { return is_letter(c) || is_numeric(c); }));
    }
    return Value::nihil();
}

}  // namespace

std::optional<EvalResult> call_text_method(const Value& receiver, std::string_view name,
                                           std::span<const Value> args, Span span) {
    const auto& names = text_method_names();
    const auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return run_text_method(it->second, receiver, args, span);
}

}  // namespace tarvo
