// Equations written in a small subset of LaTeX math as Office Math runs, so
// that word processors show them as editable equations.  Anything outside the
// subset becomes plain runs; nothing fails.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::office {

// The math elements ("m:" prefix) of the formula, without the enclosing
// m:oMath, which is the caller's.
std::string latex_to_omml(std::string_view latex);

}  // namespace tarvo::office
