// Fills the evaluator's `RuntimeHooks` (runtime/hooks.hpp) with the services
// of the standard library and C interop.
#pragma once

namespace tarvo {

// Called once per process by register_stdlib, before any program runs, so
// that every interpreter finds the hooks filled.
void install_runtime_hooks();

}  // namespace tarvo
