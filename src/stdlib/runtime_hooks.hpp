// The services that the evaluator reaches in the standard library and the C
// interop layers without a builtin call (runtime/hooks.hpp).
#pragma once

#include "runtime/hooks.hpp"

namespace tarvo {

// Fills `hooks`; register_stdlib does it before it registers the builtins.
void install_runtime_hooks(RuntimeHooks& hooks);

}  // namespace tarvo
