// The C layouts of the process runtime, which the tests of this folder
// declare their structs and unions into.
#pragma once

#include "runtime/runtime.hpp"
#include "sys/c_layout.hpp"

namespace tarvo::testing_support {

inline CLayouts& layouts() { return c_layouts(process_runtime()); }

}  // namespace tarvo::testing_support
