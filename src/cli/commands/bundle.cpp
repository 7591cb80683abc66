// The bundler: a standalone Rust source, or a mobile webview page.
#include "cli/commands/bundle.hpp"

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "cli/commands/command_text.hpp"
#include "base/generated_files.hpp"
#include "compiler/rust_emitter.hpp"
#include "lang/parser.hpp"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

ControlFlow bundle_error(std::string message) { return runtime_error_at(std::move(message), 1, 1); }

// Reads the file as UTF-8; on failure the reader's message is wrapped in a bundle error.
Result<std::string, ControlFlow> bundle_read_source(const std::string& source_path) {
    std::string source;
    std::string error;
    if (!read_utf8_file(source_path, source, error))
        return Err(bundle_error(fmt::format("Gagal membaca berkas sumber: {}", error)));
    return source;
}

// fmt::format fills {0} with the app name and {1} with the source, both HTML-escaped, so markup in
// the source shows as text inside the pre block. The braces meant literally in the CSS and the
// script are doubled ({{ }}) so fmt does not read them as fields; any brace added to the template
// must be doubled too.
std::string bundle_mobile_page(const std::string& app_name, const std::string& source) {
    constexpr std::string_view kPage = R"PAGE(<!DOCTYPE html>
<html lang="id">
<head>
  <meta charset="UTF-8">
  <meta name="viewport" content="width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no">
  <title>{0} (Tarvo Mobile App)</title>
  <style>
    body {{ margin: 0; padding: 0; background: #121212; color: #fff; font-family: sans-serif; display: flex; flex-direction: column; height: 100vh; }}
    .app-bar {{ background: #1f1f1f; padding: 1rem; font-weight: bold; border-bottom: 1px solid #333; text-align: center; }}
    .content {{ flex: 1; padding: 1rem; overflow-y: auto; }}
    .card {{ background: #242424; border-radius: 12px; padding: 1rem; margin-bottom: 1rem; border: 1px solid #333; }}
    button {{ width: 100%; background: #6200ee; color: white; border: none; padding: 12px; border-radius: 8px; font-weight: bold; font-size: 1rem; cursor: pointer; }}
  </style>
</head>
<body>
  <div class="app-bar">📱 Tarvo Mobile WebApp</div>
  <div class="content">
    <div class="card">
      <h3>🚀 Aplikasi Siap Distribusi (Android / iOS / Desktop)</h3>
      <p>Aplikasi ini dikemas secara otomatis dari kode sumber Tarvo-Lang.</p>
    </div>
    <div class="card">
      <h4>Kode Sumber Termasuk:</h4>
      <pre style="color: #03dac6; overflow-x: auto;">{1}</pre>
    </div>
    <button onclick="kirimEventNative()">Kirim Event ke Native Bridge</button>
  </div>
  <script>
    function kirimEventNative() {{
      alert("Pesan dikirim melalui Tarvo Mobile Bridge!");
    }}
  </script>
</body>
</html>)PAGE";
    return fmt::format(kPage, html_escape(app_name), html_escape(source));
}

}  // namespace

Result<std::string, ControlFlow> bundle_standalone(const std::string& source_path,
                                                   const std::optional<std::string>& output) {
    // The steps run in order: read, parse, emit, write. TRY returns the first failure, so nothing
    // is written unless emitting succeeded.
    std::string source = TRY(bundle_read_source(source_path));
    ParseResult<Program> parsed = parse_source(source);
    // A parse failure becomes a syntax-error ControlFlow unchanged, unlike the reader and writer
    // failures, which are wrapped at 1:1.
    if (!parsed.is_ok()) return Err(ControlFlow::from_syntax_error(parsed.release_error()));
    RustEmitter emitter = rust_emitter_new();
    std::string rust = TRY(rust_emit_program(emitter, parsed.value()));
    // Without an output path the file is named from the source's stem, relative to the current
    // directory: "games/pong.trv" gives "pong_bundle.rs".
    const std::string path = output.value_or(fmt::format("{}_bundle.rs", fs::path(source_path).stem().string()));
    std::string text =
        "/* === Tarvo-Lang Standalone Native / Mobile Bundle === */\n/* Generated automatically by 'tarvo kemas' */\n\n";
    text += rust;
    auto written = write_text_file(path, text);
    if (!written.is_ok()) return Err(bundle_error(fmt::format("Gagal menulis bundle: {}", written.error())));
    return path;
}

Result<std::string, ControlFlow> bundle_mobile_webview(const std::string& app_name, const std::string& source_path,
                                                       const std::string& folder) {
    // The folder is created, parents included, before the source is read. A folder that already
    // exists does not set ec and is not an error.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Err(bundle_error(fmt::format("Gagal membuat folder output: {}", ec.message())));
    std::string source = TRY(bundle_read_source(source_path));
    // The page always goes to index.html inside the chosen folder.
    const std::string path = (fs::path(folder) / "index.html").string();
    auto written = write_text_file(path, bundle_mobile_page(app_name, source));
    if (!written.is_ok()) return Err(bundle_error(fmt::format("Gagal menulis index.html: {}", written.error())));
    return path;
}

void run_bundle_command(const std::string& source_path, const std::optional<std::string>& output, bool mobile) {
    // The stem serves as both the app name and the default folder: "app.trv" gives the title "app"
    // and the folder "app_mobile_app".
    const std::string stem = fs::path(source_path).stem().string();
    if (mobile) {
        fmt::print("📱 Mengemas aplikasi Tarvo untuk Mobile/Webview: {}\n", source_path);
        auto page = bundle_mobile_webview(stem, source_path, output.value_or(fmt::format("{}_mobile_app", stem)));
        if (page.is_ok()) {
            fmt::print("🎉 Mobile Package berhasil dibuat di: {}\n", page.value());
        } else {
            // stdout is flushed before the error is written, so the progress line comes before the
            // failure when both streams share one terminal.
            std::fflush(stdout);
            fmt::print(stderr, "❌ Gagal mengemas mobile app: {}\n", control_flow_display_fmt(page.error()));
        }
        return;
    }
    fmt::print("📦 Mengemas aplikasi Tarvo menjadi Single Standalone Executable Source: {}\n", source_path);
    auto bundle = bundle_standalone(source_path, output);
    if (bundle.is_ok()) {
        fmt::print("🎉 Standalone Bundle berhasil dibuat di: {}\n", bundle.value());
    } else {
        std::fflush(stdout);
        fmt::print(stderr, "❌ Gagal mengemas standalone: {}\n", control_flow_display_fmt(bundle.error()));
    }
}

}  // namespace tarvo
