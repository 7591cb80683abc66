// Writer and reader of the record JSON.  The reader parses into a small tree
// first (the records are short), keeping each number's text so that integer
// ranges and the integer/fraction distinction are judged exactly.
#include "zovizavav/storage/record_json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/utf8.hpp"

namespace tarvo::db {

// ---------------------------------------------------------------- writing

void append_json_string(std::string& out, std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void append_db_value_json(std::string& out, const DbValue& v) {
    switch (v.v.index()) {
        case 0: out += "\"Null\""; break;
        case 1: out += v.as_bool() ? "{\"Boolean\":true}" : "{\"Boolean\":false}"; break;
        case 2:
            out += "{\"Integer\":";
            out += std::to_string(v.as_int());
            out += '}';
            break;
        case 3: {
            double x = v.as_float();
            out += "{\"Float\":";
            // Non-finite floats get a text form so that a stored row reads back.
            if (std::isnan(x)) out += "\"NaN\"";
            else if (std::isinf(x)) out += x > 0 ? "\"inf\"" : "\"-inf\"";
            else out += float_json_text(x);
            out += '}';
            break;
        }
        default:
            out += "{\"Text\":";
            append_json_string(out, v.as_text());
            out += '}';
    }
}

std::string row_to_json(const MvccHeader& header, const Row& row) {
    std::string out;
    out.reserve(48 + row.fields.size() * 24);
    out += "[{\"xmin\":";
    out += std::to_string(header.xmin);
    out += ",\"xmax\":";
    out += std::to_string(header.xmax);
    out += "},{\"fields\":{";
    bool first = true;
    for (const auto& [key, val] : row.fields) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, symbol_name(key));
        out += ':';
        append_db_value_json(out, val);
    }
    out += "}}]";
    return out;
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
            return parse_string(out.text);
        }
        if (c == 't') return out.kind = JNode::Bool, out.b = true, literal("true");
        if (c == 'f') return out.kind = JNode::Bool, out.b = false, literal("false");
        if (c == 'n') return out.kind = JNode::Null, literal("null");
        return parse_number(out);
    }

    bool parse_number(JNode& out) {
        size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        size_t digits = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        if (pos_ == digits) return false;
        if (s_[digits] == '0' && pos_ - digits > 1) return false;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            size_t f = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            if (pos_ == f) return false;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            size_t f = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            if (pos_ == f) return false;
        }
        out.kind = JNode::Number;
        out.text.assign(s_.substr(start, pos_ - start));
        return true;
    }

    bool hex4(uint32_t& v) {
        if (pos_ + 4 > s_.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    bool parse_string(std::string& out) {
        ++pos_;  // opening quote
        out.clear();
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return false;
            char e = s_[pos_++];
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
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t lo;
                        if (!literal("\\u") || !hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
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
            if (!parse_string(out.members.back().first)) return false;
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

bool is_plain_integer(const JNode& n) {
    return n.kind == JNode::Number && n.text.find_first_of(".eE") == std::string::npos;
}

bool read_u64(const JNode& n, uint64_t& out) {
    if (!is_plain_integer(n) || n.text[0] == '-') return false;
    auto r = std::from_chars(n.text.data(), n.text.data() + n.text.size(), out);
    return r.ec == std::errc() && r.ptr == n.text.data() + n.text.size();
}

bool read_i64(const JNode& n, int64_t& out) {
    if (!is_plain_integer(n)) return false;
    auto r = std::from_chars(n.text.data(), n.text.data() + n.text.size(), out);
    return r.ec == std::errc() && r.ptr == n.text.data() + n.text.size();
}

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
        if (val.kind == JNode::String) {
            if (val.text == "NaN") out = DbValue::floating(std::nan(""));
            else if (val.text == "inf") out = DbValue::floating(HUGE_VAL);
            else if (val.text == "-inf") out = DbValue::floating(-HUGE_VAL);
            else return false;
            return true;
        }
        if (val.kind != JNode::Number) return false;
        double x = 0;
        auto r = std::from_chars(val.text.data(), val.text.data() + val.text.size(), x);
        if (r.ec == std::errc::result_out_of_range) x = std::strtod(val.text.c_str(), nullptr);
        else if (r.ec != std::errc()) return false;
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

// The row record exactly as row_to_json writes it (blanks after it from an
// in-place rewrite allowed): read straight into the row, without the tree.
// Anything else (escapes, floats, the object shape, odd spacing) is left to
// the general reader, which decides; this one only ever agrees with it.
class RowFastReader {
public:
    explicit RowFastReader(std::string_view s) : s_(s) {}

    // Fills `row`, whose list the caller has emptied (its room is kept).
    bool read(MvccHeader& h, Row& row) {
        if (!lit("[{\"xmin\":") || !u64(h.xmin) || !lit(",\"xmax\":") || !u64(h.xmax) || !lit("},{\"fields\":{"))
            return false;
        auto& fields = row.fields;
        if (!lit("}")) {
            for (;;) {
                std::string_view key;
                if (!plain_string(key) || !lit(":")) return false;
                Symbol sym = key_symbol(fields.size(), key);
                for (const auto& f : fields)
                    if (f.first == sym) return false;  // a repeated key: the general reader's rule applies
                DbValue& v = fields.emplace_back(sym, DbValue{}).second;
                if (!value(v)) return false;
                if (lit(",")) continue;
                if (lit("}")) break;
                return false;
            }
        }
        if (!lit("}]")) return false;
        for (; pos_ < s_.size(); ++pos_)
            if (s_[pos_] != ' ') return false;
        return true;
    }

private:
    // Rows of a table repeat their keys in the same order: the name last
    // seen at a position is compared before the intern table is asked.
    static Symbol key_symbol(size_t position, std::string_view key) {
        thread_local std::vector<std::pair<std::string, Symbol>> seen;
        if (position < seen.size() && seen[position].first == key) return seen[position].second;
        Symbol sym = column_key(key);
        if (position >= seen.size()) seen.resize(position + 1);
        seen[position] = {std::string(key), sym};
        return sym;
    }
    // A literal of known length compares inline, without a library call.
    template <size_t N>
    bool lit(const char (&w)[N]) {
        constexpr size_t n = N - 1;
        if (s_.size() - pos_ < n || std::memcmp(s_.data() + pos_, w, n) != 0) return false;
        pos_ += n;
        return true;
    }
    // Digits without a leading zero (a lone 0 aside) and in T's range, as
    // the general reader requires.
    template <class T>
    bool number(T& out, bool sign) {
        bool negative = sign && pos_ < s_.size() && s_[pos_] == '-';
        if (negative) ++pos_;
        size_t first = pos_;
        uint64_t magnitude = 0;
        bool overflow = false;
        for (; pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; ++pos_)
            overflow |= __builtin_mul_overflow(magnitude, uint64_t{10}, &magnitude) ||
                        __builtin_add_overflow(magnitude, static_cast<uint64_t>(s_[pos_] - '0'), &magnitude);
        if (pos_ == first || overflow || (s_[first] == '0' && pos_ - first > 1)) return false;
        if (pos_ < s_.size() && (s_[pos_] == '.' || s_[pos_] == 'e' || s_[pos_] == 'E')) return false;
        if constexpr (std::is_signed_v<T>) {
            uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
            if (magnitude > limit) return false;
            out = static_cast<T>(negative ? 0 - magnitude : magnitude);
        } else {
            out = magnitude;
        }
        return true;
    }
    bool u64(uint64_t& out) { return number(out, false); }
    bool plain_string(std::string_view& out) {
        if (pos_ >= s_.size() || s_[pos_] != '"') return false;
        size_t start = ++pos_;
        for (; pos_ < s_.size(); ++pos_) {
            char c = s_[pos_];
            if (c == '"') {
                out = s_.substr(start, pos_ - start);
                ++pos_;
                return true;
            }
            if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
        }
        return false;
    }
    bool value(DbValue& v) {
        if (lit("\"Null\"")) return true;
        if (lit("{\"Integer\":")) {
            if (!number(v.v.emplace<int64_t>(), true)) return false;
        } else if (lit("{\"Text\":")) {
            std::string_view t;
            if (!plain_string(t)) return false;
            v.v.emplace<std::string>(t);
        } else if (lit("{\"Boolean\":")) {
            if (lit("true")) v.v.emplace<bool>(true);
            else if (lit("false")) v.v.emplace<bool>(false);
            else return false;
        } else {
            return false;
        }
        return lit("}");
    }

    std::string_view s_;
    size_t pos_ = 0;
};

}  // namespace

bool row_record_from_json(std::string_view json, MvccHeader& header, Row& row) {
    row.fields.clear();
    if (RowFastReader(json).read(header, row)) return true;
    row.fields.clear();
    JNode root;
    if (!JsonReader(json).parse_document(root)) return false;
    if (root.kind != JNode::Array || root.items.size() != 2) return false;
    return read_record(root.items[0], header, kHeaderFields) && read_record(root.items[1], row, kRowFields);
}

}  // namespace tarvo::db
