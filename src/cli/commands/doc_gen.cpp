// The single-page documentation generator of `dok`.  Extraction reads the
// syntax tree only for the names of top-level functions and structs; the
// module description is every doc-comment line of the file, wherever it stands.
#include "cli/commands/doc_gen.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "cli/commands/command_text.hpp"
#include "base/generated_files.hpp"
#include "cli/error_report.hpp"
#include "lang/parser.hpp"
#include "runtime/output_capture.hpp"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// Walks the source one line at a time; the loop runs while pos <= size so a last line without a
// newline is still seen, and a trailing newline only adds one empty line, which is skipped. A kept
// line loses its leading whitespace, all its leading slashes, one '!' if it began with "//!", and
// surrounding spaces: "  //! Hi there " becomes "Hi there". Kept lines are joined with newlines in
// file order; with none, a fallback sentence naming the module is returned.
std::string module_description(std::string_view source, std::string_view module_name) {
    std::vector<std::string_view> kept;
    size_t pos = 0;
    while (pos <= source.size()) {
        size_t end = source.find('\n', pos);
        if (end == std::string_view::npos) end = source.size();
        std::string_view line = trim_space(source.substr(pos, end - pos));
        pos = end + 1;
        // Lines shorter than three characters cannot hold a marker, and plain "//" comments and
        // code are skipped.
        if (line.size() < 3 || !(line.starts_with("///") || line.starts_with("//!"))) continue;
        const bool inner = line.starts_with("//!");
        // find_first_not_of gives npos on a line made only of slashes; clamping to size empties
        // it, so "///" contributes a blank line.
        line.remove_prefix(std::min(line.find_first_not_of('/'), line.size()));
        if (inner && line.starts_with('!')) line.remove_prefix(1);
        kept.push_back(trim_space(line));
    }
    if (kept.empty()) return fmt::format("Dokumentasi otomatis modul `{}`", module_name);
    return fmt::format("{}", fmt::join(kept, "\n"));
}

// Joins the escaped names with ", "; an empty list gives an empty string, so a function without
// parameters renders as "fungsi f()".
std::string escaped_list(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += html_escape(names[i]);
    }
    return out;
}

// Wraps a read, folder or write failure as a runtime ControlFlow so that it travels the same
// Result path as a syntax error from parsing.
ControlFlow docgen_error(std::string message) { return ControlFlow::runtime(std::move(message), 1, 1); }

}  // namespace

// Parses first, and on a lexical or syntax error nothing else runs. Only the program's top-level
// statements are visited, so declarations nested inside others never appear. Each item's
// description is a generated sentence naming the item and the module, not text from its doc
// comments, while names, parameters and fields are copied from the declaration.
Result<ModuleDoc, ControlFlow> extract_module_docs(std::string_view source, std::string_view module_name) {
    ParseResult<Program> parsed = parse_source(source);
    if (!parsed.is_ok()) return Err(ControlFlow::from_syntax_error(parsed.release_error()));

    ModuleDoc doc;
    doc.module_name = std::string(module_name);
    doc.description = module_description(source, module_name);
    for (const Stmt& stmt : parsed.value().statements) {
        if (stmt.kind == StmtKind::FunctionDecl) {
            const auto& decl = stmt.as<FunctionDeclStmt>();
            doc.functions.push_back(FunctionDoc{
                decl.name, decl.params, fmt::format("Fungsi publik `{}` pada modul {}", decl.name, module_name)});
        } else if (stmt.kind == StmtKind::StructDecl) {
            const auto& decl = stmt.as<StructDeclStmt>();
            doc.structs.push_back(StructDoc{decl.name, decl.fields,
                                            fmt::format("Struktur data `{}` pada modul {}", decl.name, module_name)});
        }
    }
    return doc;
}

// Builds the page by appending to one string: fixed head and style, a heading and the module
// description, then the structs section before the functions section, each left out entirely when
// its list is empty.
std::string render_docs_html(const ModuleDoc& doc) {
    const std::string module = html_escape(doc.module_name);
    std::string out;
    out += "<!DOCTYPE html>\n";
    out += "<html lang=\"id\">\n";
    out += "<head>\n";
    out += "  <meta charset=\"UTF-8\">\n";
    out += "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n";
    out += fmt::format("  <title>{} - Dokumentasi API</title>\n", module);
    out += "  <style>\n";
    out +=
        "    :root { --bg: #0d1117; --card-bg: #161b22; --border: #30363d; --text: #c9d1d9; --accent: #58a6ff; "
        "--badge: #238636; }\n";
    out +=
        "    body { font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif; background: "
        "var(--bg); color: var(--text); margin: 0; padding: 2rem; }\n";
    out += "    .container { max-width: 900px; margin: 0 auto; }\n";
    out += "    h1 { color: #58a6ff; border-bottom: 1px solid var(--border); padding-bottom: 0.5rem; }\n";
    out += "    h2 { color: #7ee787; margin-top: 2rem; }\n";
    out +=
        "    .card { background: var(--card-bg); border: 1px solid var(--border); border-radius: 8px; padding: "
        "1.25rem; margin-bottom: 1rem; }\n";
    out +=
        "    .fn-sig { font-family: monospace; font-size: 1.1rem; color: #f0883e; background: #0b0e14; padding: "
        "0.5rem 0.75rem; border-radius: 6px; }\n";
    out +=
        "    .badge { background: var(--badge); color: white; padding: 2px 8px; border-radius: 12px; font-size: "
        "0.8rem; font-weight: bold; }\n";
    out += "    .desc { margin-top: 0.75rem; color: #8b949e; line-height: 1.5; }\n";
    out += "  </style>\n";
    out += "</head>\n";
    out += "<body>\n";
    out += "  <div class=\"container\">\n";
    out += fmt::format("    <h1>📖 Dokumentasi Tarvo: {}</h1>\n", module);
    out += fmt::format("    <p class=\"desc\">{}</p>\n", html_escape(doc.description));
    if (!doc.structs.empty()) {
        out += "    <h2>🏛️ Struktur Data (Structs)</h2>\n";
        for (const StructDoc& s : doc.structs) {
            out += "    <div class=\"card\">\n";
            // Doubled braces are fmt's escape for literal braces, so a struct with fields a and b
            // renders as "struktur P { a, b }".
            out += fmt::format("      <div class=\"fn-sig\">struktur {} {{ {} }}</div>\n", html_escape(s.name),
                               escaped_list(s.fields));
            out += fmt::format("      <p class=\"desc\">{}</p>\n", html_escape(s.description));
            out += "    </div>\n";
        }
    }
    if (!doc.functions.empty()) {
        out += "    <h2>⚡ Fungsi & Prosedur</h2>\n";
        for (const FunctionDoc& f : doc.functions) {
            out += "    <div class=\"card\">\n";
            out += fmt::format("      <div class=\"fn-sig\">fungsi {}({})</div>\n", html_escape(f.name),
                               escaped_list(f.params));
            out += fmt::format("      <p class=\"desc\">{}</p>\n", html_escape(f.description));
            out += "    </div>\n";
        }
    }
    out += "  </div>\n";
    out += "</body>\n";
    out += "</html>\n";
    return out;
}

// Steps run in order and the first failure returns: read, parse, render, create the folder, write.
// The module name is the file name with its extension, while the output file uses the stem, so
// "lib/alat.tv" with no output option yields "dokumen_tarvo/alat.html".
Result<std::string, ControlFlow> generate_docs(const std::string& path, const std::optional<std::string>& output) {
    std::string source;
    std::string error;
    if (!read_utf8_file(path, source, error)) return Err(docgen_error("Gagal membaca berkas: " + error));

    const fs::path source_path(path);
    ModuleDoc doc = TRY(extract_module_docs(source, source_path.filename().string()));
    const std::string page = render_docs_html(doc);

    const fs::path folder(output.value_or("dokumen_tarvo"));
    std::error_code ec;
    // create_directories succeeds on a folder that already exists; only a real failure sets ec.
    fs::create_directories(folder, ec);
    if (ec) return Err(docgen_error("Gagal membuat direktori dokumen: " + ec.message()));
    const fs::path file = folder / (source_path.stem().string() + ".html");
    auto written = write_text_file(file, page);
    if (!written.is_ok()) return Err(docgen_error("Gagal menulis berkas dokumen HTML: " + written.error()));
    return file.string();
}

// Stdout is flushed before the error goes to stderr so the progress line appears first on a shared
// terminal; success and failure both return 0.
int run_docgen_command(const std::string& path, const std::optional<std::string>& output) {
    fmt::print("📚 Menghasilkan Dokumentasi API Otomatis untuk {}...\n", path);
    auto result = generate_docs(path, output);
    if (result.is_ok()) {
        fmt::print("✨ Dokumentasi HTML berhasil dibuat di: {}\n", result.value());
    } else {
        flush_stdout();
        fmt::print(stderr, "❌ Gagal menghasilkan dokumentasi: {}\n", control_flow_display_fmt(result.error()));
    }
    return 0;
}

}  // namespace tarvo
