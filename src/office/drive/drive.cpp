// The drive, the workspace and their pages.
#include "office/drive/drive.hpp"

#include <fmt/format.h>

#include "base/crypto_library.hpp"
#include "base/markup_escape.hpp"
#include "office/drive/page_style.hpp"

namespace tarvo::office {

namespace {

// One row of the extension table: the MIME type, plus separate icons for the explorer grid and the
// dashboard list.
struct Ending {
    std::string_view suffix;
    std::string_view mime;
    std::string_view explorer_icon;
    std::string_view dashboard_icon;
};

// The first suffix that matches wins. Matching is by exact, case-sensitive ending, so "A.DOCX"
// falls back to kOtherEnding. .md and .tex show different icons in the explorer and the dashboard.
constexpr Ending kEndings[] = {
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "\U0001F4C4", "\U0001F4C4"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "\U0001F4CA", "\U0001F4CA"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation", "\U0001F4FD\uFE0F",
     "\U0001F4FD\uFE0F"},
    {".pdf", "application/pdf", "\U0001F4D1", "\U0001F4D1"},
    {".md", "text/markdown", "\U0001F4DD", "\U0001F4D1"},
    {".tex", "application/octet-stream", "\U0001F4E6", "\U0001F4D0"},
};
// The fallback row for names matching no entry; its empty suffix is never tested.
constexpr Ending kOtherEnding = {"", "application/octet-stream", "\U0001F4E6", "\U0001F4D1"};

const Ending& ending_of(std::string_view name) {
    for (const Ending& e : kEndings)
        if (name.ends_with(e.suffix)) return e;
    return kOtherEnding;
}

std::string sha256_lower_hex(std::string_view content) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // The 32 digest bytes are printed as two zero-padded hex digits each, giving 64 characters.
    crypto_library().SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
    std::string out;
    for (unsigned char b : digest) out += fmt::format("{:02x}", b);
    return out;
}

// Saturates: a drive read from a program's value may claim any sizes.
uint64_t stored_bytes(const TarvoDrive& drive) {
    // Once the sum would pass UINT64_MAX it stays there: a total of UINT64_MAX-5 plus a 10-byte
    // file gives UINT64_MAX.
    uint64_t total = 0;
    for (const auto& [id, file] : drive.files)
        total = file.size_bytes > UINT64_MAX - total ? UINT64_MAX : total + file.size_bytes;
    return total;
}

// Rules for the file explorer page, written into its head by append_style_sheet.
constexpr StyleRule kExplorerRules[] = {
    {"*", "box-sizing: border-box;"},
    {"body",
     "font-family: 'Segoe UI', Tahoma, sans-serif; background: #0f172a; color: #f8fafc; margin: 0; display: flex; "
     "height: 100vh;"},
    {".sidebar",
     "width: 260px; background: #1e293b; padding: 24px; border-right: 1px solid #334155; display: flex; "
     "flex-direction: column;"},
    {".logo",
     "font-size: 1.3rem; font-weight: bold; color: #38bdf8; margin-bottom: 30px; display: flex; align-items: center; "
     "gap: 10px;"},
    {".nav-item",
     "padding: 12px 16px; border-radius: 8px; color: #94a3b8; text-decoration: none; margin-bottom: 6px; display: "
     "block; font-weight: 500;"},
    {".nav-item.active, .nav-item:hover", "background: #334155; color: white;"},
    {".quota-box",
     "margin-top: auto; background: #0f172a; padding: 16px; border-radius: 8px; border: 1px solid #334155;"},
    {".main", "flex: 1; padding: 32px; overflow-y: auto;"},
    {".header", "display: flex; justify-content: space-between; align-items: center; margin-bottom: 28px;"},
    {".btn-upload",
     "background: #0284c7; color: white; border: none; padding: 10px 20px; border-radius: 8px; font-weight: bold; "
     "cursor: pointer;"},
    {".grid", "display: grid; grid-template-columns: repeat(auto-fill, minmax(220px, 1fr)); gap: 20px;"},
    {".file-card",
     "background: #1e293b; border: 1px solid #334155; border-radius: 12px; padding: 20px; transition: transform "
     "0.2s; cursor: pointer;"},
    {".file-card:hover", "transform: translateY(-4px); border-color: #38bdf8;"},
    {".file-icon", "font-size: 2.2rem; margin-bottom: 12px;"},
    {".file-name", "font-weight: 600; font-size: 0.95rem; white-space: nowrap; overflow: hidden; text-overflow: ellipsis;"},
    {".file-meta", "font-size: 0.8rem; color: #94a3b8; margin-top: 6px;"},
};

// Rules for the workspace dashboard page, whose class names differ from the explorer's.
constexpr StyleRule kDashboardRules[] = {
    {"*", "box-sizing: border-box;"},
    {"body",
     "font-family: 'Inter', -apple-system, BlinkMacSystemFont, sans-serif; background: #0b0f19; color: #f3f4f6; "
     "margin: 0; display: flex; height: 100vh; overflow: hidden;"},
    {".sidebar",
     "width: 280px; background: rgba(17, 24, 39, 0.95); backdrop-filter: blur(12px); border-right: 1px solid "
     "rgba(255,255,255,0.08); padding: 24px; display: flex; flex-direction: column;"},
    {".brand",
     "display: flex; align-items: center; gap: 12px; margin-bottom: 36px; font-size: 1.25rem; font-weight: 700; "
     "color: #38bdf8;"},
    {".app-btn",
     "display: flex; align-items: center; gap: 14px; padding: 12px 16px; border-radius: 10px; color: #9ca3af; "
     "text-decoration: none; margin-bottom: 8px; font-weight: 500; transition: all 0.2s;"},
    {".app-btn:hover, .app-btn.active", "background: rgba(56, 189, 248, 0.15); color: #38bdf8;"},
    {".main-content", "flex: 1; padding: 36px; overflow-y: auto; display: flex; flex-direction: column; gap: 32px;"},
    {".hero-banner",
     "background: linear-gradient(135deg, rgba(14, 165, 233, 0.2) 0%, rgba(99, 102, 241, 0.2) 100%); border: 1px "
     "solid rgba(56, 189, 248, 0.3); border-radius: 16px; padding: 32px 40px;"},
    {".quick-create", "display: grid; grid-template-columns: repeat(4, 1fr); gap: 20px;"},
    {".create-card",
     "background: #111827; border: 1px solid rgba(255,255,255,0.08); border-radius: 14px; padding: 24px; "
     "text-align: center; cursor: pointer; transition: all 0.2s;"},
    {".create-card:hover",
     "transform: translateY(-4px); border-color: #38bdf8; box-shadow: 0 10px 25px -5px rgba(56, 189, 248, 0.2);"},
    {".card-icon", "font-size: 2.5rem; margin-bottom: 12px;"},
    {".recent-section",
     "background: #111827; border: 1px solid rgba(255,255,255,0.08); border-radius: 16px; padding: 24px;"},
    {".file-row",
     "display: flex; justify-content: space-between; align-items: center; padding: 14px 16px; border-bottom: 1px "
     "solid rgba(255,255,255,0.05);"},
    {".file-row:last-child", "border-bottom: none;"},
    {".badge-raverazad",
     "background: rgba(16, 185, 129, 0.2); color: #34d399; padding: 4px 12px; border-radius: 20px; font-size: "
     "0.8rem; font-weight: 600;"},
};

struct SampleFile {
    std::string_view name;
    std::string_view content;
};

// Files uploaded into every new workspace; their stored sizes are the lengths of these strings.
constexpr SampleFile kSampleFiles[] = {
    {"Proposal_Proyek.docx", "Konten Dokumen Word Enterprise"},
    {"Anggaran_Q1.xlsx", "Kategori,Jumlah\nServer,50000000\nLisensi,25000000"},
    {"Slide_PitchDeck.pptx", "Presentasi Eksekutif Seri A"},
    {"Makalah_Riset.tex", "\\documentclass{article}\n\\title{Riset AI}"},
};

// Sidebar entries of the dashboard; only the first is rendered with the active class.
constexpr std::string_view kDashboardApps[] = {
    "\u26A1 Dashboard Utama",         "\U0001F4C4 TarvoDocs (.docx / .md)", "\U0001F4CA TarvoSheets (.xlsx)",
    "\U0001F4FD\uFE0F TarvoSlides (.pptx)", "\U0001F4D1 TarvoPDF Studio",  "\U0001F4D0 LaTeX Math Studio",
    "\u2601\uFE0F TarvoDrive Cloud",
};

struct CreateCard {
    std::string_view icon;
    std::string_view title;
    std::string_view subtitle;
};

constexpr CreateCard kCreateCards[] = {
    {"\U0001F4C4", "Dokumen Baru", "Word / Markdown"},
    {"\U0001F4CA", "Spreadsheet Baru", "Excel dengan Rumus"},
    {"\U0001F4FD\uFE0F", "Slide Presentasi", "PowerPoint Deck"},
    {"\U0001F4D0", "Makalah TeX / PDF", "Rumus Matematika"},
};

}  // namespace

// A new drive starts with the default quota, an Owner entry for "admin" and no files.
TarvoDrive drive_new(std::string_view storage_name) {
    TarvoDrive drive;
    drive.storage_name = storage_name;
    drive.quota_max_bytes = kDriveDefaultQuota;
    drive.acl.insert_or_assign("admin", DriveRole::Owner);
    return drive;
}

// The id is the file count plus one, in hex: with 15 files the next id is "file_10".
std::string drive_next_file_id(const TarvoDrive& drive) {
    return fmt::format("file_{:x}", static_cast<uint64_t>(drive.files.size()) + 1);
}

std::string_view drive_mime_type(std::string_view name) { return ending_of(name).mime; }

Result<std::string, std::string> drive_upload_file(TarvoDrive& drive, std::string_view name, std::string_view content,
                                                   std::string_view owner) {
    // The id is computed before the quota check, and nothing in the drive changes when the upload
    // is refused.
    std::string id = drive_next_file_id(drive);
    const uint64_t stored = stored_bytes(drive);
    // Written so that no sum can overflow. With quota 100 and 70 bytes stored, a 40-byte upload
    // fails because 70 > 60. A drive whose saturated total already exceeds the quota refuses every
    // upload.
    if (content.size() > drive.quota_max_bytes || stored > drive.quota_max_bytes - content.size())
        return Err(std::string("Kapasitas penyimpanan TarvoDrive penuh"));
    // The file records its size, the hex SHA-256 of the content, its MIME type from the name and a
    // byte copy of the content; the version starts at 1.
    DriveFile file{id,
                   std::string(name),
                   content.size(),
                   sha256_lower_hex(content),
                   std::string(drive_mime_type(name)),
                   std::vector<uint8_t>(content.begin(), content.end()),
                   std::string(owner),
                   1,
                   false};
    drive.files.insert_or_assign(id, std::move(file));
    return id;
}

std::string drive_render_html(const TarvoDrive& drive) {
    std::string out = "<!DOCTYPE html><html><head><meta charset='utf-8'>";
    out += "<title>" + html_escape(drive.storage_name) + " - TarvoDrive Raverazad Cloud</title>";
    append_style_sheet(out, kExplorerRules);
    out += "</head><body>";
    out += "<div class='sidebar'><div class='logo'>\u2601\uFE0F TarvoDrive</div>";
    out += "<a href='#' class='nav-item active'>\U0001F4C1 Semua Berkas</a>";
    out += "<a href='#' class='nav-item'>\u2B50 Berbintang</a>";
    out += "<a href='#' class='nav-item'>\U0001F552 Riwayat Versi</a>";
    out += "<a href='#' class='nav-item'>\U0001F512 Keamanan Kripto</a>";
    // Stored bytes shown in MiB to two places: 1572864 bytes prints as "1.50 MB".
    out += fmt::format(
        "<div class='quota-box'><div style='font-size:0.8rem; color:#94a3b8;'>Penyimpanan Raverazad</div>"
        "<div style='font-weight:bold; margin-top:4px;'>{:.2f} MB terpakai</div></div></div>",
        static_cast<double>(stored_bytes(drive)) / 1048576.0);
    out += "<div class='main'><div class='header'><h2>Berkas Saya</h2>"
           "<button class='btn-upload'>\u2795 Unggah Dokumen</button></div><div class='grid'>";
    for (const auto& [id, file] : drive.files) {
        // The name is escaped once and used for both the tooltip attribute and the visible text.
        const std::string name = html_escape(file.name);
        // Sizes are shown in KiB to one place, so a 1536-byte file shows "1.5 KB".
        out += fmt::format(
            "<div class='file-card'><div class='file-icon'>{}</div><div class='file-name' title='{}'>{}</div>"
            "<div class='file-meta'>{:.1f} KB \u2022 v{}</div></div>",
            ending_of(file.name).explorer_icon, name, name, static_cast<double>(file.size_bytes) / 1024.0,
            file.version);
    }
    out += "</div></div></body></html>";
    return out;
}

TarvoWorkspace workspace_new_with_samples(std::string_view workspace_name, std::string_view organization) {
    TarvoWorkspace workspace;
    workspace.workspace_name = workspace_name;
    workspace.organization = organization;
    // The drive is named after the workspace with "_Drive" appended.
    workspace.drive = drive_new(std::string(workspace_name) + "_Drive");
    for (const SampleFile& sample : kSampleFiles)
        (void)drive_upload_file(workspace.drive, sample.name, sample.content, "admin");
    workspace.active_members = {"CEO Tarvo", "Lead Architect", "Developer"};
    return workspace;
}

std::string workspace_render_dashboard_html(const TarvoWorkspace& workspace) {
    // The workspace name is escaped once and reused in the title, the sidebar brand and the
    // welcome banner.
    const std::string name = html_escape(workspace.workspace_name);
    std::string out = "<!DOCTYPE html><html><head><meta charset='utf-8'>";
    out += "<title>" + name + " - Tarvo Workspace Suite</title>";
    append_style_sheet(out, kDashboardRules);
    out += "</head><body>";
    out += "<div class='sidebar'><div class='brand'>\U0001F3E2 " + name + "</div>";
    for (size_t k = 0; k < std::size(kDashboardApps); ++k)
        out += fmt::format("<a href='#' class='app-btn{}'>{}</a>", k == 0 ? " active" : "", kDashboardApps[k]);
    out += "<div style='margin-top:auto; padding-top:20px; border-top:1px solid rgba(255,255,255,0.08);'>"
           "<div style='font-size:0.85rem; color:#9ca3af;'>Organisasi: <b>" +
           html_escape(workspace.organization) +
           "</b></div><div style='margin-top:8px;'><span class='badge-raverazad'>\U0001F6E1\uFE0F 100% Data "
           "Raverazad</span></div></div></div>";
    out += "<div class='main-content'><div class='hero-banner'>"
           "<h1 style='margin:0 0 8px 0; font-size:1.8rem; color:#f8fafc;'>Selamat Datang di " +
           name +
           "</h1><p style='margin:0; color:#94a3b8; font-size:1.05rem;'>Pusat produktivitas kantor mandiri untuk "
           "dokumen, spreadsheet, presentasi, dan komputasi awan berdaulat.</p></div>";
    out += "<div class='quick-create'>";
    for (const CreateCard& card : kCreateCards) {
        out += fmt::format(
            "<div class='create-card'><div class='card-icon'>{}</div><div style='font-weight:600;'>{}</div>"
            "<div style='font-size:0.8rem; color:#9ca3af; margin-top:4px;'>{}</div></div>",
            card.icon, card.title, card.subtitle);
    }
    out += "</div><div class='recent-section'><h3 style='margin:0 0 16px 0;'>\U0001F4C1 Berkas Terkini di "
           "TarvoDrive</h3>";
    // One row per drive file, in the map's iteration order, with its dashboard icon, name, owner
    // and version; name and owner are escaped.
    for (const auto& [id, file] : workspace.drive.files) {
        out += fmt::format(
            "<div class='file-row'><div style='display:flex; align-items:center; gap:12px;'>"
            "<span style='font-size:1.5rem;'>{}</span><div><div style='font-weight:600;'>{}</div>"
            "<div style='font-size:0.8rem; color:#9ca3af;'>Dimiliki oleh: {} \u2022 v{}</div></div></div>"
            "<div style='display:flex; gap:10px;'><button style='background:rgba(56,189,248,0.2); color:#38bdf8; "
            "border:none; padding:6px 14px; border-radius:6px; font-weight:bold; cursor:pointer;'>Buka</button>"
            "</div></div>",
            ending_of(file.name).dashboard_icon, html_escape(file.name), html_escape(file.owner), file.version);
    }
    out += "</div></div></body></html>";
    return out;
}

}  // namespace tarvo::office
