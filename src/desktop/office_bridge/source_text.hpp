// The source text of a compile command: the `code` text when it is one (even
// empty), else the file at `file_path` read as UTF-8 text.
#pragma once

#include <string>
#include <string_view>

#include "desktop/office_bridge/frame.hpp"

namespace tarvo::desktop {

// Errors: "Parameter 'code' atau 'file_path' harus disediakan", or
// `read_error_prefix` followed by the system's message and " (os error N)"
// (or the note that the bytes are not UTF-8).
Result<std::string, std::string> office_payload_source(const OJson& payload, std::string_view read_error_prefix);

}  // namespace tarvo::desktop
