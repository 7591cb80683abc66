#include "studio/paths.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <utility>

namespace tarvo {

namespace {

namespace fs = std::filesystem;

// Whether every component of `prefix` begins `path`.
bool lies_within(const fs::path& path, const fs::path& prefix) {
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (q->empty()) continue;  // the empty last component of "a/"
        if (p == path.end() || *p != *q) return false;
    }
    return true;
}

std::optional<fs::path> real_path(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) return std::nullopt;
    return real;
}

void walk_folder(const fs::path& folder, uint64_t& files, uint64_t& bytes, std::set<std::pair<dev_t, ino_t>>& seen) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !seen.emplace(info.st_dev, info.st_ino).second) return;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code kind_error;
        if (entry.is_directory(kind_error)) {
            walk_folder(entry.path(), files, bytes, seen);
            continue;
        }
        ++files;
        struct stat file {};
        if (::stat(entry.path().c_str(), &file) == 0) bytes += static_cast<uint64_t>(file.st_size);
    }
}

}  // namespace

std::optional<std::string> studio_resolve_path(std::string_view root, std::string_view request, StudioPathUse use) {
    const fs::path asked(request);
    for (const fs::path& part : asked)
        if (part == "..") return std::nullopt;
    const fs::path joined = (fs::path(root) / asked).lexically_normal();
    const std::optional<fs::path> real_root = real_path(root);
    if (!real_root) return std::nullopt;
    std::optional<fs::path> real;
    if (use == StudioPathUse::Delete) {
        fs::path trimmed = joined;
        if (!trimmed.has_filename()) trimmed = trimmed.parent_path();
        std::optional<fs::path> parent = real_path(trimmed.parent_path());
        if (!parent) return std::nullopt;
        real = *parent / trimmed.filename();
        if (real->lexically_normal() == real_root->lexically_normal() || !lies_within(*parent, *real_root))
            return std::nullopt;
    } else {
        real = real_path(joined);
    }
    if (!real || !lies_within(*real, *real_root)) return std::nullopt;
    return joined.string();
}

void studio_walk_size(const std::string& folder, uint64_t& files, uint64_t& bytes) {
    std::set<std::pair<dev_t, ino_t>> seen;
    walk_folder(folder, files, bytes, seen);
}

}  // namespace tarvo
