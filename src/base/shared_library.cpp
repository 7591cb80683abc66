/*
 * Opens the library with all symbols bound at load time and kept out of the global namespace, then
 * resolves each function into its slot in order.
 */
#include "base/shared_library.hpp"

#include <dlfcn.h>

namespace tarvo {

std::optional<SharedLibraryError> open_shared_library(const char* soname, std::span<const SharedFunction> functions) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return SharedLibraryError{why ? why : "tidak ditemukan"};
    }
    for (const SharedFunction& f : functions) {
        *f.slot = dlsym(handle, f.name);
        // An empty reason marks a missing function rather than a failed open.
        if (!*f.slot) return SharedLibraryError{{}, f.name};
    }
    return std::nullopt;
}

}  // namespace tarvo
