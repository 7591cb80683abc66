// `dap`: announces the debug adapter and prints the capabilities it offers.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tarvo {

// The capabilities answered to an initialize request, members in a fixed order.
nlohmann::ordered_json dap_initialize_capabilities();

int run_dap_server();

}  // namespace tarvo
