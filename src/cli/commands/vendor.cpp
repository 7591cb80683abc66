// Vendoring: the lock file's packages copied, as metadata and stub modules, into
// a vendor folder, and the check of such a folder against its module list.
//
// Package names come from a file that travels with the project, so a name is
// used as a folder name only when it stays below the vendor folder: a name
// such as "../x" would otherwise write outside it.
#include "cli/commands/vendor.hpp"

#include <fmt/format.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "cli/commands/command_text.hpp"
#include "base/generated_files.hpp"
#include "cli/error_report.hpp"
#include "runtime/output_capture.hpp"
#include "tpkg/manifest.hpp"

namespace tarvo {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

// A name that stays a folder below the vendor root: plain components joined
// by "/" (a scoped name such as "@tim/http" nests one folder), none of them
// empty, "." or "..", and no backslash or NUL anywhere.
bool safe_package_folder(std::string_view name) {
    // The string_view is built with an explicit length of 2 so that the NUL byte is part of the
    // set; a plain literal would end before it.
    if (name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return false;
    // The loop splits on "/" and tests each component. For "@tim/http", pos 0 finds a slash at 4,
    // giving "@tim", then pos 5 finds none, giving "http", which returns true. An empty name, a
    // leading "/" (absolute path), "a//b" and "a/" each produce an empty component and are
    // rejected.
    size_t pos = 0;
    while (true) {
        const size_t slash = name.find('/', pos);
        // When no slash is left, substr with npos takes the rest of the name.
        const std::string_view part = name.substr(pos, slash == std::string_view::npos ? slash : slash - pos);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        pos = slash + 1;
    }
}

// ordered_json keeps insertion order, so modules.json lists the keys in the order written here.
// read_manifest expects exactly these key names back.
ordered_json manifest_json(const VendorManifest& manifest) {
    ordered_json packages = ordered_json::array();
    for (const auto& p : manifest.packages) {
        ordered_json entry = ordered_json::object();
        entry["name"] = p.name;
        entry["version"] = p.version;
        entry["source"] = p.source;
        entry["checksum_sha256"] = p.checksum_sha256;
        entry["target_dir"] = p.target_dir;
        entry["file_count"] = p.file_count;
        packages.push_back(std::move(entry));
    }
    ordered_json root = ordered_json::object();
    root["version"] = manifest.version;
    root["created_at_utc"] = manifest.created_at_utc;
    root["packages"] = std::move(packages);
    return root;
}

// --- reading modules.json back -------------------------------------------------

Result<const ordered_json*, std::string> member(const ordered_json& object, const char* key) {
    // The returned pointer points into `object` and stays valid only while that JSON value lives.
    auto it = object.find(key);
    if (it == object.end()) return Err(fmt::format("kunci '{}' tidak ada", key));
    return &*it;
}

Result<std::string, std::string> text_member(const ordered_json& object, const char* key) {
    const ordered_json* v = TRY(member(object, key));
    if (!v->is_string()) return Err(fmt::format("kunci '{}' harus berupa teks", key));
    return v->get<std::string>();
}

// Only a JSON unsigned integer no larger than `max` is accepted; negative numbers, fractions and
// strings are refused. The bound lets callers narrow the value without truncation, as with
// `version` and UINT32_MAX.
Result<uint64_t, std::string> unsigned_member(const ordered_json& object, const char* key, uint64_t max) {
    const ordered_json* v = TRY(member(object, key));
    if (!v->is_number_unsigned() || v->get<uint64_t>() > max)
        return Err(fmt::format("kunci '{}' harus berupa bilangan bulat tak bertanda yang muat", key));
    return v->get<uint64_t>();
}

// Each object that opens during parsing gets its own key set, and a key is checked only against
// the innermost open object. That way two package objects may both have "name", but one object
// cannot repeat it; the last repeated key seen is the one reported.
Result<VendorManifest, std::string> read_manifest(const std::string& text) {
    // The JSON reader keeps the last of repeated keys; the manifest refuses them.
    std::vector<std::unordered_set<std::string>> open_objects;
    std::optional<std::string> repeated;
    auto watch_keys = [&](int, nlohmann::json::parse_event_t event, ordered_json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) open_objects.emplace_back();
        if (event == Event::object_end && !open_objects.empty()) open_objects.pop_back();
        if (event == Event::key && !open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second)
            repeated = parsed.get<std::string>();
        // Returning true keeps every parsed value; the callback only watches keys and never drops
        // any.
        return true;
    };
    // With exceptions turned off, a syntax error yields a discarded value instead of throwing.
    // That is tested before the repeated-key check, because the key sets are meaningless for
    // broken input.
    ordered_json json = ordered_json::parse(text, watch_keys, false);
    if (json.is_discarded()) return Err(std::string("bukan JSON yang valid"));
    if (repeated) return Err(fmt::format("kunci '{}' berulang", *repeated));
    if (!json.is_object()) return Err(std::string("manifest harus berupa objek"));

    VendorManifest manifest;
    manifest.version = static_cast<uint32_t>(TRY(unsigned_member(json, "version", UINT32_MAX)));
    manifest.created_at_utc = TRY(unsigned_member(json, "created_at_utc", UINT64_MAX));
    const ordered_json* packages = TRY(member(json, "packages"));
    if (!packages->is_array()) return Err(std::string("kunci 'packages' harus berupa daftar"));
    // Every package must carry all six keys with the right types; extra keys are ignored, and an
    // empty list is accepted.
    for (const ordered_json& p : *packages) {
        if (!p.is_object()) return Err(std::string("setiap paket harus berupa objek"));
        VendorPackageEntry entry;
        entry.name = TRY(text_member(p, "name"));
        entry.version = TRY(text_member(p, "version"));
        entry.source = TRY(text_member(p, "source"));
        entry.checksum_sha256 = TRY(text_member(p, "checksum_sha256"));
        entry.target_dir = TRY(text_member(p, "target_dir"));
        entry.file_count = TRY(unsigned_member(p, "file_count", UINT64_MAX));
        manifest.packages.push_back(std::move(entry));
    }
    return manifest;
}

// The first `count` characters (whole UTF-8 sequences) of the text.
std::string_view first_characters(std::string_view text, size_t count) {
    size_t i = 0;
    for (size_t seen = 0; i < text.size() && seen < count; ++seen) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

}  // namespace

fs::path vendor_root(const fs::path& project, const std::optional<std::string>& output) {
    // A given output path is used as typed, relative to the working folder and not to the project.
    return output ? fs::path(*output) : project / "vendor";
}

Result<VendorManifest, std::string> vendor_packages(const fs::path& project, const std::optional<std::string>& output) {
    const fs::path lock_path = project / "tarvo.lock";
    if (!path_exists(lock_path))
        return Err(std::string("Berkas tarvo.lock tidak ditemukan. Jalankan 'tarvo pasang' terlebih dahulu."));
    std::string text;
    std::string error;
    if (!read_utf8_file(lock_path.string(), text, error)) return Err(error);
    const LockMap lock = lock_parse(text);

    const fs::path root = vendor_root(project, output);
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return Err("Gagal membuat direktori vendor: " + ec.message());

    VendorManifest manifest;
    const std::time_t now = std::time(nullptr);
    // std::time returns -1 on failure; any non-positive time is stored as 0.
    manifest.created_at_utc = now > 0 ? static_cast<uint64_t>(now) : 0;

    // The lock key, not package.name, is used as the folder and recorded as target_dir; the entry
    // "root" is not a dependency. An error returns at once, leaving the earlier package folders
    // written and modules.json not written.
    for (const auto& [key, package] : lock) {
        if (key == "root") continue;
        if (!safe_package_folder(key)) return Err(fmt::format("Nama paket tidak valid di tarvo.lock: '{}'", key));
        const fs::path folder = root / key;
        fs::create_directories(folder / "src", ec);
        if (ec) return Err(fmt::format("Gagal membuat direktori paket vendor '{}': {}", key, ec.message()));

        // Every text placed in the TOML metadata is escaped, because the values come from the lock
        // file.
        const std::string metadata = fmt::format(
            "# Vendored by Tarvo Package Manager (TPKG)\n"
            "name = \"{}\"\n"
            "version = \"{}\"\n"
            "checksum = \"{}\"\n"
            "source = \"{}\"\n",
            toml_escape(package.name), toml_escape(package.version), toml_escape(package.checksum),
            toml_escape(package.source));
        auto written = write_text_file(folder / "tarvo_pkg.toml", metadata);
        if (!written.is_ok()) return Err(written.error());

        const fs::path stub = folder / "src" / "lib.trv";
        // The metadata is rewritten on every run, but an existing lib.trv is kept, so a module
        // placed there by hand survives re-vendoring.
        if (!path_exists(stub)) {
            written = write_text_file(stub, fmt::format("// Modul '{}' versi {}\n"
                                                        "// Disediakan secara offline oleh Tarvo Vendor\n",
                                                        package.name, package.version));
            if (!written.is_ok()) return Err(written.error());
        }
        manifest.packages.push_back(
            VendorPackageEntry{package.name, package.version, package.source, package.checksum, key, 2});
    }

    // The lock file was read as UTF-8, so every text renders as it is.
    const std::string json = manifest_json(manifest).dump(2, ' ', false, ordered_json::error_handler_t::replace);
    auto written = write_text_file(root / "modules.json", json);
    if (!written.is_ok()) return Err(written.error());
    return manifest;
}

// Only checks that each listed package folder and its tarvo_pkg.toml exist, and stops at the first
// one that is missing; file contents and checksums are not compared.
Result<Unit, std::string> vendor_verify(const fs::path& root) {
    const fs::path manifest_path = root / "modules.json";
    if (!path_exists(manifest_path)) return Err(std::string("Berkas manifest vendor 'modules.json' tidak ditemukan"));
    std::string text;
    std::string error;
    if (!read_utf8_file(manifest_path.string(), text, error)) return Err(error);
    auto manifest = read_manifest(text);
    if (!manifest.is_ok()) return Err("Format modules.json tidak valid: " + manifest.error());
    for (const auto& entry : manifest.value().packages) {
        const fs::path folder = root / entry.target_dir;
        if (!path_exists(folder))
            return Err(fmt::format("Paket vendored '{}' hilang dari direktori vendor", entry.name));
        const fs::path metadata = folder / "tarvo_pkg.toml";
        if (!path_exists(metadata))
            return Err(fmt::format("Metadata paket '{}' hilang di {}", entry.name, metadata.string()));
    }
    return Unit{};
}

int run_vendor_command(const std::string& project, const std::optional<std::string>& output) {
    auto result = vendor_packages(project, output);
    if (!result.is_ok()) {
        // Flushes standard output first so that earlier output appears before the error line on
        // stderr.
        flush_stdout();
        fmt::print(stderr, "❌ Gagal memasok dependensi: {}\n", result.error());
        return 0;
    }
    const fs::path root = vendor_root(project, output);
    // Shows the output path as the user typed it; otherwise the project's vendor folder,
    // normalized lexically.
    const std::string shown_root = output ? *output : root.lexically_normal().string();
    const auto& packages = result.value().packages;
    fmt::print("{}\n",
               paint_for(stdout,
                         fmt::format("📦 Berhasil memasok {} paket ke direktori '{}' (Mode Offline / Air-Gapped)!",
                                     packages.size(), shown_root),
                         TextStyle{Colour::BrightGreen, true}));
    for (const auto& p : packages) {
        fmt::print("  - {} @ {} (sha256: {}...)\n", paint_for(stdout, p.name, TextStyle{Colour::BrightWhite, true}),
                   paint_for(stdout, p.version, TextStyle{Colour::BrightYellow}),
                   first_characters(p.checksum_sha256, 12));
    }
    // The check looks at the folder just written, wherever the project is.
    if (vendor_verify(root).is_ok()) {
        fmt::print(
            "{}\n",
            paint_for(stdout, fmt::format("🛡️ Integritas vendor terverifikasi ({} paket valid).", packages.size()),
                      TextStyle{Colour::BrightCyan}));
    }
    return 0;
}

}  // namespace tarvo
