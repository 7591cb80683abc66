#include "desktop/office_bridge/source_text.hpp"

#include "base/file_io.hpp"

namespace tarvo::desktop {

Result<std::string, std::string> office_payload_source(const OJson& payload, std::string_view read_error_prefix) {
    if (auto code = payload_text(payload, "code")) return std::move(*code);
    const auto path = payload_text(payload, "file_path");
    if (!path) return Err(std::string("Parameter 'code' atau 'file_path' harus disediakan"));
    std::string text;
    std::string error;
    if (!read_utf8_file(*path, text, error)) return Err(std::string(read_error_prefix) + error);
    return text;
}

}  // namespace tarvo::desktop
