// Services that the evaluator needs from the layers above it (the standard
// library, C interop), reached through function pointers so that the runtime
// includes nothing from those layers.
//
// The standard library fills them once, while the process's builtin table is
// built, which happens before any program runs.  A pointer left null means
// that the layer above offers nothing there, and the evaluator goes on as if
// the value in question had no such meaning.
#pragma once

namespace tarvo {

struct RuntimeHooks {
};

// The process's hooks (written once at start-up, then only read).
RuntimeHooks& runtime_hooks();

}  // namespace tarvo
