// The collections module: its registration table, the helpers its files
// share, and the builtins that measure a collection, test membership (the
// `dalam` operator) and cut parts out of lists and texts (slices, `potong`,
// `ambil`, `lewati`).
//
// The other families live beside this file: collections_edit.cpp (editing
// and sorting), collections_higher.cpp (callbacks per element),
// collections_text.cpp, collections_sequences.cpp (ranges, zip, sums) and
// collections_context.cpp (`dengan` blocks on maps).
//
// Numbers used as positions are read in one of two ways, always without
// undefined behaviour: signed truncation (double_to_int64_saturating) where a
// negative position counts from the end, unsigned truncation (to_address)
// where negative positions count as 0.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "base/utf8.hpp"
#include "runtime/builtin.hpp"
#include "runtime/numeric.hpp"
#include "runtime/text_length.hpp"
#include "stdlib/args.hpp"
#include "stdlib/collections_internal.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace collections {

// --- shared helpers ---------------------------------------------------------------

std::vector<size_t> character_starts(std::string_view s) {
    // Holds the byte offset where each character starts, plus a final s.size(), so character k
    // spans [starts[k], starts[k+1]). For "aé", where é takes two bytes, the result is {0, 1, 3}.
    // The reserve is an upper bound, since every character has at least one byte.
    std::vector<size_t> starts;
    starts.reserve(s.size() + 1);
    for (size_t i = 0; i < s.size(); i += utf8_decode(s, i).length) starts.push_back(i);
    starts.push_back(s.size());
    return starts;
}

// The table is built only when the character count differs from the byte count, which is when the
// text holds a multi-byte character. Otherwise starts_ stays empty.
TextCharacters::TextCharacters(const Value& text) : text_(text.as_text()) {
    if (text_length(text) != text_.size()) starts_ = character_starts(text_);
}

// The message carries one {} that receives the kind name. fmt::runtime is needed because the
// format string is not a compile-time constant.
std::string with_kind(std::string_view message, const Value& v) {
    return fmt::format(fmt::runtime(message), value_type_name(v));
}

// Compares the element count with physical memory divided by sizeof(Value). For example, 2^33
// bytes with a 32-byte Value allows 2^28 elements.
bool list_fits_in_memory(uint64_t count) noexcept {
    // Where the machine does not tell its memory, 2^28 elements (4 GiB of
    // values) stand in for it.
    constexpr uint64_t kUnknownMemoryLimit = uint64_t{1} << 28;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 when a figure is unavailable, and that also selects the fixed limit.
    if (pages <= 0 || page_size <= 0) return count <= kUnknownMemoryLimit;
    const uint64_t bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
    return count <= bytes / sizeof(Value);
}

namespace {

// Elements [first, last) of a list as a new list of copies.
Value list_part(const std::vector<Value>& items, size_t first, size_t last) {
    // Requires first <= last <= items.size(); both callers clamp `last` and return early when
    // first > last.
    return Value::list(std::vector<Value>(items.begin() + static_cast<std::ptrdiff_t>(first),
                                          items.begin() + static_cast<std::ptrdiff_t>(last)));
}

uint64_t magnitude(int64_t x) noexcept {
    // The negation is done in unsigned arithmetic, so INT64_MIN gives 2^63 without signed
    // overflow.
    return x < 0 ? uint64_t{0} - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
}

// The positions a slice takes from a collection of n elements, in order.  A
// missing start or stop (nullptr) takes its default.  The walk never computes
// a position past the stop, so no step can overflow.
std::vector<size_t> slice_indices(int64_t n, int64_t step, const int64_t* start_arg, const int64_t* stop_arg) {
    std::vector<size_t> positions;
    // An empty collection yields nothing, which also keeps the n - 1 bounds below from reaching
    // -1.
    if (n == 0) return positions;
    const uint64_t stride = magnitude(step);
    if (step > 0) {
        // A negative position counts from the end and is clamped into [0, n]. With n=5, step 2 and
        // start -4, the start is 1, the default stop is 5, and the positions are 1 and 3.
        auto bound = [n](int64_t h) { return h < 0 ? std::max<int64_t>(0, n + h) : std::min(n, h); };
        const int64_t start = start_arg ? bound(*start_arg) : 0;
        const int64_t stop = stop_arg ? bound(*stop_arg) : n;
        for (int64_t i = start; i < stop;) {
            positions.push_back(static_cast<size_t>(i));
            // Stops when the next step would reach or pass the stop. The sum i + step is therefore
            // formed only while it stays below the stop, even for a step near INT64_MAX.
            if (static_cast<uint64_t>(stop - i) <= stride) break;
            i += step;
        }
    } else {
        // Going down, -1 stands for "before index 0". A position below -n becomes -1, and a
        // position past the end is clamped to n - 1.
        auto bound = [n](int64_t h) {
            if (h < 0) return n + h < 0 ? int64_t{-1} : n + h;
            return std::min(n - 1, h);
        };
        // With n=5 and step -2, the defaults run from 4 down past 0, giving 4, 2 and 0.
        const int64_t start = start_arg ? bound(*start_arg) : n - 1;
        const int64_t stop = stop_arg ? bound(*stop_arg) : -1;
        for (int64_t i = start; i > stop;) {
            positions.push_back(static_cast<size_t>(i));
            // Mirrors the upward check: the loop ends once the remaining distance to the stop is
            // at most one stride.
            if (static_cast<uint64_t>(i - stop) <= stride) break;
            i += step;
        }
    }
    return positions;
}

}  // namespace

// --- length and membership -----------------------------------------------------------

EvalResult panjang(CallContext& cx, Args args) {
    const Value& v = args[0];
    switch (v.kind()) {
        // A text's length is its number of characters as text_length counts them, not its byte
        // count.
        case ValueKind::Teks: return Value::number(static_cast<double>(text_length(v)));
        case ValueKind::Daftar: return Value::number(static_cast<double>(v.as_list().size()));
        case ValueKind::Kamus: return Value::number(static_cast<double>(v.as_map().size()));
        case ValueKind::Rentang: {
            // Both bounds are in the range; the width of 2^64 values needs
            // more than int64, so the count is made in unsigned arithmetic.
            RangeValue r = v.as_range();
            // A range includes both ends and may run downward. For example, 3..1 has width 2 and
            // length 3. The widest range has width 2^64 - 1, which gives 2^64 as a double.
            uint64_t width = r.end >= r.start ? static_cast<uint64_t>(r.end) - static_cast<uint64_t>(r.start)
                                              : static_cast<uint64_t>(r.start) - static_cast<uint64_t>(r.end);
            return Value::number(static_cast<double>(width) + 1.0);
        }
        default: return runtime_err(with_kind("Fungsi 'panjang' tidak berlaku untuk tipe '{}'", v), cx.span);
    }
}

EvalResult apakah_dalam(CallContext& cx, Args args) {
    if (args.size() < 2) return runtime_err("Operator 'dalam' memerlukan 2 operan", cx.span);
    const Value& needle = args[0];
    const Value& haystack = args[1];
    switch (haystack.kind()) {
        case ValueKind::Teks: {
            // The needle is converted to its display text, so a number is searched for as a
            // substring of the haystack text.
            std::string text = TRY(value_to_display_checked(needle, cx.span));
            return Value::boolean(haystack.as_text().find(text) != std::string::npos);
        }
        case ValueKind::Daftar: {
            // Equality runs no language code, so the list cannot change under the walk.
            for (const Value& item : haystack.as_list())
                if (TRY(values_equal_checked(item, needle, cx.span))) return Value::boolean(true);
            return Value::boolean(false);
        }
        case ValueKind::Kamus: {
            // Dictionary keys are matched against the needle's display text, not against its
            // value.
            std::string key = TRY(value_to_display_checked(needle, cx.span));
            return Value::boolean(haystack.as_map().contains(key));
        }
        case ValueKind::Rentang: {
            // Only numbers can be in a range; any other kind gives false, not an error.
            if (!needle.is_number()) return Value::boolean(false);
            const double x = needle.as_number();
            const int64_t h = double_to_int64_saturating(x);
            // The value must be whole. A fractional part at or above the tolerance gives false,
            // and so do NaN and the infinities, because the negated comparison fails for them.
            if (!(std::fabs(x - static_cast<double>(h)) < 2.220446049250313e-16)) return Value::boolean(false);
            RangeValue r = haystack.as_range();
            // The bounds are taken in either order, so 3 lies in 5..1.
            return Value::boolean(h >= std::min(r.start, r.end) && h <= std::max(r.start, r.end));
        }
        default:
            return runtime_err(with_kind("Operator 'dalam' tidak didukung pada tipe '{}'", haystack), cx.span);
    }
}

// --- slices and parts -----------------------------------------------------------------

EvalResult iris(CallContext& cx, Args args) {
    // Registered with any arity, so the target's presence is checked here.
    if (args.empty()) return runtime_err("Fungsi 'iris' memerlukan koleksi target", cx.span);
    int64_t step = 1;
    // An absent or `nihil` step means 1. A step of 0.5 truncates to 0 and is refused.
    if (args.size() >= 4 && !args[3].is_nihil()) {
        if (!args[3].is_number()) return runtime_err("Langkah iris (step) harus berupa angka", cx.span);
        step = double_to_int64_saturating(args[3].as_number());
        if (step == 0) return runtime_err("Langkah iris (slice step) tidak boleh nol", cx.span);
    }
    const Value& target = args[0];
    if (!target.is_text() && !target.is_list())
        return runtime_err(with_kind("Operasi iris [awal:akhir] memerlukan daftar atau teks, ditemukan '{}'", target),
                           cx.span);

    int64_t start_value = 0, stop_value = 0;
    const int64_t* start = nullptr;
    const int64_t* stop = nullptr;
    // A start or stop that is not a number, such as `nihil`, is left as nullptr and takes its
    // default in slice_indices.
    if (args.size() >= 2 && args[1].is_number()) {
        start_value = double_to_int64_saturating(args[1].as_number());
        start = &start_value;
    }
    if (args.size() >= 3 && args[2].is_number()) {
        stop_value = double_to_int64_saturating(args[2].as_number());
        stop = &stop_value;
    }

    if (target.is_list()) {
        const std::vector<Value>& items = target.as_list();
        std::vector<size_t> positions = slice_indices(static_cast<int64_t>(items.size()), step, start, stop);
        std::vector<Value> out;
        out.reserve(positions.size());
        for (size_t i : positions) out.push_back(items[i]);
        return Value::list(std::move(out));
    }
    // A text is sliced by character positions and rebuilt one character at a time, so a multi-byte
    // character is never split.
    const TextCharacters chars(target);
    std::string out;
    for (size_t i : slice_indices(static_cast<int64_t>(chars.count()), step, start, stop)) out += chars.range(i, i + 1);
    return Value::text(std::move(out));
}

EvalResult potong(CallContext& cx, Args args) {
    if (!args[1].is_number()) return runtime_err("Indeks awal harus berupa angka", cx.span);
    if (!args[2].is_number()) return runtime_err("Indeks akhir harus berupa angka", cx.span);
    // to_address reads a negative position as 0. Only `last` is clamped, to the length; together
    // with the first > last test, this keeps both positions within bounds.
    const uint64_t first = to_address(args[1].as_number());
    uint64_t last = to_address(args[2].as_number());
    const Value& target = args[0];
    if (target.is_text()) {
        const TextCharacters chars(target);
        // For "halo" with 1 and 10, `last` becomes 4 and the result is "alo". With 7 and 10,
        // `first` exceeds the clamped `last`, so the result is empty.
        last = std::min<uint64_t>(last, chars.count());
        if (first > last) return Value::text(std::string());
        return Value::text(chars.range(first, last));
    }
    if (target.is_list()) {
        const std::vector<Value>& items = target.as_list();
        last = std::min<uint64_t>(last, items.size());
        if (first > last) return Value::list();
        return list_part(items, first, last);
    }
    return runtime_err(with_kind("'potong' memerlukan teks atau daftar, bukan '{}'", target), cx.span);
}

namespace {

// `ambil` (keep the first count) and `lewati` (drop them).
EvalResult take_or_skip(Args args, Span span, bool take) {
    // The name appears only in the error messages.
    const std::string_view name = take ? "ambil" : "lewati";
    if (!args[1].is_number())
        return runtime_err(fmt::format("Argumen kedua '{}' harus berupa angka", name), span);
    // A negative count means 0, and huge counts saturate instead of overflowing.
    const int64_t count = std::max<int64_t>(0, double_to_int64_saturating(args[1].as_number()));
    const Value& target = args[0];
    auto split = [&](size_t length) {
        const size_t k = std::min<uint64_t>(static_cast<uint64_t>(count), length);
        // For [a, b, c] with count 2, ambil keeps [0, 2), which is a and b, and lewati keeps [2,
        // 3), which is c.
        return take ? std::pair<size_t, size_t>{0, k} : std::pair<size_t, size_t>{k, length};
    };
    if (target.is_text()) {
        const TextCharacters chars(target);
        auto [first, last] = split(chars.count());
        return Value::text(chars.range(first, last));
    }
    if (target.is_list()) {
        auto [first, last] = split(target.as_list().size());
        return list_part(target.as_list(), first, last);
    }
    return runtime_err(
        fmt::format("'{}' memerlukan daftar atau teks, ditemukan '{}'", name, value_type_name(target)), span);
}

}  // namespace

EvalResult ambil(CallContext& cx, Args args) { return take_or_skip(args, cx.span, true); }
EvalResult lewati(CallContext& cx, Args args) { return take_or_skip(args, cx.span, false); }

namespace {

// One row per registration, in the module's documented order; names on one
// line share their handler.
constexpr BuiltinRow kCollectionBuiltins[] = {
    {"panjang", 1, panjang},
    {"len", 1, panjang},
    {"tambah", 2, tambah},
    {"hapus", 2, hapus},
    {"sisip", 3, sisip},
    {"sisipkan", 3, sisip},
    {"gabung", 2, gabung},
    {"pisah", 2, pisah},
    {"huruf_besar", 1, huruf_besar},
    {"huruf_kecil", 1, huruf_kecil},
    {"potong", 3, potong},
    {"kunci", 1, kunci},
    {"kunci_kamus", 1, kunci},
    {"nilai", 1, nilai},
    {"nilai_kamus", 1, nilai},
    {"ada_kunci", 2, ada_kunci},
    {"urutkan", 1, urutkan},
    {"urut", 1, urutkan},
    {"sorted", 1, urutkan},
    {"balik", 1, balik},
    {"balik_daftar", 1, balik},
    {"reversed", 1, balik},
    {"petakan", 2, petakan, true},
    {"peta", 2, petakan, true},
    {"map", 2, petakan, true},
    {"saring", 2, saring, true},
    {"filter", 2, saring, true},
    {"lipat", 3, lipat},
    {"untuk_setiap", 2, untuk_setiap},
    {"temukan", 2, temukan},
    {"gabungkan", 2, gabungkan},
    {"gabung_daftar", 2, gabungkan},
    {"ambil", 2, ambil},
    {"lewati", 2, lewati},
    {"apakah_ada", kAnyArity, apakah_ada},
    {"ada_yang", kAnyArity, apakah_ada},
    {"any", kAnyArity, apakah_ada},
    {"semua", kAnyArity, semua},
    {"all", kAnyArity, semua},
    {"_iris_koleksi", kAnyArity, iris},
    {"iris", kAnyArity, iris},
    {"slice", kAnyArity, iris},
    {"_apakah_dalam", 2, apakah_dalam},
    {"apakah_dalam", 2, apakah_dalam},
    {"_konteks_masuk", 1, konteks_masuk, true},
    {"_konteks_keluar", 1, konteks_keluar, true},
    {"rentang", kAnyArity, rentang},
    {"range", kAnyArity, rentang},
    {"enumerasi", kAnyArity, enumerasi},
    {"enumerate", kAnyArity, enumerasi},
    {"pasangkan", kAnyArity, pasangkan},
    {"zip", kAnyArity, pasangkan},
    {"jumlah", kAnyArity, jumlah},
    {"sum", kAnyArity, jumlah},
    {"panjang_byte", 1, panjang_byte},
    {"panjang_karakter", 1, panjang_karakter},
    {"potong_karakter", 3, potong_karakter},
    {"ke_bytes_utf8", 1, ke_bytes_utf8},
    {"dari_bytes_utf8", 1, dari_bytes_utf8},
};

// The names under which the text members below can be imported.
constexpr std::string_view kTextNames[] = {"teks", "string"};
constexpr std::string_view kTextMembers[] = {
    "apakah_diakhiri", "apakah_diawali", "balik_teks",       "cari_indeks", "gabung",  "ganti",       "hapus_spasi",
    "huruf_besar",     "huruf_kecil",    "mengandung",       "panjang_karakter", "pisah", "potong", "ulangi_teks"};
constexpr std::string_view kCollectionNames[] = {"koleksi", "collections"};
constexpr std::string_view kCollectionMembers[] = {
    "ada_kunci",    "ada_yang",  "all",         "any",        "balik",      "balik_daftar", "enumerasi",
    "enumerate",    "filter",    "gabung_daftar", "hapus_akhir", "hapus_kunci", "hapus_pada", "iris",
    "jumlah",       "kunci_kamus", "len",       "map",        "nilai_kamus", "panjang",     "pasangkan",
    "peta",         "range",     "rentang",     "reversed",   "saring",     "semua",        "sisipkan",
    "slice",        "sorted",    "sum",         "tambah",     "urut",       "urutkan",      "zip"};
// Each row pairs a module's import names with the members that an import makes visible.
constexpr ImportModule kCollectionImports[] = {
    {kTextNames, kTextMembers, {}, {}},
    {kCollectionNames, kCollectionMembers, {}, {}},
};

constexpr std::string_view kTextKeys[] = {"teks", "string"};
constexpr std::string_view kTextNamespace[] = {
    "huruf_besar",     "huruf_kecil", "pisah",       "gabung", "ganti",       "hapus_spasi", "apakah_diawali",
    "apakah_diakhiri", "mengandung",  "cari_indeks", "potong", "ulangi_teks", "balik_teks",  "panjang_karakter"};
// Each English name is an alias for an Indonesian builtin; for example "upper" calls huruf_besar.
constexpr AliasRow kTextAliases[] = {
    {"upper", "huruf_besar", {}}, {"lower", "huruf_kecil", {}},  {"split", "pisah", {}},
    {"join", "gabung", {}},       {"replace", "ganti", {}},      {"strip", "hapus_spasi", {}},
};
constexpr std::string_view kCollectionKeys[] = {"koleksi", "collections"};
constexpr std::string_view kCollectionNamespace[] = {
    "panjang", "len",     "tambah",    "hapus",     "sisip",     "sisipkan", "urutkan", "urut",
    "sorted",  "balik",   "reversed",  "petakan",   "peta",      "map",      "saring",  "filter",
    "lipat",   "rentang", "range",     "enumerasi", "enumerate", "pasangkan", "zip",    "jumlah",
    "sum",     "semua",   "all",       "ada_yang",  "any",       "iris",     "slice"};
// Each row ties the namespace keys to the members they expose, and the text row also carries its
// English aliases.
constexpr StdNamespace kCollectionNamespaces[] = {
    {2, kTextKeys, kTextNamespace, kTextAliases},
    {3, kCollectionKeys, kCollectionNamespace, {}},
};

}  // namespace

}  // namespace collections

// Bundles the builtin table, the import rows and the namespaces into the one module named
// "collections".
constexpr ModuleDef kCollectionsModule{
    .name = "collections",
    .builtins = collections::kCollectionBuiltins,
    .imports = collections::kCollectionImports,
    .std_namespaces = collections::kCollectionNamespaces,
};

}  // namespace tarvo
