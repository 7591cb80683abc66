// What the generator commands (new projects, firmware packages) need to write
// files safely: the check that a folder named on the command line stays inside
// the working folder, and writing one text file with the system's error text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tarvo {

// Why `relative` (a folder named on the command line) would lead outside `base`,
// in Indonesian, or nothing when it stays inside.  Refused: an empty name, an
// absolute path, a ".." component, and a path whose existing part resolves,
// through links, to somewhere outside `base`.
std::optional<std::string> path_outside_folder(const std::filesystem::path& base, std::string_view relative);

// Why `name` cannot name a new project folder under `base`, as the whole
// message ("Nama proyek '...' tidak valid: ..."), or nothing: the rules of
// path_outside_folder, and no double quote, backslash or control character
// (the name is written into the project's files as it is).
std::optional<std::string> project_name_problem(const std::filesystem::path& base, std::string_view name);

// Writes `text` to `path`, replacing any file there.  A symbolic link at `path`
// is refused, not followed.  The error is the operating system's text.
Result<Unit, std::string> write_text_file(const std::filesystem::path& path, std::string_view text);

}  // namespace tarvo
