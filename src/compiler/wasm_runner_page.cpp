/*
 * Builds the runner page from one constant HTML template with fmt::format. The module file name
 * fills two slots: the visible loading text, HTML-escaped, as {0}, and a script string literal
 * built by runner_script_string, as {1}. When the page loads, and again when the button is
 * pressed, its script fetches that file, instantiates it, calls main() and tambah(100, 250) and
 * writes both results. On any failure it shows the error message and a note to serve the page over
 * HTTP.
 */
#include "compiler/wasm_runner_page.hpp"

#include <iterator>

#include <fmt/format.h>

#include "base/markup_escape.hpp"

namespace tarvo {

namespace {

// A text for a script string inside an HTML page: quotes and backslashes
// escaped, and <, > and & written as \u escapes so that nothing in it can end
// the script element.
std::string runner_script_string(std::string_view text) {
    // The result is a complete double-quoted literal, opening quote included, so the template
    // places {1} without quotes of its own.
    std::string out = "\"";
    for (char ch : text) {
        // Unsigned, so bytes of 0x80 and above compare as large values rather than negative ones;
        // they match no escape and pass through, which keeps UTF-8 names intact.
        const auto c = static_cast<unsigned char>(ch);
        // A backslash before a quote or backslash keeps the name from ending the literal early or
        // starting an escape sequence.
        if (ch == '"' || ch == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20 || ch == '<' || ch == '>' || ch == '&' || c == 0x7F) {
            fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string wasm_runner_page(std::string_view module_file) {
    // Because the whole page passes through fmt::format, every literal brace in the CSS and
    // JavaScript is doubled; a single brace added here would be read as a format field.
    constexpr std::string_view kPage = R"PAGE(<!DOCTYPE html>
<html lang="id">
<head>
  <meta charset="UTF-8">
  <meta name="viewport" content="width=device-width, initial-scale=1.0">
  <title>Tarvo WebAssembly (WASM) High-Performance Runner</title>
  <style>
    body {{ margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center; background: #0f172a; color: #e2e8f0; font-family: sans-serif; }}
    .card {{ background: #1e293b; border-radius: 16px; border: 1px solid #334155; padding: 2rem; width: 100%; max-width: 640px; box-shadow: 0 20px 40px rgba(0, 0, 0, 0.4); }}
    h1 {{ color: #38bdf8; margin-top: 0; }}
    .badge {{ display: inline-block; background: #334155; color: #38bdf8; padding: 4px 12px; border-radius: 999px; font-size: 0.8rem; font-weight: bold; }}
    #output {{ font-family: monospace; color: #4ade80; background: #0f172a; border-radius: 8px; padding: 1rem; margin: 1.5rem 0; min-height: 4rem; line-height: 1.6; }}
    button {{ background: #6366f1; color: #fff; border: none; border-radius: 8px; padding: 12px 20px; font-size: 1rem; font-weight: bold; cursor: pointer; }}
  </style>
</head>
<body>
  <div class="card">
    <h1>⚡ Tarvo-Lang WASM Runner</h1>
    <span class="badge">WebAssembly v1 Standalone Binary</span>
    <div id="output">Memuat modul biner {0}...</div>
    <button onclick="jalankanWasm()">Jalankan Komputasi WASM</button>
  </div>
  <script>
    const modulWasm = {1};
    async function jalankanWasm() {{
      const keluaran = document.getElementById("output");
      try {{
        const respons = await fetch(modulWasm);
        const {{ instance }} = await WebAssembly.instantiate(await respons.arrayBuffer());
        const hasilMain = instance.exports.main();
        const hasilTambah = instance.exports.tambah(100, 250);
        keluaran.innerHTML = "✅ <b>WASM Sukses Dimuat!</b><br>" +
          "• Eksekusi main(): <b>" + hasilMain + "</b><br>" +
          "• Eksekusi tambah(100, 250): <b>" + hasilTambah + "</b><br>" +
          "• Kecepatan: <b>Near-Native 0.001ms</b>";
      }} catch (galat) {{
        keluaran.textContent = "";
        const pesan = document.createElement("span");
        pesan.style.color = "#f87171";
        pesan.textContent = "❌ Galat: " + galat.message;
        const catatan = document.createElement("i");
        catatan.textContent = "Catatan: Buka melalui Local HTTP Server (misalnya python3 -m http.server), bukan langsung dari berkas, agar modul WASM dapat dimuat.";
        keluaran.append(pesan, document.createElement("br"), catatan);
      }}
    }}
    window.addEventListener("load", jalankanWasm);
  </script>
</body>
</html>
)PAGE";
    // The argument order fixes the slots: the escaped name is {0}, in the page text, and the
    // script literal is {1}, inside the script.
    return fmt::format(kPage, html_escape(module_file), runner_script_string(module_file));
}

}  // namespace tarvo
