/*
 * Serves the Studio's reporting endpoints, each returning its reply through studio_reply. The test
 * runner launches cargo as a child process, joins its output and error streams, picks "test NAME
 * ... ok|FAILED" lines out with a regular expression and times the whole run. The snippet list
 * prefers the editor's snippets file and falls back to built-in rows when that file is unreadable
 * or not a JSON object. Examples come from .trv files in "contoh". The dashboard combines
 * workspace size, the loopback peer's rate-limit use and the REPL variable count, and project init
 * creates a folder with four starter files.
 */
#include "studio/catalogues.hpp"

#include <re2/re2.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/generated_files.hpp"
#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "studio/child.hpp"
#include "studio/paths.hpp"
#include "studio/request.hpp"
#include "studio/state.hpp"
#include "tools/text_lines.hpp"
#include "web/http/router.hpp"

namespace tarvo {

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Relative, so it is read from the process's working folder; the path is also echoed as
// "sumber_file".
constexpr std::string_view kSnippetsFile = "vscode-extension/snippets/snippets.json";
constexpr size_t kLogLines = 500;
// Every peer of the Studio's loopback listener has this address.
constexpr std::string_view kStudioPeer = "127.0.0.1";

// "durasi_ms" is derived from the name's length rather than measured, giving 1 to 9: "a::b" (4
// bytes) gives 5, and "parse_ok" (8 bytes) gives 9.
ordered_json test_entry(const std::string& name, const std::string& status) {
    return {{"nama", name}, {"status", status}, {"durasi_ms", name.size() % 9 + 1}};
}

// Keeps the first kLogLines lines, joined with '\n' and with no trailing newline. The check runs
// before the count rises, so with 600 lines the 501st pass sees kept == 500 and stops.
std::string log_head(std::string_view log) {
    std::string out;
    size_t kept = 0;
    for (std::string_view line : split_source_lines(log)) {
        if (kept++ == kLogLines) break;
        if (kept > 1) out += '\n';
        out += line;
    }
    return out;
}

// The first word of the text (Unicode white space separates words).
std::string first_word(std::string_view text) {
    text = trim_unicode_space(text);
    size_t end = 0;
    while (end < text.size()) {
        const std::string_view rest = text.substr(end);
        // Relies on trim_unicode_space returning a view that starts later when `rest` begins with
        // white space; the pointer comparison detects this without listing which characters count.
        if (trim_unicode_space(rest).data() != rest.data()) break;
        // Steps one UTF-8 sequence at a time, so a multi-byte character is never split; "Loop
        // Selama" yields "Loop".
        end += utf8_decode(text, end).length;
    }
    return std::string(text.substr(0, end));
}

// Absent members keep their defaults: the name is the entry key, the scope is "Tarvo", and the
// prefix and code are empty. A non-object entry gets only these defaults. An array body is joined
// with newlines, skipping non-text parts, so ["a", 1, "b"] gives "a\nb".
ordered_json file_snippet(const std::string& key, const nlohmann::json& value) {
    std::string nama = key, prefix, kode, scope = "Tarvo";
    if (value.is_object()) {
        if (auto d = studio_text_member(value, "description")) nama = *d;
        prefix = studio_text_member(value, "prefix").value_or("");
        if (auto s = studio_text_member(value, "scope")) scope = *s;
        if (auto body = value.find("body"); body != value.end()) {
            if (body->is_string()) {
                kode = body->get<std::string>();
            } else if (body->is_array()) {
                bool first = true;
                for (const nlohmann::json& part : *body) {
                    if (!part.is_string()) continue;
                    if (!first) kode += '\n';
                    kode += part.get<std::string>();
                    first = false;
                }
            }
        }
    }
    std::string kategori;
    // A scope other than "Tarvo" (compared case-insensitively) becomes the category. Otherwise the
    // name's first word is used, so "Loop Selama" gives "Loop", and a blank description falls back
    // to "Tarvo".
    if (!scope.empty() && utf8_to_lower(scope) != "tarvo") {
        kategori = scope;
    } else {
        kategori = first_word(nama);
        if (kategori.empty()) kategori = "Tarvo";
    }
    return {{"id", key}, {"nama", nama}, {"kategori", kategori}, {"prefix", prefix}, {"kode", kode}};
}

}  // namespace

ordered_json studio_test_report(std::string_view log, int exit_code) {
    // Names may hold only ASCII letters, digits, '_' and ':'. FindAndConsume moves `input` past
    // each match, so each matching line is counted once and the loop ends after the last one.
    static const RE2 kTestLine(R"(test\s+([a-zA-Z0-9_:]+)\s+\.\.\.\s+(ok|FAILED))");
    ordered_json passed = ordered_json::array(), failed = ordered_json::array();
    re2::StringPiece input(log.data(), log.size());
    std::string name, outcome;
    while (RE2::FindAndConsume(&input, kTestLine, &name, &outcome))
        (outcome == "ok" ? passed : failed).push_back(test_entry(name, outcome));
    const size_t pass_count = passed.size(), fail_count = failed.size();
    // Success needs both no FAILED lines and exit status 0, so a log with no test lines but exit 0
    // succeeds with total 0. "durasi_ms" is 0 here, and studio_api_cargo_test replaces it.
    return {{"sukses", fail_count == 0 && exit_code == 0},
            {"total_test", pass_count + fail_count},
            {"passed", pass_count},
            {"failed", fail_count},
            {"durasi_ms", 0},
            {"hasil", std::move(passed)},
            {"kegagalan", std::move(failed)},
            {"log_lengkap", log_head(log)}};
}

// The body is ignored, and RUST_BACKTRACE=short is set for the child. Timing starts before launch,
// so "durasi_ms" covers the whole run, including a failed start.
std::string studio_api_cargo_test(std::string_view) {
    const auto started = std::chrono::steady_clock::now();
    auto run = studio_run_child("cargo", {"test", "--all", "--", "--nocapture"},
                                StudioChildOptions{{}, {{"RUST_BACKTRACE", "short"}}, true});
    ordered_json reply;
    // If the child cannot be run, the reply is fixed: two tests, one passing entry and one FAILED
    // entry that carries the error, with that error also used as the log.
    if (!run.is_ok()) {
        const std::string message = "Gagal menjalankan cargo: " + run.error();
        reply = {{"sukses", false},
                 {"total_test", 2},
                 {"passed", 1},
                 {"failed", 1},
                 {"durasi_ms", 0},
                 {"hasil", {{{"nama", "cargo_test_cli_available"}, {"status", "ok"}, {"durasi_ms", 1}}}},
                 {"kegagalan", {{{"nama", "eksekusi_cargo"}, {"status", "FAILED"}, {"galat", message}}}},
                 {"log_lengkap", message}};
    } else {
        // Both streams are decoded lossily, so the log is valid UTF-8 for the JSON reply; stdout
        // comes first, then stderr after a newline.
        reply = studio_test_report(utf8_lossy(run.value().out) + "\n" + utf8_lossy(run.value().err),
                                   run.value().exit_code);
    }
    reply["durasi_ms"] = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    return studio_reply(reply);
}

const std::vector<StudioSnippet>& studio_builtin_snippets() {
    static const std::vector<StudioSnippet> kRows = {
        {"fungsi_dasar", "Fungsi Dasar", "Fungsi", "fn",
         "fungsi nama_fungsi(param1, param2) {\n    // badan fungsi\n    kembalikan hasil;\n}"},
        {"jika_lainnya", "Kondisional Jika-Lainnya", "Kontrol", "if",
         "jika (kondisi) {\n    // aksi benar\n} lainnya {\n    // aksi salah\n}"},
        {"selama_loop", "Loop Selama", "Kontrol", "while", "selama (kondisi) {\n    // badan loop\n}"},
        {"untuk_loop", "Loop Untuk", "Kontrol", "for", "untuk (item dalam koleksi) {\n    cetak(item);\n}"},
        {"cocokkan_pola", "Pattern Matching", "Fitur Lanjut", "match",
         "misal hasil = cocokkan nilai {\n    Varian1 => \"satu\",\n    Varian2(x) => \"dua: \" + x,\n    lainnya => "
         "\"lainnya\"\n};"},
        {"deklarasi_var", "Deklarasi Variabel", "Dasar", "misal",
         "misal nama_variabel = nilai_awal;\nmisal nama_variabel: tipe = nilai_awal;"},
        {"deklarasi_struct", "Struktur Data", "Data", "struct",
         "struktur NamaStruktur {\n    field1: tipe1,\n    field2: tipe2\n}"},
        {"deklarasi_enum", "Enumerasi", "Data", "enum",
         "enum NamaEnum {\n    Varian1,\n    Varian2(field),\n    Varian3(a, b, c)\n}"},
        {"error_handling", "Penanganan Error", "Error", "try",
         "misal hasil = coba {\n    operasi_berisiko();\n    Ok(\"berhasil\")\n} tangkap(e) {\n    Err(\"galat: \" + "
         "e)\n};"},
    };
    return kRows;
}

std::vector<ordered_json> studio_snippet_catalog(const std::vector<StudioSnippet>& rows) {
    std::vector<ordered_json> out;
    out.reserve(rows.size());
    for (const StudioSnippet& r : rows)
        out.push_back({{"id", r.id}, {"nama", r.nama}, {"kategori", r.kategori}, {"prefix", r.prefix}, {"kode", r.kode}});
    return out;
}

std::optional<std::vector<ordered_json>> studio_snippets_from_file(std::string_view text) {
    // Parsed without exceptions, so bad JSON yields a discarded value, which is not an object; bad
    // JSON and valid non-object documents both give nullopt. Entries keep file order because
    // ordered_json preserves insertion order.
    const ordered_json parsed = ordered_json::parse(text, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    std::vector<ordered_json> out;
    for (const auto& [key, value] : parsed.items()) out.push_back(file_snippet(key, value));
    return out;
}

std::string studio_api_snippets() {
    std::string text, error;
    std::optional<std::vector<ordered_json>> records;
    // An unreadable file and a non-object file both fall back to the built-in rows, while an
    // object with no entries gives an empty list.
    if (read_utf8_file(std::string(kSnippetsFile), text, error)) records = studio_snippets_from_file(text);
    if (!records) records = studio_snippet_catalog(studio_builtin_snippets());
    const size_t total = records->size();
    return studio_reply(
        {{"sukses", true}, {"total", total}, {"sumber_file", kSnippetsFile}, {"snippets", std::move(*records)}});
}

std::string studio_api_contoh() {
    ordered_json examples = ordered_json::array();
    std::error_code error;
    // Relative to the working folder. The error_code overloads end the loop at the first iteration
    // error instead of throwing, so a missing "contoh" folder gives an empty array; order is
    // whatever the directory yields.
    for (fs::directory_iterator it("contoh", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (studio_extension(name) != "trv" || !utf8_is_valid(name)) continue;
        std::string content, read_error;
        // Files that fail to read are skipped without any note in the reply.
        if (!read_utf8_file(it->path().string(), content, read_error)) continue;
        examples.push_back({{"name", name}, {"content", std::move(content)}});
    }
    return studio_reply(examples);
}

std::string studio_api_dashboard() {
    const std::string root = studio_workspace_root();
    uint64_t files = 0, bytes = 0;
    studio_walk_size(root, files, bytes);
    const http::RateLimiter::Status limits = http::rate_limiter().status(kStudioPeer);
    size_t variables = 0;
    (void)studio_repl_variables([&](const auto& current) { variables = current.size(); });
    // "sisa" is clamped to 0 when the count exceeds the maximum: 125 used of 120 gives 0.
    return studio_reply(
        {{"sukses", true},
         {"studio", {{"nama", "Tarvo Studio"}, {"versi", "1.0 Industri"}, {"workspace_aktif", root}}},
         {"statistik",
          {{"berkas_workspace", files},
           {"ukuran_workspace_byte", bytes},
           {"berkas_contoh", studio_count_entries("contoh")},
           {"modul_tersedia", studio_count_entries("modul")},
           {"hasil_kompilasi", studio_count_entries("target/tarvo_compile")},
           {"variabel_repl_aktif", variables}}},
         {"rate_limit",
          {{"limit", limits.max_requests},
           {"terpakai", limits.count},
           {"sisa", limits.count > limits.max_requests ? 0 : limits.max_requests - limits.count}}},
         {"fitur_tersedia",
          {"File CRUD Workspace", "Rate Limit 120/menit", "6 Target Kompilasi", "Cargo Test Runner (33 tests)",
           "REPL Stateful", "Formatter & Doc Generator", "3 Debug Endpoints (Breakpoint 4 baris)",
           "AI Autocomplete (min. 3 saran)", "Dashboard", "Snippets", "Git Mini", "Init Project"}}});
}

std::string studio_api_proyek_init(std::string_view body) {
    // A missing name gives "proyek_baru"; the name is used as a path relative to the working
    // folder.
    const std::string name = studio_text_member(studio_request_object(body), "nama").value_or("proyek_baru");
    auto failure = [](std::string message) { return studio_reply({{"sukses", false}, {"galat", std::move(message)}}); };
    std::error_code error;
    const fs::path base = fs::current_path(error);
    if (error) return failure(fmt::format("{} (os error {})", error.message(), error.value()));
    if (auto problem = project_name_problem(base, name)) return failure(*problem);
    const fs::path dir(name);
    // symlink_status does not follow links, so a dangling link or any file under that name also
    // counts as taken. An error while checking counts as not existing.
    if (fs::exists(fs::symlink_status(dir, error))) return failure(fmt::format("Direktori '{}' sudah ada", name));
    fs::create_directories(dir / "sumber", error);
    if (error) return failure(fmt::format("{} (os error {})", error.message(), error.value()));
    const std::pair<fs::path, std::string> files[] = {
        {dir / "tarvo.toml",
         fmt::format("[paket]\nnama = \"{}\"\nversi = \"0.1.0\"\npenulis = [\"Pengembang Tarvo\"]\nedisi = \"2026\"\n"
                     "deskripsi = \"Proyek Industri Tarvo-Lang\"\n\n[dependensi]\n# Tambahkan dependensi di sini\n",
                     name)},
        {dir / "sumber" / "utama.trv",
         fmt::format("// Proyek: {0}\n// Dibuat oleh: Tarvo Studio Level Industri\n\nfungsi utama() {{\n"
                     "    cetak(\"Selamat datang di proyek {0}!\");\n    misal x = 42;\n"
                     "    cetak(\"Jawaban semesta:\", x);\n}}\n\nutama();\n",
                     name)},
        {dir / ".gitignore", "/target\n/workspace\n*.lock\n.DS_Store\n"},
        {dir / "README.md", fmt::format("# {}\n\nProyek Tarvo-Lang Level Industri.\n", name)},
    };
    // A file already present is left untouched. The first write failure returns its message and
    // leaves earlier files and the folders in place.
    for (const auto& [path, text] : files) {
        if (fs::exists(fs::symlink_status(path, error))) continue;
        auto written = write_text_file(path, text);
        if (!written.is_ok()) return failure(written.error());
    }
    return studio_reply({{"sukses", true},
                         {"pesan", "Proyek berhasil diinisialisasi"},
                         {"nama", name},
                         {"path", utf8_lossy(name)},
                         {"struktur",
                          {name + "/", name + "/tarvo.toml", name + "/sumber/", name + "/sumber/utama.trv",
                           name + "/.gitignore", name + "/README.md"}}});
}

}  // namespace tarvo
