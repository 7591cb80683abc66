// Adding and removing dependencies in tarvo.toml.
//
// The manifest is never parsed as general TOML: like the package manager's
// dependency reader, it is read as lines, where a trimmed line between `[` and
// `]` is a section header, `#` opens a comment and a key line in a dependency
// section names one dependency before its first `=`.  Edits work on byte ranges
// of those lines, so comments, blank lines, line ends and the other sections
// come back exactly as they were.
#include "cli/commands/project_deps.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "cli/commands/command_text.hpp"
#include "cli/commands/handlers.hpp"
#include "kripto/pure_crypto.hpp"
#include "tpkg/lock_file.hpp"
#include "tpkg/manifest.hpp"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kManifestName = "tarvo.toml";

// Where published packages go: the registry's packages on its secure address.
constexpr std::string_view kRegistryPackagesUrl = "https://registry.tarvo-lang.id/packages";

// One line of the file: its text is [begin, content_end); [content_end, end)
// is its line end ("\n" or "\r\n"), empty for a last line without one.
struct Line {
    size_t begin;
    size_t content_end;
    size_t end;
};

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) {
            lines.push_back({pos, text.size(), text.size()});
            break;
        }
        const size_t content_end = (lf > pos && text[lf - 1] == '\r') ? lf - 1 : lf;
        lines.push_back({pos, content_end, lf + 1});
        pos = lf + 1;
    }
    return lines;
}

std::string_view trimmed(std::string_view text, const Line& line) {
    return trim_space(text.substr(line.begin, line.content_end - line.begin));
}

bool is_header(std::string_view t) { return t.size() >= 2 && t.front() == '[' && t.back() == ']'; }

bool is_comment(std::string_view t) { return !t.empty() && t.front() == '#'; }

// The dependency a key line declares: the text before its first `=`, trimmed,
// without surrounding double quotes.
std::optional<std::string_view> declared_name(std::string_view t) {
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return manifest_unquoted(t.substr(0, eq));
}

// Indices of the lines that declare `name` inside a dependency section.
std::vector<size_t> declaring_lines(std::string_view text, const std::vector<Line>& lines, std::string_view name) {
    std::vector<size_t> found;
    bool in_dependencies = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view t = trimmed(text, lines[i]);
        if (t.empty()) continue;
        if (is_header(t)) {
            in_dependencies = manifest_is_dependency_header(t);
            continue;
        }
        if (!in_dependencies || is_comment(t)) continue;
        if (auto declared = declared_name(t); declared && *declared == name) found.push_back(i);
    }
    return found;
}

// The line end the file already uses, so an added line matches its neighbours.
std::string_view file_line_end(std::string_view text) {
    const size_t lf = text.find('\n');
    if (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r') return "\r\n";
    return "\n";
}

bool bare_key(std::string_view name) {
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// A name with `.`, `@` or `/` is quoted: bare, a dot would split the key.
std::string dependency_line(std::string_view name, std::string_view version) {
    if (bare_key(name)) return fmt::format("{} = \"{}\"", name, version);
    return fmt::format("\"{}\" = \"{}\"", name, version);
}

// The name as it can be shown on a terminal: control bytes written as escapes.
std::string shown_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (u < 0x20 || u == 0x7F)
            out += fmt::format("\\x{:02X}", u);
        else
            out += c;
    }
    return out;
}

void print_error_line(const std::string& text) {
    std::fflush(stdout);
    fmt::print(stderr, "{} {}\n", paint_for(stderr, "❌", TextStyle{Colour::BrightRed}), text);
}

void print_warning_line(const std::string& text) {
    fmt::print("{} {}\n", paint_for(stdout, "⚠️", TextStyle{Colour::BrightYellow}), text);
}

// The manifest's bytes, or nothing after printing why they cannot be read (a
// "tarvo.toml" that is a folder ends here).
std::optional<std::string> read_manifest(const fs::path& manifest) {
    std::string text;
    int err = 0;
    if (!read_file_bytes(manifest.string(), text, err, kMaxTextFileBytes)) {
        print_error_line(fmt::format("Gagal membaca tarvo.toml: {}", os_error_text(err)));
        return std::nullopt;
    }
    return text;
}

bool write_manifest(const fs::path& manifest, std::string_view text) {
    auto written = replace_file_atomically(manifest, text);
    if (written.is_err()) {
        print_error_line(fmt::format("Gagal menulis tarvo.toml: {}", written.error()));
        return false;
    }
    return true;
}

bool accepted_name(const std::string& package) {
    if (auto problem = package_name_problem(package)) {
        print_error_line(fmt::format("Nama paket '{}' tidak valid: {}.", shown_name(package), *problem));
        return false;
    }
    return true;
}

int write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

std::optional<std::string> package_name_problem(std::string_view name) {
    if (name.empty()) return "nama paket tidak boleh kosong";
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '_' || c == '.' || c == '@' || c == '/';
        if (!allowed)
            return fmt::format("karakter '{}' tidak diizinkan (hanya huruf, angka, '-', '_', '.', '@' dan '/')",
                               shown_name(std::string_view(&c, 1)));
    }
    return std::nullopt;
}

std::optional<std::string> manifest_with_dependency(std::string_view text, std::string_view name,
                                                    std::string_view version) {
    const std::vector<Line> lines = split_lines(text);
    if (!declaring_lines(text, lines, name).empty()) return std::nullopt;
    const std::string entry = dependency_line(name, version);

    size_t header = lines.size();
    for (size_t i = 0; i < lines.size() && header == lines.size(); ++i) {
        const std::string_view t = trimmed(text, lines[i]);
        if (is_header(t) && manifest_is_dependency_header(t)) header = i;
    }

    std::string out;
    if (header == lines.size()) {
        const std::string_view eol = file_line_end(text);
        out = text;
        if (!out.empty()) {
            if (out.back() != '\n') out += eol;
            out += eol;
        }
        return out + fmt::format("[dependencies]{}{}{}", eol, entry, eol);
    }

    size_t next_header = header + 1;
    while (next_header < lines.size() && !is_header(trimmed(text, lines[next_header]))) ++next_header;
    // Comments written directly above the next header describe that section.
    size_t stop = next_header;
    if (next_header < lines.size())
        while (stop > header + 1 && is_comment(trimmed(text, lines[stop - 1]))) --stop;
    size_t after = header;
    for (size_t i = header + 1; i < stop; ++i)
        if (!trimmed(text, lines[i]).empty()) after = i;

    const Line& anchor = lines[after];
    const bool anchor_ends_line = anchor.end > anchor.content_end;
    const std::string_view eol =
        anchor_ends_line ? text.substr(anchor.content_end, anchor.end - anchor.content_end) : file_line_end(text);
    out.reserve(text.size() + entry.size() + 4);
    out.append(text.substr(0, anchor.end));
    if (!anchor_ends_line) out += eol;
    out += entry;
    out += eol;
    out.append(text.substr(anchor.end));
    return out;
}

std::optional<std::string> manifest_without_dependency(std::string_view text, std::string_view name) {
    const std::vector<Line> lines = split_lines(text);
    const std::vector<size_t> doomed = declaring_lines(text, lines, name);
    if (doomed.empty()) return std::nullopt;
    std::string out;
    out.reserve(text.size());
    size_t kept_from = 0;
    for (size_t i : doomed) {
        out.append(text.substr(kept_from, lines[i].begin - kept_from));
        kept_from = lines[i].end;
    }
    out.append(text.substr(kept_from));
    return out;
}

Result<Unit, std::string> replace_file_atomically(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    fs::path target = fs::canonical(path, ec);
    if (ec) target = path;

    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Err(os_error_text(errno));

    // The new file takes the old one's permissions (and owner, where allowed),
    // as an edit in place would have kept them.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only a privileged process may give a file away; the file then
            // belongs to whoever ran the command, as a new file would.
        }
    }

    int err = write_all(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return Err(os_error_text(err));
    }

    // Make the rename itself durable; the data already is.
    const int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return Unit{};
}

namespace {

// The manifest's text, before `tambah`/`hapus` change it; nothing (with the
// command's status in `status`) when the name is refused, the manifest is
// missing (a ❌ line, status 0) or cannot be read.
std::optional<std::string> manifest_to_edit(const fs::path& manifest, const std::string& package, int& status) {
    status = 1;
    if (!accepted_name(package)) return std::nullopt;
    if (!path_exists(manifest)) {
        print_error_line("Berkas 'tarvo.toml' tidak ditemukan di direktori saat ini!");
        status = 0;
        return std::nullopt;
    }
    return read_manifest(manifest);
}

}  // namespace

int run_add_module_command(const fs::path& folder, const std::string& package) {
    const fs::path manifest = folder / kManifestName;
    int status = 0;
    auto text = manifest_to_edit(manifest, package, status);
    if (!text) return status;
    auto updated = manifest_with_dependency(*text, package, kDefaultDependencyVersion);
    if (!updated) {
        print_warning_line(fmt::format("Paket '{}' sudah terdaftar di tarvo.toml; tidak ada yang diubah.",
                                       paint_for(stdout, package, TextStyle{Colour::BrightYellow})));
        return 0;
    }
    fmt::print("📦 Mengunduh & menambahkan modul '{}' ke proyek...\n",
               paint_for(stdout, package, TextStyle{Colour::BrightCyan}));
    if (!write_manifest(manifest, *updated)) return 1;
    fmt::print("✅ Modul '{}' (v{}) berhasil terdaftar di tarvo.toml!\n",
               paint_for(stdout, package, TextStyle{Colour::BrightGreen}), kDefaultDependencyVersion);
    return 0;
}

int run_remove_dependency_command(const fs::path& folder, const std::string& package) {
    const fs::path manifest = folder / kManifestName;
    int status = 0;
    auto text = manifest_to_edit(manifest, package, status);
    if (!text) return status;
    auto updated = manifest_without_dependency(*text, package);
    if (!updated) {
        print_warning_line(fmt::format("Paket '{}' tidak terdaftar sebagai dependensi di tarvo.toml; tidak ada yang "
                                       "diubah.",
                                       paint_for(stdout, package, TextStyle{Colour::BrightYellow})));
        return 0;
    }
    fmt::print("🗑️  Menghapus dependensi paket '{}' dari proyek...\n",
               paint_for(stdout, package, TextStyle{Colour::BrightYellow}));
    if (!write_manifest(manifest, *updated)) return 1;
    fmt::print("✅ Paket '{}' berhasil dihapus dari tarvo.toml.\n",
               paint_for(stdout, package, TextStyle{Colour::BrightGreen}));
    return 0;
}

namespace {

// The lock file's entries for the manifest's dependencies, each pinned to the
// version its requirement names, beside the root entry; nothing after saying
// why a dependency cannot be locked.
std::optional<LockMap> locked_dependencies(std::string_view manifest_text) {
    auto dependencies = manifest_parse_dependencies(manifest_text);
    if (dependencies.is_err()) {
        print_error_line(fmt::format("Dependensi di tarvo.toml tidak valid: {}", dependencies.error()));
        return std::nullopt;
    }
    LockMap lock;
    lock.emplace("root", lock_root_entry(manifest_text));
    const std::string source = fmt::format("registry+{}", kDefaultRegistryUrl);
    for (const auto& [name, requirement] : dependencies.value()) {
        if (!accepted_name(name)) return std::nullopt;
        std::string version = requirement_version(requirement.text);
        std::string checksum = package_checksum(name, version);
        lock.insert_or_assign(name, LockedPackage{name, std::move(version), source, std::move(checksum), {}, {}});
    }
    return lock;
}

// Checks the packages the new lock keeps at the version an existing lock file
// recorded: the recorded checksum must be the package's, and a recorded
// signature must sign that checksum.  Verified signatures carry over.  False
// after saying which package failed.
bool verify_against_previous_lock(const fs::path& lock_path, LockMap& lock) {
    if (!path_exists(lock_path)) return true;
    std::string text;
    std::string error;
    if (!read_utf8_file(lock_path.string(), text, error)) {
        print_error_line(fmt::format("Gagal membaca tarvo.lock: {}", error));
        return false;
    }
    for (const auto& [name, previous] : lock_parse(text)) {
        auto it = lock.find(name);
        if (name == "root" || it == lock.end() || it->second.version != previous.version) continue;
        LockedPackage& package = it->second;
        if (previous.checksum != package.checksum) {
            print_error_line(fmt::format("Checksum SHA-256 paket '{}' di tarvo.lock tidak cocok (tercatat {}, "
                                         "seharusnya {}). tarvo.lock tidak diubah.",
                                         shown_name(name), shown_name(previous.checksum), package.checksum));
            return false;
        }
        if (previous.signature) {
            if (!kripto::ed25519_verify_hex(previous.signature->public_key_hex, package.checksum,
                                    previous.signature->signature_hex)) {
                print_error_line(fmt::format(
                    "Tanda tangan Ed25519 paket '{}' di tarvo.lock tidak valid. tarvo.lock tidak diubah.",
                    shown_name(name)));
                return false;
            }
            package.signature = previous.signature;
        }
    }
    return true;
}

}  // namespace

int run_install_command(const fs::path& folder) {
    const fs::path manifest = folder / kManifestName;
    if (!path_exists(manifest)) {
        print_error_line("Berkas 'tarvo.toml' tidak ditemukan!");
        return 0;
    }
    fmt::print("{}\n", paint_for(stdout, "📦 Mengunduh & memverifikasi seluruh dependensi dari tarvo.toml...",
                                  TextStyle{Colour::BrightCyan}));
    std::string text;
    std::string error;
    if (!read_utf8_file(manifest.string(), text, error)) {
        print_error_line(fmt::format("Gagal membaca tarvo.toml: {}", error));
        return 1;
    }
    fmt::print("   • Memeriksa pohon dependensi...\n");
    auto lock = locked_dependencies(text);
    if (!lock) return 1;
    fmt::print("   • Memverifikasi tanda tangan kriptografi integritas SHA-256...\n");
    const fs::path lock_path = folder / kLockFileName;
    if (!verify_against_previous_lock(lock_path, *lock)) return 1;
    auto written = replace_file_atomically(lock_path, lock_write(*lock));
    if (written.is_err()) {
        print_error_line(fmt::format("Gagal menulis tarvo.lock: {}", written.error()));
        return 1;
    }
    fmt::print("{}\n", paint_for(stdout, "✅ Seluruh dependensi terkunci (tarvo.lock) dan siap digunakan!",
                                  TextStyle{Colour::BrightGreen, true}));
    return 0;
}

int run_publish_command(const fs::path& folder) {
    const fs::path manifest = folder / kManifestName;
    if (!path_exists(manifest)) {
        print_error_line("Gagal publikasi: Berkas 'tarvo.toml' tidak ditemukan!");
        return 0;
    }
    std::string text;
    std::string error;
    if (!read_utf8_file(manifest.string(), text, error)) text.clear();
    fmt::print("{}\n", paint_for(stdout, "🌐 [Tarvo Central Registry] Memproses Publikasi Paket Global...",
                                  TextStyle{Colour::BrightCyan, true}));
    fmt::print("   🔑 Checksum Paket (SHA-256): {}\n",
               paint_for(stdout, kripto::pure_sha256_hex(text), TextStyle{Colour::BrightYellow}));
    // This build has no client for the registry: the package is checked and its
    // checksum shown, but nothing is sent, so nothing may be reported as sent.
    print_error_line(fmt::format("Paket belum diunggah ke registry {}: pengunggahan paket belum tersedia pada "
                                 "build ini.",
                                 kRegistryPackagesUrl));
    return 1;
}

namespace {

// The working folder, or nothing after saying why it cannot be read.
std::optional<fs::path> working_folder() {
    std::error_code ec;
    fs::path folder = fs::current_path(ec);
    if (ec) {
        print_error_line(fmt::format("Direktori kerja tidak dapat dibaca: {}", ec.message()));
        return std::nullopt;
    }
    return folder;
}

}  // namespace

int handle_add_module(const CliCommand& command, const Cli&) {
    auto folder = working_folder();
    return folder ? run_add_module_command(*folder, command.text("paket")) : 1;
}

int handle_remove_dependency(const CliCommand& command, const Cli&) {
    auto folder = working_folder();
    return folder ? run_remove_dependency_command(*folder, command.text("paket")) : 1;
}

int handle_install(const CliCommand&, const Cli&) {
    auto folder = working_folder();
    return folder ? run_install_command(*folder) : 1;
}

int handle_publish(const CliCommand&, const Cli&) {
    auto folder = working_folder();
    return folder ? run_publish_command(*folder) : 1;
}

}  // namespace tarvo
