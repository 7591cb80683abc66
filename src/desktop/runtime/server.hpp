// `tarvo desktop jalankan`: the project's page served on 127.0.0.1 with its
// IPC endpoint and, in development, live reload.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "desktop/desktop_config.hpp"

namespace tarvo::desktop {

// Runs the application in the foreground until the process is stopped; the
// error is the display text of the framework's error.  Prints its banner on
// `out`.
Result<Unit, std::string> desktop_cli_run(const std::string& target, uint16_t port, bool live_reload, std::FILE* out);

// The project root a target names: the target folder when it holds the
// manifest, else its parent when that does, else the target when it is a
// folder, else the current folder.
std::filesystem::path desktop_project_root(const std::filesystem::path& target);

// Every file the project's lock names must be there with the digest it had;
// the security error names the first that is not.
Result<Unit, DesktopError> desktop_verify_lock(const std::filesystem::path& root, const DesktopConfig& config);

// The file of the frontend folder `root` (canonical) an URL path names, or
// nothing when it resolves outside the folder (links followed) or is no file.
std::optional<std::filesystem::path> desktop_static_file(const std::filesystem::path& root, std::string_view url_path);

// The page with the session token's meta element (and, in development, the
// live-reload script) put in before </head>.
std::string desktop_prepare_html(std::string_view html, std::string_view token, bool live_reload);

// A header's value from a request head (names compared without case).
std::optional<std::string_view> desktop_header(std::string_view head, std::string_view name);

}  // namespace tarvo::desktop
