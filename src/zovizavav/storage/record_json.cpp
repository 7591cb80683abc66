// Writer and reader of the record JSON.  The reader parses into a small tree
// first (the records are short), keeping each number's text so that integer
// ranges and the integer/fraction distinction are judged exactly.
#include "zovizavav/storage/record_json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/utf8.hpp"

namespace tarvo::db {

// ---------------------------------------------------------------- writing

namespace {

// Appends to a string through its bytes: room is made ahead (the string
// grows, its end past the text written), each piece is copied in, and the
// string is cut back to the text at the end.  Cheaper than appending piece
// by piece, which checks and moves the string's end each time.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out), at_(out.data() + out.size()), end_(at_) {}
    ~JsonWriter() { out_.resize(static_cast<size_t>(at_ - out_.data())); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // At least n bytes of room; the string's own growth keeps repeated
    // growing to linear time.
    [[gnu::always_inline]] void room(size_t n) {
        if (static_cast<size_t>(end_ - at_) < n) grow(n);
    }
    [[gnu::always_inline]] void put(char c) {
        room(1);
        *at_++ = c;
    }
    [[gnu::always_inline]] void put(std::string_view s) {
        room(s.size());
        std::memcpy(at_, s.data(), s.size());
        at_ += s.size();
    }
    // The decimal digits of n, as std::to_string gives them.
    template <class Int>
    void decimal(Int n) {
        room(24);
        at_ = std::to_chars(at_, at_ + 24, n).ptr;
    }
    void string(std::string_view s);
    void value(const DbValue& v);

private:
    static constexpr size_t kStep = 256;
    [[gnu::noinline]] void grow(size_t n) {
        size_t used = static_cast<size_t>(at_ - out_.data());
        out_.resize(used + std::max(n, kStep));
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    std::string& out_;
    char* at_;   // the end of the text written
    char* end_;  // the end of the room past it
};

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void JsonWriter::string(std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    size_t plain = 0;
    while (plain < s.size() && !needs_escape(static_cast<unsigned char>(s[plain]))) ++plain;
    put('"');
    put(s.substr(0, plain));
    for (size_t i = plain; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': put("\\\""); break;
            case '\\': put("\\\\"); break;
            case '\b': put("\\b"); break;
            case '\t': put("\\t"); break;
            case '\n': put("\\n"); break;
            case '\f': put("\\f"); break;
            case '\r': put("\\r"); break;
            default:
                if (c < 0x20) {
                    put("\\u00");
                    put(kHex[c >> 4]);
                    put(kHex[c & 15]);
                } else {
                    put(static_cast<char>(c));
                }
        }
    }
    put('"');
}

void JsonWriter::value(const DbValue& v) {
    switch (v.v.index()) {
        case 0: put("\"Null\""); break;
        case 1: put(v.as_bool() ? "{\"Boolean\":true}" : "{\"Boolean\":false}"); break;
        case 2:
            put("{\"Integer\":");
            decimal(v.as_int());
            put('}');
            break;
        case 3: {
            double x = v.as_float();
            put("{\"Float\":");
            // Non-finite floats get a text form so that a stored row reads back.
            if (std::isnan(x)) put("\"NaN\"");
            else if (std::isinf(x)) put(x > 0 ? "\"inf\"" : "\"-inf\"");
            else put(float_json_text(x));
            put('}');
            break;
        }
        default:
            put("{\"Text\":");
            string(v.as_text());
            put('}');
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) { JsonWriter(out).string(s); }

void append_db_value_json(std::string& out, const DbValue& v) { JsonWriter(out).value(v); }

std::string row_to_json(const MvccHeader& header, const Row& row) {
    std::string out;
    append_row_json(out, header, row);
    return out;
}

namespace {

// A row key as records write it ("NAME":), kept by the thread for the next
// records: an interned name never changes.  Symbols past kKeptKeys are
// written each time, which bounds the list at 1 MiB.
constexpr Symbol kKeptKeys = 1 << 15;

std::string_view written_key(Symbol key) {
    thread_local std::vector<std::string> written;
    if (key >= written.size()) written.resize(key + 1);
    std::string& w = written[key];
    if (w.empty()) {
        JsonWriter(w).string(symbol_name(key));
        w += ':';
        w.shrink_to_fit();
    }
    return w;
}

}  // namespace

void append_row_json(std::string& out, const MvccHeader& header, const Row& row) {
    JsonWriter w(out);
    w.room(48 + row.fields.size() * 24);
    w.put("[{\"xmin\":");
    w.decimal(header.xmin);
    w.put(",\"xmax\":");
    w.decimal(header.xmax);
    w.put("},{\"fields\":{");
    bool first = true;
    for (const auto& [key, val] : row.fields) {
        if (!first) w.put(',');
        first = false;
        if (key < kKeptKeys) {
            w.put(written_key(key));
        } else {
            w.string(symbol_name(key));
            w.put(':');
        }
        w.value(val);
    }
    w.put("}}]");
}

bool row_record_set_xmax(char* record, size_t size, uint64_t xmax) {
    static constexpr std::string_view kXmin = "[{\"xmin\":", kXmax = ",\"xmax\":";
    std::string_view rec(record, size);
    auto digits_end = [&](size_t at) {
        size_t end = at;
        while (end < rec.size() && rec[end] >= '0' && rec[end] <= '9') ++end;
        return end == at ? std::string_view::npos : end;
    };
    if (!rec.starts_with(kXmin)) return false;
    size_t xmin_end = digits_end(kXmin.size());
    if (xmin_end == std::string_view::npos || rec.substr(xmin_end, kXmax.size()) != kXmax) return false;
    size_t at = xmin_end + kXmax.size();
    size_t end = digits_end(at);
    if (end == std::string_view::npos || end >= rec.size() || rec[end] != '}') return false;
    char text[20];
    auto [stop, ec] = std::to_chars(text, text + sizeof text, xmax);
    if (static_cast<size_t>(stop - text) != end - at) return false;
    std::memcpy(record + at, text, end - at);
    return true;
}

namespace {

void append_optional_action(std::string& out, const std::optional<ForeignKeyAction>& a) {
    if (!a) {
        out += "null";
        return;
    }
    out += '"';
    out += foreign_key_action_name(*a);
    out += '"';
}

}  // namespace

std::string table_schema_to_json(const TableSchema& s) {
    std::string out = "{\"name\":";
    append_json_string(out, s.name);
    out += ",\"columns\":[";
    for (size_t i = 0; i < s.columns.size(); ++i) {
        if (i) out += ',';
        out += '[';
        append_json_string(out, s.columns[i].first);
        out += ',';
        append_json_string(out, s.columns[i].second);
        out += ']';
    }
    out += ']';
    if (!s.column_defs.empty()) {
        out += ",\"column_defs\":[";
        for (size_t i = 0; i < s.column_defs.size(); ++i) {
            const ColumnDef& c = s.column_defs[i];
            if (i) out += ',';
            out += "{\"name\":";
            append_json_string(out, c.name);
            out += ",\"col_type\":";
            append_json_string(out, c.col_type);
            if (c.not_null) out += ",\"not_null\":true";
            if (c.default_value) {
                out += ",\"default_value\":";
                append_json_string(out, *c.default_value);
            }
            if (c.is_unique) out += ",\"is_unique\":true";
            if (c.is_serial) out += ",\"is_serial\":true";
            if (c.is_primary_key) out += ",\"is_primary_key\":true";
            if (c.references) {
                out += ",\"references\":[";
                append_json_string(out, c.references->first);
                out += ',';
                append_json_string(out, c.references->second);
                out += ']';
            }
            out += '}';
        }
        out += ']';
    }
    if (s.primary_key) {
        out += ",\"primary_key\":";
        append_json_string(out, *s.primary_key);
    }
    if (!s.foreign_keys.empty()) {
        out += ",\"foreign_keys\":[";
        for (size_t i = 0; i < s.foreign_keys.size(); ++i) {
            const ForeignKeyConstraint& f = s.foreign_keys[i];
            if (i) out += ',';
            out += "{\"column\":";
            append_json_string(out, f.column);
            out += ",\"foreign_table\":";
            append_json_string(out, f.foreign_table);
            out += ",\"foreign_column\":";
            append_json_string(out, f.foreign_column);
            out += ",\"on_delete\":";
            append_optional_action(out, f.on_delete);
            out += ",\"on_update\":";
            append_optional_action(out, f.on_update);
            out += '}';
        }
        out += ']';
    }
    out += ",\"root_page_id\":";
    out += std::to_string(s.root_page_id);
    if (s.serial_counter != 0) {
        out += ",\"serial_counter\":";
        out += std::to_string(s.serial_counter);
    }
    out += '}';
    return out;
}

// ---------------------------------------------------------------- reading

namespace {

// The tokens of the record JSON.  The general reader and the fast roads
// below read them with the same functions, so that every road accepts
// exactly the same texts.

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number (no leading zero, no '+', digits on both sides of a point) at
// `pos`, which moves past it.
bool scan_number(std::string_view s, size_t& pos) {
    size_t at = pos;
    if (at < s.size() && s[at] == '-') ++at;
    size_t digits = at;
    while (at < s.size() && is_digit(s[at])) ++at;
    if (at == digits || (s[digits] == '0' && at - digits > 1)) return false;
    if (at < s.size() && s[at] == '.') {
        size_t fraction = ++at;
        while (at < s.size() && is_digit(s[at])) ++at;
        if (at == fraction) return false;
    }
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        ++at;
        if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
        size_t exponent = at;
        while (at < s.size() && is_digit(s[at])) ++at;
        if (at == exponent) return false;
    }
    pos = at;
    return true;
}

bool scan_hex4(std::string_view s, size_t& pos, uint32_t& v) {
    if (s.size() - pos < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
        char c = s[pos++];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
        else return false;
    }
    return true;
}

// A string from its opening quote at `pos`, decoded into `out`; `pos` moves
// past the closing quote.
bool scan_string(std::string_view s, size_t& pos, std::string& out) {
    ++pos;
    out.clear();
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') return true;
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= s.size()) return false;
        char e = s[pos++];
        switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp;
                if (!scan_hex4(s, pos, cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t lo;
                    if (s.substr(pos, 2) != "\\u") return false;
                    pos += 2;
                    if (!scan_hex4(s, pos, lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return false;
                }
                utf8_append(out, static_cast<char32_t>(cp));
                break;
            }
            default: return false;
        }
    }
    return false;
}

// A number's text as an integer of T: no fraction, no exponent, in range.
template <class T>
bool integer_from_text(std::string_view t, T& out) {
    if (t.find_first_of(".eE") != std::string_view::npos) return false;
    if (std::is_unsigned_v<T> && t[0] == '-') return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// A number's text as a float; beyond the float range it is an infinity or
// zero, as the C library rounds it.
bool float_from_text(std::string_view t, double& x) {
    auto r = std::from_chars(t.data(), t.data() + t.size(), x);
    if (r.ec == std::errc::result_out_of_range) x = std::strtod(std::string(t).c_str(), nullptr);
    else if (r.ec != std::errc()) return false;
    return true;
}

// The text forms of the floats a number cannot write.
bool non_finite_from_text(std::string_view t, double& x) {
    if (t == "NaN") x = std::nan("");
    else if (t == "inf") x = HUGE_VAL;
    else if (t == "-inf") x = -HUGE_VAL;
    else return false;
    return true;
}

struct JNode {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    std::string text;  // String: the decoded text; Number: the literal as written
    std::vector<JNode> items;
    std::vector<std::pair<std::string, JNode>> members;
};

class JsonReader {
public:
    explicit JsonReader(std::string_view s) : s_(s) {}

    bool parse_document(JNode& out) {
        skip_ws();
        if (!parse_value(out, 0)) return false;
        skip_ws();
        return pos_ == s_.size();
    }

private:
    static constexpr int kMaxDepth = 64;

    void skip_ws() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    bool literal(std::string_view w) {
        if (s_.substr(pos_, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }

    bool parse_value(JNode& out, int depth) {
        if (depth > kMaxDepth || pos_ >= s_.size()) return false;
        char c = s_[pos_];
        if (c == '{') return parse_object(out, depth);
        if (c == '[') return parse_array(out, depth);
        if (c == '"') {
            out.kind = JNode::String;
            return scan_string(s_, pos_, out.text);
        }
        if (c == 't') return out.kind = JNode::Bool, out.b = true, literal("true");
        if (c == 'f') return out.kind = JNode::Bool, out.b = false, literal("false");
        if (c == 'n') return out.kind = JNode::Null, literal("null");
        size_t start = pos_;
        if (!scan_number(s_, pos_)) return false;
        out.kind = JNode::Number;
        out.text.assign(s_.substr(start, pos_ - start));
        return true;
    }

    bool parse_array(JNode& out, int depth) {
        ++pos_;
        out.kind = JNode::Array;
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
        for (;;) {
            skip_ws();
            out.items.emplace_back();
            if (!parse_value(out.items.back(), depth + 1)) return false;
            skip_ws();
            if (pos_ >= s_.size()) return false;
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') return ++pos_, true;
            return false;
        }
    }

    bool parse_object(JNode& out, int depth) {
        ++pos_;
        out.kind = JNode::Object;
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
        for (;;) {
            skip_ws();
            if (pos_ >= s_.size() || s_[pos_] != '"') return false;
            out.members.emplace_back();
            if (!scan_string(s_, pos_, out.members.back().first)) return false;
            skip_ws();
            if (pos_ >= s_.size() || s_[pos_] != ':') return false;
            ++pos_;
            skip_ws();
            if (!parse_value(out.members.back().second, depth + 1)) return false;
            skip_ws();
            if (pos_ >= s_.size()) return false;
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == '}') return ++pos_, true;
            return false;
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
};

bool read_u64(const JNode& n, uint64_t& out) { return n.kind == JNode::Number && integer_from_text(n.text, out); }

bool read_i64(const JNode& n, int64_t& out) { return n.kind == JNode::Number && integer_from_text(n.text, out); }

bool read_string(const JNode& n, std::string& out) {
    if (n.kind != JNode::String) return false;
    out = n.text;
    return true;
}

bool read_string_pair(const JNode& n, std::pair<std::string, std::string>& out) {
    if (n.kind != JNode::Array || n.items.size() != 2) return false;
    return read_string(n.items[0], out.first) && read_string(n.items[1], out.second);
}

bool read_db_value(const JNode& n, DbValue& out) {
    if (n.kind == JNode::String) {
        if (n.text != "Null") return false;
        out = DbValue::null();
        return true;
    }
    if (n.kind != JNode::Object || n.members.size() != 1) return false;
    const auto& [tag, val] = n.members[0];
    if (tag == "Null") {
        if (val.kind != JNode::Null) return false;
        out = DbValue::null();
        return true;
    }
    if (tag == "Boolean") {
        if (val.kind != JNode::Bool) return false;
        out = DbValue::boolean(val.b);
        return true;
    }
    if (tag == "Integer") {
        int64_t i;
        if (!read_i64(val, i)) return false;
        out = DbValue::integer(i);
        return true;
    }
    if (tag == "Float") {
        double x = 0;
        if (val.kind == JNode::String) {
            if (!non_finite_from_text(val.text, x)) return false;
        } else if (val.kind != JNode::Number || !float_from_text(val.text, x)) {
            return false;
        }
        out = DbValue::floating(x);
        return true;
    }
    if (tag == "Text") return read_string(val, out.v.emplace<std::string>());
    return false;
}

bool read_action(const JNode& n, std::optional<ForeignKeyAction>& out) {
    const std::string* name = nullptr;
    if (n.kind == JNode::Null) {
        out.reset();
        return true;
    }
    if (n.kind == JNode::String) name = &n.text;
    else if (n.kind == JNode::Object && n.members.size() == 1 && n.members[0].second.kind == JNode::Null)
        name = &n.members[0].first;
    if (!name) return false;
    for (auto a : {ForeignKeyAction::NoAction, ForeignKeyAction::Restrict, ForeignKeyAction::Cascade,
                   ForeignKeyAction::SetNull})
        if (*name == foreign_key_action_name(a)) {
            out = a;
            return true;
        }
    return false;
}

// One field of a record: how to read it and whether it is required.
template <class Rec>
struct FieldSpec {
    const char* name;
    bool required;
    bool (*read)(const JNode&, Rec&);
};

// Reads a record in object or array shape by its field table.
template <class Rec, size_t N>
bool read_record(const JNode& n, Rec& out, const FieldSpec<Rec> (&fields)[N]) {
    bool seen[N] = {};
    if (n.kind == JNode::Object) {
        for (const auto& [key, val] : n.members) {
            for (size_t i = 0; i < N; ++i) {
                if (key != fields[i].name) continue;
                if (seen[i] || !fields[i].read(val, out)) return false;
                seen[i] = true;
                break;
            }
        }
    } else if (n.kind == JNode::Array) {
        if (n.items.size() > N) return false;
        for (size_t i = 0; i < n.items.size(); ++i) {
            if (!fields[i].read(n.items[i], out)) return false;
            seen[i] = true;
        }
    } else {
        return false;
    }
    for (size_t i = 0; i < N; ++i)
        if (fields[i].required && !seen[i]) return false;
    return true;
}

bool read_flag(const JNode& n, bool& out) {
    if (n.kind != JNode::Bool) return false;
    out = n.b;
    return true;
}

bool read_optional_string(const JNode& n, std::optional<std::string>& out) {
    if (n.kind == JNode::Null) return out.reset(), true;
    if (n.kind != JNode::String) return false;
    out = n.text;
    return true;
}

const FieldSpec<ColumnDef> kColumnDefFields[] = {
    {"name", true, [](const JNode& n, ColumnDef& c) { return read_string(n, c.name); }},
    {"col_type", true, [](const JNode& n, ColumnDef& c) { return read_string(n, c.col_type); }},
    {"not_null", false, [](const JNode& n, ColumnDef& c) { return read_flag(n, c.not_null); }},
    {"default_value", false, [](const JNode& n, ColumnDef& c) { return read_optional_string(n, c.default_value); }},
    {"is_unique", false, [](const JNode& n, ColumnDef& c) { return read_flag(n, c.is_unique); }},
    {"is_serial", false, [](const JNode& n, ColumnDef& c) { return read_flag(n, c.is_serial); }},
    {"is_primary_key", false, [](const JNode& n, ColumnDef& c) { return read_flag(n, c.is_primary_key); }},
    {"references", false,
     [](const JNode& n, ColumnDef& c) {
         if (n.kind == JNode::Null) return c.references.reset(), true;
         std::pair<std::string, std::string> p;
         if (!read_string_pair(n, p)) return false;
         c.references = std::move(p);
         return true;
     }},
};

const FieldSpec<ForeignKeyConstraint> kForeignKeyFields[] = {
    {"column", true, [](const JNode& n, ForeignKeyConstraint& f) { return read_string(n, f.column); }},
    {"foreign_table", true, [](const JNode& n, ForeignKeyConstraint& f) { return read_string(n, f.foreign_table); }},
    {"foreign_column", true,
     [](const JNode& n, ForeignKeyConstraint& f) { return read_string(n, f.foreign_column); }},
    {"on_delete", false, [](const JNode& n, ForeignKeyConstraint& f) { return read_action(n, f.on_delete); }},
    {"on_update", false, [](const JNode& n, ForeignKeyConstraint& f) { return read_action(n, f.on_update); }},
};

const FieldSpec<TableSchema> kSchemaFields[] = {
    {"name", true, [](const JNode& n, TableSchema& s) { return read_string(n, s.name); }},
    {"columns", true,
     [](const JNode& n, TableSchema& s) {
         if (n.kind != JNode::Array) return false;
         s.columns.clear();
         for (const JNode& item : n.items) {
             std::pair<std::string, std::string> p;
             if (!read_string_pair(item, p)) return false;
             s.columns.push_back(std::move(p));
         }
         return true;
     }},
    {"column_defs", false,
     [](const JNode& n, TableSchema& s) {
         if (n.kind != JNode::Array) return false;
         s.column_defs.clear();
         for (const JNode& item : n.items) {
             ColumnDef c;
             if (!read_record(item, c, kColumnDefFields)) return false;
             s.column_defs.push_back(std::move(c));
         }
         return true;
     }},
    {"primary_key", false, [](const JNode& n, TableSchema& s) { return read_optional_string(n, s.primary_key); }},
    {"foreign_keys", false,
     [](const JNode& n, TableSchema& s) {
         if (n.kind != JNode::Array) return false;
         s.foreign_keys.clear();
         for (const JNode& item : n.items) {
             ForeignKeyConstraint f;
             if (!read_record(item, f, kForeignKeyFields)) return false;
             s.foreign_keys.push_back(std::move(f));
         }
         return true;
     }},
    {"root_page_id", true,
     [](const JNode& n, TableSchema& s) {
         uint64_t v;
         if (!read_u64(n, v) || v > UINT32_MAX) return false;
         s.root_page_id = static_cast<uint32_t>(v);
         return true;
     }},
    {"serial_counter", false, [](const JNode& n, TableSchema& s) { return read_u64(n, s.serial_counter); }},
};

const FieldSpec<MvccHeader> kHeaderFields[] = {
    {"xmin", true, [](const JNode& n, MvccHeader& h) { return read_u64(n, h.xmin); }},
    {"xmax", true, [](const JNode& n, MvccHeader& h) { return read_u64(n, h.xmax); }},
};

const FieldSpec<Row> kRowFields[] = {
    {"fields", true,
     [](const JNode& n, Row& r) {
         if (n.kind != JNode::Object) return false;
         r.fields.clear();
         r.fields.reserve(n.members.size());
         for (const auto& [key, val] : n.members) {
             DbValue v;
             if (!read_db_value(val, v)) return false;
             r.set(column_key(key), std::move(v));
         }
         return true;
     }},
};

}  // namespace

std::optional<TableSchema> table_schema_from_json(std::string_view json) {
    JNode root;
    if (!JsonReader(json).parse_document(root)) return std::nullopt;
    TableSchema s;
    if (!read_record(root, s, kSchemaFields)) return std::nullopt;
    return s;
}

namespace {

// The general reader of a row record: any layout and shape it accepts.
bool read_row_record(std::string_view json, MvccHeader& header, Row& row) {
    JNode root;
    if (!JsonReader(json).parse_document(root)) return false;
    if (root.kind != JNode::Array || root.items.size() != 2) return false;
    return read_record(root.items[0], header, kHeaderFields) && read_record(root.items[1], row, kRowFields);
}

[[gnu::always_inline]] inline uint64_t load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

[[gnu::always_inline]] inline uint32_t load4(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// `n` bytes at `p`, of which `left` can be read, equal `want`: compared a
// word at a time, the last word overlapping the one before, so that nothing
// past the `n` bytes is read.
[[gnu::always_inline]] inline bool same_bytes(const char* p, size_t left, const char* want, size_t n) {
    if (left < n) return false;
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (load8(p + i) != load8(want + i)) return false;
        return load8(p + n - 8) == load8(want + n - 8);
    }
    if (n >= 4) return load4(p) == load4(want) && load4(p + n - 4) == load4(want + n - 4);
    // The first, middle and last of up to three bytes are all of them.
    return n == 0 || (p[0] == want[0] && p[n / 2] == want[n / 2] && p[n - 1] == want[n - 1]);
}

constexpr uint64_t kEveryByte = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// The length of the run of digits that eight bytes (the first lowest)
// start with; 8 when they are all digits.  A byte past a non-digit may be
// flagged wrongly, never the first non-digit.
[[gnu::always_inline]] inline size_t digit_run(uint64_t w) {
    uint64_t t = w ^ (kEveryByte * '0');
    uint64_t bad = ((t + kEveryByte * 0x76) | t) & kHighBits;
    return bad ? static_cast<size_t>(__builtin_ctzll(bad)) / 8 : 8;
}

// The number that eight digit values (0 to 9 per byte, the first lowest)
// write.
[[gnu::always_inline]] inline uint64_t eight_digits(uint64_t t) {
    t = t * 10 + (t >> 8);
    return (((t & 0x000000FF000000FF) * 0x000F424000000064) + (((t >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >>
           32;
}

// The first of eight bytes that is a quote, a backslash or a control byte:
// its index, or 8.
[[gnu::always_inline]] inline size_t text_stop(uint64_t w) {
    uint64_t quote = w ^ (kEveryByte * '"'), slash = w ^ (kEveryByte * '\\');
    uint64_t hit = ((quote - kEveryByte) & ~quote) | ((slash - kEveryByte) & ~slash) | ((w - kEveryByte * 0x20) & ~w);
    hit &= kHighBits;
    return hit ? static_cast<size_t>(__builtin_ctzll(hit)) / 8 : 8;
}

// The steps of the fast readers: each reads what it names at `p` (`end`
// bounding the record) and moves `p` past it, or refuses with `p` where it
// was.  The common cases are inline; what is rare is read out of line and
// hands back the new cursor (null: refused), so that a reader's cursor can
// stay in a register.

// A literal of known length compares inline, without a library call.
template <size_t N>
[[gnu::always_inline]] inline bool skip_literal(const char*& p, const char* end, const char (&w)[N]) {
    constexpr size_t n = N - 1;
    if (static_cast<size_t>(end - p) < n || std::memcmp(p, w, n) != 0) return false;
    p += n;
    return true;
}

bool digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

template <class T>
[[gnu::noinline]] const char* any_number(const char* p, const char* end, T* out) {
    bool negative = false;
    if constexpr (std::is_signed_v<T>) {
        negative = p < end && *p == '-';
        p += negative;
    }
    uint64_t magnitude = 0;
    const char* first = p;
    // Up to seven digits with room after them: read at once.
    size_t run = 8;
    if (end - p >= 8) {
        uint64_t w = load8(p);
        run = digit_run(w);
        if (run < 8 && run > 0) {
            if (out) magnitude = eight_digits((w ^ (kEveryByte * '0')) << (8 * (8 - run)));
            p += run;
        }
    }
    if (run == 8) {
        // Nineteen digits cannot overflow; a twentieth is checked.
        const char* stop = end - p > 19 ? p + 19 : end;
        for (; p < stop && digit(*p); ++p) magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
        if (p < end && digit(*p)) {
            if (__builtin_mul_overflow(magnitude, uint64_t{10}, &magnitude) ||
                __builtin_add_overflow(magnitude, static_cast<uint64_t>(*p - '0'), &magnitude))
                return nullptr;
            ++p;
            if (p < end && digit(*p)) return nullptr;
        }
    }
    if (p == first || (*first == '0' && p - first > 1)) return nullptr;
    if constexpr (std::is_signed_v<T>) {
        uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
        if (magnitude > limit) return nullptr;
        if (out) *out = static_cast<T>(negative ? 0 - magnitude : magnitude);
    } else if (out) {
        *out = magnitude;
    }
    return p;
}

// Digits without a leading zero (a lone 0 aside) and in T's range, as
// the general reader requires (a fraction or exponent after them fails
// the literal that must follow), into `out` or (null) only checked.
// Most numbers are a few digits with more text after them: read at once.
template <class T>
[[gnu::always_inline]] inline bool read_number(const char*& p, const char* end, T* out) {
    if (end - p >= 8) {
        uint64_t w = load8(p);
        size_t run = digit_run(w);
        if (run - 1 < 7 && (run == 1 || (w & 0xFF) != '0')) {
            if (out) *out = static_cast<T>(eight_digits((w ^ (kEveryByte * '0')) << (8 * (8 - run))));
            p += run;
            return true;
        }
    }
    const char* after = any_number(p, end, out);
    if (!after) return false;
    p = after;
    return true;
}

// Puts a value into a field the reader has just made (NULL): there is
// nothing in it to destroy first.
template <size_t I, class... Args>
[[gnu::always_inline]] inline void fill_fresh(DbValue& out, Args&&... args) {
    std::construct_at(&out.v, std::in_place_index<I>, std::forward<Args>(args)...);
}

// An Integer value's number and its closing brace, into `out` (a fresh
// field) or (null) only checked.
[[gnu::always_inline]] inline bool read_integer(const char*& p, const char* end, DbValue* out) {
    int64_t i;
    const char* q = p;
    if (!read_number(q, end, out ? &i : nullptr) || !skip_literal(q, end, "}")) return false;
    if (out) fill_fresh<2>(*out, i);
    p = q;
    return true;
}

// A text with an escape, or one the general rules refuse (a control byte,
// no closing quote), from its opening quote, and the closing brace.
[[gnu::noinline]] const char* escaped_text(const char* p, const char* end, DbValue* out) {
    std::string_view s(p, static_cast<size_t>(end - p));
    size_t pos = 0;
    std::string decoded;
    if (!scan_string(s, pos, decoded) || pos == s.size() || s[pos] != '}') return nullptr;
    if (out) out->v.emplace<std::string>(std::move(decoded));
    return p + pos + 1;
}

// A Text value's string and its closing brace, into `out` as
// read_integer's: in place when it has no escape, else by the general rules.
[[gnu::always_inline]] inline bool read_text(const char*& p, const char* end, DbValue* out) {
    if (p >= end || *p != '"') return false;
    const char* q = p + 1;
    while (end - q >= 8) {
        size_t stop = text_stop(load8(q));
        q += stop;
        if (stop < 8) break;
    }
    while (q < end && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20) ++q;
    if (q == end || *q != '"') {
        const char* after = escaped_text(p, end, out);
        if (!after) return false;
        p = after;
        return true;
    }
    if (q + 1 == end || q[1] != '}') return false;
    if (out) fill_fresh<4>(*out, p + 1, q);
    p = q + 2;
    return true;
}

// The row record exactly as row_to_json writes it (blanks after it from an
// in-place rewrite allowed): read straight into the row, without the tree.
// Anything else (the object shape, odd spacing, escapes in a key) is left to
// the general reader, which decides; this one only ever agrees with it.
//
// Records of a table mostly differ only in their numbers and texts: a
// record laid out as the last one read is compared piece by piece with that
// one's bytes between its values, and only its values are read.  Any other
// record is read key by key, and its layout is learnt for the next.
class RowFastReader {
public:
    // `keep` (null: every key) says whose values go into the row, the others
    // being only checked.
    // `gate` (null: none) refuses records by their header, passing over
    // the rest of them where it can.
    RowFastReader(std::string_view s, RowRecordMemo& memo, const std::function<bool(Symbol)>* keep,
                  RowHeaderGate* gate = nullptr)
        : s_(s), p_(s.data()), end_(s.data() + s.size()), memo_(memo), keep_(keep), gate_(gate) {}

    enum class Outcome { Read, Refused, PassedOver };
    // Fills `row`, whose fields are replaced (its room is kept).
    Outcome read(MvccHeader& h, Row& row) {
        if (memo_.layout_known) {
            Outcome o = read_by_layout(h, row);
            if (o != Outcome::Refused) return o;
        }
        row.fields.clear();
        p_ = s_.data();
        if (!read_learning(h, row)) return Outcome::Refused;
        return gate_ && !gate_->pass(h) ? Outcome::PassedOver : Outcome::Read;
    }

private:
    using Token = RowRecordMemo::Token;

    // The cursor is a local here, and the reader's own only around the
    // rare kinds of value, so that it stays in a register.  Rows of one
    // transaction share their header: one comparison stands for reading it.
    Outcome read_by_layout(MvccHeader& h, Row& row) {
        const char* p = p_;
        const char* const end = end_;
        const RowRecordMemo::Piece* piece = memo_.layout.data();
        const RowRecordMemo::Piece* const stop = piece + memo_.layout.size();
        bool same_head = memo_.head_size != 0 &&
                         same_bytes(p, static_cast<size_t>(end - p), memo_.head, memo_.head_size);
        if (same_head) {
            p += memo_.head_size;
            h = memo_.head_header;
            piece += 2;
        } else {
            if (!read_pieces(piece, piece + 2, p, h, row)) return Outcome::Refused;
            remember_head(p, h);
        }
        // A header closed right after its xmax is the header the general
        // rules read, if they read the record at all: a record the gate
        // refuses is no row either way, and the rest of it is not read.
        // The remembered header keeps the gate's answer.
        if (gate_ && p != end && *p == '}') {
            if (!same_head || !memo_.head_gated) {
                memo_.head_passes = gate_->pass(h);
                memo_.head_gated = memo_.head_size != 0;
            }
            if (!memo_.head_passes) return Outcome::PassedOver;
        }
        if (!read_pieces(piece, stop, p, h, row)) return Outcome::Refused;
        if (row.fields.size() > kept_)
            row.fields.erase(row.fields.begin() + static_cast<ptrdiff_t>(kept_), row.fields.end());
        const char* bytes = memo_.bytes.data();
        if (!same_bytes(p, static_cast<size_t>(end - p), bytes + memo_.tail_at, memo_.tail_size))
            return Outcome::Refused;
        p_ = p + memo_.tail_size;
        return only_blanks_left() ? Outcome::Read : Outcome::Refused;
    }
    // The header just read, which ends at `p`: a whole room's worth copied
    // at once when the record is that long.
    void remember_head(const char* p, const MvccHeader& h) {
        const char* start = s_.data();
        auto n = static_cast<size_t>(p - start);
        memo_.head_size = 0;
        memo_.head_gated = false;
        if (n > sizeof memo_.head) return;
        if (s_.size() >= sizeof memo_.head) std::memcpy(memo_.head, start, sizeof memo_.head);
        else std::memcpy(memo_.head, start, n);
        memo_.head_size = static_cast<uint32_t>(n);
        memo_.head_header = h;
    }
    // The pieces from `piece` to `stop` (the first two the header's), `p`
    // moving past them.
    [[gnu::always_inline]] bool read_pieces(const RowRecordMemo::Piece*& piece, const RowRecordMemo::Piece* stop,
                                            const char*& p, MvccHeader& h, Row& row) {
        const char* bytes = memo_.bytes.data();
        const char* const end = end_;
        for (; piece != stop; ++piece) {
            if (!same_bytes(p, static_cast<size_t>(end - p), bytes + piece->at, piece->size)) return false;
            p += piece->size;
            bool ok;
            DbValue* out = nullptr;
            switch (piece->token) {
                case Token::Xmin: ok = read_number(p, end, &h.xmin); break;
                case Token::Xmax: ok = read_number(p, end, &h.xmax); break;
                case Token::Integer:
                    if (piece->kept) out = &next_field(row, piece->sym);
                    ok = read_integer(p, end, out);
                    break;
                case Token::Text:
                    if (piece->kept) out = &next_field(row, piece->sym);
                    ok = read_text(p, end, out);
                    break;
                default:
                    if (piece->kept) out = &next_field(row, piece->sym);
                    p_ = p;
                    ok = value(out);
                    p = p_;
            }
            if (!ok) return false;
        }
        return true;
    }

    bool read_learning(MvccHeader& h, Row& row) {
        memo_.layout_known = false;
        memo_.layout.clear();
        memo_.bytes.clear();
        mark_ = p_;
        if (!lit("[{\"xmin\":")) return false;
        learn(Token::Xmin, 0);
        if (!number(&h.xmin)) return false;
        mark_ = p_;
        if (!lit(",\"xmax\":")) return false;
        learn(Token::Xmax, 0);
        if (!number(&h.xmax)) return false;
        mark_ = p_;
        if (!lit("},{\"fields\":{")) return false;
        bool repeats = false;
        if (!lit("}")) {
            for (size_t position = 0;; ++position) {
                const RowRecordMemo::Key* key = key_at(position);
                if (!key) return false;
                repeats = repeats || key->repeated;
                if (!key->kept) {
                    if (!learnt_value(nullptr, position)) return false;
                } else if (!key->repeated) {
                    if (!learnt_value(&new_field(row, key->sym), position)) return false;
                } else {
                    // A later value under the same key replaces the earlier one where it stands.
                    DbValue v;
                    if (!learnt_value(&v, position)) return false;
                    row.set(key->sym, std::move(v));
                }
                if (lit(",")) continue;
                if (lit("}")) break;
                return false;
            }
        }
        if (!lit("}]")) return false;
        memo_.tail_at = static_cast<uint32_t>(memo_.bytes.size());
        memo_.tail_size = static_cast<uint32_t>(p_ - mark_);
        memo_.bytes.append(mark_, p_);
        if (!only_blanks_left()) return false;
        // Repeated keys are rare: their records keep the key by key road.
        memo_.layout_known = !repeats;
        return true;
    }

    // The bytes since the last value end before a value of kind `token`.
    void learn(Token token, size_t position) {
        bool value = token != Token::Xmin && token != Token::Xmax;
        const RowRecordMemo::Key* key = value ? &memo_.keys[position] : nullptr;
        memo_.layout.push_back({static_cast<uint32_t>(memo_.bytes.size()), static_cast<uint32_t>(p_ - mark_), token,
                                key && key->kept, key ? key->sym : kNoSymbol});
        memo_.bytes.append(mark_, p_);
    }
    bool learnt_value(DbValue* out, size_t position) {
        bool ok;
        if (lit("{\"Integer\":")) {
            learn(Token::Integer, position);
            ok = integer(out);
        } else if (lit("{\"Text\":")) {
            learn(Token::Text, position);
            ok = text(out);
        } else {
            learn(Token::Value, position);
            ok = value(out);
        }
        mark_ = p_;
        return ok;
    }

    // The next kept value's field: the last record's field at that place,
    // emptied, when the row still holds one, so that rows read one after
    // another into the same row reuse their fields.
    [[gnu::always_inline]] DbValue& next_field(Row& row, Symbol key) {
        size_t k = kept_++;
        if (k >= row.fields.size()) return new_field(row, key);
        auto& [sym, v] = row.fields[k];
        sym = key;
        if (v.v.index() == 4) v.v = std::monostate{};  // a text's room is given back
        else std::construct_at(&v.v);  // the other kinds need no destruction
        return v;
    }
    static DbValue& new_field(Row& row, Symbol key) {
        return row.fields.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple())
            .second;
    }
    size_t left() const { return static_cast<size_t>(end_ - p_); }
    size_t at() const { return static_cast<size_t>(p_ - s_.data()); }
    bool only_blanks_left() {
        for (; p_ < end_; ++p_)
            if (*p_ != ' ') return false;
        return true;
    }

    // Rows of a table repeat their keys in the same order: the key last seen
    // at a position is compared byte for byte before anything is decoded.
    // A key is learnt with the keys before it, so a memo that matched so far
    // also knows whether the key repeats one of them.
    const RowRecordMemo::Key* key_at(size_t position) {
        auto& keys = memo_.keys;
        if (position < keys.size()) {
            const RowRecordMemo::Key& key = keys[position];
            if (left() >= key.written.size() && std::memcmp(p_, key.written.data(), key.written.size()) == 0) {
                p_ += key.written.size();
                return &key;
            }
        }
        const char* start = p_;
        std::string_view name;
        if (!plain_string(name) || !lit(":")) return nullptr;
        RowRecordMemo::Key key;
        key.written.assign(start, p_);
        key.sym = column_key(name);
        for (size_t i = 0; i < position; ++i) key.repeated = key.repeated || keys[i].sym == key.sym;
        key.kept = !keep_ || (*keep_)(key.sym);
        keys.resize(position);
        keys.push_back(std::move(key));
        return &keys.back();
    }
    template <size_t N>
    bool lit(const char (&w)[N]) {
        return skip_literal(p_, end_, w);
    }
    template <class T>
    [[gnu::always_inline]] bool number(T* out) {
        return read_number(p_, end_, out);
    }
    bool plain_string(std::string_view& out) {
        if (p_ >= end_ || *p_ != '"') return false;
        const char* start = p_ + 1;
        for (const char* p = start; p < end_; ++p) {
            char c = *p;
            if (c == '"') {
                out = std::string_view(start, static_cast<size_t>(p - start));
                p_ = p + 1;
                return true;
            }
            if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
        }
        return false;
    }
    [[gnu::always_inline]] bool integer(DbValue* out) { return read_integer(p_, end_, out); }
    [[gnu::always_inline]] bool text(DbValue* out) { return read_text(p_, end_, out); }
    bool floating(DbValue* out) {
        double x;
        if (p_ < end_ && *p_ == '"') {
            std::string_view name;
            if (!plain_string(name) || !non_finite_from_text(name, x)) return false;
        } else {
            size_t start = at(), pos = start;
            if (!scan_number(s_, pos) || !float_from_text(s_.substr(start, pos - start), x)) return false;
            p_ = s_.data() + pos;
        }
        if (out) out->v.emplace<double>(x);
        return true;
    }
    // Any value into `out` (fresh, so NULL already), or only checked.
    bool value(DbValue* out) {
        if (lit("{\"Integer\":")) return integer(out);
        if (lit("{\"Text\":")) return text(out);
        if (lit("\"Null\"")) return true;
        if (lit("{\"Float\":")) {
            if (!floating(out)) return false;
        } else if (lit("{\"Boolean\":")) {
            bool b = lit("true");
            if (!b && !lit("false")) return false;
            if (out) out->v.emplace<bool>(b);
        } else {
            return false;
        }
        return lit("}");
    }

    std::string_view s_;
    const char* p_;
    const char* end_;
    const char* mark_ = nullptr;  // where the last value read ended
    size_t kept_ = 0;  // values put into the row by the layout road
    RowRecordMemo& memo_;
    const std::function<bool(Symbol)>* keep_;
    RowHeaderGate* gate_;
};

}  // namespace

bool row_record_from_json(std::string_view json, MvccHeader& header, Row& row) {
    thread_local RowRecordMemo memo;
    row.fields.clear();
    if (RowFastReader(json, memo, nullptr).read(header, row) == RowFastReader::Outcome::Read) return true;
    row.fields.clear();
    return read_row_record(json, header, row);
}

bool RowHeaderGate::ask(const MvccHeader& h) {
    last_ = h;
    asked_ = true;
    passes_ = wanted_(h);
    return passes_;
}

RowRecordProjector::RowRecordProjector(std::function<bool(Symbol)> wanted,
                                       std::function<bool(const MvccHeader&)> wanted_header)
    : wanted_(std::move(wanted)), gate_(std::move(wanted_header)) {}

bool RowRecordProjector::read(std::string_view json, MvccHeader& header, Row& row) {
    RowHeaderGate* gate = gate_.asks() ? &gate_ : nullptr;
    using Outcome = RowFastReader::Outcome;
    Outcome o = RowFastReader(json, memo_, &wanted_, gate).read(header, row);
    if (o != Outcome::Refused) return o == Outcome::Read;
    row.fields.clear();
    if (!read_row_record(json, header, whole_) || (gate && !gate->pass(header))) return false;
    for (auto& [key, value] : whole_.fields)
        if (wanted_(key)) row.fields.emplace_back(key, std::move(value));
    return true;
}

}  // namespace tarvo::db
