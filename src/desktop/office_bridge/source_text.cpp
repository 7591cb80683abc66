/*
 * Picks a compile command's source from its payload, preferring inline code over a file path, and
 * reports read or UTF-8 failures after the caller's prefix.
 */
#include "desktop/office_bridge/source_text.hpp"

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "desktop/office_bridge/spawn.hpp"

namespace tarvo::desktop {

Result<std::string, std::string> office_payload_source(const OJson& payload, std::string_view read_error_prefix) {
    if (auto code = payload_text(payload, "code")) return std::move(*code);
    const auto path = payload_text(payload, "file_path");
    if (!path) return Err(std::string("Parameter 'code' atau 'file_path' harus disediakan"));
    std::string text;
    int err = 0;
    // Reading stops at kMaxTextFileBytes; err receives the OS error number that os_error_text
    // turns into the message.
    if (!read_file_bytes(*path, text, err, kMaxTextFileBytes))
        return Err(std::string(read_error_prefix) + os_error_text(err));
    if (!utf8_is_valid(text)) return Err(std::string(read_error_prefix) + "isi berkas bukan teks UTF-8 yang valid");
    return text;
}

}  // namespace tarvo::desktop
