// The style linter's walk.  Each statement list keeps its own "unreachable"
// flag; only the statement kinds the rules name are looked into, so a name used
// only inside a loop statement, a match or a range counts as never used.
#include "tools/style_linter.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

// Appends one warning at the span's line and column. The code and message are taken as given, and
// the suggestion is always filled in, so every warning raised through here carries one.
void warn(StyleLinter& linter, const Span& span, std::string_view code, LintLevel level, std::string message,
          std::string suggestion) {
    linter.warnings.push_back(
        LintWarning{std::string(code), std::move(message), std::move(suggestion), span.line, span.column, level});
}

void declare(StyleLinter& linter, const std::string& name, const Span& span) {
    auto [it, inserted] = linter.declared_index.try_emplace(name, linter.declared.size());
    if (inserted) linter.declared.emplace_back(name, std::make_pair(span.line, uint64_t{span.column}));
    else linter.declared[it->second].second = {span.line, span.column};
}

// A branch that is a block is walked as its list, so an empty branch block
// raises nothing; any other statement as a list of one.
void walk_branch(StyleLinter& linter, const Stmt& branch) {
    // Walking the block's own list instead of the block statement skips the TARVO-L05 empty-block
    // check that walk_statement makes for blocks.
    if (branch.kind == StmtKind::Block) {
        lint_walk_statements(linter, branch.as<BlockStmt>().statements);
        return;
    }
    // lint_walk_statements takes a vector, so a lone branch statement is cloned into a list of
    // one. That list has a fresh unreachable flag.
    std::vector<Stmt> one;
    one.push_back(clone_stmt(branch));
    lint_walk_statements(linter, one);
}

// `unreachable` belongs to the caller's list. Return, break and continue set it, and the caller
// flags every later statement of that list.
void walk_statement(StyleLinter& linter, const Stmt& stmt, bool& unreachable) {
    switch (stmt.kind) {
        case StmtKind::Expression:
            lint_walk_expression(linter, *stmt.as<ExpressionStmt>().expr);
            break;
        case StmtKind::VarDecl: {
            const auto& decl = stmt.as<VarDeclStmt>();
            // A declaration without a value is still declared below, so it can also draw TARVO-L01
            // if never read.
            if (!decl.initializer) {
                warn(linter, stmt.span, "TARVO-L04", LintLevel::Peringatan,
                     fmt::format("Variabel '{}' dideklarasikan tanpa inisialisasi awal", decl.name),
                     fmt::format("Inisialisasi nilai awal, contoh: misal {} = kosong;", decl.name));
            }
            // TARVO-L02 here only fires for camelCase names, for example `jumlahTotal`, which
            // suggests `jumlah_total`; other shapes pass.
            if (is_camel_case(decl.name)) {
                warn(linter, stmt.span, "TARVO-L02", LintLevel::Info,
                     fmt::format("Nama variabel '{}' sebaiknya menggunakan format snake_case", decl.name),
                     fmt::format("Ganti dengan '{}'", to_snake_case(decl.name)));
            }
            declare(linter, decl.name, stmt.span);
            // `used` is checked only after the whole walk, so `misal x = x;` marks `x` as used by
            // its own initializer.
            if (decl.initializer) lint_walk_expression(linter, *decl.initializer);
            break;
        }
        case StmtKind::Assignment:
            // Only the assigned value is walked; the target is not, so assigning to a variable
            // never counts as a use of it.
            lint_walk_expression(linter, *stmt.as<AssignmentStmt>().value);
            break;
        case StmtKind::Block: {
            const auto& block = stmt.as<BlockStmt>();
            // An empty nested block is Info here. An empty function body is raised below as
            // Peringatan.
            if (block.statements.empty()) {
                warn(linter, stmt.span, "TARVO-L05", LintLevel::Info,
                     "Blok pernyataan kurung kurawal kosong tanpa operasi", "Hapus blok kosong ini jika tidak diperlukan");
            }
            lint_walk_statements(linter, block.statements);
            break;
        }
        case StmtKind::If: {
            const auto& s = stmt.as<IfStmt>();
            lint_walk_expression(linter, *s.condition);
            walk_branch(linter, *s.then_branch);
            for (const auto& [condition, branch] : s.elif_branches) {
                lint_walk_expression(linter, condition);
                walk_branch(linter, branch);
            }
            if (s.else_branch) walk_branch(linter, *s.else_branch);
            break;
        }
        case StmtKind::While: {
            const auto& s = stmt.as<WhileStmt>();
            lint_walk_expression(linter, *s.condition);
            walk_branch(linter, *s.body);
            break;
        }
        case StmtKind::ForIn: {
            const auto& s = stmt.as<ForInStmt>();
            // The loop variable is declared at the loop statement's position. The body is walked
            // as a separate list, so a break inside it flags only the rest of the body.
            declare(linter, s.var_name, stmt.span);
            lint_walk_expression(linter, *s.iterable);
            walk_branch(linter, *s.body);
            break;
        }
        case StmtKind::FunctionDecl: {
            const auto& decl = stmt.as<FunctionDeclStmt>();
            if (is_camel_case(decl.name)) {
                warn(linter, stmt.span, "TARVO-L02", LintLevel::Info,
                     fmt::format("Nama fungsi '{}' sebaiknya menggunakan format snake_case", decl.name),
                     fmt::format("Ganti dengan '{}'", to_snake_case(decl.name)));
            }
            if (decl.body->empty()) {
                warn(linter, stmt.span, "TARVO-L05", LintLevel::Peringatan,
                     fmt::format("Fungsi '{}' memiliki blok pernyataan kosong", decl.name),
                     "Tambahkan implementasi atau kembalikan nilai default");
            }
            // Parameters take the function's position, so an unused parameter is reported on the
            // function's line. The body's list has its own unreachable flag, so a return inside it
            // never marks statements after the function.
            for (const std::string& param : decl.params) declare(linter, param, stmt.span);
            lint_walk_statements(linter, *decl.body);
            break;
        }
        case StmtKind::StructDecl: {
            // Only the name is checked for structs and enums; nothing inside them is walked.
            const auto& decl = stmt.as<StructDeclStmt>();
            if (!is_pascal_case(decl.name)) {
                warn(linter, stmt.span, "TARVO-L02", LintLevel::Info,
                     fmt::format("Nama struktur data '{}' sebaiknya menggunakan format PascalCase", decl.name),
                     fmt::format("Ganti dengan '{}'", to_pascal_case(decl.name)));
            }
            break;
        }
        case StmtKind::EnumDecl: {
            const auto& decl = stmt.as<EnumDeclStmt>();
            if (!is_pascal_case(decl.name)) {
                warn(linter, stmt.span, "TARVO-L02", LintLevel::Info,
                     fmt::format("Nama enum/pilihan '{}' sebaiknya menggunakan format PascalCase", decl.name),
                     fmt::format("Ganti dengan '{}'", to_pascal_case(decl.name)));
            }
            break;
        }
        case StmtKind::Return: {
            // The flag is set before the returned value is walked. It affects only the statements
            // that follow in the same list.
            unreachable = true;
            const auto& s = stmt.as<ReturnStmt>();
            if (s.value) lint_walk_expression(linter, *s.value);
            break;
        }
        case StmtKind::Break:
        case StmtKind::Continue:
            unreachable = true;
            break;
        // Any other statement kind is neither checked nor walked, so names used only inside it are
        // not recorded as used.
        default:
            break;
    }
}

}  // namespace

std::string_view lint_level_name(LintLevel level) {
    switch (level) {
        case LintLevel::Peringatan: return "Peringatan";
        case LintLevel::Galat: return "Galat";
        case LintLevel::Info: return "Info";
    }
    // Reached only for a value outside the three enumerators.
    return "Info";
}

void lint_walk_statements(StyleLinter& linter, const std::vector<Stmt>& statements) {
    // Once set, the flag stays set for the rest of this list, and each later statement gets its
    // own TARVO-L03 and is still walked. Example: `kembalikan; a(); b();` gives two warnings.
    bool unreachable = false;
    for (const Stmt& stmt : statements) {
        if (unreachable) {
            warn(linter, stmt.span, "TARVO-L03", LintLevel::Peringatan,
                 "Kode tidak terjangkau (dead code) setelah pernyataan return / break",
                 "Hapus kode yang tidak pernah dieksekusi ini");
        }
        walk_statement(linter, stmt, unreachable);
    }
}

// Only identifiers feed `used`. Expression kinds not listed here are not descended into, so
// identifiers inside them go unrecorded.
void lint_walk_expression(StyleLinter& linter, const Expr& expr) {
    switch (expr.kind) {
        case ExprKind::Identifier:
            linter.used.insert(expr.as<IdentifierExpr>().name);
            break;
        case ExprKind::Binary: {
            const auto& e = expr.as<BinaryExpr>();
            lint_walk_expression(linter, *e.left);
            lint_walk_expression(linter, *e.right);
            break;
        }
        case ExprKind::Index: {
            const auto& e = expr.as<IndexExpr>();
            lint_walk_expression(linter, *e.target);
            lint_walk_expression(linter, *e.index);
            break;
        }
        case ExprKind::Unary:
            lint_walk_expression(linter, *expr.as<UnaryExpr>().right);
            break;
        case ExprKind::Grouping:
            lint_walk_expression(linter, *expr.as<GroupingExpr>().inner);
            break;
        case ExprKind::Array:
            for (const Expr& element : expr.as<ArrayExpr>().elements) lint_walk_expression(linter, element);
            break;
        case ExprKind::Map:
            for (const auto& [key, value] : expr.as<MapExpr>().entries) {
                lint_walk_expression(linter, key);
                lint_walk_expression(linter, value);
            }
            break;
        case ExprKind::Call: {
            const auto& e = expr.as<CallExpr>();
            lint_walk_expression(linter, *e.callee);
            for (const Expr& argument : e.arguments) lint_walk_expression(linter, argument);
            break;
        }
        case ExprKind::FunctionExpr:
            // Only the body is walked; the function expression's parameters are never declared, so
            // they can never draw TARVO-L01.
            lint_walk_statements(linter, *expr.as<FunctionExpr>().body);
            break;
        default:
            break;
    }
}

std::vector<LintWarning> lint_program(StyleLinter& linter, const Program& program) {
    // All four parts of the state are cleared first, so reusing a linter does not carry over names
    // or warnings from an earlier program.
    linter.warnings.clear();
    linter.declared.clear();
    linter.declared_index.clear();
    linter.used.clear();
    lint_walk_statements(linter, program.statements);
    for (const auto& [name, position] : linter.declared) {
        // A name counts as used if it appears anywhere in the program, whatever its scope. A
        // leading underscore opts a name out.
        if (linter.used.count(name) || (!name.empty() && name.front() == '_')) continue;
        linter.warnings.push_back(LintWarning{"TARVO-L01",
                                              fmt::format("Variabel '{}' dideklarasikan namun tidak pernah digunakan", name),
                                              fmt::format("Gunakan prefix '_{}' jika variabel sengaja diabaikan", name),
                                              position.first, position.second, LintLevel::Peringatan});
    }
    // TARVO-L01 warnings are appended after the walk, so with the stable sort they follow any
    // other warning at the same position. The caller gets a copy, and the linter keeps its own.
    sort_lint_warnings(linter.warnings);
    return linter.warnings;
}

void sort_lint_warnings(std::vector<LintWarning>& warnings) {
    std::stable_sort(warnings.begin(), warnings.end(), [](const LintWarning& a, const LintWarning& b) {
        // Equal line and column are ties, and stable_sort leaves tied warnings in the order they
        // were raised.
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
}

// True only when the first code point is lowercase, no '_' appears, and at least one uppercase
// code point follows. For example, "nilaiAkhir" is true, while "nilai" and "nilai_Akhir" are
// false.
bool is_camel_case(std::string_view name) {
    if (name.empty() || name.front() == '_') return false;
    if (!is_unicode_lowercase(utf8_decode(name, 0).code_point)) return false;
    bool has_upper = false;
    for (size_t i = 0; i < name.size();) {
        Utf8Char c = utf8_decode(name, i);
        if (c.code_point == '_') return false;
        if (is_unicode_uppercase(c.code_point)) has_upper = true;
        i += c.length;
    }
    return has_upper;
}

std::string to_snake_case(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        Utf8Char c = utf8_decode(name, i);
        if (is_unicode_uppercase(c.code_point)) {
            // Every uppercase code point except one at the very start gets a '_' before it. ASCII
            // letters are lowered and other uppercase letters are copied unchanged. Example:
            // "HTTPKode" becomes "h_t_t_p_kode".
            if (i != 0) out += '_';
            if (c.code_point >= 'A' && c.code_point <= 'Z') out += static_cast<char>(c.code_point - 'A' + 'a');
            else out.append(name.substr(i, c.length));
        } else {
            out.append(name.substr(i, c.length));
        }
        i += c.length;
    }
    return out;
}

bool is_pascal_case(std::string_view name) {
    // Empty names, names not starting with an uppercase code point, and names containing '_'
    // anywhere all fail.
    if (name.empty() || !is_unicode_uppercase(utf8_decode(name, 0).code_point)) return false;
    return name.find('_') == std::string_view::npos;
}

std::string to_pascal_case(std::string_view name) {
    std::string out;
    bool capitalise = true;
    // The name is walked byte by byte: each '_' is dropped, and the next byte is upper-cased if it
    // is an ASCII lowercase letter. Other letters stay as they are. Example: "data_pengguna"
    // becomes "DataPengguna", and "DATA_x" becomes "DATAX".
    for (char c : name) {
        if (c == '_') {
            capitalise = true;
            continue;
        }
        out += capitalise && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        capitalise = false;
    }
    return out;
}

}  // namespace tarvo
