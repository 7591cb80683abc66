// Libraries opened on their first use instead of being linked, so that the
// programs that never use them do not load them at start-up.  A library is
// opened for the rest of the process: such libraries keep global state, and
// callbacks into them may run at any time.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace tarvo {

// A function to look up and where its address goes (a function pointer
// object, written through `slot` as dlsym's own documentation does).
struct SharedFunction {
    const char* name;
    void** slot;
};

struct SharedLibraryError {
    // The loader's reason when the library could not be opened; else empty,
    // and `function` names what the library lacks.
    std::string reason;
    const char* function = nullptr;
};

// Opens `soname` and fills every slot.
std::optional<SharedLibraryError> open_shared_library(const char* soname, std::span<const SharedFunction> functions);

}  // namespace tarvo
