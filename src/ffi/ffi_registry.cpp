// The FFI registry and its six initial declarations.
#include "ffi/ffi_registry.hpp"

#include <utility>

namespace tarvo {

FfiRegistry::FfiRegistry() {
    declare({"puts", {FfiType::String}, false, FfiType::Int});
    declare({"abs", {FfiType::Int}, false, FfiType::Int});
    declare({"sqrt", {FfiType::Double}, false, FfiType::Double});
    declare({"hypot", {FfiType::Double, FfiType::Double}, false, FfiType::Double});
    declare({"pow", {FfiType::Double, FfiType::Double}, false, FfiType::Double});
    declare({"strlen", {FfiType::String}, false, FfiType::Long});
}

const FfiFunction* FfiRegistry::find(std::string_view name) const {
    auto it = functions_.find(std::string(name));
    return it == functions_.end() ? nullptr : &it->second;
}

void FfiRegistry::declare(FfiFunction function) {
    std::string name = function.name;
    functions_.insert_or_assign(std::move(name), std::move(function));
}

FfiRegistryLock lock_ffi_registry() {
    // Never destroyed: threads still running at exit may call through it.
    static std::mutex* lock = new std::mutex;
    static FfiRegistry* registry = new FfiRegistry;
    return FfiRegistryLock(*lock, *registry);
}

}  // namespace tarvo
