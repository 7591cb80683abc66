// The path rule of the Studio's file handlers and the size walk of its
// dashboard.
#pragma once

#include <cstdint>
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

// Adds the files below `folder` (links followed, each folder walked once) and
// their bytes to the counters.  What cannot be read adds nothing.
void studio_walk_size(const std::string& folder, uint64_t& files, uint64_t& bytes);

}  // namespace tarvo
