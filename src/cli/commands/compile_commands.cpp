// The code-generating artefact commands.  They share one front part (read the
// file, lex and parse, report a language error) and one way of writing files
// (never through a link at the target path); each then picks its output path,
// runs its back end and prints its status lines.
#include "cli/commands/compile_commands.hpp"

#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "cli/commands/command_text.hpp"
#include "base/generated_files.hpp"
#include "cli/error_report.hpp"
#include "cli/run.hpp"
#include "compiler/ebpf_emitter.hpp"
#include "compiler/llvm_ir_emitter.hpp"
#include "compiler/native_build.hpp"
#include "compiler/rust_emitter.hpp"
#include "compiler/wasm_emitter.hpp"
#include "compiler/wasm_runner_page.hpp"
#include "compiler/wgsl_emitter.hpp"
#include "lang/parser.hpp"
#include "runtime/environment.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/output_capture.hpp"

namespace tarvo {

namespace {

// These styles colour the status lines: headers, success lines and output paths, plus a cyan one
// used only for the WASM command's web page line.
constexpr TextStyle kCompileHeader{Colour::BrightCyan, /*bold=*/true};
constexpr TextStyle kCompileSuccess{Colour::BrightGreen, /*bold=*/true};
constexpr TextStyle kCompilePath{Colour::BrightYellow};
constexpr TextStyle kCompileCyan{Colour::BrightCyan};

// Paints the text for stdout, appends the newline and sends the whole line with a single fwrite.
void compile_line(std::string_view text, TextStyle style = {}) {
    std::string line = paint_for(stdout, text, style);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// The source path with its extension replaced, or added when it has none.
std::string compile_default_output(const std::string& source_path, std::string_view extension) {
    // std::filesystem puts a dot before an extension given without one, so "prog.tv" with "bpf.c"
    // gives "prog.bpf.c", and "prog" with "wasm" gives "prog.wasm".
    return std::filesystem::path(source_path).replace_extension(extension).string();
}

// Read, lex, parse; a failure is reported here and gives nothing.
std::optional<Program> compile_front_part(const std::string& path) {
    std::string source;
    std::string error;
    // A read failure is printed with the path and the reader's message, and the caller only sees
    // nullopt and returns 1.
    if (!read_utf8_file(path, source, error)) {
        fmt::print(stderr, "Gagal membaca berkas '{}': {}\n", path, error);
        return std::nullopt;
    }
    ParseResult<Program> parsed = parse_source(source);
    if (!parsed.is_ok()) {
        // The syntax error is rendered together with the source text and printed through the
        // shared error report.
        print_error_report(render_syntax_error(parsed.error(), source));
        return std::nullopt;
    }
    // The program is taken out of the parse result with release_value, since that result is
    // dropped on return.
    return parsed.release_value();
}

// Flushes stdout before writing to stderr so the status lines already printed come out before the
// error. It always returns 1, so callers can return its value as the exit code.
int compile_failed(std::string_view prefix, std::string_view text) {
    std::fflush(stdout);
    fmt::print(stderr, "{}{}\n", prefix, text);
    return 1;
}

// Writes the generated text; on failure reports it with the command's prefix.
bool compile_write(const std::string& path, std::string_view bytes, std::string_view failure_prefix) {
    // On failure the writer's error text follows the prefix on stderr, and false tells the caller
    // to return 1.
    auto written = write_text_file(path, bytes);
    if (written.is_ok()) return true;
    compile_failed(failure_prefix, written.error());
    return false;
}

// The commands that write one generated text file and say where it went.
struct CompileTextCommand {
    std::string_view extension;  // of the default output path
    // Printed first, before the source is read.
    std::string_view header;
    // Put before a generator error.
    std::string_view failure_prefix;
    // Put before a write error.
    std::string_view write_prefix;
    std::string_view success;
    std::string_view path_line;  // "{}" is the output path
    // The last status line, printed unstyled.
    std::string_view closing;
};

template <typename Generate>
int compile_text_command(const CompileTextCommand& command, const std::string& source_path,
                         const std::optional<std::string>& output, Generate generate) {
    // The default path is built even when an output is given, because value_or takes its argument
    // already evaluated.
    const std::string out_path = output.value_or(compile_default_output(source_path, command.extension));
    // The header comes before the front part, so a read or syntax error is printed after it.
    compile_line(command.header, kCompileHeader);
    std::optional<Program> program = compile_front_part(source_path);
    if (!program) return 1;
    // Generate takes the parsed program and returns either the text or a ControlFlow error, which
    // is shown through control_flow_display_fmt.
    Result<std::string, ControlFlow> text = generate(*program);
    if (!text.is_ok()) return compile_failed(command.failure_prefix, control_flow_display_fmt(text.error()));
    if (!compile_write(out_path, text.value(), command.write_prefix)) return 1;
    compile_line(command.success, kCompileSuccess);
    // path_line is used as a runtime format string with the output path as its only argument, so
    // it may hold at most one {} slot.
    compile_line(fmt::format(fmt::runtime(command.path_line), out_path), kCompilePath);
    compile_line(command.closing);
    return 0;
}

// The commands that print their text unless told where to write it.
template <typename Written>
int compile_print_or_write(const std::string& text, const std::optional<std::string>& output,
                           std::string_view dump_header, std::string_view write_prefix, Written written) {
    // With an output path the text is written there, and the written callback prints the command's
    // own confirmation lines.
    if (output) {
        if (!compile_write(*output, text, write_prefix)) return 1;
        written(*output);
        return 0;
    }
    // Without one, the painted header, a newline, the text and a final newline form one dump for
    // write_dump_or_report, and its false result becomes exit code 1.
    std::string dump = paint_for(stdout, dump_header, kCompileHeader);
    fmt::format_to(std::back_inserter(dump), "\n{}\n", text);
    return write_dump_or_report(dump) ? 0 : 1;
}

}  // namespace

int compile_ebpf(const std::string& source_path, const std::optional<std::string>& output) {
    // For "prog.tv" the default output is "prog.bpf.c".
    static constexpr CompileTextCommand kEbpf{
        "bpf.c",
        "⚡ Mengompilasi Tarvo ke Linux Kernel eBPF C Source...",
        "Galat Kompilasi eBPF: ",
        "Gagal menulis berkas eBPF C: ",
        "✅ Kompilasi eBPF Kernel Probe Sukses!",
        "🛡️  Berkas eBPF C Program: {}",
        "🚀 Siap dikompilasi dengan clang -target bpf dan dimuat ke Linux Kernel.",
    };
    // The lambda makes a fresh emitter for the program and passes the generator's result on
    // unchanged.
    return compile_text_command(kEbpf, source_path, output, [](const Program& program) {
        EbpfEmitter emitter;
        return ebpf_emit_c_program(emitter, program);
    });
}

int compile_wasm(const std::string& source_path, const std::optional<std::string>& output) {
    const std::filesystem::path out_path = output.value_or(compile_default_output(source_path, "wasm"));
    // Swaps the module's extension for html, so "out/app.wasm" gives the page "out/app.html" in
    // the same folder.
    const std::string page_path = std::filesystem::path(out_path).replace_extension("html").string();
    compile_line("⚡ Mengompilasi Tarvo langsung ke biner WebAssembly (.wasm)...", kCompileHeader);
    // The page fetches the module by its file name; a path naming a folder has none.
    if (!out_path.has_filename())
        return compile_failed("Gagal menulis berkas biner WASM: ",
                              fmt::format("path keluaran '{}' tidak memiliki nama berkas", out_path.string()));
    // The file name check happens before the source is read, so a folder path fails without any
    // parsing.
    std::optional<Program> program = compile_front_part(source_path);
    if (!program) return 1;
    WasmEmitter emitter;
    auto bytes = wasm_emit_module(emitter, *program);
    if (!bytes.is_ok()) return compile_failed("Galat Kompilasi WASM: ", control_flow_display_fmt(bytes.error()));
    const std::vector<uint8_t>& module = bytes.value();
    // The module's bytes are viewed as chars without copying, so the binary module goes through
    // the same writer as the text outputs.
    const std::string_view module_bytes(reinterpret_cast<const char*>(module.data()), module.size());
    if (!compile_write(out_path.string(), module_bytes, "Gagal menulis berkas biner WASM: ")) return 1;
    // The page is a convenience: the module is the artefact, so a page that
    // cannot be written is passed over.
    (void)write_text_file(page_path, wasm_runner_page(out_path.filename().string()));
    // The page line below is printed whether or not the page write above succeeded.
    compile_line("✅ Kompilasi WebAssembly Sukses!", kCompileSuccess);
    compile_line(fmt::format("📦 Modul Biner WASM : {}", out_path.string()), kCompilePath);
    compile_line(fmt::format("🌐 Web Runner HTML  : {}", page_path), kCompileCyan);
    compile_line("🚀 Siap dijalankan di browser web dengan performa komputasi mendekati native.");
    return 0;
}

// Unlike the text commands, this prints no header before the front part. It prints the emitted
// native source when no output is given.
int emit_native_source(const std::string& source_path, const std::optional<std::string>& output) {
    std::optional<Program> program = compile_front_part(source_path);
    if (!program) return 1;
    // This emitter comes from rust_emitter_new, whereas the other emitters are default
    // constructed.
    RustEmitter emitter = rust_emitter_new();
    auto text = rust_emit_program(emitter, *program);
    if (!text.is_ok()) return compile_failed("Galat Emitter: ", control_flow_display_fmt(text.error()));
    return compile_print_or_write(text.value(), output, "=== KODE NATIVE TERKOMPILASI ===",
                                  "Gagal menulis berkas keluaran: ", [](const std::string& path) {
                                      compile_line(fmt::format("Kode native ditulis ke: {}", path));
                                  });
}

int compile_executable(const std::string& source_path, const std::optional<std::string>& output) {
    // The extension is fixed, so "prog.tv" gives "prog.exe" on every platform.
    const std::string out_path = output.value_or(compile_default_output(source_path, "exe"));
    compile_line("⚙️  Mengompilasi Tarvo ke Binary Executable Mandiri...", kCompileHeader);
    compile_line(fmt::format("   Kode Sumber : {}", source_path), kCompilePath);
    compile_line(fmt::format("   Target Biner: {}", out_path), kCompileSuccess);
    // The source and target lines are printed before parsing, so they appear even when the front
    // part fails.
    std::optional<Program> program = compile_front_part(source_path);
    if (!program) return 1;
    // Flushing here gets the lines above out before the build starts.
    std::fflush(stdout);
    auto built = native_build_executable(*program, out_path);
    // The build error is already text, unlike the ControlFlow errors of the emitters.
    if (!built.is_ok()) return compile_failed("❌ Galat Kompilasi: ", built.error());
    compile_line("✅ Kompilasi Mandiri Berhasil!", kCompileSuccess);
    compile_line("🚀 Executable mandiri siap dijalankan tanpa interpreter:");
    compile_line(fmt::format("   ./{}", out_path), kCompilePath);
    return 0;
}

// Prints the IR under its header when no output is given; otherwise it writes the IR and reports
// the file.
int emit_llvm_ir(const std::string& source_path, const std::optional<std::string>& output) {
    std::optional<Program> program = compile_front_part(source_path);
    if (!program) return 1;
    LlvmIrEmitter emitter;
    auto text = llvm_ir_emit_module(emitter, *program);
    if (!text.is_ok()) return compile_failed("Galat LLVM IR Emitter: ", control_flow_display_fmt(text.error()));
    return compile_print_or_write(text.value(), output, "=== LLVM IR (Intermediate Representation) ===",
                                  "Gagal menulis berkas keluaran LLVM IR: ", [](const std::string& path) {
                                      compile_line("✅ LLVM IR Berhasil Dihasilkan!", kCompileSuccess);
                                      compile_line(fmt::format("📄 Berkas LLVM IR: {}", path), kCompilePath);
                                  });
}

int compile_wgsl(const std::string& source_path, const std::optional<std::string>& output) {
    // For "prog.tv" the default output is "prog.wgsl".
    static constexpr CompileTextCommand kGpu{
        "wgsl",
        "⚡ Mengompilasi Tarvo ke WebGPU Shading Language (WGSL)...",
        "Galat Kompilasi GPU: ",
        "Gagal menulis berkas WGSL: ",
        "✅ Kompilasi WebGPU Shader Sukses!",
        "🎮 Berkas WGSL Compute: {}",
        "🚀 Siap dieksekusi di pipeline komputasi GPU (WebGPU / Vulkan / DirectX12 / Metal).",
    };
    return compile_text_command(kGpu, source_path, output, [](const Program& program) {
        WgslEmitter emitter;
        return wgsl_emit_compute_shader(emitter, program);
    });
}

// Runs the whole program in a fresh interpreter, then calls its global render_html with no
// arguments and writes a text result to tarvo_app.html in the working directory.
int run_ui_app(const std::string& source_path) {
    constexpr std::string_view kUiFile = "tarvo_app.html";
    std::string source;
    // Reads and parses with its own steps instead of compile_front_part, reporting a syntax error
    // in the same way.
    if (!read_source_file(source_path, source)) return 1;
    ParseResult<Program> parsed = parse_source(source);
    if (!parsed.is_ok()) {
        print_error_report(render_syntax_error(parsed.error(), source));
        return 1;
    }
    Interpreter interp = create_interpreter();
    // Only the top-level statements run here. stdout is flushed right after, so the program's own
    // output comes before any report.
    EvalResult ran = run_program(interp, parsed.value().statements);
    flush_stdout();
    if (!ran.is_ok()) {
        // A runtime error is rendered against the source, just like a syntax error.
        print_error_report(render_language_error(ran.error(), source));
        return 1;
    }
    // render_html is looked up in the globals after the run, so the program must leave it defined
    // at top level.
    auto render = get_variable(*interp.globals, "render_html", Span{});
    if (!render.is_ok())
        return compile_failed("Gagal merender UI: ", "program tidak mendefinisikan fungsi 'render_html'");
    // The call gets an empty argument span, so render_html receives no arguments.
    EvalResult rendered = call_value(interp, render.value(), std::span<const Value>(), Span{});
    flush_stdout();
    if (!rendered.is_ok()) return compile_failed("Gagal merender UI: ", control_flow_display_fmt(rendered.error()));
    // A result that is not text ends the command with exit code 0 and writes no file.
    if (!rendered.value().is_text()) return 0;
    auto written = write_text_file(std::string(kUiFile), rendered.value().as_text());
    if (!written.is_ok()) return compile_failed("Gagal menulis berkas HTML: ", written.error());
    compile_line("✨ Aplikasi TarvoUI Berhasil Dirender! ✨", kCompileSuccess);
    compile_line(fmt::format("📄 Berkas HTML: {}", kUiFile), TextStyle{Colour::BrightCyan, false, false, false, true});
    compile_line(fmt::format("🌐 Buka '{}' di browser web Anda untuk melihat antarmuka interaktif.", kUiFile),
                 kCompilePath);
    return 0;
}

}  // namespace tarvo
