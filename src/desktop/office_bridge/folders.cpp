/*
 * Folder commands for the editor's own browser. One lists a folder's visible subfolders, sorted
 * without regard to case, next to quick paths built from the home folder; another creates a folder
 * path; the third always answers that no system dialog is used. Home is USERPROFILE, then HOME,
 * then "/", and each named quick folder falls back to home when it does not exist.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "desktop/office_bridge/frame.hpp"
#include "desktop/office_bridge/spawn.hpp"
#include "stdlib/json_pure.hpp"

namespace tarvo::desktop {

namespace {

namespace fs = std::filesystem;

// Any successful stat counts, so a plain file also "exists".
bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> unicode_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || !utf8_is_valid(v)) return std::nullopt;
    return std::string(v);
}

// For example, Documents under home is used only when it exists; otherwise home itself is shown.
std::string joined_or(const std::string& home, const char* name) {
    std::string joined = (fs::path(home) / name).string();
    return path_exists(joined) ? joined : home;
}

// Hidden means empty, starting with '.' or '$', or equal to "System Volume Information" under
// ASCII case folding.
bool hidden_name(const std::string& name) {
    if (name.empty() || name[0] == '.' || name[0] == '$') return true;
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return folded == "system volume information";
}

}  // namespace

// Sorting is by the utf8_to_lower key compared byte by byte. It is stable, so names equal once
// lowered keep their incoming order: "b", "B", "a" become "a", "b", "B".
void sort_folder_names(std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& n : names) keyed.emplace_back(utf8_to_lower(n), std::move(n));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].second);
}

Result<OJson, std::string> office_cmd_sistem_jelajahi_folder(const OJson& payload) {
    const std::string path(trim_pure_white_space(payload_text(payload, "path").value_or(std::string())));
    const std::string home = unicode_env("USERPROFILE").value_or(unicode_env("HOME").value_or("/"));
    const std::string documents = joined_or(home, "Documents");
    const std::string desktop = joined_or(home, "Desktop");
    const std::string downloads = joined_or(home, "Downloads");
    std::string workspace = documents;
    // The workspace variable is used only if its path exists; otherwise the workspace is
    // Documents, or home when that is missing.
    if (auto preferred = unicode_env("TARVO_OFFICE_WORKSPACE"); preferred && path_exists(*preferred))
        workspace = *preferred;

    // Known aliases map to the quick folders; any other path is used as given, so a relative one
    // resolves against the process's working directory.
    std::string shown = path;
    if (path.empty()) shown = workspace;
    else if (path == "Dokumen" || path == "Documents" || path == "C:\\Dokumen\\Resmi\\Nasional\\") shown = documents;
    else if (path == "Desktop" || path == "C:\\Users\\Desktop\\") shown = desktop;
    else if (path == "Unduhan" || path == "Downloads" || path == "C:\\Unduhan\\") shown = downloads;

    OJson quick = OJson::object();
    quick["workspace"] = workspace;
    quick["documents"] = documents;
    quick["desktop"] = desktop;
    quick["downloads"] = downloads;
    quick["home"] = home;

    OJson reply = OJson::object();
    // Even the failure reply carries the quick paths, so the page can still move somewhere valid.
    if (!path_exists(shown)) {
        reply["sukses"] = false;
        reply["pesan"] = "Direktori '" + shown + "' tidak ditemukan di sistem berkas.";
        reply["current_path"] = shown;
        reply["parent_path"] = "";
        reply["subfolders"] = OJson::array();
        reply["drives"] = OJson::array({"/"});
        reply["quick_paths"] = std::move(quick);
        return reply;
    }
    std::vector<std::string> names;
    std::error_code ec;
    // The first iteration error ends the loop silently, keeping the names found so far.
    for (fs::directory_iterator it(shown, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // symlink_status is used, so a link pointing to a folder is not listed.
        const fs::file_status st = it->symlink_status(type_ec);
        if (type_ec || !fs::is_directory(st)) continue;
        std::string name = it->path().filename().string();
        if (!utf8_is_valid(name) || hidden_name(name)) continue;
        names.push_back(std::move(name));
    }
    sort_folder_names(names);
    const fs::path shown_path(shown);
    // "/" has no relative part and gets an empty parent; "/home/a" gives "/home".
    const std::string parent = shown_path.has_relative_path() ? shown_path.parent_path().string() : std::string();
    reply["sukses"] = true;
    reply["current_path"] = shown;
    reply["parent_path"] = parent;
    reply["subfolders"] = names;
    reply["drives"] = OJson::array({"/"});
    reply["quick_paths"] = std::move(quick);
    return reply;
}

Result<OJson, std::string> office_cmd_sistem_buat_folder(const OJson& payload) {
    const std::string path(trim_pure_white_space(payload_text(payload, "path").value_or(std::string())));
    if (path.empty()) return Err(std::string("Path direktori baru tidak boleh kosong"));
    std::error_code ec;
    // A folder that already exists is not an error here. When no error is reported yet the path is
    // still not a folder, the EEXIST text is used.
    fs::create_directories(path, ec);
    OJson reply = OJson::object();
    if (ec || !fs::is_directory(path)) {
        const int code = ec ? ec.value() : EEXIST;
        reply["sukses"] = false;
        reply["pesan"] = "Gagal membuat folder: " + os_error_text(code);
        return reply;
    }
    reply["sukses"] = true;
    reply["path"] = path;
    reply["pesan"] = "Folder berhasil dibuat";
    return reply;
}

Result<OJson, std::string> office_cmd_sistem_pilih_folder_os(const OJson&) {
    // No system folder dialog on this platform: the page falls back on the
    // editor's own browser.
    OJson reply = OJson::object();
    reply["sukses"] = false;
    reply["selected_path"] = "";
    reply["pesan"] = "Pemilihan direktori dibatalkan atau menggunakan penjelajah internal.";
    return reply;
}

}  // namespace tarvo::desktop
