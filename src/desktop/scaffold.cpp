// A new desktop project: the manifest, a backend program, the page with its
// IPC helper, style and sample data, and the security lock over them.
#include <fmt/format.h>

#include "desktop/bundle.hpp"

namespace tarvo::desktop {

namespace {

// Written to the manifest's backend entry. It defines the function `sapa`, which the page script
// calls over /ipc by that name, and `jumlahkan`, and it prints one call of `sapa` when run.
constexpr std::string_view kBackend =
    "// Logika backend aplikasi desktop: fungsi-fungsi yang dipanggil halaman\n"
    "// melalui jembatan IPC.\n"
    "\n"
    "fungsi sapa(nama) {\n"
    "    kembalikan \"Halo, \" + nama + \"! Salam dari backend Tarvo.\"\n"
    "}\n"
    "\n"
    "fungsi jumlahkan(a, b) {\n"
    "    kembalikan a + b\n"
    "}\n"
    "\n"
    "cetak(sapa(\"Desktop\"))\n";

// The Content-Security-Policy `default-src 'self'` lets the page load only from its own origin, so
// the stylesheet here and the script in the tail are linked by relative paths under assets/.
constexpr std::string_view kPageHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"id\">\n"
    "<head>\n"
    "  <meta charset=\"utf-8\">\n"
    "  <meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\">\n"
    "  <title>Aplikasi Desktop Tarvo</title>\n"
    "  <link rel=\"stylesheet\" href=\"assets/style.css\">\n"
    "</head>\n"
    "<body>\n"
    "  <h1>Aplikasi Desktop Tarvo</h1>\n";

// This body holds the `pesan` paragraph and the `tombol-sapa` button that kScript looks up by id.
constexpr std::string_view kStandardBody =
    "  <p id=\"pesan\">Menunggu backend...</p>\n"
    "  <button id=\"tombol-sapa\">Sapa Backend</button>\n";

// Used for the "gpu_canvas" mode. It has no button, so the script's `if (tombol)` test skips
// attaching the click handler.
constexpr std::string_view kCanvasBody = "  <canvas id=\"kanvas\" width=\"800\" height=\"600\"></canvas>\n";

// The script is loaded at the end of the body, so the elements it looks up by id already exist
// when it runs.
constexpr std::string_view kPageTail =
    "  <script src=\"assets/app.js\"></script>\n"
    "</body>\n"
    "</html>\n";

// `panggil` posts JSON {metode, argumen} to /ipc, with an undefined argument sent as null. The
// token header falls back to an empty string when `window.__TARVO_IPC_TOKEN__` is unset. The call
// throws `galat` when `sukses` is false and otherwise returns `data`.
constexpr std::string_view kScript =
    "// Jembatan IPC halaman: memanggil metode backend dan mengembalikan datanya.\n"
    "async function panggil(metode, argumen) {\n"
    "  const respons = await fetch('/ipc', {\n"
    "    method: 'POST',\n"
    "    headers: {\n"
    "      'Content-Type': 'application/json',\n"
    "      'X-Tarvo-IPC-Token': window.__TARVO_IPC_TOKEN__ || ''\n"
    "    },\n"
    "    body: JSON.stringify({ metode: metode, argumen: argumen === undefined ? null : argumen })\n"
    "  });\n"
    "  const hasil = await respons.json();\n"
    "  if (!hasil.sukses) throw new Error(hasil.galat);\n"
    "  return hasil.data;\n"
    "}\n"
    "\n"
    "const tombol = document.getElementById('tombol-sapa');\n"
    "if (tombol) {\n"
    "  tombol.addEventListener('click', async () => {\n"
    "    const pesan = document.getElementById('pesan');\n"
    "    try {\n"
    "      pesan.textContent = await panggil('sapa', { nama: 'Desktop' });\n"
    "    } catch (galat) {\n"
    "      pesan.textContent = galat.message;\n"
    "    }\n"
    "  });\n"
    "}\n";

constexpr std::string_view kStyle =
    "body {\n"
    "  font-family: system-ui, sans-serif;\n"
    "  margin: 2rem;\n"
    "  background: #f5f7fa;\n"
    "  color: #1f2933;\n"
    "}\n"
    "\n"
    "canvas {\n"
    "  display: block;\n"
    "  background: #000;\n"
    "}\n";

constexpr std::string_view kSampleData =
    "{\n"
    "  \"produk\": [\n"
    "    { \"id\": 1, \"nama\": \"Kopi Susu\", \"harga\": 18000 },\n"
    "    { \"id\": 2, \"nama\": \"Teh Manis\", \"harga\": 8000 }\n"
    "  ]\n"
    "}\n";

// True only for an existing folder with at least one entry. An error on either check sets `ec` and
// counts as empty, so a missing folder is not treated as taken.
bool holds_entries(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && fs::directory_iterator(folder, ec) != fs::directory_iterator();
}

}  // namespace

Result<std::string, std::string> desktop_cli_new(const std::string& nama, const std::optional<std::string>& output,
                                                 const std::string& template_name) {
    // With `nama` "toko" and no output, the folder is "./toko".
    const fs::path folder = fs::path(output.value_or(".")) / nama;
    // A folder that exists but is empty is accepted and filled.
    if (holds_entries(folder))
        return Err(scaffold_error(fmt::format("Direktori target '{}' sudah ada dan tidak kosong.", folder.string()))
                       .display());
    DesktopConfig config;
    config.name = nama;
    config.mode = template_mode(template_name);
    // The name must read back from the manifest it is written to.
    auto checked = parse_desktop_config(desktop_config_json(config));
    // This round trip rejects a name the manifest parser would refuse, before any folder or file
    // is created.
    if (!checked.is_ok()) return Err(scaffold_error(checked.error()).display());

    const std::string page = std::string(kPageHead) +
                             std::string(config.mode == "gpu_canvas" ? kCanvasBody : kStandardBody) +
                             std::string(kPageTail);
    // The manifest must stay first: the lock below skips exactly the first entry.
    std::vector<ProjectFile> files = {
        {std::string(kManifestFile), desktop_config_json(config), false},
        {config.backend_entry, std::string(kBackend), false},
        {config.frontend_dir + "/index.html", page, false},
        {config.frontend_dir + "/assets/app.js", std::string(kScript), false},
        {config.frontend_dir + "/assets/style.css", std::string(kStyle), false},
        {config.frontend_dir + "/data/contoh.json", std::string(kSampleData), false},
    };
    std::error_code ec;
    // Creates the missing parent folders too, and succeeds when the folder already exists.
    fs::create_directories(folder, ec);
    if (ec) return Err(scaffold_error(fmt::format("{}: {}", folder.string(), ec.message())).display());
    auto written = write_files(folder, files);
    if (!written.is_ok()) return Err(scaffold_error(written.error().detail).display());
    // Covers the backend program and the four frontend files. It leaves out the manifest, and the
    // lock does not cover itself.
    std::vector<ProjectFile> locked(files.begin() + 1, files.end());
    // The lock is written last and built from the same in-memory contents just written, so it
    // describes those files as they are on disk.
    auto lock = write_files(folder, {{std::string(kLockFile), security_lock_json(locked), false}});
    if (!lock.is_ok()) return Err(scaffold_error(lock.error().detail).display());
    return folder.string();
}

}  // namespace tarvo::desktop
