// The standalone bundle: the project's manifest, its fresh security lock, the
// backend sources, the frontend folder, a description and the launchers of
// the platform.  The launchers find the bundle from their own location and
// hand it to the runner as one quoted argument, so no folder name is ever
// read as a command.
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/unicode_case.hpp"
#include "desktop/bundle.hpp"

namespace tarvo::desktop {

namespace {

// The shell launcher changes into its own folder with links resolved (-P), with "--" so a folder
// name starting with '-' is not read as an option, then replaces itself with the runner and passes
// $PWD quoted as one argument.
constexpr std::string_view kShellLauncher =
    "#!/bin/sh\n"
    "# Menjalankan aplikasi desktop dari folder bundel ini.\n"
    "cd -P -- \"$(dirname -- \"$0\")\" || exit 1\n"
    "exec tarvo desktop jalankan \"$PWD\"\n";

// %~dp0 is the script's folder ending in a backslash; the added '.' keeps that backslash from
// standing right before the closing quote, where it could escape it.
constexpr std::string_view kBatchLauncher =
    "@echo off\r\n"
    "rem Menjalankan aplikasi desktop dari folder bundel ini.\r\n"
    "tarvo desktop jalankan \"%~dp0.\"\r\n";

std::string bundle_description(const DesktopConfig& c, std::string_view word) {
    nlohmann::ordered_json d = {{"name", c.name}, {"version", c.version}, {"platform", word}};
    return d.dump(2) + "\n";
}

// "universal" adds all three launchers; the macOS .command file reuses the shell text, and only
// the .bat is left unmarked as executable.
void add_launchers(std::map<std::string, ProjectFile>& files, std::string_view word) {
    auto add = [&](std::string path, std::string_view text, bool executable) {
        files[path] = ProjectFile{path, std::string(text), executable};
    };
    const bool all = word == "universal";
    if (all || word == "linux") add("jalankan.sh", kShellLauncher, true);
    if (all || word == "windows") add("jalankan.bat", kBatchLauncher, false);
    if (all || word == "macos") add("jalankan.command", kShellLauncher, true);
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += sep;
        out += item;
    }
    return out;
}

}  // namespace

// The text is lower-cased before the lookup, so "WIN" gives "windows" and "Darwin" gives "macos";
// an unlisted text such as "bsd" gives nothing.
std::optional<std::string_view> platform_word(std::string_view platform) {
    static const std::map<std::string, std::string_view, std::less<>> kWords = {
        {"windows", "windows"}, {"win", "windows"},  {"exe", "windows"},   {"linux", "linux"},
        {"elf", "linux"},       {"macos", "macos"},  {"mac", "macos"},     {"darwin", "macos"},
        {"universal", "universal"}, {"all", "universal"}};
    auto it = kWords.find(utf8_to_lower(platform));
    if (it == kWords.end()) return std::nullopt;
    return it->second;
}

std::string slug(std::string_view text) {
    std::string out;
    // pending marks a skipped run whose '-' is written only before a kept character, so trailing
    // runs vanish and a leading one is trimmed below; "  My App!" builds "-my-app" and returns
    // "my-app", and non-ASCII bytes count as skipped, so "Café" gives "caf".
    bool pending = false;
    for (char ch : utf8_to_lower(text)) {
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' || ch == '-') {
            if (pending) out += '-';
            pending = false;
            out += ch;
        } else {
            pending = true;
        }
    }
    const size_t first = out.find_first_not_of('-');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of('-') - first + 1);
}

Result<Bundle, std::string> assemble_bundle(const fs::path& root, std::string_view word, const fs::path& skip) {
    auto audited = audit_project(root);
    if (!audited.is_ok()) return Err(audited.error().display());
    const DesktopAuditReport& report = audited.value().report;
    // All problems are joined with "; " into one build error; no file is read for the bundle
    // unless the audit passed.
    if (!report.valid) return Err(build_error("Validasi proyek gagal: " + join(report.problems, "; ")).display());

    Bundle bundle{audited.value().config, {}, {}};
    const DesktopConfig& c = bundle.config;
    auto locked = locked_files(root, c, skip);
    if (!locked.is_ok()) return Err(locked.error().display());
    bundle.lock = security_lock_json(locked.value());

    // Files are keyed by path, so a later add replaces an earlier one of the same path and the
    // bundle's list comes out sorted by path; the fresh lock, bundle.json and the launchers are
    // added last and win over project files of those names.
    std::map<std::string, ProjectFile> files;
    auto add_all = [&](Result<std::vector<ProjectFile>, DesktopError> found) -> Result<Unit, std::string> {
        if (!found.is_ok()) return Err(found.error().display());
        for (ProjectFile& f : found.value()) files[f.path] = std::move(f);
        return Unit{};
    };
    TRY(add_all(read_optional_file(root, kManifestFile)));
    TRY(add_all(read_tree(root, "src", skip)));
    TRY(add_all(locked.release_value()));
    files[std::string(kLockFile)] = ProjectFile{std::string(kLockFile), bundle.lock, false};
    files["bundle.json"] = ProjectFile{"bundle.json", bundle_description(c, word), false};
    add_launchers(files, word);
    for (auto& [path, f] : files) bundle.files.push_back(std::move(f));
    return bundle;
}

Result<std::string, std::string> desktop_cli_build(const std::string& project, const std::optional<std::string>& output,
                                                   const std::string& platform) {
    const std::optional<std::string_view> word = platform_word(platform);
    if (!word)
        return Err(fmt::format("Target platform desktop '{}' tidak valid (pilih: windows, linux, macos, universal)",
                               platform));
    const fs::path root(project);
    // The output folder defaults to "dist_desktop" and is also the skip folder, so folders
    // equivalent to it are not copied into the new bundle.
    const fs::path out(output.value_or("dist_desktop"));
    Bundle bundle = TRY(assemble_bundle(root, *word, out));
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) return Err(io_error(fmt::format("{}: {}", out.string(), ec.message())).display());

    // Written below the output folder, so that the bundle folder itself is
    // checked for a link like every folder inside it.
    const std::string folder = fmt::format("{}_{}", bundle.config.name, *word);
    // Each path gains the bundle folder, e.g. "TarvoApp_linux/jalankan.sh" for the default name on
    // linux.
    for (ProjectFile& f : bundle.files) f.path = folder + "/" + f.path;
    // The lock is written into the project first; the bundle is written only if that succeeded,
    // and the first failing write's error is returned.
    auto written = write_files(root, {ProjectFile{std::string(kLockFile), bundle.lock, false}});
    if (written.is_ok()) written = write_files(out, bundle.files);
    if (!written.is_ok()) return Err(written.error().display());
    return (out / folder).string();
}

}  // namespace tarvo::desktop
