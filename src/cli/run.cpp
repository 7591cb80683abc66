// Running a source file: the driver's main road, from reading the file to the
// exit status, and the report of a failure on the way.
#include "cli/run.hpp"

#include <fmt/core.h>

#include "cli/driver.hpp"
#include "cli/error_report.hpp"
#include "lang/parser.hpp"
#include "runtime/imports.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/output_capture.hpp"

namespace tarvo {

// Splits at the last '/' or '\\', so both separators count. For example, "lib/x/main.tv" gives
// "lib/x" and "main.tv" gives "". "/main.tv" gives "/", so a file at the root keeps the root as
// its folder instead of looking like a bare name.
std::string parent_folder(const std::string& path) {
    size_t sep = path.find_last_of("/\\");
    if (sep == std::string::npos) return std::string();
    if (sep == 0) return path.substr(0, 1);
    return path.substr(0, sep);
}

namespace {

// The shared exit for a failed profile check and a failed run. flush_stdout is called before the
// report is printed, and the status is always 1.
int report_failure(const ControlFlow& failure, std::string_view source) {
    flush_stdout();
    print_error_report(render_language_error(failure, source));
    return 1;
}

}  // namespace

std::string render_language_error(const ControlFlow& failure, std::string_view source) {
    // A failure that is not an error, such as a stray exit, is rendered in its debug form with no
    // label and no source lines.
    if (!failure.is_error()) return control_flow_debug_fmt(failure);
    const std::string_view label = failure.is_sintaks() ? "Galat Sintaks" : "Galat Runtime";
    // An error raised in a module file is shown against that file's lines.
    if (const ModuleSource* module = find_module_source(failure.source())) {
        return render_error_report(label, failure.pesan(), failure.baris(), failure.kolom(), module->text,
                                   module->path);
    }
    return render_error_report(label, failure.pesan(), failure.baris(), failure.kolom(), source);
}

// Only the program's top-level statements are scanned, so a function declared inside another body
// is never checked. A `profil` attribute with no arguments admits the function under any profile.
Result<Unit, ControlFlow> check_function_profiles(const Program& program, const std::optional<std::string>& profile) {
    if (!profile) return Unit{};
    for (const Stmt& stmt : program.statements) {
        if (stmt.kind != StmtKind::FunctionDecl) continue;
        const auto& decl = stmt.as<FunctionDeclStmt>();
        for (const Attribute& attribute : decl.attributes) {
            if (attribute.name != "profil") continue;
            // With several profiles listed, any one of them admits the function.
            bool admitted = attribute.arguments.empty();
            for (const std::string& p : attribute.arguments)
                if (p == *profile) admitted = true;
            // Take profil("server", "web") as an example. Active profile "web" passes, and "cli"
            // fails with a message naming only "server". front() is reached only with a non-empty
            // list, because an empty list has already set admitted.
            if (!admitted) {
                return runtime_err(fmt::format("GALAT: Fungsi '{}' hanya tersedia di profil '{}', profil aktif '{}'",
                                               decl.name, attribute.arguments.front(), *profile),
                                   stmt.span);
            }
        }
    }
    return Unit{};
}

// The steps run in this order: read, parse, check profiles, run. Each one returns 1 as soon as it
// fails. A syntax error is rendered by render_syntax_error, and later failures go through
// report_failure. The exit status is 0 only when the program ran to the end without a failure.
int run_source_file(const std::string& path, const std::optional<std::string>& profile) {
    std::string source;
    if (!read_source_file(path, source)) return 1;

    ParseResult<Program> parsed = parse_source(source);
    if (!parsed.is_ok()) {
        print_error_report(render_syntax_error(parsed.error(), source));
        return 1;
    }
    const Program& program = parsed.value();

    Result<Unit, ControlFlow> profiles = check_function_profiles(program, profile);
    if (!profiles.is_ok()) return report_failure(profiles.error(), source);

    Interpreter interp = create_interpreter();
    // The script's own folder becomes a module search path, so imports resolve next to the script.
    // For a bare file name this pushes the empty string.
    interp.module_paths.push_back(parent_folder(path));
    EvalResult result = run_program(interp, program.statements);
    if (!result.is_ok()) return report_failure(result.error(), source);
    return 0;
}

}  // namespace tarvo
