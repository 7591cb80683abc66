// The document drive kept in memory under a byte quota, the workspace around
// it, and their pages: the drive as a file explorer, the workspace as a
// dashboard of the office applications.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "office/records/drive_records.hpp"

namespace tarvo::office {

inline constexpr uint64_t kDriveDefaultQuota = 10737418240;  // 10 GiB

// The quota above, no files, "admin" the owner.
TarvoDrive drive_new(std::string_view storage_name);

// "file_" and the number of files before it plus one, in lower-case
// hexadecimal (file_a is the tenth).
std::string drive_next_file_id(const TarvoDrive& drive);
// By the end of the name, with case: the three Office Open XML types, PDF,
// Markdown, else application/octet-stream.
std::string_view drive_mime_type(std::string_view name);

// Stores the file (SHA-256, MIME type, version 1) and gives its id; fails
// with "Kapasitas penyimpanan TarvoDrive penuh", storing nothing, when the
// stored sizes and this content would pass the quota.
Result<std::string, std::string> drive_upload_file(TarvoDrive& drive, std::string_view name, std::string_view content,
                                                   std::string_view owner);

std::string drive_render_html(const TarvoDrive& drive);

// The drive "{name}_Drive" with four sample files (145 bytes) and three
// members.
TarvoWorkspace workspace_new_with_samples(std::string_view workspace_name, std::string_view organization);

std::string workspace_render_dashboard_html(const TarvoWorkspace& workspace);

}  // namespace tarvo::office
