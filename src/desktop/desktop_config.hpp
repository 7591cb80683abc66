// The desktop project's manifest (`tarvo_desktop.json`) and the error values of
// the desktop framework.
//
// Every key of the manifest is optional: a missing key keeps its default, a
// key of another JSON type makes the manifest invalid, an unknown key is
// ignored.  The two paths it names (`backend_entry`, `frontend_dir`) stay
// inside the project folder, and `name` and `version` end up in folder and
// file names and in a package's control file, so the reader refuses the
// texts that would leave their folder or add a control field.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tarvo::desktop {

inline constexpr std::string_view kManifestFile = "tarvo_desktop.json";
inline constexpr std::string_view kLockFile = "tarvo_security.lock";
// The method prefixes of the office commands: the default permissions, and
// what the runtime hands to the office bridge.
inline constexpr std::array<std::string_view, 14> kOfficeIpcPrefixes = {
    "dokumen", "calc", "deck", "pdf", "craft", "sistem", "mailmerge",
    "engine", "crdt", "openxml", "hsm", "equation", "dsl", "impress"};

// The six kinds of the framework's errors, each shown behind its own prefix.
struct DesktopError {
    enum class Kind : uint8_t { Manifest, Scaffold, Build, Security, Runtime, Io };
    Kind kind;
    std::string detail;

    std::string display() const;
};

inline DesktopError manifest_error(std::string detail) { return {DesktopError::Kind::Manifest, std::move(detail)}; }
inline DesktopError scaffold_error(std::string detail) { return {DesktopError::Kind::Scaffold, std::move(detail)}; }
inline DesktopError build_error(std::string detail) { return {DesktopError::Kind::Build, std::move(detail)}; }
inline DesktopError security_error(std::string detail) { return {DesktopError::Kind::Security, std::move(detail)}; }
inline DesktopError io_error(std::string detail) { return {DesktopError::Kind::Io, std::move(detail)}; }

struct SecurityConfig {
    bool require_ipc_token = true;
    bool csp_enabled = true;
    bool strict_origin = true;
    bool asset_integrity_check = true;
    std::vector<std::string> permissions;  // "prefix.*" for each office prefix
};

struct DesktopConfig {
    std::string name = "TarvoApp";
    std::string version = "1.0.0";
    std::string backend_entry = "src/main.trv";
    std::string frontend_dir = "ui";
    uint16_t port = 0;
    std::string mode = "standard";
    SecurityConfig security;

    DesktopConfig();
};

// The manifest text read as a configuration; the error names what is wrong.
Result<DesktopConfig, std::string> parse_desktop_config(std::string_view json_text);
// The manifest text of a configuration (two-space indentation, keys in the
// order of the fields).
std::string desktop_config_json(const DesktopConfig& config);

// "gpu_canvas" for the templates that draw on a canvas, else "standard".
std::string_view template_mode(std::string_view template_name);

}  // namespace tarvo::desktop
