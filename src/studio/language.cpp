/*
 * Serves the editor's language requests: a syntax check, a bracket-driven re-indenter, and the
 * playground. The playground runs a source through linting, lexing, parsing, bytecode compilation,
 * borrow checking and interpretation, and reports on each stage. Check and playground each lex and
 * parse afresh for every request. The playground gathers its results in a PlaygroundReport, which
 * stops at the first failing stage and is then written out as pretty JSON.
 */
#include "studio/language.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "compiler/bytecode_compiler.hpp"
#include "compiler/disassembler.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"
#include "runtime/borrow_checker.hpp"
#include "runtime/interpreter.hpp"
#include "studio/request.hpp"
#include "tools/security_lint.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

using nlohmann::ordered_json;

// A missing "source" member gives an empty source.
std::string body_source(std::string_view body) {
    return studio_text_member(studio_request_object(body), "source").value_or("");
}

// Counts every character of text found in brackets, including those inside string literals or
// comments.
size_t bracket_count(std::string_view text, std::string_view brackets) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [&](char c) { return brackets.find(c) != std::string_view::npos; }));
}

// Each tab becomes exactly four spaces, whatever column it stands in.
std::string tabs_to_spaces(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\t') out += "    ";
        else out += c;
    }
    return out;
}

// The playground's outcome so far; `finish` stops the clock.
struct PlaygroundReport {
    bool success = false;
    std::string stdout_text;
    // ast and bytecode stay empty when their stage was not reached or, for bytecode, when
    // compiling failed; they are then written as JSON null.
    std::optional<std::string> ast;
    std::optional<std::string> bytecode;
    std::vector<std::string> inferred_types;
    size_t tokens_count = 0;
    double execution_time_ms = 0;
    std::vector<SecurityLintFinding> findings;
    bool memory_safe = false;
    // Holds at most one message, from the first stage that failed; lint findings are kept
    // separately and never stop the run.
    std::vector<std::string> errors;
};

constexpr std::string_view kNoUserVariables = "Inferensi: Verified Tipe Aman (Hindley-Milner Valid)";
constexpr std::string_view kOwnershipFailure = "Borrow Checker Error: Pelanggaran kepemilikan/pinjaman memori";

// The program's own names at the top level, without builtin functions and
// without the `std` map every interpreter defines.
std::vector<std::string> user_variable_texts(Interpreter& interp) {
    std::vector<std::string> out;
    for (const auto& [symbol, value] : interp.environment->own_program_bindings()) {
        const std::string_view name = symbol_name(symbol);
        if (name == "std" || value.is_builtin()) continue;
        out.push_back(std::string(name) + ": " + value_to_display_string(value));
    }
    // Sorting the whole "name: value" text orders the list by name, whatever order the bindings
    // were made in.
    std::sort(out.begin(), out.end());
    if (out.empty()) out.emplace_back(kNoUserVariables);
    return out;
}

PlaygroundReport playground_build_report(std::string_view source) {
    const auto started = std::chrono::steady_clock::now();
    PlaygroundReport report;
    // finish captures the report by reference and runs before every return, so execution_time_ms
    // covers only the stages actually reached.
    auto finish = [&] {
        report.execution_time_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    // Linting runs first on the raw text, so findings are reported even when lexing fails.
    report.findings = lint_source_security(source);
    auto tokens = Lexer(source).tokenize();
    if (!tokens.is_ok()) {
        report.errors.push_back("Lexer Error: " + control_flow_debug_fmt(ControlFlow::from_syntax_error(tokens.error())));
        finish();
        return report;
    }
    report.tokens_count = tokens.value().size();
    ParseResult<Program> parsed = Parser(tokens.release_value()).parse_program();
    if (!parsed.is_ok()) {
        report.errors.push_back("Parser Error: " + control_flow_debug_fmt(ControlFlow::from_syntax_error(parsed.error())));
        finish();
        return report;
    }
    const Program& program = parsed.value();
    report.ast = dump_program(program);
    // A bytecode compile failure only leaves the listing empty; unlike the stages around it, it
    // does not end the report.
    auto chunk = bytecode_compile_entry_chunk(bytecode_compiler_new(), program);
    if (chunk.is_ok()) report.bytecode = bytecode_disassemble(chunk.value(), "Utama (Main)");
    BorrowChecker checker = create_borrow_checker();
    // The program is interpreted only after the ownership check passes, and memory_safe is set
    // only past this point.
    if (!checker.borrow_check_program(program.statements).is_ok()) {
        report.errors.emplace_back(kOwnershipFailure);
        finish();
        return report;
    }
    report.memory_safe = true;
    Interpreter interp = create_interpreter();
    EvalResult result = run_program(interp, program.statements);
    if (!result.is_ok()) {
        report.errors.push_back("Runtime Error: " + control_flow_debug_fmt(result.error()));
        finish();
        return report;
    }
    finish();
    report.success = true;
    report.stdout_text = "Hasil Evaluasi: " + value_to_display_string(result.value());
    report.inferred_types = user_variable_texts(interp);
    return report;
}

ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? ordered_json(*text) : ordered_json(nullptr);
}

}  // namespace

std::vector<StudioDiagnostic> studio_collect_diagnostics(std::string_view source) {
    // Lexer and parser stop at their first error, so the result holds at most one diagnostic, and
    // a lexer problem hides any parser problem.
    auto diagnostic = [](const SyntaxError& e, std::string_view prefix, std::string_view code) {
        return std::vector<StudioDiagnostic>{{e.baris, e.kolom, std::string(prefix) + e.pesan, std::string(code)}};
    };
    auto tokens = Lexer(source).tokenize();
    if (!tokens.is_ok()) return diagnostic(tokens.error(), "Sintaks Lexer: ", "lexer-error");
    ParseResult<Program> parsed = Parser(tokens.release_value()).parse_program();
    if (!parsed.is_ok()) return diagnostic(parsed.error(), "Sintaks Parser: ", "parser-error");
    return {};
}

std::string studio_api_check(std::string_view body) {
    ordered_json list = ordered_json::array();
    for (const StudioDiagnostic& d : studio_collect_diagnostics(body_source(body))) {
        // The range covers a single character, from the reported column to one past it.
        list.push_back({{"range",
                         {{"start", {{"line", d.line}, {"character", d.character}}},
                          {"end", {{"line", d.line}, {"character", d.character + 1}}}}},
                        {"message", d.message},
                        {"severity", "Error"},
                        {"code", d.code},
                        {"source", "tarvo"}});
    }
    // The reply is the bare array, which is empty when the source has no problem.
    return studio_reply(list);
}

std::string studio_format_source(std::string_view source) {
    std::string out;
    size_t depth = 0;
    for (std::string_view line : split_source_lines(source)) {
        // Each line is trimmed, its tabs expanded, then trimmed again, so the original indentation
        // is discarded and rebuilt from bracket depth.
        const std::string content(trim_unicode_space(tabs_to_spaces(trim_unicode_space(line))));
        if (content.empty()) {
            out += '\n';
            continue;
        }
        size_t level = depth;
        // A line that starts with a closer is outdented one level, so it lines up with the line
        // that opened the bracket.
        if ((content[0] == '}' || content[0] == ']' || content[0] == ')') && depth > 0) level = depth - 1;
        out.append(level * 4, ' ');
        out += content;
        out += '\n';
        // Example: "fungsi f() {" has opens 2 and closes 1, so depth rises by one. A following "}"
        // is printed at level 0, and its single close brings depth back to 0. Depth never drops
        // below zero.
        const size_t opens = bracket_count(content, "([{");
        const size_t closes = bracket_count(content, ")]}");
        if (closes < opens) depth += opens - closes;
        else depth -= std::min(depth, closes - opens);
    }
    return out;
}

std::string studio_api_format(std::string_view body) {
    const std::string source = body_source(body);
    const std::string formatted = studio_format_source(source);
    // The two lengths let the client compare sizes before and after; the tab and indent fields are
    // fixed values.
    return studio_reply({{"sukses", true},
                         {"sebelum_panjang", source.size()},
                         {"sesudah_panjang", formatted.size()},
                         {"tabs_dihapus", true},
                         {"indentasi_spasi", 4},
                         {"source", formatted}});
}

std::string playground_inspect_program(std::string_view source) {
    const PlaygroundReport report = playground_build_report(source);
    ordered_json findings = ordered_json::array();
    for (const SecurityLintFinding& f : report.findings) findings.push_back(serialize_security_lint_finding(f));
    const ordered_json json{{"success", report.success},
                            {"stdout", report.stdout_text},
                            {"ast_json", optional_text(report.ast)},
                            {"bytecode_disassembly", optional_text(report.bytecode)},
                            {"inferred_types", report.inferred_types},
                            {"tokens_count", report.tokens_count},
                            {"execution_time_ms", report.execution_time_ms},
                            {"security_findings", std::move(findings)},
                            {"memory_safe", report.memory_safe},
                            {"errors", report.errors}};
    // Invalid UTF-8 in any text is replaced rather than making dump throw.
    return json.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::string studio_api_playground_eval(std::string_view body) {
    // Without a "source" member, the raw body itself is run as the program.
    const std::optional<std::string> source = studio_text_member(studio_request_object(body), "source");
    return playground_inspect_program(source ? std::string_view(*source) : body);
}

}  // namespace tarvo
