// The project audit: problems block a build, suggestions never do.  The order
// of the findings is the order in which the console lists them.
#include <fmt/format.h>

#include "desktop/bundle.hpp"
#include "desktop/project_files.hpp"
#include "desktop/services.hpp"

namespace tarvo::desktop {

namespace {

// Resolves the relative path with inside() and passes on its error; a filesystem error during the
// check counts as absent, because fs::exists with an error code then returns false.
Result<bool, DesktopError> exists_inside(const fs::path& root, std::string_view rel) {
    const fs::path p = TRY(inside(root, rel));
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

Result<AuditedProject, DesktopError> audit_project(const fs::path& root) {
    AuditedProject audited;
    const ManifestRead manifest = read_manifest(root / kManifestFile);
    audited.config = manifest.config;
    const DesktopConfig& c = audited.config;
    DesktopAuditReport& r = audited.report;
    switch (manifest.status) {
        case ManifestRead::Status::Ok: break;
        case ManifestRead::Status::Missing:
            r.problems.push_back("Berkas manifest 'tarvo_desktop.json' tidak ditemukan di root proyek.");
            break;
        case ManifestRead::Status::Unreadable:
            r.problems.push_back(fmt::format("Gagal membaca 'tarvo_desktop.json': {}", manifest.error));
            break;
        case ManifestRead::Status::Invalid:
            r.problems.push_back(fmt::format("Manifest 'tarvo_desktop.json' tidak valid: {}", manifest.error));
            break;
    }
    r.name = c.name;
    r.version = c.version;
    // The frontend check appends "/index.html" to frontend_dir, so with the default "ui" it looks
    // for ui/index.html.
    if (!TRY(exists_inside(root, c.backend_entry)))
        r.problems.push_back(fmt::format("Berkas backend entri '{}' tidak ditemukan.", c.backend_entry));
    if (!TRY(exists_inside(root, c.frontend_dir + "/index.html")))
        r.problems.push_back(fmt::format("Berkas antarmuka utama '{}/index.html' tidak ditemukan.", c.frontend_dir));
    // A missing lock is only a suggestion, since a build writes a fresh one.
    if (!TRY(exists_inside(root, kLockFile)))
        r.suggestions.push_back(
            "Berkas 'tarvo_security.lock' belum dibuat. Jalankan 'tarvo desktop bangun' untuk mengunci integritas "
            "berkas.");
    const SecurityConfig& s = c.security;
    if (!s.require_ipc_token)
        r.problems.push_back("Keamanan Kritis: 'require_ipc_token' dinonaktifkan! Rentan terhadap CSRF lokal.");
    if (!s.csp_enabled) r.problems.push_back("Keamanan Kritis: 'csp_enabled' dinonaktifkan! Rentan terhadap injeksi XSS.");
    if (!s.strict_origin) r.suggestions.push_back("Disarankan mengaktifkan 'strict_origin' untuk membatasi akses host.");
    if (!s.asset_integrity_check)
        r.suggestions.push_back("Aktifkan 'asset_integrity_check' untuk mendeteksi manipulasi berkas fisik.");
    // The break keeps several "*" entries to a single problem; broad patterns such as "calc.*" are
    // not flagged.
    for (const std::string& permission : s.permissions) {
        if (permission == "*") {
            r.problems.push_back(
                "Peringatan Izin: Penggunaan wildcard '*' pada izin IPC melanggar prinsip Least Privilege.");
            break;
        }
    }
    // Validity rests on problems alone; any number of suggestions still leaves the project valid.
    r.valid = r.problems.empty();
    return audited;
}

Result<DesktopAuditReport, std::string> desktop_cli_audit(const std::string& target) {
    auto audited = audit_project(fs::path(target));
    // An audit error becomes its display text; on success only the report is kept and the audited
    // configuration dropped.
    if (!audited.is_ok()) return Err(audited.error().display());
    return audited.release_value().report;
}

}  // namespace tarvo::desktop
