// The native target: the program as Rust source (rust_emitter), compiled by the
// external `rustc` found through PATH into an executable at the caller's path.
#pragma once

#include <string>

#include "base/result.hpp"

namespace tarvo {

struct Program;

// Blocks until the compiler has finished.  The source goes to a file created
// exclusively under a unique name in the system's temporary folder and removed
// afterwards; rustc runs without a shell with the arguments -O, that file, -o
// and `output`.  The error is the text to show: the translation's failure, the
// system's error when the file cannot be written or rustc cannot be started,
// or "Kompilasi native gagal:\n" and rustc's standard error.
Result<Unit, std::string> native_build_executable(const Program& program, const std::string& output);

}  // namespace tarvo
