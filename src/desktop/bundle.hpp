// What the bundle writer and the package builder share: the audit of a
// project and the files of its bundle for one platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/desktop_config.hpp"
#include "desktop/project_files.hpp"
#include "desktop/services.hpp"

namespace tarvo::desktop {

struct AuditedProject {
    DesktopAuditReport report;
    DesktopConfig config;  // the manifest's, or the defaults that were audited
};
Result<AuditedProject, DesktopError> audit_project(const fs::path& root);

// "windows", "linux", "macos" or "universal" for the platform text (any case)
// or one of its synonyms; nothing for another text.
std::optional<std::string_view> platform_word(std::string_view platform);

// The bundle of an audited project: its configuration, its fresh security
// lock and every file of the bundle folder, paths relative to that folder.
struct Bundle {
    DesktopConfig config;
    std::string lock;
    std::vector<ProjectFile> files;
};
// Audits first (problems fail the build); folders equivalent to `skip` (the
// output folder) are never copied.
Result<Bundle, std::string> assemble_bundle(const fs::path& root, std::string_view word, const fs::path& skip);

// The lower-cased text with every run of characters outside a-z 0-9 . -
// turned into one '-', and '-' trimmed from both ends.
std::string slug(std::string_view text);

}  // namespace tarvo::desktop
