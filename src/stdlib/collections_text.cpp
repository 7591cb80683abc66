// The text builtins of the collections module: splitting and joining, letter
// case, lengths in bytes and in characters, cutting characters, and the
// conversion between a text and its UTF-8 bytes.
//
// Case mapping is ICU's default (root locale) full mapping, so one character
// may become several and lower case applies the final-sigma rule.  Decoding
// bytes never fails: each ill-formed sequence becomes one U+FFFD, its maximal
// subpart replaced as the Unicode Standard recommends.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "runtime/operators.hpp"
#include "runtime/text_length.hpp"
#include "stdlib/args.hpp"
#include "stdlib/collections_internal.hpp"
#include "stdlib/utf8_lead.hpp"

namespace tarvo::collections {

namespace {

// Maps one ASCII hex digit, in either case, to its value 0 to 15; any other byte gives -1, which
// bytes_of_text takes as a reason to keep its input as written.
int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes that a text of hexadecimal digit pairs spells, or the text's own
// bytes when it is anything else.
std::string bytes_of_text(std::string_view s) {
    // An odd length cannot be whole digit pairs, so the text counts as raw bytes. For example,
    // "c3a" stays as written, while "c3a9" gives the two bytes 0xC3 0xA9.
    if (s.size() % 2 != 0) return std::string(s);
    std::string bytes;
    bytes.reserve(s.size() / 2);
    for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = hex_digit(static_cast<unsigned char>(s[i]));
        const int lo = hex_digit(static_cast<unsigned char>(s[i + 1]));
        // One bad pair anywhere, such as "zz", makes the whole text raw bytes, even when earlier
        // pairs were already converted.
        if (hi < 0 || lo < 0) return std::string(s);
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

// UTF-8 decoding with U+FFFD for each maximal subpart of an ill-formed sequence.
std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // ASCII bytes are always well formed alone and pass through as they are.
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const Utf8Lead lead = utf8_lead(b);
        size_t taken = 1;
        bool complete = false;
        // A lead that allows no continuation bytes (a stray continuation byte or a byte that never
        // starts a sequence) leaves taken at 1, so it becomes one U+FFFD on its own.
        if (lead.continuations > 0) {
            // The first continuation must lie in the lead's own second-byte range, and later ones
            // need only be 10xxxxxx. The loop stops at the first byte that fails, or at the end of
            // the input, so a sequence cut short by the end also counts as incomplete.
            while (taken <= lead.continuations && i + taken < bytes.size()) {
                const auto c = static_cast<unsigned char>(bytes[i + taken]);
                const bool ok = taken == 1 ? (c >= lead.second_low && c <= lead.second_high) : (c & 0xC0) == 0x80;
                if (!ok) break;
                ++taken;
            }
            complete = taken == lead.continuations + 1;
        }
        // An incomplete sequence such as E2 82 41 ends at the 41 if 82 is within the lead's range.
        // It gives one U+FFFD for E2 82, and the 41 is then decoded on its own because i only
        // skips what was taken.
        if (complete) out.append(bytes.substr(i, taken));
        else utf8_append(out, kReplacementCharacter);
        i += taken;
    }
    return out;
}

}  // namespace

EvalResult pisah(CallContext& cx, Args args) {
    if (!args[0].is_text() || !args[1].is_text())
        return runtime_err("Fungsi 'pisah' memerlukan (teks, pemisah_teks)", cx.span);
    std::string_view s = args[0].as_text();
    std::string_view separator = args[1].as_text();
    std::vector<Value> pieces;
    if (separator.empty()) {
        // An empty separator splits into single characters. Piece i runs from starts[i] to
        // starts[i+1].
        std::vector<size_t> starts = character_starts(s);
        for (size_t i = 0; i + 1 < starts.size(); ++i)
            pieces.push_back(Value::text(character_range(s, starts, i, i + 1)));
        return Value::list(std::move(pieces));
    }
    size_t from = 0;
    // Each piece ends where a separator starts, and the search goes on right after that separator.
    // Adjacent separators therefore give empty pieces: "a,,b" split on "," is "a", "", "b".
    for (size_t at; (at = s.find(separator, from)) != std::string::npos; from = at + separator.size())
        pieces.push_back(Value::text(s.substr(from, at - from)));
    // The text after the last separator is always added. A trailing separator gives a final "",
    // and an empty text gives one "" piece.
    pieces.push_back(Value::text(s.substr(from)));
    return Value::list(std::move(pieces));
}

EvalResult gabung(CallContext& cx, Args args) {
    if (!args[0].is_list() || !args[1].is_text())
        return runtime_err("Fungsi 'gabung' memerlukan (daftar, pemisah_teks)", cx.span);
    const std::vector<Value>& items = args[0].as_list();
    std::string_view separator = args[1].as_text();
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        // The separator goes only between items, so an empty list gives "" and a single item gets
        // none.
        if (i) out += separator;
        TRY(append_display_checked(out, items[i], cx.span));
        // One list element shown many times over must not grow past the size
        // texts may have.
        if (out.size() > kMaxTextBytes) return runtime_err(kTooLargeMessage, cx.span);
    }
    return Value::text(std::move(out));
}

EvalResult huruf_besar(CallContext& cx, Args args) {
    if (!args[0].is_text()) return runtime_err(with_kind("'huruf_besar' memerlukan teks, bukan '{}'", args[0]), cx.span);
    // Full case mapping can change the byte length, so the result is not sized from the input.
    return Value::text(utf8_to_upper(args[0].as_text()));
}

EvalResult huruf_kecil(CallContext& cx, Args args) {
    if (!args[0].is_text()) return runtime_err(with_kind("'huruf_kecil' memerlukan teks, bukan '{}'", args[0]), cx.span);
    return Value::text(utf8_to_lower(args[0].as_text()));
}

EvalResult panjang_byte(CallContext& cx, Args args) {
    if (!args[0].is_text())
        return runtime_err(with_kind("'panjang_byte' memerlukan teks, ditemukan '{}'", args[0]), cx.span);
    // Counts UTF-8 bytes, not characters; panjang_karakter counts characters.
    return Value::number(static_cast<double>(args[0].as_text().size()));
}

EvalResult panjang_karakter(CallContext& cx, Args args) {
    if (!args[0].is_text())
        return runtime_err(with_kind("'panjang_karakter' memerlukan teks, ditemukan '{}'", args[0]), cx.span);
    return Value::number(static_cast<double>(text_length(args[0])));
}

EvalResult potong_karakter(CallContext& cx, Args args) {
    if (!args[0].is_text())
        return runtime_err(with_kind("'potong_karakter' argumen 1 memerlukan teks, ditemukan '{}'", args[0]), cx.span);
    if (!args[1].is_number()) {
        return runtime_err(
            with_kind("'potong_karakter' argumen 2 (indeks awal) memerlukan angka, ditemukan '{}'", args[1]), cx.span);
    }
    if (!args[2].is_number()) {
        return runtime_err(
            with_kind("'potong_karakter' argumen 3 (panjang) memerlukan angka, ditemukan '{}'", args[2]), cx.span);
    }
    const TextCharacters chars(args[0]);
    const uint64_t count = chars.count();
    // Both bounds are clamped to the character count, so no argument can reach past the end. With
    // 5 characters, a start of 3 and a length of 10 give characters 3 to 5. A start of 9 gives 5
    // to 5, an empty text.
    const uint64_t first = std::min(count, to_address(args[1].as_number()));
    // count - first cannot underflow because first is at most count, and the min keeps first +
    // length at or below count.
    const uint64_t last = first + std::min(count - first, to_address(args[2].as_number()));
    return Value::text(chars.range(first, last));
}

EvalResult ke_bytes_utf8(CallContext& cx, Args args) {
    if (!args[0].is_text())
        return runtime_err(with_kind("'ke_bytes_utf8' memerlukan teks, ditemukan '{}'", args[0]), cx.span);
    std::string_view s = args[0].as_text();
    std::vector<Value> bytes;
    bytes.reserve(s.size());
    // The cast through unsigned char keeps bytes 0x80 and above in 0 to 255 instead of making them
    // negative.
    for (char c : s) bytes.push_back(Value::number(static_cast<unsigned char>(c)));
    return Value::list(std::move(bytes));
}

EvalResult dari_bytes_utf8(CallContext& cx, Args args) {
    const Value& v = args[0];
    // A text is read as hex pairs when it is entirely pairs of hex digits; otherwise its own bytes
    // are decoded.
    if (v.is_text()) return Value::text(decode_utf8_lossy(bytes_of_text(v.as_text())));
    if (v.is_list()) {
        std::string bytes;
        bytes.reserve(v.as_list().size());
        for (const Value& item : v.as_list()) {
            if (!item.is_number()) return runtime_err("Array bytes harus berisi angka byte (0-255)", cx.span);
            const double x = item.as_number();
            // NaN becomes 0; other values are truncated, then clamped to 0 to 255. For example,
            // 65.9 gives 65, -1.5 gives 0 and 300 gives 255.
            const double clamped = std::isnan(x) ? 0.0 : std::clamp(std::trunc(x), 0.0, 255.0);
            bytes += static_cast<char>(static_cast<unsigned char>(clamped));
        }
        return Value::text(decode_utf8_lossy(bytes));
    }
    return runtime_err(with_kind("'dari_bytes_utf8' memerlukan array bytes atau hex string, ditemukan '{}'", v), cx.span);
}

}  // namespace tarvo::collections
