// The desktop framework's command services, what `tarvo desktop` calls: create
// a project, audit it, build its bundle for a platform and build its
// distribution packages.  None of them prints; a failure comes back as the
// display text of the framework's error (or the text the service names).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tarvo::desktop {

// Makes `output / nama` (output "." when absent) with the manifest, the
// backend program, the page, its assets and data, and the security lock.
Result<std::string, std::string> desktop_cli_new(const std::string& nama, const std::optional<std::string>& output,
                                                 const std::string& template_name);

struct DesktopAuditReport {
    std::string name;
    std::string version;
    std::vector<std::string> problems;
    std::vector<std::string> suggestions;
    bool valid = false;  // no problems
};

// Audits the project folder; a missing or invalid manifest is a problem, not a
// failure.
Result<DesktopAuditReport, std::string> desktop_cli_audit(const std::string& target);

// Audits, rewrites the project's security lock and writes the bundle folder
// `output / {name}_{platform}` (output "dist_desktop" when absent).
Result<std::string, std::string> desktop_cli_build(const std::string& project, const std::optional<std::string>& output,
                                                   const std::string& platform);

struct DistributionPackage {
    std::string format;   // the label, "DEB (Debian/Ubuntu)"
    std::string berkas;   // output folder joined with the file name
    std::string sha256;   // of the file's bytes; empty when not built
    uint64_t ukuran_byte = 0;
    bool dibuat = false;  // false: the format cannot be built on this platform
};

// The packages the format asks for (one, or all four for any other text);
// builds those this platform can build.
Result<std::vector<DistributionPackage>, std::string> desktop_package_build(const std::string& target,
                                                                            const std::optional<std::string>& output,
                                                                            const std::string& format);

}  // namespace tarvo::desktop
