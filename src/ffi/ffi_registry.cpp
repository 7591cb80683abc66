// The FFI registry and its six initial declarations.
#include "ffi/ffi_registry.hpp"

#include <utility>

#include "runtime/runtime.hpp"

namespace tarvo {

namespace {

// The mutex is paired with the registry in the runtime's state, so each runtime has one registry
// and one lock.
struct LockedFfiRegistry {
    std::mutex lock;
    FfiRegistry registry;
};

}  // namespace

// Imports that declare these names replace them.
FfiRegistry::FfiRegistry() {
    declare({"puts", {FfiType::String}, false, FfiType::Int});
    declare({"abs", {FfiType::Int}, false, FfiType::Int});
    declare({"sqrt", {FfiType::Double}, false, FfiType::Double});
    declare({"hypot", {FfiType::Double, FfiType::Double}, false, FfiType::Double});
    declare({"pow", {FfiType::Double, FfiType::Double}, false, FfiType::Double});
    declare({"strlen", {FfiType::String}, false, FfiType::Long});
}

// The pointer refers to the map's entry, so callers use it while holding the registry lock.
const FfiFunction* FfiRegistry::find(std::string_view name) const {
    auto it = functions_.find(std::string(name));
    return it == functions_.end() ? nullptr : &it->second;
}

void FfiRegistry::declare(FfiFunction function) {
    // The name is copied out before `function` is moved into the map.
    std::string name = function.name;
    functions_.insert_or_assign(std::move(name), std::move(function));
}

// The guard's unique_lock locks the mutex here and releases it when the guard is destroyed.
FfiRegistryLock lock_ffi_registry(Runtime& runtime) {
    LockedFfiRegistry& s = runtime.state<LockedFfiRegistry>();
    return FfiRegistryLock(s.lock, s.registry);
}

}  // namespace tarvo
