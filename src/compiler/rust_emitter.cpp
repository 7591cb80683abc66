// The Rust source text: prelude, functions, main.
#include "compiler/rust_emitter.hpp"

#include <charconv>
#include <cmath>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "lang/ast.hpp"

namespace tarvo {

namespace {

// The prelude emitted before everything else. A blanket trait renders any Debug value and strips
// the outer quotes that Debug puts around strings, so text prints bare. cetak! and tulis! join the
// renderings of their arguments with single spaces; cetak! ends with a line feed and tulis! does
// not. Example: cetak!(1.5_f64, "a".to_string()) prints `1.5 a`.
constexpr std::string_view kRustDisplayBlock =
    "trait TarvoDisplay {\n"
    "    fn tarvo_display(&self) -> String;\n"
    "}\n"
    "impl<T: std::fmt::Debug> TarvoDisplay for T {\n"
    "    fn tarvo_display(&self) -> String {\n"
    "        let s = format!(\"{:?}\", self);\n"
    "        if s.starts_with('\"') && s.ends_with('\"') && s.len() >= 2 {\n"
    "            s[1..s.len()-1].to_string()\n"
    "        } else {\n"
    "            s\n"
    "        }\n"
    "    }\n"
    "}\n"
    "\n"
    "macro_rules! cetak {\n"
    "    ($($arg:expr),* $(,)?) => {{\n"
    "        let parts: Vec<String> = vec![$( ($arg).tarvo_display() ),*];\n"
    "        println!(\"{}\", parts.join(\" \"));\n"
    "    }};\n"
    "}\n"
    "macro_rules! tulis {\n"
    "    ($($arg:expr),* $(,)?) => {{\n"
    "        let parts: Vec<String> = vec![$( ($arg).tarvo_display() ),*];\n"
    "        print!(\"{}\", parts.join(\" \"));\n"
    "    }};\n"
    "}";

// The helpers are written one per line in this order and give the built-in names Rust definitions
// over f64. The last entries are _iris_koleksi without its closing brace, which rust_emit_program
// writes right after the list, so the two must change together. That helper clamps start and end
// to [0, len], treats an end of 0.0 as the whole length, and steps by at least 1. Example: five
// items with start 1, end 0 and step 2 give items 1 and 3.
constexpr std::string_view kRustHelpers[] = {
    "fn akar(x: f64) -> f64 { x.sqrt() }",
    "fn pangkat(x: f64, y: f64) -> f64 { x.powf(y) }",
    "fn sin(x: f64) -> f64 { x.sin() }",
    "fn cos(x: f64) -> f64 { x.cos() }",
    "fn tan(x: f64) -> f64 { x.tan() }",
    "fn log(x: f64) -> f64 { x.ln() }",
    "fn bulat(x: f64) -> f64 { x.round() }",
    "fn bulatkan(x: f64) -> f64 { x.round() }",
    "fn lantai(x: f64) -> f64 { x.floor() }",
    "fn bulat_bawah(x: f64) -> f64 { x.floor() }",
    "fn atap(x: f64) -> f64 { x.ceil() }",
    "fn bulat_atas(x: f64) -> f64 { x.ceil() }",
    "fn mutlak(x: f64) -> f64 { x.abs() }",
    "fn ke_teks<T: std::fmt::Display>(v: T) -> String { format!(\"{}\", v) }",
    "fn ke_angka(v: &str) -> f64 { v.trim().parse::<f64>().unwrap_or(0.0) }",
    "fn tipe<T>(_: T) -> &'static str { \"nilai\" }",
    "fn panjang<T>(v: &[T]) -> f64 { v.len() as f64 }",
    "fn len<T>(v: &[T]) -> f64 { v.len() as f64 }",
    "fn tambah<T: Clone>(v: &mut Vec<T>, item: T) { v.push(item); }",
    "fn jumlah(v: &[f64]) -> f64 { v.iter().sum() }",
    "fn _apakah_dalam<T: PartialEq>(item: T, list: &[T]) -> bool { list.contains(&item) }",
    "fn _bit_dan(a: f64, b: f64) -> f64 { ((a as i64) & (b as i64)) as f64 }",
    "fn _bit_atau(a: f64, b: f64) -> f64 { ((a as i64) | (b as i64)) as f64 }",
    "fn _bit_xor(a: f64, b: f64) -> f64 { ((a as i64) ^ (b as i64)) as f64 }",
    "fn _bit_kiri(a: f64, b: f64) -> f64 { ((a as i64).wrapping_shl((b as u32) & 63)) as f64 }",
    "fn _bit_kanan(a: f64, b: f64) -> f64 { ((a as i64).wrapping_shr((b as u32) & 63)) as f64 }",
    "fn _bit_bukan(a: f64) -> f64 { (!(a as i64)) as f64 }",
    "fn _konteks_masuk<T>(v: T) -> T { v }",
    "fn _konteks_keluar<T>(_: T) {}",
    "fn _iris_koleksi<T: Clone>(list: &[T], start: f64, end: f64, step: f64) -> Vec<T> {",
    "    let len = list.len() as i64;",
    "    let s = (start as i64).max(0).min(len) as usize;",
    "    let e = if end == 0.0 { len as usize } else { (end as i64).max(0).min(len) as usize };",
    "    let st = (step as i64).max(1) as usize;",
    "    list[s..e].iter().step_by(st).cloned().collect()",
};

// Rust's strict and reserved keywords, in every edition.
constexpr std::string_view kRustKeywords[] = {
    "abstract", "as",     "async",  "await", "become", "box",      "break",   "const", "continue", "do",
    "dyn",      "else",   "enum",   "extern", "false", "final",    "fn",      "for",   "gen",      "if",
    "impl",     "in",     "let",    "loop",  "macro",  "match",    "mod",     "move",  "mut",      "override",
    "priv",     "pub",    "ref",    "return", "static", "struct",  "trait",   "true",  "try",      "type",
    "typeof",   "unsafe", "unsized", "use",  "virtual", "where",   "while",   "yield",
};

// A source name as a Rust identifier: keywords become raw identifiers.
std::string rust_name(std::string_view name) {
    // Exact, case-sensitive match only. `type` becomes `r#type`, while `Type` or `iff` pass
    // through unchanged.
    for (std::string_view keyword : kRustKeywords)
        if (name == keyword) return fmt::format("r#{}", name);
    return std::string(name);
}

std::string rust_string_literal(std::string_view text) {
    // Every text literal becomes a quoted Rust string followed by .to_string(), so each one is an
    // owned String in the output.
    std::string out = "\"";
    for (char ch : text) {
        // The unsigned view is needed for the range test below. Bytes 0x80 and above, such as the
        // bytes of multi-byte UTF-8 characters, compare as large and are copied unchanged rather
        // than escaped.
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    fmt::format_to(std::back_inserter(out), "\\u{{{:X}}}", c);
                else
                    out.push_back(ch);
        }
    }
    out += "\".to_string()";
    return out;
}

// The shortest text that reads back as `value`, in plain notation.
std::string rust_plain_shortest(double value) {
    // fmt's default output for a double is the shortest text that reads back exactly, and it may
    // use an exponent, e.g. 1e-07 or 1.5e+20. Without an 'e' it is already plain.
    std::string shortest = fmt::format("{}", value);
    const size_t e = shortest.find('e');
    if (e == std::string::npos) return shortest;
    int exponent = 0;
    // A leading '+' is skipped because from_chars does not accept one, so "1.5e+20" gives exponent
    // 20.
    std::from_chars(shortest.data() + e + 1 + (shortest[e + 1] == '+'), shortest.data() + shortest.size(), exponent);
    std::string mantissa = shortest.substr(0, e);
    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    size_t point = mantissa.find('.');
    // After the point is dropped, the mantissa holds only digits, and `point` counts the digits
    // that stood before it (all of them when there was no point).
    if (point != std::string::npos) mantissa.erase(point, 1);
    else point = mantissa.size();
    // Examples: 1.5e+20 gives mantissa "15", point 1 and dot 21; 1.25e-07 gives mantissa "125",
    // point 1 and dot -6.
    const long long dot = static_cast<long long>(point) + exponent;  // digits before the point
    // The point falls before all digits, so zeros follow "0.": 1.25e-07 becomes "0." plus six
    // zeros plus "125", which is 0.000000125.
    if (dot <= 0) return fmt::format("{}0.{}{}", sign, std::string(static_cast<size_t>(-dot), '0'), mantissa);
    // The point falls at or past the last digit, so zeros are padded on: 1.5e+20 becomes "15"
    // followed by 19 zeros.
    if (static_cast<size_t>(dot) >= mantissa.size())
        return fmt::format("{}{}{}", sign, mantissa, std::string(static_cast<size_t>(dot) - mantissa.size(), '0'));
    // Otherwise the point falls inside the digits and is reinserted at position dot.
    return fmt::format("{}{}.{}", sign, mantissa.substr(0, static_cast<size_t>(dot)), mantissa.substr(static_cast<size_t>(dot)));
}

std::string rust_number(double value) {
    // Non-finite values use the f64 associated constants because Rust has no literal for them.
    if (std::isnan(value)) return "f64::NAN";
    if (std::isinf(value)) return value > 0 ? "f64::INFINITY" : "f64::NEG_INFINITY";
    // Whole values print as integer digits plus ".0_f64"; for example, 42.0 gives 42.0_f64. The
    // explicit suffix makes Rust type every literal as f64 whatever the context.
    if (value == std::trunc(value)) {
        // Saturating conversion to i64.
        int64_t whole = 0;
        if (value >= 9223372036854775807.0) whole = INT64_MAX;
        else if (value <= -9223372036854775808.0) whole = INT64_MIN;
        else whole = static_cast<int64_t>(value);
        return fmt::format("{}.0_f64", whole);
    }
    // Fractional values use the plain shortest text, so 0.1 gives 0.1_f64 and 1.25e-07 gives
    // 0.000000125_f64.
    return rust_plain_shortest(value) + "_f64";
}

// digits, an optional fraction and an optional exponent: the whole text.
bool rust_reads_as_decimal(std::string_view text) {
    // The text passes when it has an optional sign and digits, with an optional fraction in which
    // at least one side of the point has digits, then an optional exponent that must have digits.
    // "2", ".5" and "3." pass; "-", "e5", "1e" and "(x)" fail.
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    bool any = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        any = digits() || any;
    }
    if (!any) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

// Power has no Rust operator. It yields an empty string here, and rust_emit_expression builds
// Power with powf instead of calling this.
std::string_view rust_binary_operator(BinaryOp op) {
    switch (op) {
        case BinaryOp::Add: return "+";
        case BinaryOp::Subtract: return "-";
        case BinaryOp::Multiply: return "*";
        case BinaryOp::Divide: return "/";
        case BinaryOp::Modulo: return "%";
        case BinaryOp::Equal: return "==";
        case BinaryOp::NotEqual: return "!=";
        case BinaryOp::Less: return "<";
        case BinaryOp::LessEqual: return "<=";
        case BinaryOp::Greater: return ">";
        case BinaryOp::GreaterEqual: return ">=";
        case BinaryOp::And: return "&&";
        case BinaryOp::Or: return "||";
        case BinaryOp::Power: break;
    }
    return "";
}

std::string_view rust_assign_operator(AssignOp op) {
    switch (op) {
        case AssignOp::Assign: return "=";
        case AssignOp::PlusAssign: return "+=";
        case AssignOp::MinusAssign: return "-=";
        case AssignOp::StarAssign: return "*=";
        case AssignOp::SlashAssign: return "/=";
    }
    // This fallback covers only values outside the listed enumerators.
    return "=";
}

// Emits each expression in order; used for call arguments and array elements.
std::vector<std::string> rust_expressions(const std::vector<Expr>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const Expr& e : list) out.push_back(rust_emit_expression(e));
    return out;
}

std::string rust_pattern(const Pattern& pattern) {
    switch (pattern.kind) {
        case PatternKind::Wildcard: return "_";
        case PatternKind::Literal: return rust_emit_expression(*pattern.as<LiteralPattern>().value);
        case PatternKind::Identifier: return rust_name(pattern.as<IdentifierPattern>().name);
        // An enum variant is qualified only when the pattern names its enum. Its bindings become a
        // tuple list, e.g. E::V(a, b).
        case PatternKind::EnumVariant: {
            const auto& variant = pattern.as<EnumVariantPattern>();
            std::string out = variant.enum_name
                                  ? fmt::format("{}::{}", rust_name(*variant.enum_name), rust_name(variant.variant_name))
                                  : rust_name(variant.variant_name);
            if (!variant.bindings.empty()) {
                std::vector<std::string> bindings;
                for (const std::string& b : variant.bindings) bindings.push_back(rust_name(b));
                fmt::format_to(std::back_inserter(out), "({})", fmt::join(bindings, ", "));
            }
            return out;
        }
    }
    // This fallback covers only values outside the listed enumerators.
    return "_";
}

std::string rust_call(const CallExpr& call) {
    const std::string callee = rust_emit_expression(*call.callee);
    const std::vector<std::string> arguments = rust_expressions(call.arguments);
    // The callee is emitted as an expression and compared as text, so only a bare identifier cetak
    // or tulis becomes a macro call.
    if (callee == "cetak" || callee == "tulis") return fmt::format("{}!({})", callee, fmt::join(arguments, ", "));
    // tambah with at least two arguments passes its first by mutable reference to fit the helper's
    // &mut Vec signature. Any arguments past the second are not emitted.
    if (callee == "tambah" && arguments.size() >= 2) return fmt::format("tambah(&mut {}, {})", arguments[0], arguments[1]);
    return fmt::format("{}({})", callee, fmt::join(arguments, ", "));
}

void rust_raise(RustEmitter& emitter) { ++emitter.indent; }
void rust_lower(RustEmitter& emitter) {
    // The indent never goes below zero, so an extra lowering leaves it at 0.
    if (emitter.indent > 0) --emitter.indent;
}

// The lines of one nested statement, one level deeper.
Result<Unit, ControlFlow> rust_nested(RustEmitter& emitter, const Stmt& stmt) {
    // Used for the bodies of if, else and loops, whose braces the caller writes at the outer
    // level. If the statement fails, TRY returns before rust_lower runs, so the indent stays
    // raised.
    rust_raise(emitter);
    TRY(rust_emit_statement(emitter, stmt));
    rust_lower(emitter);
    return Unit{};
}

}  // namespace

RustEmitter rust_emitter_new() { return RustEmitter{}; }

void rust_emit_line(RustEmitter& emitter, std::string_view text) {
    // Indentation is added once per call, so multi-line text such as the prelude block or a match
    // expression is indented only on its first line.
    for (uint32_t i = 0; i < emitter.indent; ++i) emitter.output += "    ";
    emitter.output += text;
    emitter.output += '\n';
}

std::string rust_emit_expression(const Expr& expr) {
    // The expression tree is emitted recursively. Binary, unary and grouping results are always
    // parenthesised, so Rust precedence never regroups the source's tree; the redundant
    // parentheses are silenced by the unused_parens allowance.
    switch (expr.kind) {
        case ExprKind::Number: return rust_number(expr.as<NumberExpr>().value);
        case ExprKind::String: return rust_string_literal(expr.as<StringExpr>().value);
        case ExprKind::Boolean: return expr.as<BooleanExpr>().value ? "true" : "false";
        // Nil is Rust's unit value.
        case ExprKind::Nil: return "()";
        case ExprKind::Identifier: return rust_name(expr.as<IdentifierExpr>().name);
        case ExprKind::This: return "self";
        case ExprKind::Binary: {
            const auto& binary = expr.as<BinaryExpr>();
            std::string left = rust_emit_expression(*binary.left);
            const std::string right = rust_emit_expression(*binary.right);
            if (binary.op != BinaryOp::Power)
                return fmt::format("({} {} {})", left, rust_binary_operator(binary.op), right);
            // powf is a method call, so the receiver must already be an f64. Text ending in _f64,
            // as every emitted number literal does, is kept; a bare decimal gets _f64 appended;
            // anything else is cast, so x becomes (x) as f64.
            if (!left.ends_with("_f64")) left = rust_reads_as_decimal(left) ? left + "_f64" : fmt::format("({}) as f64", left);
            return fmt::format("{}.powf({})", left, right);
        }
        case ExprKind::Unary: {
            const auto& unary = expr.as<UnaryExpr>();
            return fmt::format("({}{})", unary.op == UnaryOp::Not ? "!" : "-", rust_emit_expression(*unary.right));
        }
        case ExprKind::Grouping: return fmt::format("({})", rust_emit_expression(*expr.as<GroupingExpr>().inner));
        case ExprKind::Array: return fmt::format("vec![{}]", fmt::join(rust_expressions(expr.as<ArrayExpr>().elements), ", "));
        case ExprKind::Index: {
            const auto& index = expr.as<IndexExpr>();
            // Numbers are f64, so the index is cast: a[i] becomes a[i as usize].
            return fmt::format("{}[{} as usize]", rust_emit_expression(*index.target), rust_emit_expression(*index.index));
        }
        case ExprKind::Call: return rust_call(expr.as<CallExpr>());
        case ExprKind::Range: {
            const auto& range = expr.as<RangeExpr>();
            // Ranges are inclusive: 1 to 3 becomes (1.0_f64..=3.0_f64).
            return fmt::format("({}..={})", rust_emit_expression(*range.start), rust_emit_expression(*range.end));
        }
        case ExprKind::Match: {
            const auto& match = expr.as<MatchExpr>();
            // Arm lines use a fixed eight-space indent and the closing brace a fixed four,
            // whatever the emitter's indent, because an expression has no emitter to read.
            std::string out = fmt::format("match {} {{\n", rust_emit_expression(*match.target));
            for (const MatchArm& arm : match.arms)
                fmt::format_to(std::back_inserter(out), "        {} => {},\n", rust_pattern(arm.pattern),
                               rust_emit_expression(arm.body));
            out += "    }";
            return out;
        }
        // Any other expression kind becomes 0.0.
        default: return "0.0";
    }
}

// Each case writes whole lines at the current indent. In this file the ControlFlow error is only
// ever passed up from nested statements, never created.
Result<Unit, ControlFlow> rust_emit_statement(RustEmitter& emitter, const Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::Expression:
            rust_emit_line(emitter, fmt::format("{};", rust_emit_expression(*stmt.as<ExpressionStmt>().expr)));
            break;
        case StmtKind::VarDecl: {
            const auto& decl = stmt.as<VarDeclStmt>();
            // A declaration without an initializer starts at 0.0. Const declarations become a
            // plain let and all others let mut.
            const std::string value = decl.initializer ? rust_emit_expression(*decl.initializer) : "0.0";
            rust_emit_line(emitter, fmt::format("let {}{} = {};", decl.is_const ? "" : "mut ", rust_name(decl.name), value));
            break;
        }
        case StmtKind::Assignment: {
            const auto& assign = stmt.as<AssignmentStmt>();
            const std::string value = rust_emit_expression(*assign.value);
            if (assign.target.kind == AssignTargetKind::Variable) {
                rust_emit_line(emitter, fmt::format("{} {} {};", rust_name(assign.target.as<VariableTarget>().name),
                                                    rust_assign_operator(assign.op), value));
            } else {
                const auto& target = assign.target.as<IndexTarget>();
                // An index target gets the same usize cast as an index expression.
                rust_emit_line(emitter, fmt::format("{}[{} as usize] {} {};", rust_emit_expression(*target.target),
                                                    rust_emit_expression(*target.index), rust_assign_operator(assign.op),
                                                    value));
            }
            break;
        }
        case StmtKind::Block:
            // A block keeps literal braces, so its variables are scoped as in the source.
            rust_emit_line(emitter, "{");
            rust_raise(emitter);
            for (const Stmt& inner : stmt.as<BlockStmt>().statements) TRY(rust_emit_statement(emitter, inner));
            rust_lower(emitter);
            rust_emit_line(emitter, "}");
            break;
        case StmtKind::If: {
            const auto& branch = stmt.as<IfStmt>();
            rust_emit_line(emitter, fmt::format("if {} {{", rust_emit_expression(*branch.condition)));
            TRY(rust_nested(emitter, *branch.then_branch));
            for (const auto& [condition, body] : branch.elif_branches) {
                // Each elif closes the previous body and opens `else if` on the same line, so the
                // whole chain stays one Rust if.
                rust_emit_line(emitter, fmt::format("}} else if {} {{", rust_emit_expression(condition)));
                TRY(rust_nested(emitter, body));
            }
            if (branch.else_branch) {
                rust_emit_line(emitter, "} else {");
                TRY(rust_nested(emitter, *branch.else_branch));
            }
            rust_emit_line(emitter, "}");
            break;
        }
        case StmtKind::While: {
            const auto& loop = stmt.as<WhileStmt>();
            rust_emit_line(emitter, fmt::format("while {} {{", rust_emit_expression(*loop.condition)));
            TRY(rust_nested(emitter, *loop.body));
            rust_emit_line(emitter, "}");
            break;
        }
        case StmtKind::ForIn: {
            const auto& loop = stmt.as<ForInStmt>();
            if (loop.iterable->kind == ExprKind::Range) {
                const auto& range = loop.iterable->as<RangeExpr>();
                // A range loop runs over an i64 counter named after the variable plus _idx,
                // inclusive like the range. Example: i over 1 to 3 gives `for i_idx in (1.0_f64 as
                // i64)..=(3.0_f64 as i64)`, and i takes 1.0, 2.0 and 3.0.
                rust_emit_line(emitter, fmt::format("for {}_idx in ({} as i64)..=({} as i64) {{", loop.var_name,
                                                    rust_emit_expression(*range.start), rust_emit_expression(*range.end)));
                rust_raise(emitter);
                // The loop variable is rebound as f64 inside the loop braces, so the body sees the
                // same numeric type as everywhere else.
                rust_emit_line(emitter, fmt::format("let {} = {}_idx as f64;", rust_name(loop.var_name), loop.var_name));
                // The body is emitted directly rather than through rust_nested, because it must
                // share the raised level already opened for the rebinding.
                TRY(rust_emit_statement(emitter, *loop.body));
                rust_lower(emitter);
            } else {
                // Other iterables are borrowed, so the variable is a reference to each element and
                // the collection stays usable after the loop.
                rust_emit_line(emitter, fmt::format("for {} in &{} {{", rust_name(loop.var_name),
                                                    rust_emit_expression(*loop.iterable)));
                TRY(rust_nested(emitter, *loop.body));
            }
            rust_emit_line(emitter, "}");
            break;
        }
        case StmtKind::FunctionDecl: {
            const auto& decl = stmt.as<FunctionDeclStmt>();
            std::vector<std::string> params;
            // Every parameter is f64, and every function returns f64.
            for (const std::string& p : decl.params) params.push_back(fmt::format("{}: f64", rust_name(p)));
            rust_emit_line(emitter, fmt::format("fn {}({}) -> f64 {{", rust_name(decl.name), fmt::join(params, ", ")));
            rust_raise(emitter);
            for (const Stmt& inner : *decl.body) TRY(rust_emit_statement(emitter, inner));
            // The trailing 0.0 gives a result when the body ends without a return.
            rust_emit_line(emitter, "0.0");
            rust_lower(emitter);
            rust_emit_line(emitter, "}");
            break;
        }
        case StmtKind::Return: {
            const auto& ret = stmt.as<ReturnStmt>();
            // A bare return yields 0.0, matching the function's f64 result.
            rust_emit_line(emitter, ret.value ? fmt::format("return {};", rust_emit_expression(*ret.value)) : "return 0.0;");
            break;
        }
        case StmtKind::Break: rust_emit_line(emitter, "break;"); break;
        case StmtKind::Continue: rust_emit_line(emitter, "continue;"); break;
        // Statement kinds without a rule produce no lines.
        default: break;
    }
    return Unit{};
}

Result<std::string, ControlFlow> rust_emit_program(RustEmitter& emitter, const Program& program) {
    // Only the output is cleared; the indent is kept, so a reused emitter must be back at level 0
    // for correct indentation.
    emitter.output.clear();
    rust_emit_line(emitter, "// Auto-generated by Tarvo Native Compiler");
    // These lints are silenced because the generated code triggers them: `let mut` on every
    // variable, parenthesised expressions, and prelude helpers a program may not use.
    rust_emit_line(emitter,
                   "#![allow(unused_variables, unused_mut, non_snake_case, dead_code, unused_macros, unreachable_code, "
                   "unused_parens)]");
    rust_emit_line(emitter, "");
    rust_emit_line(emitter, kRustDisplayBlock);
    rust_emit_line(emitter, "");
    for (std::string_view helper : kRustHelpers) rust_emit_line(emitter, helper);
    // This brace closes _iris_koleksi, the last helper, whose lines in the list stop before its
    // end.
    rust_emit_line(emitter, "}");
    rust_emit_line(emitter, "");
    // Top-level statements are emitted in two passes. Function declarations come first as
    // top-level Rust items, and everything else then goes into main in source order. Rust items
    // may be used before they appear, so calls work in any order.
    for (const Stmt& stmt : program.statements) {
        if (stmt.kind != StmtKind::FunctionDecl) continue;
        TRY(rust_emit_statement(emitter, stmt));
        rust_emit_line(emitter, "");
    }
    rust_emit_line(emitter, "fn main() {");
    rust_raise(emitter);
    for (const Stmt& stmt : program.statements)
        if (stmt.kind != StmtKind::FunctionDecl) TRY(rust_emit_statement(emitter, stmt));
    rust_lower(emitter);
    rust_emit_line(emitter, "}");
    return emitter.output;
}

}  // namespace tarvo
