// Fills the evaluator's `RuntimeHooks` (runtime/hooks.hpp) with the services
// of the standard library and C interop.
#pragma once

namespace tarvo {

// Called once per process, before the builtin table is first used (by
// register_stdlib), so that every interpreter finds the hooks filled.
void install_runtime_hooks();

}  // namespace tarvo
