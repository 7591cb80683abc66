// The files of a desktop project as the framework reads and writes them: a
// path of the manifest is resolved under the project folder without passing
// through a symbolic link, folders are walked without following links, and
// files are written only below a folder the framework was given, never
// through a link that something put in the way.  The security lock is made
// from those files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "desktop/desktop_config.hpp"

namespace tarvo::desktop {

namespace fs = std::filesystem;

// A file's path relative to its root ('/'-separated), its bytes and whether it
// is to be executable.
struct ProjectFile {
    std::string path;
    std::string bytes;
    bool executable = false;
};

// `root / rel` when no folder or file on the way from `root` is a symbolic
// link; the security error otherwise.  Missing parts are allowed.
Result<fs::path, DesktopError> inside(const fs::path& root, std::string_view rel);

// Every regular file under `root / rel` (a missing folder has none), paths
// relative to `root` and sorted.  A folder equivalent to `skip` is passed
// over; a symbolic link is a security error.
Result<std::vector<ProjectFile>, DesktopError> read_tree(const fs::path& root, std::string_view rel,
                                                         const fs::path& skip = {});

// The file `root / rel` when it exists (nothing when it does not).
Result<std::vector<ProjectFile>, DesktopError> read_optional_file(const fs::path& root, std::string_view rel);

// Writes the files below `base`, making folders as needed; an existing file
// is overwritten, a link on the way is a security error.
Result<Unit, DesktopError> write_files(const fs::path& base, const std::vector<ProjectFile>& files);

// The files the security lock covers: the backend entry and everything under
// the frontend folder.
Result<std::vector<ProjectFile>, DesktopError> locked_files(const fs::path& root, const DesktopConfig& config,
                                                            const fs::path& skip = {});
// {"algoritma":"SHA-256","berkas":{path: hex digest}} with the paths sorted.
std::string security_lock_json(const std::vector<ProjectFile>& files);

// A manifest file read as a configuration, or why it could not be.
struct ManifestRead {
    enum class Status { Ok, Missing, Unreadable, Invalid } status = Status::Ok;
    DesktopConfig config;  // the defaults unless Ok
    std::string error;     // why it could not be read or parsed
};
ManifestRead read_manifest(const fs::path& manifest_file);

}  // namespace tarvo::desktop
