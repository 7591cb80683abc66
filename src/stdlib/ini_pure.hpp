// The system's own INI reader: sections of key = value lines, with comments,
// quoted values and inline comment cuts.  It never fails: lines it cannot
// read are skipped.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvo {

// Section name -> key -> value.  Keys before any section header belong to
// "default"; a section appears only once a key is set in it.
using PureIni = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;

PureIni parse_pure_ini(std::string_view text);

}  // namespace tarvo
