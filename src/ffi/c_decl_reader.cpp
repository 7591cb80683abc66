// The C declaration reader.
//
// Reading goes in three passes:
//   1. lines: "#define" lines become defines, other preprocessor lines and
//      line comments are dropped (block comments are not recognised);
//   2. statements: the rest is cut at every ";" outside braces;
//   3. each statement is a struct, union or enum definition, a prototype, or
//      ignored (variables, typedef aliases, forward declarations).
// Whatever cannot be used is skipped or defaulted ("AnonStruct", count 1,
// `Int`), so an import never fails.
#include "ffi/c_decl_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "runtime/numeric.hpp"
#include "sys/c_layout.hpp"
#include "sys/c_types.hpp"

namespace tarvo {

namespace {

std::vector<std::string_view> words_of(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    std::vector<std::string_view> words;
    size_t i = 0;
    while (true) {
        size_t start = text.find_first_not_of(kSpace, i);
        if (start == std::string_view::npos) break;
        size_t end = text.find_first_of(kSpace, start);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        i = end;
    }
    return words;
}

std::string join_words(const std::vector<std::string_view>& words, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += words[i];
    }
    return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return pieces;
}

std::string_view strip_leading(std::string_view text, std::string_view word) {
    while (text.starts_with(word)) text.remove_prefix(word.size());
    return text;
}

// A declarator's leading "*" characters and the name after them.
struct Declarator {
    std::string stars;
    std::string_view name;
};
Declarator split_declarator(std::string_view word) {
    size_t n = word.find_first_not_of('*');
    if (n == std::string_view::npos) n = word.size();
    return {std::string(n, '*'), word.substr(n)};
}

// --- pass 1 and 2 -------------------------------------------------------------------

void read_define(std::string_view line, CHeaderSummary& summary) {
    // The caller only passes lines that start with "#define", so substr(7) skips exactly that word
    // and the rest is trimmed.
    std::string_view rest = trim_c_text(line.substr(7));
    size_t space = rest.find_first_of(" \t\n\r\f\v");
    // A define with a name and no value, such as "#define GUARD_H", has no space after the name
    // and is ignored.
    if (space == std::string_view::npos) return;
    std::string_view name = rest.substr(0, space);
    std::string_view value = trim_c_text(rest.substr(space));
    // A function-like macro such as "#define MAX(a,b) ..." has a "(" in its name part and is
    // skipped.
    if (value.empty() || name.find('(') != std::string_view::npos) return;
    // The text after the first "//" is cut before parsing, so "#define N 8 // count" gives 8; a
    // value that parse_c_define_value rejects leaves no define.
    value = trim_c_text(value.substr(0, value.find("//")));
    if (std::optional<Value> v = parse_c_define_value(value))
        summary.defines.insert_or_assign(std::string(name), std::move(*v));
}

// Pass 1 keeps code lines trimmed and joined by "\n", and records defines in `summary` as a side
// effect; text after "//" on a code line is cut.
std::string declaration_text(std::string_view text, CHeaderSummary& summary) {
    std::string out;
    bool first = true;
    for (std::string_view line : split(text, '\n')) {
        line = trim_c_text(line);
        if (line.starts_with("//")) continue;
        if (line.starts_with("#define")) {
            read_define(line, summary);
            continue;
        }
        // "#include", "#ifdef" and every other directive are dropped whole, so lines in every
        // branch of a conditional are read.
        if (line.starts_with("#")) continue;
        if (!first) out += '\n';
        out += line.substr(0, line.find("//"));
        first = false;
    }
    return out;
}

// Pass 2 tracks brace depth so the ";" between struct fields does not end the statement. For
// example, "struct A { int x; } a; int f(void);" gives "struct A { int x; } a" and "int f(void)".
// Text after the last top-level ";" is dropped, and a stray "}" never makes the depth negative.
std::vector<std::string_view> statements_of(std::string_view text) {
    std::vector<std::string_view> statements;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth > 0) --depth;
        } else if (c == ';' && depth == 0) {
            std::string_view statement = trim_c_text(text.substr(start, i - start));
            if (!statement.empty()) statements.push_back(statement);
            start = i + 1;
        }
    }
    return statements;
}

// --- pass 3 -------------------------------------------------------------------------

struct Braced {
    std::string_view head, body, tail;
};
// The head is the text before the first "{", the body is between it and the last "}", and the tail
// is after that. For example, "typedef struct P { int x; } Point" gives head "typedef struct P",
// body " int x; " and tail "Point". Callers check has_braces first.
Braced braced_parts(std::string_view s) {
    size_t open = s.find('{');
    size_t close = s.rfind('}');
    Braced b;
    b.head = trim_c_text(s.substr(0, open));
    b.body = close > open ? s.substr(open + 1, close - open - 1) : std::string_view();
    b.tail = trim_c_text(s.substr(close + 1));
    return b;
}

// `text` is what follows "[", e.g. "16]" gives 16. "]" alone, or a size that parse_decimal_u64
// rejects such as a macro name, counts as 1.
uint64_t array_count(std::string_view text) {
    while (!text.empty() && text.back() == ']') text.remove_suffix(1);
    return parse_decimal_u64(text).value_or(1);
}

// Any occurrence of "packed" in the statement, usually inside __attribute__((packed)), makes the
// layout packed.
void read_struct(std::string_view statement, CLayouts& layouts, CHeaderSummary& summary) {
    const bool packed = statement.find("packed") != std::string_view::npos;
    Braced parts = braced_parts(statement);
    std::string name = "AnonStruct";
    // With no tail, or only an attribute after "}", the name is the last non-attribute word of the
    // head. Otherwise it is the last word of the tail. So "typedef struct P {...} Point" is named
    // Point, and "struct {...}" is named AnonStruct.
    if (parts.tail.empty() || parts.tail.starts_with("__attribute__")) {
        std::string_view head = trim_c_text(strip_leading(parts.head, "typedef"));
        for (std::string_view w : words_of(strip_leading(head, "struct")))
            if (!w.starts_with("__attribute__")) name = std::string(w);
    } else {
        name = std::string(words_of(parts.tail).back());
    }

    std::vector<CFieldDecl> fields;
    for (std::string_view piece : split(parts.body, ';')) {
        piece = trim_c_text(piece);
        if (piece.empty()) continue;
        std::string_view decl = piece;
        std::optional<uint8_t> width;
        // A bit-field "unsigned flags : 3" gets width 3. A width that is not decimal or is above
        // 255 is dropped, and the field is then laid out as an ordinary one.
        if (size_t colon = piece.find(':'); colon != std::string_view::npos) {
            decl = trim_c_text(piece.substr(0, colon));
            std::optional<uint64_t> w = parse_decimal_u64(trim_c_text(piece.substr(colon + 1)));
            if (w && *w <= 255) width = static_cast<uint8_t>(*w);
        }
        std::vector<std::string_view> words = words_of(decl);
        // A piece with no separate type word cannot be split into type and name, so it is skipped.
        if (words.size() < 2) continue;
        Declarator d = split_declarator(words.back());
        // Every word but the last forms the type, and the declarator's stars are appended. For
        // example, "unsigned long *next" gives type "unsigned long*" and name "next".
        std::string type_text = join_words(words, words.size() - 1) + d.stars;
        std::string_view field_name = d.name;
        // "char tag[32]" becomes a field "tag" of type array of 32 char.
        if (size_t bracket = field_name.find('['); bracket != std::string_view::npos) {
            uint64_t count = array_count(field_name.substr(bracket + 1));
            fields.push_back(CFieldDecl{CType::array_of(count, parse_c_type(type_text, layouts)),
                                        std::string(field_name.substr(0, bracket)), width});
        } else {
            fields.push_back(CFieldDecl{parse_c_type(type_text, layouts), std::string(field_name), width});
        }
    }
    // The name is added to the summary even when an earlier statement used it, so `structs` may
    // repeat.
    layouts.register_struct(build_c_struct_layout(name, fields, packed, layouts));
    summary.structs.push_back(std::move(name));
}

// Unlike read_struct, any tail wins for the name, the head gives its first word rather than its
// last, and fields have no bit-fields or array handling.
void read_union(std::string_view statement, CLayouts& layouts, CHeaderSummary& summary) {
    Braced parts = braced_parts(statement);
    std::string name = "AnonUnion";
    if (!parts.tail.empty()) {
        name = std::string(words_of(parts.tail).back());
    } else {
        std::string_view head = trim_c_text(strip_leading(parts.head, "typedef"));
        std::vector<std::string_view> words = words_of(strip_leading(head, "union"));
        if (!words.empty()) name = std::string(words.front());
    }
    std::vector<std::pair<std::string, CType>> fields;
    for (std::string_view piece : split(parts.body, ';')) {
        std::vector<std::string_view> words = words_of(piece);
        if (words.size() < 2) continue;
        Declarator d = split_declarator(words.back());
        fields.emplace_back(std::string(d.name),
                            parse_c_type(join_words(words, words.size() - 1) + d.stars, layouts));
    }
    layouts.register_union(build_c_union_definition(name, fields, layouts));
    summary.unions.push_back(std::move(name));
}

// Each constant gets the running counter, which then goes up by one, and "= value" resets the
// counter first. For example, "A, B = 10, C" gives A 0, B 10, C 11. A value that is not a number,
// such as "B = A", leaves the counter unchanged. "-1" becomes 2^64-1 as uint64_t, is stored back
// as -1, and the next constant gets 0.
void read_enum(std::string_view statement, CHeaderSummary& summary) {
    uint64_t counter = 0;  // wraps like the C enum counter of a 64-bit type
    for (std::string_view item : split(braced_parts(statement).body, ',')) {
        item = trim_c_text(item);
        if (item.empty()) continue;
        std::string_view name = item;
        if (size_t eq = item.find('='); eq != std::string_view::npos) {
            name = trim_c_text(item.substr(0, eq));
            std::optional<Value> v = parse_c_define_value(item.substr(eq + 1));
            if (v && v->is_number()) counter = static_cast<uint64_t>(double_to_int64_saturating(v->as_number()));
        }
        summary.enums.insert_or_assign(std::string(name), static_cast<int64_t>(counter));
        ++counter;
    }
}

// Leading "extern" words are removed repeatedly. The caller guarantees a "(" and a final ")", and
// the parameters lie between the first "(" and the last ")".
void read_prototype(std::string_view statement, FfiRegistry& registry, CHeaderSummary& summary) {
    while (statement.starts_with("extern")) statement = trim_c_text(statement.substr(6));
    size_t open = statement.find('(');
    size_t close = statement.rfind(')');
    std::vector<std::string_view> head = words_of(statement.substr(0, open));
    // The name must have a type before it. A function-pointer declaration such as "void (*f)(int)"
    // has only "void" before its first "(" and is skipped.
    if (head.size() < 2) return;
    Declarator d = split_declarator(head.back());
    FfiFunction f;
    f.name = std::string(d.name);
    // For example, "char *strdup(const char *s)" gives name "strdup" and return text "char*",
    // which is String.
    f.return_type = classify_ffi_type(join_words(head, head.size() - 1) + d.stars);
    std::string_view params = trim_c_text(statement.substr(open + 1, close - open - 1));
    // "()" and "(void)" both declare no parameters.
    if (!params.empty() && params != "void") {
        for (std::string_view piece : split(params, ',')) {
            piece = trim_c_text(piece);
            // "..." marks the function variadic and adds no parameter class.
            if (piece == "...") {
                f.variadic = true;
                continue;
            }
            std::vector<std::string_view> words = words_of(piece);
            // A one-word parameter such as "int" has no name, so the whole piece is its type.
            if (words.size() < 2) {
                f.params.push_back(classify_ffi_type(piece));
                continue;
            }
            Declarator p = split_declarator(words.back());
            f.params.push_back(classify_ffi_type(join_words(words, words.size() - 1) + p.stars));
        }
    }
    // A declaration replaces any earlier one of the same name in the registry, while the summary
    // lists every prototype read.
    registry.declare(f);
    summary.functions.push_back(std::move(f));
}

bool has_braces(std::string_view s) {
    return s.find('{') != std::string_view::npos && s.find('}') != std::string_view::npos;
}

// --- numbers ------------------------------------------------------------------------

std::optional<uint64_t> parse_radix_u64(std::string_view text, int base) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Only `a` is lowered, so `b` must be lowercase, as the callers' literals are.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// Whether a validated decimal number (digits, optional fraction, optional
// exponent; not zero) is below 1 in magnitude: where a number out of the
// double range goes, to zero or to infinity.
bool decimal_magnitude_below_one(std::string_view body) {
    size_t e = body.find_first_of("eE");
    std::string_view mantissa = body.substr(0, e);
    int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = body.substr(e + 1);
        bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
        for (char c : digits) exponent = std::min<int64_t>(exponent * 10 + (c - '0'), int64_t{1} << 40);
        if (negative) exponent = -exponent;
    }
    size_t point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point);
    size_t first = whole.find_first_not_of('0');
    if (first != std::string_view::npos) return int64_t(whole.size() - first - 1) + exponent < 0;
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    first = fraction.find_first_not_of('0');
    return first == std::string_view::npos || -int64_t(first + 1) + exponent < 0;
}

// A decimal floating-point number: optional sign, digits with an optional
// fraction and exponent, or "inf", "infinity", "nan" in any case.
std::optional<double> parse_float(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
        return negative ? -INFINITY : INFINITY;
    if (equals_ignoring_case(body, "nan")) return std::nan("");
    size_t i = 0;
    size_t digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        size_t exponent_digits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exponent_digits;
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // An out-of-range value becomes zero or infinity by its magnitude before the sign is applied,
    // so "-1e999" gives -infinity.
    if (ec == std::errc::result_out_of_range) {
        value = decimal_magnitude_below_one(body) ? 0.0 : INFINITY;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

// The order matters: char pointers are caught before other pointers, so "unsigned char *" and
// "char **" are String. The remaining matches are exact, so "unsigned long", "const double" and
// "int32_t" all fall to Int.
FfiType classify_ffi_type(std::string_view text) {
    text = trim_c_text(text);
    if (text.find("char*") != std::string_view::npos || text.find("char *") != std::string_view::npos)
        return FfiType::String;
    if (text.empty()) return FfiType::Int;
    if (text.find('*') != std::string_view::npos) return FfiType::Pointer;
    if (text == "void") return FfiType::Void;
    if (text == "bool" || text == "_Bool") return FfiType::Bool;
    if (text == "long" || text == "long long" || text == "size_t" || text == "ssize_t" || text == "int64_t" ||
        text == "uint64_t")
        return FfiType::Long;
    if (text == "float") return FfiType::Float;
    if (text == "double") return FfiType::Double;
    return FfiType::Int;
}

// Every leading "(" and trailing ")" is stripped, so "((1 << 4))" gives 16 and "(-1)" gives -1.
std::optional<Value> parse_c_define_value(std::string_view text) {
    text = trim_c_text(text);
    while (!text.empty() && text.front() == '(') text.remove_prefix(1);
    while (!text.empty() && text.back() == ')') text.remove_suffix(1);
    text = trim_c_text(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return Value::text(text.substr(1, text.size() - 2));

    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    // "f" is not dropped from hexadecimal text because it is a digit there: "0xFF" stays 255,
    // while "1.5f" becomes "1.5" and "10UL" becomes "10".
    const std::string_view suffixes = hex ? "uUlL" : "uUlLfF";
    while (!text.empty() && suffixes.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;

    if (hex && text.size() > 2)
        if (std::optional<uint64_t> n = parse_radix_u64(text.substr(2), 16)) return Value::number(double(*n));
    if ((text.starts_with("0b") || text.starts_with("0B")) && text.size() > 2)
        if (std::optional<uint64_t> n = parse_radix_u64(text.substr(2), 2)) return Value::number(double(*n));
    if (size_t shift = text.find("<<"); shift != std::string_view::npos) {
        std::optional<uint64_t> left = parse_decimal_u64(trim_c_text(text.substr(0, shift)));
        std::optional<uint64_t> right = parse_decimal_u64(trim_c_text(text.substr(shift + 2)));
        // The shift count is taken modulo 64, so "1 << 65" gives 2. A count above UINT32_MAX falls
        // through to parse_float and then to nothing.
        if (left && right && *right <= UINT32_MAX) return Value::number(double(*left << (*right % 64)));
    }
    if (std::optional<double> x = parse_float(text)) return Value::number(*x);
    return std::nullopt;
}

// Struct, union and enum statements need braces; a forward declaration "struct X" matches no case.
// "struct P make(void)" has no braces and is read as a prototype. The typedef check keeps
// function-pointer typedefs out of the registry.
CHeaderSummary import_c_declarations(FfiRegistry& registry, CLayouts& layouts, std::string_view text) {
    CHeaderSummary summary;
    std::string declarations = declaration_text(text, summary);
    for (std::string_view s : statements_of(declarations)) {
        if ((s.starts_with("struct ") || s.starts_with("typedef struct")) && has_braces(s)) {
            read_struct(s, layouts, summary);
        } else if ((s.starts_with("union ") || s.starts_with("typedef union")) && has_braces(s)) {
            read_union(s, layouts, summary);
        } else if ((s.starts_with("enum ") || s.starts_with("typedef enum")) && has_braces(s)) {
            read_enum(s, summary);
        } else if (s.find('(') != std::string_view::npos && s.ends_with(")") && !s.starts_with("typedef")) {
            read_prototype(s, registry, summary);
        }
    }
    return summary;
}

// Enum values become numbers, and function names keep the summary's order and any repeats.
Value c_header_summary_value(const CHeaderSummary& summary) {
    auto names = [](const std::vector<std::string>& list) {
        std::vector<Value> out;
        out.reserve(list.size());
        for (const std::string& n : list) out.push_back(Value::text(n));
        return Value::list(std::move(out));
    };
    ValueMap enums;
    for (const auto& [name, value] : summary.enums) enums.insert_or_assign(name, Value::number(double(value)));
    std::vector<std::string> function_names;
    for (const FfiFunction& f : summary.functions) function_names.push_back(f.name);
    ValueMap m;
    m.insert_or_assign("defines", Value::map(summary.defines));
    m.insert_or_assign("enums", Value::map(std::move(enums)));
    m.insert_or_assign("structs", names(summary.structs));
    m.insert_or_assign("unions", names(summary.unions));
    m.insert_or_assign("functions", names(function_names));
    return Value::map(std::move(m));
}

}  // namespace tarvo
