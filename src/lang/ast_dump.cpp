// The indented text dump of the syntax tree, shown by the tree-dump command and
// by Studio's compile-and-inspect report.  Written once over the field tables
// of ast_fields.hpp: a record with named fields prints as `Name {`, a
// positional variant as `Name(`, lists as `[...]`, pairs as `(...)`, optional
// values as `Some(...)` or `None`; every bracket indents its contents by four
// spaces.  Hidden fields and interned symbols are not printed.
#include <charconv>
#include <cmath>
#include <string>

#include <unicode/utf8.h>

#include "base/invisible_char.hpp"
#include "lang/ast.hpp"
#include "lang/ast_fields.hpp"

namespace tarvo {
namespace {

using namespace ast_fields;

// Each level adds four spaces, so level 2 writes eight.
void indent(std::string& out, int level) { out.append(size_t(level) * 4, ' '); }

// The text is wrapped in quotes and escaped one code point at a time.
void dump_text(std::string& out, const std::string& text) {
    out += '"';
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = int32_t(text.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        // `U8_NEXT` advances `i` past one code point and sets `c` negative for an ill-formed
        // sequence. `start` keeps the code point's first byte so that it can be copied unchanged
        // later.
        U8_NEXT(bytes, i, length, c);
        switch (c) {
            // The `continue` statements apply to the enclosing `while` loop, so an escaped
            // character skips the checks below. For example, a tab inside the text is written as a
            // backslash followed by `t`.
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            case 0: out += "\\0"; continue;
            default: break;
        }
        if (c < 0) {
            out += "\xEF\xBF\xBD";  // a byte that is not UTF-8 reads as U+FFFD
        } else if (needs_code_escape(c)) {
            char hex[16];
            auto end = std::to_chars(hex, hex + sizeof hex, uint32_t(c), 16).ptr;
            out += "\\u{";
            out.append(hex, end);
            out += '}';
        } else {
            out.append(text, size_t(start), size_t(i - start));
        }
    }
    out += '"';
}

// Shortest digits that read back to the same double, in exponent form for very
// large and very small magnitudes and in plain decimal (with at least one digit
// after the point) otherwise.
void dump_number(std::string& out, double value) {
    // NaN prints with no sign.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    // The sign comes from `signbit`, so negative zero prints as `-0.0`. Zero itself gives the
    // digits `0` and exponent 0, which become `0.0`.
    if (std::signbit(value)) out += '-';
    double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        out += "inf";
        return;
    }
    char buf[64];
    // Scientific format with no precision yields the shortest digits that read back to the same
    // value.
    char* end = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific).ptr;
    // buf holds d[.ddd]e(+|-)XX
    std::string digits;
    const char* p = buf;
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits += *p;
    }
    int exponent = 0;
    // `from_chars` for integers rejects a leading `+`, so the plus sign is stepped over. A leading
    // `-` is accepted.
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);

    // In exponent form, 1e20 prints as `1e20` and 1.5e-7 prints as `1.5e-7`.
    if (magnitude >= 1e16 || (magnitude != 0 && magnitude < 1e-4)) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(exponent);
    } else if (exponent >= 0) {
        // Take 1234.5: the scientific form is `1.2345e+03`, so the digits are `12345` and `whole`
        // is 4, giving `1234.5`. For 100 the digits are only `1`, so two zeros are added, giving
        // `100.0`.
        size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, whole);
            out += '.';
            out.append(digits, whole);
        }
    } else {
        // For 0.00123 the exponent is -3, so two zeros follow the point, giving `0.00123`.
        out += "0.";
        out.append(size_t(-exponent - 1), '0');
        out += digits;
    }
}

const char* op_name(BinaryOp op) {
    static constexpr const char* kNames[] = {
        "Add", "Subtract", "Multiply", "Divide", "Modulo", "Power", "Equal",
        "NotEqual", "Less", "LessEqual", "Greater", "GreaterEqual", "And", "Or",
    };
    // The table is indexed by the enum's underlying value, so its order must match the declaration
    // order of `BinaryOp`.
    return kNames[size_t(op)];
}

// Any `UnaryOp` other than `Negate` prints as `Not`.
const char* op_name(UnaryOp op) { return op == UnaryOp::Negate ? "Negate" : "Not"; }

const char* op_name(AssignOp op) {
    static constexpr const char* kNames[] = {
        "Assign", "PlusAssign", "MinusAssign", "StarAssign", "SlashAssign",
    };
    // As with `BinaryOp`, this table's order must match the declaration order of `AssignOp`.
    return kNames[size_t(op)];
}

// The forward declarations let the mutually recursive overloads call one another.
template <typename P>
void dump_payload(std::string& out, const P& payload, const Span* span, int level);
template <typename T>
void dump_value(std::string& out, const T& value, int level);
template <typename Node>
    requires is_variant_node<Node> || std::is_same_v<Node, AssignTarget>
void dump_value(std::string& out, const Node& node, int level);
template <typename T>
void dump_value(std::string& out, const std::unique_ptr<T>& child, int level);
template <typename T>
void dump_value(std::string& out, const std::optional<T>& value, int level);
template <typename T>
void dump_value(std::string& out, const std::vector<T>& list, int level);
template <typename A, typename B>
void dump_value(std::string& out, const std::pair<A, B>& pair, int level);
void dump_value(std::string& out, const FunctionBody& body, int level);

// Some(value) on its own lines, or None when absent.
template <typename T>
void dump_some(std::string& out, const T* value, int level) {
    if (!value) {
        out += "None";
        return;
    }
    // At level 1 this writes `Some(`, a newline, the value indented by eight spaces, a comma and
    // newline, then `)` indented by four spaces.
    out += "Some(\n";
    indent(out, level + 1);
    dump_value(out, *value, level + 1);
    out += ",\n";
    indent(out, level);
    out += ')';
}

template <typename T>
void dump_value(std::string& out, const T& value, int level) {
    // A record with a field table has no node span, so null is passed.
    if constexpr (is_described<T>) {
        dump_payload(out, value, nullptr, level);
    } else if constexpr (std::is_same_v<T, std::string>) {
        dump_text(out, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, double>) {
        dump_number(out, value);
    } else if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, uint32_t>) {
        out += std::to_string(value);
    } else {
        // Every remaining field type must be one of the operator enums that has an `op_name`
        // overload.
        out += op_name(value);
    }
}

template <typename Node>
    requires is_variant_node<Node> || std::is_same_v<Node, AssignTarget>
void dump_value(std::string& out, const Node& node, int level) {
    // Only the payload of the node's current alternative is printed. An `AssignTarget` has no span
    // to give.
    std::visit(
        [&](const auto& payload) {
            if constexpr (std::is_same_v<Node, AssignTarget>) {
                dump_payload(out, payload, nullptr, level);
            } else {
                dump_payload(out, payload, &node.span, level);
            }
        },
        node.data);
}

// An owned child prints as the child itself.  Only a moved-from node can hold a
// null one; it prints as None rather than failing.
template <typename T>
void dump_value(std::string& out, const std::unique_ptr<T>& child, int level) {
    if (child) {
        dump_value(out, *child, level);
    } else {
        out += "None";
    }
}

template <typename T>
void dump_value(std::string& out, const std::optional<T>& value, int level) {
    // An engaged optional passes a pointer to its contents, and an empty one passes null.
    dump_some(out, value ? &*value : nullptr, level);
}

template <typename T>
void dump_value(std::string& out, const std::vector<T>& list, int level) {
    // An empty list stays on one line. Otherwise each element gets its own line with a trailing
    // comma, the last element included.
    if (list.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (const T& element : list) {
        indent(out, level + 1);
        dump_value(out, element, level + 1);
        out += ",\n";
    }
    indent(out, level);
    out += ']';
}

template <typename A, typename B>
void dump_value(std::string& out, const std::pair<A, B>& pair, int level) {
    // A pair always spans several lines, and a comma follows its second member too.
    out += "(\n";
    indent(out, level + 1);
    dump_value(out, pair.first, level + 1);
    out += ",\n";
    indent(out, level + 1);
    dump_value(out, pair.second, level + 1);
    out += ",\n";
    indent(out, level);
    out += ')';
}

void dump_value(std::string& out, const FunctionBody& body, int level) {
    if (body) {
        dump_value(out, *body, level);
    } else {
        // A null body prints exactly like an empty list, so the dump cannot tell the two apart.
        out += "[]";
    }
}

template <typename P>
void dump_payload(std::string& out, const P& payload, const Span* span, int level) {
    // A positional variant omits the field names. The other records print as `name: value` pairs.
    constexpr bool positional = Describe<P>::positional;
    out += Describe<P>::name;
    out += positional ? "(\n" : " {\n";
    for_each_row<P>([&](const auto& row) {
        using Row = std::decay_t<decltype(row)>;
        // Cache rows are left out of the dump as well as hidden rows.
        if constexpr (!is_cache_row<Row> && !is_hidden_row<Row>) {
            indent(out, level + 1);
            if constexpr (!positional) {
                out += row.name;
                out += ": ";
            }
            if constexpr (is_node_span_row<Row>) {
                // The node's span is printed in the row's place. Only a node dump passes a span,
                // so this dereference relies on that row appearing in node payloads only.
                dump_value(out, *span, level + 1);
            } else if constexpr (is_optional_row<Row>) {
                // An optional row's member is read through `.get()`, so a null pointer prints as
                // `None` and a set one is wrapped in `Some(...)`.
                dump_some(out, (payload.*row.member).get(), level + 1);
            } else {
                dump_value(out, payload.*row.member, level + 1);
            }
            out += ",\n";
        }
    });
    indent(out, level);
    // The closing bracket is indented to the record's own level, so it lines up under the line
    // that opened it.
    out += positional ? ')' : '}';
}

template <typename T>
std::string dump_top(const T& value) {
    std::string out;
    // The top level starts at level 0, and no newline follows the closing bracket.
    dump_value(out, value, 0);
    return out;
}

}  // namespace

// The public dumps each return a fresh string for one tree type.
std::string dump_program(const Program& program) { return dump_top(program); }
std::string dump_stmt_list(const std::vector<Stmt>& statements) { return dump_top(statements); }
std::string dump_stmt(const Stmt& stmt) { return dump_top(stmt); }
std::string dump_expr(const Expr& expr) { return dump_top(expr); }
std::string dump_pattern(const Pattern& pattern) { return dump_top(pattern); }

}  // namespace tarvo
