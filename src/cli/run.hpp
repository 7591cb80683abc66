// The run road of the driver: read a source file, parse it, check the profile
// attributes of its functions, run it, and report a failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tarvo {

class ControlFlow;  // runtime/control_flow.hpp
struct Program;     // lang/ast.hpp

// The folder part of the path as written ("" for a bare file name): the
// folder a script's modules are searched in.
std::string parent_folder(const std::string& path);

// The error report of a failure: "Galat Sintaks" / "Galat Runtime" reports for
// errors, the bare debug form (e.g. "Berhenti") for a stray exit.  `source` is
// the text that was run; an error whose position is in a module file is shown
// with that file's lines and named path instead.
std::string render_language_error(const ControlFlow& failure, std::string_view source);

// With an active profile, refuses the first top-level function whose `profil`
// attribute names another profile:
//   "GALAT: Fungsi '{}' hanya tersedia di profil '{}', profil aktif '{}'"
// at the declaration.  Without one, accepts everything.
Result<Unit, ControlFlow> check_function_profiles(const Program& program, const std::optional<std::string>& profile);

}  // namespace tarvo
