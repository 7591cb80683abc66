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
#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo::collections {

using Args = std::span<const Value>;

// Length, membership and slicing (collections.cpp).
EvalResult panjang(CallContext& cx, Args args);
EvalResult apakah_dalam(CallContext& cx, Args args);
EvalResult iris(CallContext& cx, Args args);
EvalResult potong(CallContext& cx, Args args);
EvalResult ambil(CallContext& cx, Args args);
EvalResult lewati(CallContext& cx, Args args);

// Editing lists and reading maps (collections_edit.cpp).
EvalResult tambah(CallContext& cx, Args args);
EvalResult hapus(CallContext& cx, Args args);
EvalResult sisip(CallContext& cx, Args args);
EvalResult kunci(CallContext& cx, Args args);
EvalResult nilai(CallContext& cx, Args args);
EvalResult ada_kunci(CallContext& cx, Args args);
EvalResult urutkan(CallContext& cx, Args args);
EvalResult balik(CallContext& cx, Args args);
EvalResult gabungkan(CallContext& cx, Args args);

// Builtins that call a function per element (collections_higher.cpp).
EvalResult petakan(CallContext& cx, Args args);
EvalResult saring(CallContext& cx, Args args);
EvalResult lipat(CallContext& cx, Args args);
EvalResult untuk_setiap(CallContext& cx, Args args);
EvalResult temukan(CallContext& cx, Args args);
EvalResult apakah_ada(CallContext& cx, Args args);
EvalResult semua(CallContext& cx, Args args);

// Entry and exit of `dengan` blocks on maps (collections_context.cpp).
EvalResult konteks_masuk(CallContext& cx, Args args);
EvalResult konteks_keluar(CallContext& cx, Args args);

// Texts (collections_text.cpp).
EvalResult gabung(CallContext& cx, Args args);
EvalResult pisah(CallContext& cx, Args args);
EvalResult huruf_besar(CallContext& cx, Args args);
EvalResult huruf_kecil(CallContext& cx, Args args);
EvalResult panjang_byte(CallContext& cx, Args args);
EvalResult panjang_karakter(CallContext& cx, Args args);
EvalResult potong_karakter(CallContext& cx, Args args);
EvalResult ke_bytes_utf8(CallContext& cx, Args args);
EvalResult dari_bytes_utf8(CallContext& cx, Args args);

// Ranges, enumeration, zip and sum (collections_sequences.cpp).
EvalResult rentang(CallContext& cx, Args args);
EvalResult enumerasi(CallContext& cx, Args args);
EvalResult pasangkan(CallContext& cx, Args args);
EvalResult jumlah(CallContext& cx, Args args);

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
    std::string_view text_;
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
