// The naming and line rules of the file-save command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::desktop {

// Trimmed, leading dots removed, lower case; may be empty.
std::string save_normalized_format(std::string_view format);
// The name with the format's extension: kept when it already ends with it
// (any case), else the part from the last dot replaced, or the extension
// appended when there is no dot or only a leading one.
std::string save_file_name(const std::string& name, const std::string& format);
// The trimmed non-empty lines of a body, looking at no more than `max_lines`
// lines (0: all); a CR before the LF goes with the line end.
std::vector<std::string> save_body_lines(std::string_view body, size_t max_lines);

}  // namespace tarvo::desktop
