/*
 * Reads and writes a desktop project's files relative to a root while refusing any symbolic link
 * along the way. inside resolves paths one component at a time with lstat, walk and read_tree
 * collect files recursively, and write_files checks again after making folders. locked_files
 * gathers what security_lock_json hashes, and read_manifest classifies why a manifest failed.
 */
#include "desktop/project_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/file_io.hpp"
#include "kripto/pure_crypto.hpp"

namespace tarvo::desktop {

namespace {

// Purely lexical, with nothing resolved on disk, and separators come out as '/'.
std::string relative_text(const fs::path& root, const fs::path& p) { return p.lexically_relative(root).generic_string(); }

DesktopError link_error(const fs::path& root, const fs::path& p) {
    return security_error(fmt::format("Tautan simbolik '{}' tidak diizinkan di dalam proyek.", relative_text(root, p)));
}

bool is_link(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_folder(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `b` may not exist yet: the output folder of a build is made after the
// project has been read.
bool same_folder(const fs::path& a, const fs::path& b) {
    if (b.empty()) return false;
    std::error_code ea, eb;
    // weakly_canonical resolves the existing prefix and appends the rest, so an output folder not
    // yet made still compares; either error makes the folders count as different.
    const fs::path ca = fs::weakly_canonical(fs::absolute(a), ea), cb = fs::weakly_canonical(fs::absolute(b), eb);
    return !ea && !eb && ca == cb;
}

Result<ProjectFile, DesktopError> read_one(const fs::path& root, const fs::path& p) {
    ProjectFile file{relative_text(root, p), {}, false};
    int err = 0;
    if (!read_file_bytes(p.string(), file.bytes, err))
        return Err(io_error(fmt::format("{}: {}", file.path, os_error_text(err))));
    struct stat st {};
    // stat follows links, but read_one only sees paths already checked not to be links; only the
    // owner's execute bit is looked at.
    file.executable = ::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
    return file;
}

Result<Unit, DesktopError> walk(const fs::path& root, const fs::path& folder, const fs::path& skip,
                                std::vector<ProjectFile>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return Err(io_error(fmt::format("{}: {}", relative_text(root, folder), ec.message())));
    std::vector<fs::path> entries;
    // All entries are collected first so an iteration error is reported before any file is read;
    // their order is the system's, hence the later sort.
    for (; it != fs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
    if (ec) return Err(io_error(fmt::format("{}: {}", relative_text(root, folder), ec.message())));
    for (const fs::path& entry : entries) {
        // Any link, whether to a file or a folder, aborts the whole walk instead of being skipped.
        if (is_link(entry)) return Err(link_error(root, entry));
        if (is_folder(entry)) {
            if (!same_folder(entry, skip)) TRY(walk(root, entry, skip, out));
        } else {
            out.push_back(TRY(read_one(root, entry)));
        }
    }
    return Unit{};
}

void sort_by_path(std::vector<ProjectFile>& files) {
    // Byte-wise order of the relative paths; the sort is stable, so equal paths keep the order
    // they were added in.
    std::stable_sort(files.begin(), files.end(),
                     [](const ProjectFile& a, const ProjectFile& b) { return a.path < b.path; });
}

}  // namespace

Result<fs::path, DesktopError> inside(const fs::path& root, std::string_view rel) {
    fs::path p = root;
    // Each component is appended and checked before the next, so a link anywhere between root and
    // the last component is refused; missing components pass because lstat fails on them.
    for (const fs::path& part : fs::path(rel)) {
        if (part.empty() || part == ".") continue;
        p /= part;
        if (is_link(p)) return Err(link_error(root, p));
    }
    return p;
}

Result<std::vector<ProjectFile>, DesktopError> read_tree(const fs::path& root, std::string_view rel,
                                                         const fs::path& skip) {
    const fs::path folder = TRY(inside(root, rel));
    std::vector<ProjectFile> files;
    // A missing frontend folder, or one equal to the skipped output folder, gives an empty list
    // rather than an error.
    if (!is_folder(folder) || same_folder(folder, skip)) return files;
    TRY(walk(root, folder, skip, files));
    sort_by_path(files);
    return files;
}

Result<std::vector<ProjectFile>, DesktopError> read_optional_file(const fs::path& root, std::string_view rel) {
    const fs::path p = TRY(inside(root, rel));
    std::vector<ProjectFile> files;
    std::error_code ec;
    // Only a regular file counts; a missing path or a folder gives an empty list.
    if (fs::is_regular_file(p, ec)) files.push_back(TRY(read_one(root, p)));
    return files;
}

Result<Unit, DesktopError> write_files(const fs::path& base, const std::vector<ProjectFile>& files) {
    for (const ProjectFile& file : files) {
        const fs::path target = TRY(inside(base, file.path));
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        // A link created between the check and the writes above is caught by
        // checking again; the file itself is never opened through a link.
        TRY(inside(base, file.path));
        int err = 0;
        if (ec || !write_file_bytes(target.string(), file.bytes, err, false))
            return Err(io_error(fmt::format("{}: {}", target.string(), ec ? ec.message() : os_error_text(err))));
        ::chmod(target.c_str(), file.executable ? 0755 : 0644);
    }
    return Unit{};
}

Result<std::vector<ProjectFile>, DesktopError> locked_files(const fs::path& root, const DesktopConfig& config,
                                                            const fs::path& skip) {
    // The backend entry goes first; after the sort, std::unique keeps the first of equal paths and
    // drops the copy from the frontend tree.
    std::vector<ProjectFile> files = TRY(read_optional_file(root, config.backend_entry));
    std::vector<ProjectFile> frontend = TRY(read_tree(root, config.frontend_dir, skip));
    files.insert(files.end(), std::make_move_iterator(frontend.begin()), std::make_move_iterator(frontend.end()));
    sort_by_path(files);
    // A backend entry inside the frontend folder is listed once.
    files.erase(std::unique(files.begin(), files.end(),
                            [](const ProjectFile& a, const ProjectFile& b) { return a.path == b.path; }),
                files.end());
    return files;
}

std::string security_lock_json(const std::vector<ProjectFile>& files) {
    // Sorting pointers leaves the caller's vector untouched, and ordered_json keeps that key order
    // in the output text.
    std::vector<const ProjectFile*> sorted;
    for (const ProjectFile& f : files) sorted.push_back(&f);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->path < b->path; });
    nlohmann::ordered_json berkas = nlohmann::ordered_json::object();
    for (const ProjectFile* f : sorted) berkas[f->path] = kripto::pure_sha256_hex(f->bytes);
    nlohmann::ordered_json lock = {{"algoritma", "SHA-256"}, {"berkas", std::move(berkas)}};
    return lock.dump(2) + "\n";
}

ManifestRead read_manifest(const fs::path& manifest_file) {
    ManifestRead result;
    std::string text;
    if (!read_utf8_file(manifest_file.string(), text, result.error)) {
        // A failed read is Unreadable when the file exists and Missing otherwise; the config stays
        // at its defaults in both cases.
        result.status = path_exists(manifest_file.string()) ? ManifestRead::Status::Unreadable
                                                            : ManifestRead::Status::Missing;
        return result;
    }
    // A parse failure becomes Invalid with the parser's message; only a successful parse replaces
    // the defaults and keeps status Ok.
    auto parsed = parse_desktop_config(text);
    if (!parsed.is_ok()) {
        result.status = ManifestRead::Status::Invalid;
        result.error = parsed.release_error();
        return result;
    }
    result.config = parsed.release_value();
    return result;
}

}  // namespace tarvo::desktop
