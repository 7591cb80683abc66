// The registry of declared C functions that `panggil_c` and the "__c_ffi::"
// builtins call through.  It starts with six declarations (puts, abs, sqrt,
// hypot, pow, strlen); imports of C declarations add or replace entries,
// nothing is removed.
//
// Each runtime has its own (Runtime::state): a function that a program of one
// runtime declares is unknown to the programs of another.  One lock guards
// it, held for a whole header import or a whole C call, so C calls and
// imports of all threads of the runtime run one at a time.  When the layout
// registry is needed too, this lock is taken first.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvo {

class Runtime;  // runtime/runtime.hpp

// The class of a C type in a function declaration, by its code.
enum class FfiType : uint8_t { Void, Int, Long, Float, Double, Bool, String, Pointer };

struct FfiFunction {
    std::string name;  // also the symbol looked up in the library
    std::vector<FfiType> params;
    bool variadic = false;
    FfiType return_type = FfiType::Int;
};

class FfiRegistry {
public:
    FfiRegistry();
    const FfiFunction* find(std::string_view name) const;
    // Adds the declaration, replacing an earlier one of the same name.
    void declare(FfiFunction function);
    // What a pointer result stands for when no call was made.
    uint64_t placeholder_address() const noexcept { return 4096; }

private:
    std::unordered_map<std::string, FfiFunction> functions_;
};

// The registry of a runtime, locked for as long as the guard lives.
class FfiRegistryLock {
public:
    FfiRegistry& operator*() const noexcept { return *registry_; }
    FfiRegistry* operator->() const noexcept { return registry_; }

private:
    friend FfiRegistryLock lock_ffi_registry(Runtime& runtime);
    FfiRegistryLock(std::mutex& m, FfiRegistry& r) : lock_(m), registry_(&r) {}
    std::unique_lock<std::mutex> lock_;
    FfiRegistry* registry_;
};
FfiRegistryLock lock_ffi_registry(Runtime& runtime);

}  // namespace tarvo
