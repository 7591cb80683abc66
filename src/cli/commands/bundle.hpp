// kemas / bundle: one source file packed as a standalone Rust source with a
// two-line header, or (--mobile) as a folder with a phone-sized web page that
// shows the source.  The command always ends with status 0; a failure is one
// line on stderr.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "runtime/control_flow.hpp"

namespace tarvo {

void run_bundle_command(const std::string& source_path, const std::optional<std::string>& output, bool mobile);

// The written file's path.  Writer failures are runtime errors at 1:1; language
// errors pass through unchanged.
Result<std::string, ControlFlow> bundle_standalone(const std::string& source_path,
                                                   const std::optional<std::string>& output);
// The written index.html's path.  The name and the source are HTML-escaped.
Result<std::string, ControlFlow> bundle_mobile_webview(const std::string& app_name, const std::string& source_path,
                                                       const std::string& folder);

}  // namespace tarvo
