// The manifest reader (defaults, kinds, unknown keys, names and paths that
// would leave their folder) and the order of the audit's findings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "desktop/bundle.hpp"
#include "desktop/desktop_config.hpp"

namespace tarvo::desktop {
namespace {

// An empty object yields every default: the name, version, entry path and frontend folder, port 0
// and standard mode. All four security switches are on, and there are fourteen permission patterns
// in the listed order.
TEST(DesktopManifest, DefaultsForMissingKeys) {
    auto c = parse_desktop_config("{}");
    ASSERT_TRUE(c.is_ok()) << c.error();
    EXPECT_EQ(c.value().name, "TarvoApp");
    EXPECT_EQ(c.value().version, "1.0.0");
    EXPECT_EQ(c.value().backend_entry, "src/main.trv");
    EXPECT_EQ(c.value().frontend_dir, "ui");
    EXPECT_EQ(c.value().port, 0);
    EXPECT_EQ(c.value().mode, "standard");
    const SecurityConfig& s = c.value().security;
    EXPECT_TRUE(s.require_ipc_token && s.csp_enabled && s.strict_origin && s.asset_integrity_check);
    const std::vector<std::string> permissions = {
        "dokumen.*", "calc.*", "deck.*",    "pdf.*",  "craft.*", "sistem.*", "mailmerge.*",
        "engine.*",  "crdt.*", "openxml.*", "hsm.*", "equation.*", "dsl.*", "impress.*"};
    EXPECT_EQ(s.permissions, permissions);
}

// Given keys replace their defaults, and unknown keys such as ikon and lainnya are skipped
// whatever their value. A partial security object changes only the switches it names, and its
// permissions list replaces the default list rather than adding to it.
TEST(DesktopManifest, ReadsGivenKeysAndIgnoresUnknownOnes) {
    auto c = parse_desktop_config(R"({"name": "Kasir Toko", "version": "2.1", "backend_entry": "app/utama.trv",
        "frontend_dir": "web", "port": 65535, "mode": "gpu_canvas", "ikon": [1, 2],
        "security": {"csp_enabled": false, "permissions": ["calc.*"], "lainnya": null}})");
    ASSERT_TRUE(c.is_ok()) << c.error();
    EXPECT_EQ(c.value().name, "Kasir Toko");
    EXPECT_EQ(c.value().version, "2.1");
    EXPECT_EQ(c.value().backend_entry, "app/utama.trv");
    EXPECT_EQ(c.value().frontend_dir, "web");
    EXPECT_EQ(c.value().port, 65535);
    EXPECT_EQ(c.value().mode, "gpu_canvas");
    EXPECT_FALSE(c.value().security.csp_enabled);
    // require_ipc_token was not given, so it keeps its default of true.
    EXPECT_TRUE(c.value().security.require_ipc_token);
    EXPECT_EQ(c.value().security.permissions, std::vector<std::string>{"calc.*"});
    // What the writer writes reads back the same.
    auto again = parse_desktop_config(desktop_config_json(c.value()));
    ASSERT_TRUE(again.is_ok());
    // Comparing the two written texts checks that writing and reading back loses or alters no
    // field.
    EXPECT_EQ(desktop_config_json(again.value()), desktop_config_json(c.value()));
}

// Each wrong kind or out-of-range value is refused with a message naming the key. port must be a
// whole number from 0 to 65535, so "80", 65536, -1 and 80.5 all fail. Names and versions may not
// hold a folder separator or control character, nor be empty or "..". Entry and frontend paths
// must be relative and stay inside the project.
TEST(DesktopManifest, RefusesOtherKindsAndEscapingTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "isi manifest harus berupa objek JSON"},
        {"{", "teks bukan JSON yang valid"},
        {R"({"name": 5})", "kunci 'name' harus berupa teks"},
        {R"({"version": null})", "kunci 'version' harus berupa teks"},
        {R"({"port": "80"})", "kunci 'port' harus berupa bilangan bulat 0 sampai 65535"},
        {R"({"port": 65536})", "kunci 'port' harus berupa bilangan bulat 0 sampai 65535"},
        {R"({"port": -1})", "kunci 'port' harus berupa bilangan bulat 0 sampai 65535"},
        {R"({"port": 80.5})", "kunci 'port' harus berupa bilangan bulat 0 sampai 65535"},
        {R"({"security": true})", "kunci 'security' harus berupa objek"},
        {R"({"security": {"strict_origin": 1}})", "kunci 'strict_origin' harus berupa boolean"},
        {R"({"security": {"permissions": "*"}})", "kunci 'permissions' harus berupa daftar teks"},
        {R"({"security": {"permissions": ["a", 1]}})", "kunci 'permissions' harus berupa daftar teks"},
        {R"({"name": "../luar"})", "kunci 'name' tidak boleh berisi pemisah folder atau karakter kontrol"},
        {R"({"name": ".."})", "kunci 'name' tidak boleh berisi pemisah folder atau karakter kontrol"},
        {R"({"name": ""})", "kunci 'name' tidak boleh berisi pemisah folder atau karakter kontrol"},
        {R"({"version": "1.0\nDepends: x"})", "kunci 'version' tidak boleh berisi pemisah folder atau karakter kontrol"},
        {R"({"backend_entry": "/etc/passwd"})", "kunci 'backend_entry' harus berupa path relatif di dalam folder proyek"},
        {R"({"frontend_dir": "ui/../../luar"})", "kunci 'frontend_dir' harus berupa path relatif di dalam folder proyek"},
        {R"({"frontend_dir": ""})", "kunci 'frontend_dir' harus berupa path relatif di dalam folder proyek"},
    };
    for (const auto& [json, error] : cases) {
        // Labels any failure with the JSON text that was being parsed.
        SCOPED_TRACE(json);
        auto c = parse_desktop_config(json);
        ASSERT_FALSE(c.is_ok());
        EXPECT_EQ(c.error(), error);
    }
}

// template_mode maps the six listed templates to gpu_canvas and anything else to standard,
// matching case-sensitively, so "Game" gives standard. slug lowercases, turns each run of other
// characters into one hyphen, trims hyphens at both ends and keeps dots, so "  Kasir  Toko v1.2 "
// becomes kasir-toko-v1.2 and "!!!" leaves nothing.
TEST(DesktopManifest, TemplatesAndSlugs) {
    for (const char* gpu : {"wgpu", "game", "skia", "audio", "canvas", "sensor"}) EXPECT_EQ(template_mode(gpu), "gpu_canvas");
    for (const char* other : {"standard", "Game", "lain"}) EXPECT_EQ(template_mode(other), "standard");
    EXPECT_EQ(slug("DEB (Debian/Ubuntu)"), "deb-debian-ubuntu");
    EXPECT_EQ(slug("DMG (macOS Apple Silicon & Intel)"), "dmg-macos-apple-silicon-intel");
    EXPECT_EQ(slug("  Kasir  Toko v1.2 "), "kasir-toko-v1.2");
    EXPECT_EQ(slug("!!!"), "");
}

// Gives each test a fresh, uniquely named folder under the system temp directory, and removes it
// with all its contents afterwards.
class DesktopAudit : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvo-audit-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place and returns null on failure, so root_
        // takes the name only after the folder exists.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    // Writes text into a file under the root, creating any missing parent folders first.
    void write(const std::string& path, const std::string& text) {
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path, std::ios::binary) << text;
    }
    fs::path root_;
};

// Problems appear in a fixed order: manifest, backend entry and frontend page, then the disabled
// IPC token, disabled CSP and wildcard permission. Suggestions list the missing lock first, then
// strict_origin and asset_integrity_check. A project is valid only when it has no problems, so
// suggestions alone never make it invalid.
TEST_F(DesktopAudit, FindingsInTheirOrder) {
    struct Case {
        const char* manifest;  // nullptr: no manifest file
        bool files;            // backend entry, page and lock present
        std::vector<std::string> problems;
        std::vector<std::string> suggestions;
    };
    // Expected whenever the lock file is absent, which in this table is each case without files.
    const std::string no_lock =
        "Berkas 'tarvo_security.lock' belum dibuat. Jalankan 'tarvo desktop bangun' untuk mengunci integritas berkas.";
    // In the last case the wildcard appears twice yet gives one warning, and the missing-file
    // messages use that manifest's backend_entry and frontend_dir. The invalid manifest reports
    // only its parse message, prefixed with the manifest's name.
    const Case cases[] = {
        {"{}", true, {}, {}},
        {nullptr,
         false,
         {"Berkas manifest 'tarvo_desktop.json' tidak ditemukan di root proyek.",
          "Berkas backend entri 'src/main.trv' tidak ditemukan.",
          "Berkas antarmuka utama 'ui/index.html' tidak ditemukan."},
         {no_lock}},
        {"{\"port\": true}",
         true,
         {"Manifest 'tarvo_desktop.json' tidak valid: kunci 'port' harus berupa bilangan bulat 0 sampai 65535"},
         {}},
        {R"({"backend_entry": "app.trv", "frontend_dir": "web",
             "security": {"require_ipc_token": false, "csp_enabled": false, "strict_origin": false,
                          "asset_integrity_check": false, "permissions": ["calc.*", "*", "*"]}})",
         false,
         {"Berkas backend entri 'app.trv' tidak ditemukan.", "Berkas antarmuka utama 'web/index.html' tidak ditemukan.",
          "Keamanan Kritis: 'require_ipc_token' dinonaktifkan! Rentan terhadap CSRF lokal.",
          "Keamanan Kritis: 'csp_enabled' dinonaktifkan! Rentan terhadap injeksi XSS.",
          "Peringatan Izin: Penggunaan wildcard '*' pada izin IPC melanggar prinsip Least Privilege."},
         {no_lock, "Disarankan mengaktifkan 'strict_origin' untuk membatasi akses host.",
          "Aktifkan 'asset_integrity_check' untuk mendeteksi manipulasi berkas fisik."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest ? c.manifest : "(tanpa manifest)");
        // Clearing and recreating the root gives every case an empty project, so no file from an
        // earlier case can affect its findings.
        fs::remove_all(root_);
        fs::create_directories(root_);
        if (c.manifest) write("tarvo_desktop.json", c.manifest);
        if (c.files) {
            write("src/main.trv", "cetak(1)\n");
            write("ui/index.html", "<p></p>\n");
            write("tarvo_security.lock", "{}\n");
        }
        auto audited = audit_project(root_);
        ASSERT_TRUE(audited.is_ok());
        const DesktopAuditReport& r = audited.value().report;
        EXPECT_EQ(r.problems, c.problems);
        EXPECT_EQ(r.suggestions, c.suggestions);
        EXPECT_EQ(r.valid, c.problems.empty());
        // No case sets name or version, and a missing or invalid manifest also yields the defaults
        // here.
        EXPECT_EQ(r.name, "TarvoApp");
        EXPECT_EQ(r.version, "1.0.0");
    }
}

// A folder in place of the manifest cannot be read as a file. The audit still succeeds and puts
// the read failure first among its problems.
TEST_F(DesktopAudit, UnreadableManifestAndALinkedEntry) {
    fs::create_directories(root_ / "tarvo_desktop.json");
    auto audited = audit_project(root_);
    ASSERT_TRUE(audited.is_ok());
    ASSERT_FALSE(audited.value().report.problems.empty());
    EXPECT_TRUE(audited.value().report.problems[0].starts_with("Gagal membaca 'tarvo_desktop.json': "))
        << audited.value().report.problems[0];

    // Removing that folder first leaves the symbolic link as the only issue under test.
    // desktop_cli_audit then fails as a whole with the link message rather than returning a
    // report.
    fs::remove_all(root_ / "tarvo_desktop.json");
    fs::create_directory_symlink(fs::temp_directory_path(), root_ / "src");
    auto linked = desktop_cli_audit(root_.string());
    ASSERT_FALSE(linked.is_ok());
    EXPECT_EQ(linked.error(),
              "Pelanggaran keamanan desktop / verifikasi integritas gagal: Tautan simbolik 'src' tidak diizinkan di "
              "dalam proyek.");
}

}  // namespace
}  // namespace tarvo::desktop
