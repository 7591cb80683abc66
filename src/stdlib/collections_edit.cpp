// Editing lists in place (`tambah`, `hapus`, `sisip`), reading the keys and
// values of maps in key order, and the builtins that build a reordered or
// joined copy (`urutkan`, `balik`, `gabungkan`).
//
// Only the three editing builtins change their argument, and every holder of
// the list or map sees the change; the rest leave their arguments alone.
// Indices are read by unsigned truncation: a negative index counts as 0 and
// never counts from the end.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "runtime/sort.hpp"
#include "stdlib/args.hpp"
#include "stdlib/collections_internal.hpp"

namespace tarvo::collections {

namespace {

// The keys of a map ordered by their bytes, a prefix first.
std::vector<std::string> sorted_keys(const ValueMap& m) {
    std::vector<std::string> keys;
    keys.reserve(m.size());
    for (const auto& [key, value] : m) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

EvalResult tambah(CallContext& cx, Args args) {
    const Value& list = args[0];
    if (!list.is_list())
        return runtime_err(with_kind("Argumen pertama 'tambah' harus berupa daftar, ditemukan '{}'", list), cx.span);
    list.as_list().push_back(args[1]);
    return list;
}

EvalResult hapus(CallContext& cx, Args args) {
    const Value& target = args[0];
    const Value& which = args[1];
    if (target.is_list() && which.is_number()) {
        std::vector<Value>& items = target.as_list();
        const uint64_t i = to_address(which.as_number());
        if (i >= items.size()) {
            return runtime_err(
                fmt::format("Indeks {} di luar jangkauan daftar (panjang: {})", i, items.size()), cx.span);
        }
        Value removed = std::move(items[i]);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        return removed;
    }
    if (target.is_map() && which.is_text()) {
        ValueMap& m = target.as_map();
        auto it = m.find(std::string_view(which.as_text()));
        if (it == m.end()) return Value();
        Value removed = it.value();
        m.erase(it);
        return removed;
    }
    return runtime_err("Penggunaan 'hapus(daftar, indeks)' atau 'hapus(kamus, kunci)' tidak valid", cx.span);
}

EvalResult sisip(CallContext& cx, Args args) {
    const Value& list = args[0];
    if (!list.is_list() || !args[1].is_number())
        return runtime_err("Fungsi 'sisip' memerlukan (daftar, indeks_angka, nilai)", cx.span);
    std::vector<Value>& items = list.as_list();
    const uint64_t i = to_address(args[1].as_number());
    if (i > items.size())
        return runtime_err(fmt::format("Indeks sisip {} melebihi panjang daftar {}", i, items.size()), cx.span);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), args[2]);
    return list;
}

EvalResult kunci(CallContext& cx, Args args) {
    if (!args[0].is_map()) return runtime_err(with_kind("'kunci' memerlukan kamus, bukan '{}'", args[0]), cx.span);
    std::vector<Value> out;
    for (std::string& key : sorted_keys(args[0].as_map())) out.push_back(Value::text(std::move(key)));
    return Value::list(std::move(out));
}

EvalResult nilai(CallContext& cx, Args args) {
    if (!args[0].is_map()) return runtime_err(with_kind("'nilai' memerlukan kamus, bukan '{}'", args[0]), cx.span);
    const ValueMap& m = args[0].as_map();
    std::vector<Value> out;
    for (const std::string& key : sorted_keys(m)) out.push_back(m.find(std::string_view(key)).value());
    return Value::list(std::move(out));
}

EvalResult ada_kunci(CallContext& cx, Args args) {
    if (!args[0].is_map() || !args[1].is_text())
        return runtime_err("Fungsi 'ada_kunci' memerlukan (kamus, kunci_teks)", cx.span);
    return Value::boolean(args[0].as_map().contains(args[1].as_text()));
}

EvalResult urutkan(CallContext& cx, Args args) {
    if (!args[0].is_list()) return runtime_err(with_kind("'urutkan' memerlukan daftar, bukan '{}'", args[0]), cx.span);
    std::vector<Value> items = args[0].as_list();
    TRY(sort_values(items, cx.span));
    return Value::list(std::move(items));
}

EvalResult balik(CallContext& cx, Args args) {
    const Value& v = args[0];
    if (v.is_list()) {
        std::vector<Value> items(v.as_list().rbegin(), v.as_list().rend());
        return Value::list(std::move(items));
    }
    if (v.is_text()) {
        std::string_view s = v.as_text();
        std::vector<size_t> starts = character_starts(s);
        std::string out;
        out.reserve(s.size());
        for (size_t i = starts.size() - 1; i > 0; --i) out += character_range(s, starts, i - 1, i);
        return Value::text(std::move(out));
    }
    return runtime_err(with_kind("'balik' memerlukan daftar atau teks, bukan '{}'", v), cx.span);
}

EvalResult gabungkan(CallContext& cx, Args args) {
    if (!args[0].is_list() || !args[1].is_list()) return runtime_err("'gabungkan' memerlukan dua buah daftar", cx.span);
    // Copied first: the two arguments may be the same list.
    std::vector<Value> out = args[0].as_list();
    const std::vector<Value>& second = args[1].as_list();
    out.insert(out.end(), second.begin(), second.end());
    return Value::list(std::move(out));
}

}  // namespace tarvo::collections
