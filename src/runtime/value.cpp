// Value construction and release, and the shared operations on values: kind
// names, truthiness, display and repr texts, equality and the debug form.
//
// Display, repr and equality walk nested lists, maps and instances.  A walk
// marks every cell it is inside (RcObject::walk_marks), so meeting a marked
// cell again means the value contains itself; a walk also stops past
// kMaxValueNesting levels, or earlier when the thread's stack runs low, so
// that deep but finite nesting cannot exhaust the stack.  The unchecked operations show a marker there (or answer "not
// equal"); the checked ones report a Runtime error.
#include "runtime/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/stack_guard.hpp"

namespace tarvo {

// --- construction and release -------------------------------------------------

Value Value::text(std::string s) { return Value(ValueKind::Teks, new TextObject(std::move(s))); }
Value Value::list(std::vector<Value> items) {
    return Value(ValueKind::Daftar, new ListObject(std::move(items)));
}
Value Value::map(ValueMap entries) { return Value(ValueKind::Kamus, new MapObject(std::move(entries))); }

size_t find_rest_parameter(std::span<const std::string> params) noexcept {
    for (size_t i = 0; i < params.size(); ++i)
        if (!params[i].empty() && params[i][0] == '*') return i;
    return params.size();
}

Value Value::function(UserFunction fn) {
    fn.rest_param = find_rest_parameter(fn.params);
    // The look for a name written twice is quadratic: past a few dozen
    // parameters a function's calls take the general road instead.
    constexpr size_t kDirectCallParamLimit = 32;
    fn.direct_call = fn.body && !fn.body->empty() && fn.rest_param == fn.params.size() &&
                     fn.param_syms.size() == fn.params.size() && fn.params.size() <= kDirectCallParamLimit;
    for (size_t i = 0; fn.direct_call && i < fn.param_syms.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (fn.param_syms[j] == fn.param_syms[i]) fn.direct_call = false;
    return Value(ValueKind::Fungsi, new FunctionObject(std::move(fn)));
}

Value Value::struct_definition(StructDefinition def) {
    return Value(ValueKind::DefinisiStruktur, new StructDefinitionObject(std::move(def)));
}
Value Value::struct_instance(Value definition, ValueMap fields) {
    return Value(ValueKind::ObjekStruktur,
                 new StructInstanceObject(StructInstance{std::move(definition), std::move(fields)}));
}
Value Value::enum_variant(std::string enum_name, std::string variant_name, std::vector<Value> values) {
    return Value(ValueKind::VarianEnum,
                 new EnumVariantObject(EnumVariantValue{std::move(enum_name), std::move(variant_name),
                                                        std::move(values)}));
}
Value Value::range(int64_t start, int64_t end) {
    return Value(ValueKind::Rentang, new RangeObject(RangeValue{start, end}));
}

namespace {

// Payloads whose count reached zero wait here; only the outermost release
// frees, so freeing a payload that releases others never nests.
thread_local RcObject* t_dead_list = nullptr;
thread_local bool t_freeing = false;

void free_payload(RcObject* obj) noexcept {
    switch (obj->kind) {
        case ValueKind::Teks: delete static_cast<TextObject*>(obj); break;
        case ValueKind::Daftar: delete static_cast<ListObject*>(obj); break;
        case ValueKind::Kamus: delete static_cast<MapObject*>(obj); break;
        case ValueKind::Fungsi: delete static_cast<FunctionObject*>(obj); break;
        case ValueKind::DefinisiStruktur: delete static_cast<StructDefinitionObject*>(obj); break;
        case ValueKind::ObjekStruktur: delete static_cast<StructInstanceObject*>(obj); break;
        case ValueKind::VarianEnum: delete static_cast<EnumVariantObject*>(obj); break;
        case ValueKind::Rentang: delete static_cast<RangeObject*>(obj); break;
        case ValueKind::Nihil:
        case ValueKind::Boolean:
        case ValueKind::Angka:
        case ValueKind::FungsiBawaan: break;  // never counted
    }
}

}  // namespace

void Value::release_payload(RcObject* obj) noexcept {
    // A text or a range holds no values, so freeing it releases nothing else:
    // it needs no place in the list.
    if (obj->kind == ValueKind::Teks) {
        delete static_cast<TextObject*>(obj);
        return;
    }
    if (obj->kind == ValueKind::Rentang) {
        delete static_cast<RangeObject*>(obj);
        return;
    }
    obj->next_dead = t_dead_list;
    t_dead_list = obj;
    if (t_freeing) return;
    t_freeing = true;
    while (t_dead_list) {
        RcObject* o = t_dead_list;
        t_dead_list = o->next_dead;
        free_payload(o);
    }
    t_freeing = false;
}

// --- kind names and truthiness --------------------------------------------------

std::string_view value_kind_name(ValueKind k) noexcept {
    static constexpr std::string_view kNames[] = {
        "nihil", "boolean", "angka", "teks", "daftar", "kamus", "fungsi", "fungsi_bawaan",
        "definisi_struktur", "objek_struktur", "varian_enum", "rentang",
    };
    return kNames[static_cast<uint8_t>(k)];
}

std::string_view value_type_name(const Value& v) noexcept { return value_kind_name(v.kind()); }

bool value_is_truthy(const Value& v) noexcept {
    switch (v.kind()) {
        case ValueKind::Nihil: return false;
        case ValueKind::Boolean: return v.as_bool();
        case ValueKind::Angka: return v.as_number() != 0.0;  // NaN != 0 holds: NaN is truthy
        case ValueKind::Teks: return !v.as_text().empty();
        case ValueKind::Daftar: return !v.as_list().empty();
        case ValueKind::Kamus: return !v.as_map().empty();
        default: return true;
    }
}

// --- numbers --------------------------------------------------------------------

void append_number_display(std::string& out, double x) {
    if (std::isnan(x)) {
        out += "NaN";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "inf" : "-inf";
        return;
    }
    char buf[40];
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0 && x == std::trunc(x)) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(x));
        out.append(buf, r.ptr);
        return;
    }
    // Shortest round-trip digits, then laid out without an exponent.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    if (s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    size_t e_pos = s.find('e');
    int exponent = 0;
    std::from_chars(s.data() + e_pos + (s[e_pos + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
    char digits[32];
    size_t n = 0;
    for (size_t i = 0; i < e_pos; ++i)
        if (s[i] != '.') digits[n++] = s[i];
    // The value is 0.d1d2...dn times 10^(exponent + 1).
    long point = static_cast<long>(exponent) + 1;
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out.append(digits, n);
    } else if (static_cast<size_t>(point) >= n) {
        out.append(digits, n);
        out.append(static_cast<size_t>(point) - n, '0');
    } else {
        out.append(digits, static_cast<size_t>(point));
        out += '.';
        out.append(digits + point, n - static_cast<size_t>(point));
    }
}

std::string number_to_display_string(double x) {
    std::string out;
    append_number_display(out, x);
    return out;
}

// --- walks over nested values -----------------------------------------------------

namespace {

enum class WalkFailure : uint8_t { None, Cycle, TooDeep };

constexpr uint8_t kMarkFirst = 1;   // display, and the left side of an equality
constexpr uint8_t kMarkSecond = 2;  // the right side of an equality

struct Walk {
    bool checked;  // stop at the first failure instead of writing a marker
    WalkFailure failure = WalkFailure::None;
    size_t depth = 0;
};

// Marks a cell for the duration of a walk step inside it.
class CellMark {
public:
    CellMark(RcObject* obj, uint8_t bit) : obj_(obj), bit_(bit) { obj_->walk_marks |= bit_; }
    ~CellMark() { obj_->walk_marks &= static_cast<uint8_t>(~bit_); }
    CellMark(const CellMark&) = delete;
    CellMark& operator=(const CellMark&) = delete;

private:
    RcObject* obj_;
    uint8_t bit_;
};

void append_repr(std::string& out, const Value& v, Walk& w);

void append_quoted_text(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        if (c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

void append_sorted_entries(std::string& out, std::vector<std::string>& entries) {
    std::sort(entries.begin(), entries.end());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ", ";
        out += entries[i];
    }
}

// Writes what stands for a cell that cannot be walked; false when the walk stops.
bool cell_unwalkable(std::string& out, const Value& v, Walk& w, WalkFailure why) {
    if (w.checked) {
        w.failure = why;
        return false;
    }
    switch (v.kind()) {
        case ValueKind::Daftar: out += "[...]"; break;
        case ValueKind::Kamus: out += "{...}"; break;
        default:
            out += v.as_struct_instance().def().name;
            out += " {...}";
            break;
    }
    return true;
}

// Returns false only for a checked walk that failed (w.failure says why).
bool append_display(std::string& out, const Value& v, Walk& w) {
    switch (v.kind()) {
        case ValueKind::Nihil: out += "nihil"; return true;
        case ValueKind::Boolean: out += v.as_bool() ? "benar" : "salah"; return true;
        case ValueKind::Angka: append_number_display(out, v.as_number()); return true;
        case ValueKind::Teks: out += v.as_text(); return true;
        case ValueKind::Fungsi: {
            const auto& name = v.as_function().name;
            out += "<fungsi ";
            out += name ? *name : std::string("anonim");
            out += '>';
            return true;
        }
        case ValueKind::FungsiBawaan:
            out += "<fungsi bawaan ";
            out += v.as_builtin().name;
            out += '>';
            return true;
        case ValueKind::DefinisiStruktur:
            out += "<struktur ";
            out += v.as_struct_definition().name;
            out += '>';
            return true;
        case ValueKind::Rentang: {
            RangeValue r = v.as_range();
            out += std::to_string(r.start);
            out += "..";
            out += std::to_string(r.end);
            return true;
        }
        case ValueKind::VarianEnum: {
            const auto& ev = v.as_enum_variant();
            out += ev.enum_name;
            out += "::";
            out += ev.variant_name;
            if (!ev.values.empty()) {
                out += '(';
                for (size_t i = 0; i < ev.values.size(); ++i) {
                    if (i) out += ", ";
                    append_repr(out, ev.values[i], w);
                    if (w.failure != WalkFailure::None) return false;
                }
                out += ')';
            }
            return true;
        }
        case ValueKind::Daftar:
        case ValueKind::Kamus:
        case ValueKind::ObjekStruktur: break;
    }

    RcObject* cell = v.payload();
    if (cell->walk_marks & kMarkFirst) return cell_unwalkable(out, v, w, WalkFailure::Cycle);
    if (w.depth >= kMaxValueNesting || stack_nearly_exhausted())
        return cell_unwalkable(out, v, w, WalkFailure::TooDeep);
    CellMark mark(cell, kMarkFirst);
    ++w.depth;
    bool ok = true;
    if (v.is_list()) {
        out += '[';
        const auto& items = v.as_list();
        for (size_t i = 0; i < items.size() && ok; ++i) {
            if (i) out += ", ";
            append_repr(out, items[i], w);
            ok = w.failure == WalkFailure::None;
        }
        out += ']';
    } else {
        const ValueMap& entries = v.is_map() ? v.as_map() : v.as_struct_instance().fields;
        std::vector<std::string> texts;
        texts.reserve(entries.size());
        for (const auto& [key, value] : entries) {
            std::string t;
            if (v.is_map()) {
                t += '"';
                t += key;
                t += "\": ";
            } else {
                t += key;
                t += ": ";
            }
            append_repr(t, value, w);
            if (w.failure != WalkFailure::None) {
                ok = false;
                break;
            }
            texts.push_back(std::move(t));
        }
        if (v.is_struct_instance()) {
            out += v.as_struct_instance().def().name;
            out += ' ';
        }
        out += '{';
        append_sorted_entries(out, texts);
        out += '}';
    }
    --w.depth;
    return ok;
}

void append_repr(std::string& out, const Value& v, Walk& w) {
    if (v.is_text()) append_quoted_text(out, v.as_text());
    else append_display(out, v, w);
}

bool maps_equal(const ValueMap& a, const ValueMap& b, Walk& w);

bool equal_walk(const Value& a, const Value& b, Walk& w) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case ValueKind::Nihil: return true;
        case ValueKind::Boolean: return a.as_bool() == b.as_bool();
        case ValueKind::Angka: return a.as_number() == b.as_number();
        case ValueKind::Teks: return a.as_text() == b.as_text();
        case ValueKind::Rentang:
            return a.as_range().start == b.as_range().start && a.as_range().end == b.as_range().end;
        case ValueKind::Fungsi:
        case ValueKind::FungsiBawaan:
        case ValueKind::DefinisiStruktur: return false;
        case ValueKind::VarianEnum: {
            const auto& x = a.as_enum_variant();
            const auto& y = b.as_enum_variant();
            if (x.enum_name != y.enum_name || x.variant_name != y.variant_name ||
                x.values.size() != y.values.size())
                return false;
            for (size_t i = 0; i < x.values.size(); ++i)
                if (!equal_walk(x.values[i], y.values[i], w)) return false;
            return true;
        }
        case ValueKind::Daftar:
        case ValueKind::Kamus:
        case ValueKind::ObjekStruktur: break;
    }

    RcObject* left = a.payload();
    RcObject* right = b.payload();
    if ((left->walk_marks & kMarkFirst) || (right->walk_marks & kMarkSecond)) {
        w.failure = WalkFailure::Cycle;
        return false;
    }
    if (w.depth >= kMaxValueNesting || stack_nearly_exhausted()) {
        w.failure = WalkFailure::TooDeep;
        return false;
    }
    CellMark mark_left(left, kMarkFirst);
    CellMark mark_right(right, kMarkSecond);
    ++w.depth;
    bool eq = true;
    if (a.is_list()) {
        const auto& x = a.as_list();
        const auto& y = b.as_list();
        eq = x.size() == y.size();
        for (size_t i = 0; eq && i < x.size(); ++i) eq = equal_walk(x[i], y[i], w);
    } else if (a.is_map()) {
        eq = maps_equal(a.as_map(), b.as_map(), w);
    } else {
        const auto& x = a.as_struct_instance();
        const auto& y = b.as_struct_instance();
        eq = x.def().name == y.def().name && maps_equal(x.fields, y.fields, w);
    }
    --w.depth;
    return eq;
}

bool maps_equal(const ValueMap& a, const ValueMap& b, Walk& w) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        auto it = b.find(std::string_view(key));
        if (it == b.end() || !equal_walk(value, it->second, w)) return false;
    }
    return true;
}

ControlFlow walk_error(WalkFailure why, bool comparing, Span span) {
    if (why == WalkFailure::Cycle)
        return runtime_error_new(comparing ? "Tidak dapat membandingkan nilai yang memuat dirinya sendiri"
                                           : "Tidak dapat menampilkan nilai yang memuat dirinya sendiri",
                                 span);
    return runtime_error_new(comparing ? "Nilai bersarang terlalu dalam untuk dibandingkan"
                                       : "Nilai bersarang terlalu dalam untuk ditampilkan",
                             span);
}

}  // namespace

// --- the public operations ---------------------------------------------------------

void append_display_string(std::string& out, const Value& v) {
    Walk w{false};
    append_display(out, v, w);
}

std::string value_to_display_string(const Value& v) {
    std::string out;
    append_display_string(out, v);
    return out;
}

std::string value_to_repr_string(const Value& v) {
    std::string out;
    Walk w{false};
    append_repr(out, v, w);
    return out;
}

bool values_equal(const Value& a, const Value& b) {
    Walk w{false};
    return equal_walk(a, b, w);
}

Result<Unit, ControlFlow> append_display_checked(std::string& out, const Value& v, Span span) {
    Walk w{true};
    if (!append_display(out, v, w)) return Err(walk_error(w.failure, false, span));
    return Unit{};
}

Result<std::string, ControlFlow> value_to_display_checked(const Value& v, Span span) {
    std::string out;
    TRY(append_display_checked(out, v, span));
    return out;
}

Result<std::string, ControlFlow> value_to_repr_checked(const Value& v, Span span) {
    std::string out;
    Walk w{true};
    append_repr(out, v, w);
    if (w.failure != WalkFailure::None) return Err(walk_error(w.failure, false, span));
    return out;
}

Result<bool, ControlFlow> values_equal_checked(const Value& a, const Value& b, Span span) {
    Walk w{true};
    bool eq = equal_walk(a, b, w);
    if (w.failure != WalkFailure::None) return Err(walk_error(w.failure, true, span));
    return eq;
}

std::string value_debug_string(const Value& v) {
    static constexpr std::string_view kVariants[] = {
        "Nihil", "Boolean", "Angka", "Teks", "Daftar", "Kamus", "Fungsi", "FungsiBawaan",
        "DefinisiStruktur", "ObjekStruktur", "VarianEnum", "Rentang",
    };
    std::string out(kVariants[static_cast<uint8_t>(v.kind())]);
    if (v.is_nihil()) return out;
    out += '(';
    if (v.is_bool()) out += v.as_bool() ? "true" : "false";
    else out += value_to_repr_string(v);
    out += ')';
    return out;
}

}  // namespace tarvo
