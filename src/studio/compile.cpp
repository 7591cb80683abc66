/*
 * Compiles a request's source for one named target and writes the result into the compile folder.
 * studio_api_compile reads "source" and "nama" from the body, parses the source and checks the
 * target against the extension table. It then hands the Program to emit_target, which picks the
 * emitter and writes one or more files. Each failure becomes a reply with "sukses" false and
 * "galat": a parse error, an unknown target, an emitter error or a write error. On success the
 * reply gives the output path, the extension, the size of the returned text and the elapsed
 * milliseconds.
 */
#include "studio/compile.hpp"

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "compiler/ebpf_emitter.hpp"
#include "compiler/llvm_ir_emitter.hpp"
#include "compiler/native_build.hpp"
#include "compiler/rust_emitter.hpp"
#include "compiler/wasm_emitter.hpp"
#include "compiler/wasm_runner_page.hpp"
#include "compiler/wgsl_emitter.hpp"
#include "studio/request.hpp"
#include "studio/run.hpp"

namespace tarvo {

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// One row of the target table: the target name a request uses and the extension of its main output
// file.
struct CompileTargetRow {
    std::string_view target;
    std::string_view extension;
};

// Looked up by a linear scan; the first row whose name matches wins.
constexpr CompileTargetRow kCompileTargets[] = {
    {"native", "exe"}, {"rust", "rs"}, {"llvm", "ll"}, {"wasm", "wasm"}, {"wgsl", "wgsl"}, {"ebpf", "bpf.c"},
};

// The failure reply shared by every compile error, echoing the requested target.
std::string compile_failure(std::string_view target, std::string message) {
    return studio_reply({{"sukses", false}, {"target", target}, {"galat", std::move(message)}});
}

// Writes the file itself, never through a link planted at its path; the
// error is the system's text.
Result<Unit, std::string> write_output(const fs::path& path, std::string_view bytes) {
    int err = 0;
    if (write_file_bytes(path.string(), bytes, err, /*follow_link=*/false)) return Unit{};
    return Err(os_error_text(err));
}

// The emitted text (for wasm the summary line) written to the folder as
// `base`.`extension`, or the failure's message.
Result<std::string, std::string> emit_target(std::string_view target, const Program& program, const fs::path& folder,
                                             const std::string& base, const fs::path& out) {
    // text_of turns an emitter's ControlFlow error into its display text; otherwise it writes the
    // text to out and returns that same text, with TRY returning early on a write error.
    auto text_of = [&](Result<std::string, ControlFlow> emitted) -> Result<std::string, std::string> {
        if (!emitted.is_ok()) return Err(control_flow_display_fmt(emitted.error()));
        TRY(write_output(out, emitted.value()));
        return emitted.release_value();
    };
    if (target == "rust") {
        RustEmitter emitter = rust_emitter_new();
        return text_of(rust_emit_program(emitter, program));
    }
    if (target == "llvm") {
        LlvmIrEmitter emitter;
        return text_of(llvm_ir_emit_module(emitter, program));
    }
    if (target == "wgsl") {
        WgslEmitter emitter;
        return text_of(wgsl_emit_compute_shader(emitter, program));
    }
    if (target == "ebpf") {
        EbpfEmitter emitter;
        return text_of(ebpf_emit_c_program(emitter, program));
    }
    // Writes two files: the binary at out, and base.html, a runner page that refers to the binary
    // by its file name. It returns a summary line, not the bytes, so "ukuran_byte" is that line's
    // length.
    if (target == "wasm") {
        WasmEmitter emitter;
        auto module = wasm_emit_module(emitter, program);
        if (!module.is_ok()) return Err(control_flow_display_fmt(module.error()));
        const std::vector<uint8_t>& bytes = module.value();
        TRY(write_output(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        TRY(write_output(folder / (base + ".html"), wasm_runner_page(utf8_lossy(out.filename().string()))));
        return fmt::format("[WASM binary {} bytes]", bytes.size());
    }
    // native: the Rust text, and beside it the executable built from it.
    RustEmitter emitter = rust_emitter_new();
    // Reached for "native" only in practice, because studio_api_compile rejects any target without
    // a table row before calling. The returned text, and so the reported size, is the Rust source,
    // not the executable.
    auto emitted = rust_emit_program(emitter, program);
    if (!emitted.is_ok()) return Err(control_flow_display_fmt(emitted.error()));
    TRY(write_output(folder / (base + ".rs"), emitted.value()));
    TRY(native_build_executable(program, out.string()));
    return emitted.release_value();
}

}  // namespace

// "out" doubles as the unknown-target marker that studio_api_compile checks.
std::string_view studio_compile_extension(std::string_view target) {
    for (const CompileTargetRow& row : kCompileTargets)
        if (row.target == target) return row.extension;
    return "out";
}

std::string studio_compile_base_name(std::string_view name) {
    // Both separators count, so "a/b\\c.trv" gives "c.trv"; a name ending in a separator gives an
    // empty string.
    const size_t last = name.find_last_of("/\\");
    return std::string(last == std::string_view::npos ? name : name.substr(last + 1));
}

std::string studio_api_compile(std::string_view body, std::string_view target) {
    const nlohmann::json request = studio_request_object(body);
    const std::string source = studio_text_member(request, "source").value_or("");
    const std::string base = studio_compile_base_name(studio_text_member(request, "nama").value_or("output"));
    // The clock starts before parsing, so "durasi_ms" covers parsing, emitting and writing.
    const auto started = std::chrono::steady_clock::now();
    Result<Program, ControlFlow> program = studio_parse(source);
    if (!program.is_ok()) return compile_failure(target, control_flow_display_fmt(program.error()));
    std::error_code ignored;
    // Errors are ignored here; a folder that could not be made surfaces as the write error from
    // emit_target.
    fs::create_directories(fs::path(kStudioCompileDir), ignored);
    const std::string_view extension = studio_compile_extension(target);
    // Checked after parsing, so a source that fails to parse reports the parse error even for an
    // unknown target.
    if (extension == "out") return compile_failure(target, fmt::format("Target tidak dikenal: {}", target));
    const fs::path folder(kStudioCompileDir);
    // For example, "nama" "src/app.trv" with target "rust" gives target/tarvo_compile/app.trv.rs.
    const fs::path out = folder / fmt::format("{}.{}", base, extension);
    Result<std::string, std::string> result = emit_target(target, program.value(), folder, base, out);
    if (!result.is_ok()) return compile_failure(target, result.release_error());
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return studio_reply({{"sukses", true},
                         {"target", target},
                         {"path", utf8_lossy(out.string())},
                         {"ekstensi", extension},
                         {"ukuran_byte", result.value().size()},
                         {"durasi_ms", static_cast<uint64_t>(elapsed.count())},
                         {"compile_dir", kStudioCompileDir}});
}

}  // namespace tarvo
