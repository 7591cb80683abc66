/*
 * Keeps requested paths inside a workspace root, walks folder trees without looping through linked
 * folders, and turns paths into names, relative texts and extensions. Path resolution compares
 * fully resolved paths with the resolved root, component by component. The walkers share one
 * recursive function, which tracks the folders currently open by device and inode.
 */
#include "studio/paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/utf8.hpp"

namespace tarvo {

namespace {

namespace fs = std::filesystem;

// Whether every component of `prefix` begins `path`.
bool lies_within(const fs::path& path, const fs::path& prefix) {
    // Comparing components means "/a/bc" is not within "/a/b", unlike a plain string prefix test.
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (q->empty()) continue;  // the empty last component of "a/"
        if (p == path.end() || *p != *q) return false;
    }
    return true;
}

std::optional<fs::path> real_path(const fs::path& path) {
    std::error_code error;
    // weakly_canonical resolves links in the existing leading part and normalizes a tail that does
    // not yet exist, so paths to new files can be checked too.
    fs::path real = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) return std::nullopt;
    return real;
}

// False when the walk was stopped.
bool walk_folder(const fs::path& folder,
                 const std::function<StudioWalkStep(const fs::path&, bool)>& visit,
                 std::vector<std::pair<dev_t, ino_t>>& path) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return true;
    const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
    // Only folders on the current descent are tracked, so a link back to an ancestor is not
    // re-entered; the same folder reached by two separate routes is walked twice.
    if (std::find(path.begin(), path.end(), id) != path.end()) return true;
    path.push_back(id);
    std::error_code error;
    bool go_on = true;
    for (fs::directory_iterator it(folder, error), end; go_on && !error && it != end; it.increment(error)) {
        const fs::path entry = it->path();
        std::error_code kind_error;
        const bool is_folder = fs::is_directory(entry, kind_error);
        const StudioWalkStep step = visit(entry, is_folder);
        if (step == StudioWalkStep::Stop) go_on = false;
        else if (step == StudioWalkStep::Go && is_folder) go_on = walk_folder(entry, visit, path);
    }
    path.pop_back();
    return go_on;
}

}  // namespace

std::optional<std::string> studio_resolve_path(std::string_view root, std::string_view request, StudioPathUse use) {
    const fs::path asked(request);
    for (const fs::path& part : asked)
        if (part == "..") return std::nullopt;
    // Joining with an absolute request replaces the root, so "/etc" gives "/etc", which then fails
    // the containment check; ".." was already refused above.
    const fs::path joined = (fs::path(root) / asked).lexically_normal();
    const std::optional<fs::path> real_root = real_path(root);
    if (!real_root) return std::nullopt;
    std::optional<fs::path> real;
    // For deletion only the parent is resolved, so a final link is judged by where it sits, not
    // where it points, and the root itself is refused.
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

void studio_walk(const fs::path& folder, const std::function<StudioWalkStep(const fs::path&, bool)>& visit) {
    std::vector<std::pair<dev_t, ino_t>> path;
    (void)walk_folder(folder, visit, path);
}

void studio_walk_size(const std::string& folder, uint64_t& files, uint64_t& bytes) {
    studio_walk(folder, [&](const fs::path& entry, bool is_folder) {
        // Folders count only through their contents. Every other entry adds one file and, when
        // stat succeeds, its size, all added to the caller's running totals.
        if (is_folder) return StudioWalkStep::Go;
        ++files;
        struct stat file {};
        if (::stat(entry.c_str(), &file) == 0) bytes += static_cast<uint64_t>(file.st_size);
        return StudioWalkStep::Go;
    });
}

uint64_t studio_count_entries(const fs::path& folder) {
    uint64_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++count;
    return count;
}

std::string studio_entry_name(const fs::path& path) {
    std::string name = path.filename().string();
    return utf8_is_valid(name) ? name : std::string();
}

// Example: path "/w/a/b.trv" with base "/w" gives "a/b.trv"; a path outside base, or equal to it,
// gives empty text.
std::string studio_relative_text(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (const fs::path& part : base) {
        if (part.empty()) continue;
        if (p == path.end() || *p != part) return {};
        ++p;
    }
    std::string out;
    for (; p != path.end(); ++p) {
        if (p->empty()) continue;
        if (!out.empty()) out += '/';
        out += utf8_lossy(p->string());
    }
    return out;
}

std::string studio_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    // "a.tar.gz" gives "gz"; ".bashrc" and "noext" give empty text.
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot + 1));
}

}  // namespace tarvo
