// Private to the collections module: the handlers that its files define (one
// file per family) for the single registration table in collections.cpp, and
// the helpers those files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo::collections {

using Args = std::span<const Value>;

// Length, membership and slicing (collections.cpp).
EvalResult panjang(Args args, Span span);
EvalResult apakah_dalam(Args args, Span span);
EvalResult iris(Args args, Span span);
EvalResult potong(Args args, Span span);
EvalResult ambil(Args args, Span span);
EvalResult lewati(Args args, Span span);

// Editing lists and reading maps (collections_edit.cpp).
EvalResult tambah(Args args, Span span);
EvalResult hapus(Args args, Span span);
EvalResult sisip(Args args, Span span);
EvalResult kunci(Args args, Span span);
EvalResult nilai(Args args, Span span);
EvalResult ada_kunci(Args args, Span span);
EvalResult urutkan(Args args, Span span);
EvalResult balik(Args args, Span span);
EvalResult gabungkan(Args args, Span span);

// Builtins that call a function per element (collections_higher.cpp).
EvalResult petakan(Args args, Span span);
EvalResult saring(Args args, Span span);
EvalResult lipat(Args args, Span span);
EvalResult untuk_setiap(Args args, Span span);
EvalResult temukan(Args args, Span span);
EvalResult apakah_ada(Args args, Span span);
EvalResult semua(Args args, Span span);

// Entry and exit of `dengan` blocks on maps (collections_context.cpp).
EvalResult konteks_masuk(Args args, Span span);
EvalResult konteks_keluar(Args args, Span span);

// Texts (collections_text.cpp).
EvalResult gabung(Args args, Span span);
EvalResult pisah(Args args, Span span);
EvalResult huruf_besar(Args args, Span span);
EvalResult huruf_kecil(Args args, Span span);
EvalResult panjang_byte(Args args, Span span);
EvalResult panjang_karakter(Args args, Span span);
EvalResult potong_karakter(Args args, Span span);
EvalResult ke_bytes_utf8(Args args, Span span);
EvalResult dari_bytes_utf8(Args args, Span span);

// Ranges, enumeration, zip and sum (collections_sequences.cpp).
EvalResult rentang(Args args, Span span);
EvalResult enumerasi(Args args, Span span);
EvalResult pasangkan(Args args, Span span);
EvalResult jumlah(Args args, Span span);

// --- shared helpers ---------------------------------------------------------------

// The byte offset at which each character of `s` starts, followed by
// s.size(): character i is s[starts[i], starts[i + 1]).  Ill-formed bytes
// count as one character each, as everywhere else texts are measured.
std::vector<size_t> character_starts(std::string_view s);

// Characters [first, last) of a text whose boundaries `starts` gives.
inline std::string_view character_range(std::string_view s, const std::vector<size_t>& starts, size_t first,
                                        size_t last) {
    return s.substr(starts[first], starts[last] - starts[first]);
}

// The characters of a `teks` value, for builtins that cut parts out of it.  A
// text of one byte per character (the usual ASCII text) is cut by byte
// position directly, so cutting it again and again in a loop costs only the
// part taken; any other text has its character boundaries listed once.
class TextCharacters {
public:
    explicit TextCharacters(const Value& text);
    size_t count() const noexcept { return starts_.empty() ? text_.size() : starts_.size() - 1; }
    // Characters [first, last), first <= last <= count().
    std::string_view range(size_t first, size_t last) const {
        if (starts_.empty()) return std::string_view(text_).substr(first, last - first);
        return character_range(text_, starts_, first, last);
    }

private:
    const std::string& text_;
    std::vector<size_t> starts_;  // empty for a text of one byte per character
};

// `message` with the kind name of `v` put in place of its "{}".
std::string with_kind(std::string_view message, const Value& v);

// Whether a new list of `count` elements can be held in memory at all: its
// size must fit in the machine's physical memory.  Builtins whose result size
// a program chooses freely check this first, so that a huge request ends in
// a Runtime error instead of the process being killed.
bool list_fits_in_memory(uint64_t count) noexcept;

}  // namespace tarvo::collections
