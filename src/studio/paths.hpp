// The path rule of the Studio's file handlers and the size walk of its
// dashboard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

enum class StudioPathUse {
    Access,  // read, write, create: a link at the path is followed
    Delete,  // the path's own last component is removed, a link itself included
};

// The request path joined onto the root (an empty path names the root, an
// absolute one stands alone), or nothing when it is refused: a ".." component
// anywhere, or a real path (the links of its existing part resolved; for a
// delete all but the last component) outside the root's real path.  A delete
// of the root itself is refused too.
std::optional<std::string> studio_resolve_path(std::string_view root, std::string_view request,
                                               StudioPathUse use = StudioPathUse::Access);

// What a walk does after visiting an entry.
enum class StudioWalkStep {
    Go,    // on (into the entry when it is a folder)
    Skip,  // on, but not into this folder
    Stop,  // the whole walk ends
};

// Visits every entry below `folder` depth-first in the order the file system
// lists them, a folder before its contents.  Links to folders are followed,
// but never into a folder already on the path being walked (device and
// inode), so a link cycle ends.  Entries that cannot be listed are passed
// over.  `is_folder` follows links.
void studio_walk(const std::filesystem::path& folder,
                 const std::function<StudioWalkStep(const std::filesystem::path& entry, bool is_folder)>& visit);

// Adds the files below `folder` and their bytes to the counters; a file
// whose size cannot be read counts with no bytes.
void studio_walk_size(const std::string& folder, uint64_t& files, uint64_t& bytes);

// The number of entries directly in the folder; 0 when it cannot be listed.
uint64_t studio_count_entries(const std::filesystem::path& folder);

// The last component as text; empty when it is not valid UTF-8.
std::string studio_entry_name(const std::filesystem::path& path);
// The path without the base's components, joined by "/"; invalid UTF-8
// replaced.  Empty when the path does not begin with the base.
std::string studio_relative_text(const std::filesystem::path& path, const std::filesystem::path& base);
// The text after the last "." of the name unless that dot begins it.
std::string studio_extension(std::string_view name);

}  // namespace tarvo
