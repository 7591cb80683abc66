// VmValue construction and release, and its three texts-and-equality
// operations: the display text, the debug text and structural equality.
#include "compiler/vm_value.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// Each constructor allocates its heap object with new and hands it to the VmValue tagged with the
// matching kind. vm_release later deletes it through the same tag.
VmValue VmValue::decimal(Desimal d) { return VmValue(VmTag::Decimal, new VmDecimalBox(d)); }
VmValue VmValue::string(std::string s) { return VmValue(VmTag::String, new VmString(std::move(s))); }
VmValue VmValue::bytes(std::vector<uint8_t> b) { return VmValue(VmTag::Bytes, new VmBytes(std::move(b))); }
VmValue VmValue::array(std::vector<VmValue> items) { return VmValue(VmTag::Array, new VmArray(std::move(items))); }
VmValue VmValue::map() { return VmValue(VmTag::Map, new VmMap()); }

namespace {

// The object is deleted as its concrete type, chosen by its tag. Tags without a heap object are
// ignored.
void delete_object(VmObject* obj) noexcept {
    switch (obj->tag) {
        case VmTag::Decimal: delete static_cast<VmDecimalBox*>(obj); break;
        case VmTag::String: delete static_cast<VmString*>(obj); break;
        case VmTag::Bytes: delete static_cast<VmBytes*>(obj); break;
        case VmTag::Array: delete static_cast<VmArray*>(obj); break;
        case VmTag::Map: delete static_cast<VmMap*>(obj); break;
        default: break;
    }
}

// Drops the references an array or map holds, queueing the objects that
// reach zero, so that no release recurses.
void detach_children(VmObject* obj, std::vector<VmObject*>& pending) noexcept {
    // Detaches each heap child from its slot and lowers its count. A child that reaches zero is
    // queued for the caller's loop instead of being released right away.
    auto drop = [&pending](VmValue& v) {
        if (!v.heap()) return;
        VmObject* child = v.detach();
        if (--child->refs == 0) pending.push_back(child);
    };
    if (obj->tag == VmTag::Array) {
        for (VmValue& v : static_cast<VmArray*>(obj)->items) drop(v);
    } else if (obj->tag == VmTag::Map) {
        for (auto it = static_cast<VmMap*>(obj)->entries.begin(); it != static_cast<VmMap*>(obj)->entries.end(); ++it)
            drop(it.value());
    }
}

}  // namespace

// Text, bytes and decimals are deleted at once. Arrays and maps go through a worklist so that
// releasing a long chain of nested lists uses a loop, not deep recursion.
void vm_release(VmObject* obj) noexcept {
    if (obj->tag != VmTag::Array && obj->tag != VmTag::Map) {
        delete_object(obj);
        return;
    }
    // The worklist and flag are thread_local, so releases on different threads never share a
    // queue.
    thread_local std::vector<VmObject*> pending;
    thread_local bool draining = false;
    pending.push_back(obj);
    // A release that starts while the loop below is running only queues its object. The outer loop
    // then deletes it.
    if (draining) return;
    draining = true;
    while (!pending.empty()) {
        VmObject* next = pending.back();
        pending.pop_back();
        detach_children(next, pending);
        delete_object(next);
    }
    draining = false;
}

VmValue vm_number_from_double(double d) noexcept {
    if (d >= -9007199254740992.0 && d <= 9007199254740992.0 && d == std::trunc(d) && !(d == 0 && std::signbit(d)))
        return VmValue::integer(static_cast<int64_t>(d));
    return VmValue::floating(d);
}

// Returns "?" for a tag outside the enum.
const char* vm_tag_name(VmTag tag) {
    switch (tag) {
        case VmTag::Nil: return "Nil";
        case VmTag::Bool: return "Bool";
        case VmTag::Int: return "Int";
        case VmTag::Float: return "Float";
        case VmTag::Decimal: return "Decimal";
        case VmTag::String: return "String";
        case VmTag::Bytes: return "Bytes";
        case VmTag::Array: return "Array";
        case VmTag::Map: return "Map";
    }
    return "?";
}

namespace {

// Nesting deeper than this is not walked (display shows "...", equality
// answers false); the machine itself refuses such walks earlier.
constexpr int kMaxWalkDepth = 1000;

// Negative zero is written as `-0` here, before the shared number display sees it.
void append_float_display(std::string& out, double x) {
    if (x == 0 && std::signbit(x)) {
        out += "-0";
        return;
    }
    append_number_display(out, x);
}

// Shortest round-trip digits with at least one fractional digit; exponent
// form from 1e16 up and below 1e-4.
void append_float_debug(std::string& out, double x) {
    // Infinities and NaN use the shared number display, since to_chars has no exponent or fraction
    // to tidy for them.
    if (!std::isfinite(x)) {
        append_number_display(out, x);
        return;
    }
    char buf[64];
    const double magnitude = std::fabs(x);
    // Zero takes the fixed branch: it is excluded from the magnitude test, so it prints as `0.0`,
    // not in exponent form.
    if (magnitude != 0 && (magnitude >= 1e16 || magnitude < 1e-4)) {
        auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
        std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
        size_t e = s.find('e');
        out.append(s.substr(0, e));
        out += 'e';
        std::string_view exponent = s.substr(e + 1);
        // to_chars writes `1e+20` and `1e-05`. Dropping the plus sign and the leading exponent
        // zeros turns these into `1e20` and `1e-5`.
        if (exponent.front() == '+') exponent.remove_prefix(1);
        bool negative = exponent.front() == '-';
        if (negative) exponent.remove_prefix(1);
        while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
        if (negative) out += '-';
        out.append(exponent);
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    out.append(s);
    // Fixed output without a point, such as `3` for 3.0, gets `.0` appended so the text still
    // reads as a Float.
    if (s.find('.') == std::string_view::npos) out += ".0";
}

// Writes a text in double quotes, walking it by UTF-8 character. Quotes, backslashes and the usual
// control characters get short escapes.
void append_quoted(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        Utf8Char c = utf8_decode(s, i);
        char32_t cp = c.code_point;
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(cp));
                else out.append(s.substr(i, c.length));
        }
        i += c.length;
    }
    out += '"';
}

// Texts and map keys appear without quotes. A container nested deeper than the limit, including
// one that holds itself, is cut off as `[...]` or `{...}`.
void append_display(std::string& out, const VmValue& v, int depth) {
    switch (v.tag()) {
        case VmTag::Nil: out += "nil"; return;
        case VmTag::Bool: out += v.as_bool() ? "benar" : "salah"; return;
        case VmTag::Int: out += std::to_string(v.as_int()); return;
        case VmTag::Float: append_float_display(out, v.as_float()); return;
        case VmTag::Decimal: out += decimal_format(v.as_decimal()); return;
        case VmTag::String: out += v.as_string(); return;
        case VmTag::Bytes: out += fmt::format("<bytes: {} B>", v.as_bytes().size()); return;
        case VmTag::Array: {
            if (depth >= kMaxWalkDepth) {
                out += "[...]";
                return;
            }
            out += '[';
            bool first = true;
            for (const VmValue& item : v.as_array()) {
                if (!first) out += ", ";
                first = false;
                append_display(out, item, depth + 1);
            }
            out += ']';
            return;
        }
        case VmTag::Map: {
            if (depth >= kMaxWalkDepth) {
                out += "{...}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, value] : v.as_map()) {
                if (!first) out += ", ";
                first = false;
                out += key;
                out += ": ";
                append_display(out, value, depth + 1);
            }
            out += '}';
            return;
        }
    }
}

// Writes each value as its kind name around its content, such as `Int(5)`, `String("a")` or
// `Array([Int(1)])`. Only Nil has no parentheses.
void append_debug(std::string& out, const VmValue& v, int depth) {
    if (v.is_nil()) {
        out += "Nil";
        return;
    }
    out += vm_tag_name(v.tag());
    out += '(';
    switch (v.tag()) {
        case VmTag::Nil: break;
        case VmTag::Bool: out += v.as_bool() ? "true" : "false"; break;
        case VmTag::Int: out += std::to_string(v.as_int()); break;
        case VmTag::Float: append_float_debug(out, v.as_float()); break;
        case VmTag::Decimal: out += decimal_debug(v.as_decimal()); break;
        case VmTag::String: append_quoted(out, v.as_string()); break;
        case VmTag::Bytes: {
            out += '[';
            bool first = true;
            for (uint8_t b : v.as_bytes()) {
                if (!first) out += ", ";
                first = false;
                out += std::to_string(b);
            }
            out += ']';
            break;
        }
        case VmTag::Array: {
            out += '[';
            if (depth >= kMaxWalkDepth) {
                out += "...";
            } else {
                bool first = true;
                for (const VmValue& item : v.as_array()) {
                    if (!first) out += ", ";
                    first = false;
                    append_debug(out, item, depth + 1);
                }
            }
            out += ']';
            break;
        }
        case VmTag::Map: {
            out += '{';
            if (depth >= kMaxWalkDepth) {
                out += "...";
            } else {
                bool first = true;
                for (const auto& [key, value] : v.as_map()) {
                    if (!first) out += ", ";
                    first = false;
                    append_quoted(out, key);
                    out += ": ";
                    append_debug(out, value, depth + 1);
                }
            }
            out += '}';
            break;
        }
    }
    out += ')';
}

// Strict structural equality: kinds must match, so Int 1 and Float 1.0 are unequal here. Maps
// match by key regardless of order.
bool equals(const VmValue& a, const VmValue& b, int depth) {
    if (a.tag() != b.tag()) return false;
    switch (a.tag()) {
        case VmTag::Nil: return true;
        case VmTag::Bool: return a.as_bool() == b.as_bool();
        case VmTag::Int: return a.as_int() == b.as_int();
        // Floats use `==`, so a NaN never equals itself, and 0.0 equals -0.0.
        case VmTag::Float: return a.as_float() == b.as_float();
        case VmTag::Decimal:
            return a.as_decimal().nilai_mentah == b.as_decimal().nilai_mentah &&
                   a.as_decimal().skala == b.as_decimal().skala;
        case VmTag::String: return a.as_string() == b.as_string();
        case VmTag::Bytes: return a.as_bytes() == b.as_bytes();
        case VmTag::Array: {
            // Past the depth limit, the answer is false, not an error.
            if (depth >= kMaxWalkDepth) return false;
            const auto& x = a.as_array();
            const auto& y = b.as_array();
            if (x.size() != y.size()) return false;
            for (size_t i = 0; i < x.size(); ++i)
                if (!equals(x[i], y[i], depth + 1)) return false;
            return true;
        }
        case VmTag::Map: {
            if (depth >= kMaxWalkDepth) return false;
            const auto& x = a.as_map();
            const auto& y = b.as_map();
            if (x.size() != y.size()) return false;
            for (const auto& [key, value] : x) {
                auto it = y.find(key);
                if (it == y.end() || !equals(value, it->second, depth + 1)) return false;
            }
            return true;
        }
    }
    return false;
}

const VmString& string_object(const VmValue& text) { return *static_cast<const VmString*>(text.object()); }

// Computes the character count and the ASCII flag once, then caches them on the VmString. Later
// calls return as soon as the count is known.
void count_characters(const VmString& s) {
    if (s.chars != VmString::kUnknown) return;
    bool ascii = true;
    for (char c : s.text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    s.ascii = ascii;
    // An all-ASCII text counts its bytes. Otherwise the UTF-8 characters are counted.
    s.chars = ascii ? s.text.size() : utf8_length(s.text);
}

}  // namespace

std::string vm_value_display(const VmValue& v) {
    std::string out;
    append_display(out, v, 0);
    return out;
}

std::string vm_value_debug(const VmValue& v) {
    std::string out;
    append_debug(out, v, 0);
    return out;
}

bool vm_value_equals(const VmValue& a, const VmValue& b) { return equals(a, b, 0); }

// Gives the length in characters, using the cache on the text object.
size_t vm_string_length(const VmValue& text) {
    const VmString& s = string_object(text);
    count_characters(s);
    return s.chars;
}

// The index must be below the character count; callers check it with position first. An ASCII text
// is indexed by byte directly.
std::string vm_string_char_at(const VmValue& text, size_t index) {
    const VmString& s = string_object(text);
    count_characters(s);
    if (s.ascii) return std::string(1, s.text[index]);
    size_t pos = 0;
    // A non-ASCII text is walked from its start one character at a time, so the cost grows with
    // the index.
    for (size_t i = 0; i < index; ++i) pos += utf8_decode(s.text, pos).length;
    return s.text.substr(pos, utf8_decode(s.text, pos).length);
}

}  // namespace tarvo
