// The code-generating commands and the bundler as the driver runs them: the
// files they write, their default names, and the pages that carry outside
// text.
#include <gtest/gtest.h>

#include <algorithm>

#include "../tools/tool_folder.hpp"
#include "cli/commands/compile_commands.hpp"
#include "compiler/wasm_runner_page.hpp"
#include "compiler/rust_emitter.hpp"
#include "lang/parser.hpp"

namespace tarvo {
namespace compile_commands_test {

using testing_support::ToolFolder;

// The fixture adds nothing of its own; write, read, run and dir_ used below all come from
// ToolFolder.
class CompileCommands : public ToolFolder {};

// Both sources hold one empty function, so every command here should succeed; the "prog" case
// shows that a source with no extension still gets ".bpf.c" appended to its full name.
TEST_F(CompileCommands, DefaultOutputPaths) {
    write("prog", "fungsi f(x) {}\n");
    write("app.trv", "fungsi f(x) {}\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;
    } cases[] = {
        {{"ebpf", "prog"}, {"prog.bpf.c"}},
        {{"ebpf", "app.trv"}, {"app.bpf.c"}},
        {{"gpu", "app.trv"}, {"app.wgsl"}},
        {{"wasm", "app.trv"}, {"app.wasm", "app.html"}},
        {{"wasm", "app.trv", "-o", "keluar.wasm"}, {"keluar.wasm", "keluar.html"}},
        {{"emit", "app.trv"}, {}},
        {{"llvm", "app.trv"}, {}},
    };
    // Files written by earlier cases stay in the folder, so each case compares against its own
    // starting count rather than a fixed number.
    for (const Case& c : cases) {
        const auto before = std::distance(std::filesystem::directory_iterator(dir_), {});
        Run r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
        for (const std::string& f : c.files) EXPECT_TRUE(std::filesystem::exists(dir_ / f)) << f;
        // Equal counts mean the command wrote exactly the listed files and nothing else; for
        // example "wasm app.trv" adds two entries (app.wasm, app.html), while emit and llvm add
        // none.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), before + std::ssize(c.files))
            << c.args[0];
    }
    // The page beside an "-o" module refers to the module by the chosen output name, not by the
    // source's stem.
    EXPECT_NE(read("keluar.html").find("const modulWasm = \"keluar.wasm\";"), std::string::npos);
}

TEST_F(CompileCommands, RunnerPageEscapesTheModuleName) {
    const std::string page = wasm_runner_page("a\"</script><b>.wasm");
    EXPECT_NE(page.find("Memuat modul biner a&quot;&lt;/script&gt;&lt;b&gt;.wasm..."), std::string::npos);
    EXPECT_NE(page.find("const modulWasm = \"a\\\"\\u003c/script\\u003e\\u003cb\\u003e.wasm\";"), std::string::npos);
    EXPECT_EQ(page.find("</script><b>"), std::string::npos);
    for (std::string_view text : {"<title>Tarvo WebAssembly (WASM) High-Performance Runner</title>",
                                  "⚡ Tarvo-Lang WASM Runner", "WebAssembly v1 Standalone Binary",
                                  "Jalankan Komputasi WASM", "instance.exports.tambah(100, 250)",
                                  "Catatan: Buka melalui Local HTTP Server"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

// The bundle is a fixed two-line header followed by the Rust emitter's output for the parsed
// source, so the expected text is rebuilt from the same emitter.
TEST_F(CompileCommands, StandaloneBundleIsHeaderAndRustSource) {
    const std::string source = "fungsi f(a) { kembalikan a }\ncetak(f(2))\n";
    write("app.trv", source);
    Run r = run({"kemas", "app.trv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "📦 Mengemas aplikasi Tarvo menjadi Single Standalone Executable Source: app.trv\n"
              "🎉 Standalone Bundle berhasil dibuat di: app_bundle.rs\n");
    RustEmitter emitter = rust_emitter_new();
    EXPECT_EQ(read("app_bundle.rs"),
              "/* === Tarvo-Lang Standalone Native / Mobile Bundle === */\n"
              "/* Generated automatically by 'tarvo kemas' */\n\n" +
                  rust_emit_program(emitter, parse_source(source).value()).value());

    write("rusak.trv", "cetak(\n");
    r = run({"kemas", "rusak.trv", "-o", "rusak.rs"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "❌ Gagal mengemas standalone: Galat Sintaks [baris 2, kolom 1]: Ekspresi tidak terduga ''\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "rusak.rs"));
}

TEST_F(CompileCommands, MobilePageEscapesNameAndSource) {
    const std::string source = "cetak(\"</pre><script>alert(1)</script>\") & 'x'\n";
    write("a<b.trv", source);
    Run r = run({"kemas", "a<b.trv", "--mobile"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "📱 Mengemas aplikasi Tarvo untuk Mobile/Webview: a<b.trv\n"
                     "🎉 Mobile Package berhasil dibuat di: a<b_mobile_app/index.html\n");
    const std::string page = read("a<b_mobile_app/index.html");
    // The page template has 33 newlines of its own, and the source's trailing newline inside the
    // pre block adds the 34th.
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 33 + 1);  // 34 lines, the source adds one
    EXPECT_NE(page.find("  <title>a&lt;b (Tarvo Mobile App)</title>\n"), std::string::npos);
    EXPECT_NE(page.find("<pre style=\"color: #03dac6; overflow-x: auto;\">cetak(&quot;&lt;/pre&gt;&lt;script&gt;"
                        "alert(1)&lt;/script&gt;&quot;) &amp; &#39;x&#39;\n</pre>"),
              std::string::npos);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"id\">\n"));
    EXPECT_TRUE(page.ends_with("  </script>\n</body>\n</html>"));

    // A missing source still exits with 0, but the "keluar" folder exists afterwards, so it is
    // created before the read fails.
    r = run({"kemas", "hilang.trv", "-m", "-o", "keluar"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "❌ Gagal mengemas mobile app: Galat Runtime [baris 1, kolom 1]: Gagal membaca berkas sumber: No such file "
              "or directory\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "keluar"));
}

// The ui command calls render_html and writes the string it returns to tarvo_app.html with no
// wrapping.
TEST_F(CompileCommands, UiWritesTheRenderedText) {
    write("ui.trv", "fungsi render_html() { kembalikan \"<p>hai</p>\" }\n");
    Run r = run({"ui", "ui.trv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read("tarvo_app.html"), "<p>hai</p>");

    // The page from the first run is removed so that its absence below proves a non-string result
    // writes nothing and prints nothing.
    std::filesystem::remove(dir_ / "tarvo_app.html");
    write("angka.trv", "fungsi render_html() { kembalikan 42 }\n");
    r = run({"ui", "angka.trv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "tarvo_app.html"));
}

}  // namespace compile_commands_test
}  // namespace tarvo
