// The project manifest `tarvo.toml`, read the package manager's way.
//
// The file is never parsed as general TOML.  It is read line by line: a trimmed
// line between "[" and "]" is a section header, "#" opens a comment, and inside
// a dependency section ([dependencies] or [dependensi], any ASCII letter case)
// a `name = requirement` line declares one dependency.  Other sections, and
// every line before the first header, are not read here; the whole text still
// enters the project's checksum in the lock file.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "tpkg/version.hpp"

namespace tarvo {

// Whether a header line's text (brackets included) opens a dependency section.
bool manifest_is_dependency_header(std::string_view header);

// The dependency name or requirement of a key line's side: trimmed, every
// leading and trailing double quote removed.
std::string_view manifest_unquoted(std::string_view side);

// The contents of a TOML basic string holding `text`: a double quote or
// backslash is escaped, a control character written as \uXXXX, so the value
// cannot end the string early or break its line.
std::string toml_escape(std::string_view text);

// Splits a text into lines at LF, a CR right before the LF dropped with it; a
// last line without LF counts.
std::vector<std::string_view> manifest_lines(std::string_view text);

// Name to requirement for every dependency line, a later line of the same name
// replacing an earlier one; or the requirement parser's error for the first
// requirement it rejects.
Result<std::map<std::string, VersionReq>, std::string> manifest_parse_dependencies(std::string_view text);

}  // namespace tarvo
