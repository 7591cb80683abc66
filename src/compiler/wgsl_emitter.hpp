// The GPU target: a WGSL compute shader with three f32 storage buffers and a
// fixed `main` that multiplies the inputs element by element; each top-level
// function declaration becomes an f32 function whose body depends only on its
// number of parameters.
#pragma once

#include <string>

#include "base/result.hpp"
#include "runtime/control_flow.hpp"

namespace tarvo {

struct Program;

struct WgslEmitter {
    std::string output;
};

// Refills the emitter's text and returns a copy; no input fails.
Result<std::string, ControlFlow> wgsl_emit_compute_shader(WgslEmitter& emitter, const Program& program);

}  // namespace tarvo
