/*
 * Reads and writes the desktop manifest as JSON. parse_desktop_config starts from DesktopConfig's
 * defaults, lets each read helper overwrite one field when its key is present with the right type,
 * and then checks name, version and both project paths, so defaults pass the same checks.
 * desktop_config_json writes every field back in field order; DesktopError::display puts a fixed
 * prefix per kind before the detail, and template_mode picks the mode from a template name.
 */
#include "desktop/desktop_config.hpp"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tarvo::desktop {

namespace {

using Json = nlohmann::ordered_json;

// The method prefixes the page may call: the office bridge's and the three
// editors the runtime answers itself.

constexpr std::array<std::string_view, 6> kGpuTemplates = {"wgpu", "game", "skia", "audio", "canvas", "sensor"};

std::string type_error(std::string_view key, std::string_view wanted) {
    return fmt::format("kunci '{}' harus berupa {}", key, wanted);
}

// A missing key leaves out untouched; a key of another type is an error and also leaves out
// untouched.
Result<Unit, std::string> read_text(const Json& object, std::string_view key, std::string& out) {
    auto it = object.find(key);
    if (it == object.end()) return Unit{};
    if (!it->is_string()) return Err(type_error(key, "teks"));
    out = it->get<std::string>();
    return Unit{};
}

Result<Unit, std::string> read_flag(const Json& object, std::string_view key, bool& out) {
    auto it = object.find(key);
    if (it == object.end()) return Unit{};
    if (!it->is_boolean()) return Err(type_error(key, "boolean"));
    out = it->get<bool>();
    return Unit{};
}

// Only unsigned JSON integers up to 65535 pass: 8080 is kept, while -1, 80.0 and 70000 are errors;
// 0 is allowed.
Result<Unit, std::string> read_port(const Json& object, uint16_t& out) {
    auto it = object.find("port");
    if (it == object.end()) return Unit{};
    if (!it->is_number_unsigned() || it->get<uint64_t>() > 65535)
        return Err(type_error("port", "bilangan bulat 0 sampai 65535"));
    out = static_cast<uint16_t>(it->get<uint64_t>());
    return Unit{};
}

// The list is built aside and assigned only when every item is a text, so a bad item leaves the
// defaults; an empty array does replace them with an empty list.
Result<Unit, std::string> read_permissions(const Json& object, std::vector<std::string>& out) {
    auto it = object.find("permissions");
    if (it == object.end()) return Unit{};
    if (!it->is_array()) return Err(type_error("permissions", "daftar teks"));
    std::vector<std::string> list;
    for (const Json& item : *it) {
        if (!item.is_string()) return Err(type_error("permissions", "daftar teks"));
        list.push_back(item.get<std::string>());
    }
    out = std::move(list);
    return Unit{};
}

// "security", when present, must be an object, read key by key like the top level.
Result<Unit, std::string> read_security(const Json& object, SecurityConfig& out) {
    auto it = object.find("security");
    if (it == object.end()) return Unit{};
    if (!it->is_object()) return Err(type_error("security", "objek"));
    TRY(read_flag(*it, "require_ipc_token", out.require_ipc_token));
    TRY(read_flag(*it, "csp_enabled", out.csp_enabled));
    TRY(read_flag(*it, "strict_origin", out.strict_origin));
    TRY(read_flag(*it, "asset_integrity_check", out.asset_integrity_check));
    TRY(read_permissions(*it, out.permissions));
    return Unit{};
}

bool has_control_character(std::string_view text) {
    // Unsigned bytes make only C0 controls and DEL count, so UTF-8 letters pass.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// A name or version becomes part of a folder or file name and a line of a
// package's control file.
Result<Unit, std::string> check_name_part(std::string_view key, std::string_view text, bool whole_name) {
    // Both texts refuse '/', '\' and control characters such as a newline, which would start a new
    // control file line; only a whole name must also be non-empty and not "." or "..", so an empty
    // version passes.
    const bool bad = has_control_character(text) || text.find_first_of("/\\") != std::string_view::npos ||
                     (whole_name && (text.empty() || text == "." || text == ".."));
    if (bad) return Err(fmt::format("kunci '{}' tidak boleh berisi pemisah folder atau karakter kontrol", key));
    return Unit{};
}

// A path of the manifest is relative and never climbs out of the project.
Result<Unit, std::string> check_project_path(std::string_view key, std::string_view path) {
    bool climbs = false;
    size_t start = 0;
    // Splits on '/' and flags any ".." segment; the <= bound also visits the empty segment after a
    // trailing '/'. "ui/../x" and "a/.." climb, "ui..x" does not; an empty path, a leading '/' or
    // a NUL byte is refused too.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") climbs = true;
        start = end + 1;
    }
    if (path.empty() || path.front() == '/' || climbs || path.find('\0') != std::string_view::npos)
        return Err(fmt::format("kunci '{}' harus berupa path relatif di dalam folder proyek", key));
    return Unit{};
}

}  // namespace

std::string DesktopError::display() const {
    switch (kind) {
        case Kind::Manifest: return "Manifest tarvo_desktop.json tidak ditemukan atau tidak valid: " + detail;
        case Kind::Scaffold: return "Gagal membuat berkas atau struktur proyek desktop: " + detail;
        case Kind::Build: return "Galat kompilasi atau bundel aplikasi desktop: " + detail;
        case Kind::Security: return "Pelanggaran keamanan desktop / verifikasi integritas gagal: " + detail;
        case Kind::Runtime: return "Galat runtime / live bridge aplikasi desktop: " + detail;
        case Kind::Io: return "Galat IO: " + detail;
    }
    // A kind value outside the enumerators falls through to the detail alone.
    return detail;
}

DesktopConfig::DesktopConfig() {
    // The default permissions are one "prefix.*" per office prefix, such as "dokumen.*"; a
    // manifest's permissions key replaces the whole list.
    for (std::string_view prefix : kOfficeIpcPrefixes) security.permissions.push_back(fmt::format("{}.*", prefix));
}

Result<DesktopConfig, std::string> parse_desktop_config(std::string_view json_text) {
    // Parsing without exceptions gives a discarded value for bad JSON, turned into an error here.
    Json root = Json::parse(json_text, nullptr, false);
    if (root.is_discarded()) return Err(std::string("teks bukan JSON yang valid"));
    if (!root.is_object()) return Err(std::string("isi manifest harus berupa objek JSON"));
    DesktopConfig config;
    TRY(read_text(root, "name", config.name));
    TRY(read_text(root, "version", config.version));
    TRY(read_text(root, "backend_entry", config.backend_entry));
    TRY(read_text(root, "frontend_dir", config.frontend_dir));
    TRY(read_port(root, config.port));
    TRY(read_text(root, "mode", config.mode));
    TRY(read_security(root, config.security));
    TRY(check_name_part("name", config.name, true));
    TRY(check_name_part("version", config.version, false));
    TRY(check_project_path("backend_entry", config.backend_entry));
    TRY(check_project_path("frontend_dir", config.frontend_dir));
    return config;
}

std::string desktop_config_json(const DesktopConfig& config) {
    // ordered_json keeps the keys in the order written, which is the field order.
    Json security = {{"require_ipc_token", config.security.require_ipc_token},
                     {"csp_enabled", config.security.csp_enabled},
                     {"strict_origin", config.security.strict_origin},
                     {"asset_integrity_check", config.security.asset_integrity_check},
                     {"permissions", config.security.permissions}};
    Json root = {{"name", config.name},
                 {"version", config.version},
                 {"backend_entry", config.backend_entry},
                 {"frontend_dir", config.frontend_dir},
                 {"port", config.port},
                 {"mode", config.mode},
                 {"security", std::move(security)}};
    return root.dump(2) + "\n";
}

std::string_view template_mode(std::string_view template_name) {
    // The match is exact and case-sensitive: "game" gives "gpu_canvas", "Game" gives "standard".
    for (std::string_view gpu : kGpuTemplates)
        if (template_name == gpu) return "gpu_canvas";
    return "standard";
}

}  // namespace tarvo::desktop
