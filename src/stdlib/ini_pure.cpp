// The INI reader.  Lines are trimmed of Unicode white space (the set the
// plain JSON reader skips); a value is cut at its first ';', then at its
// first '#', and loses one pair of matching quotes around it.
#include "stdlib/ini_pure.hpp"

#include <utility>

#include "stdlib/json_pure.hpp"

namespace tarvo {

namespace {

std::string_view cut_at(std::string_view s, char mark) {
    const size_t at = s.find(mark);
    return at == std::string_view::npos ? s : trim_pure_white_space(s.substr(0, at));
}

std::string_view unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

PureIni parse_pure_ini(std::string_view text) {
    PureIni result;
    std::string section = "default";
    size_t from = 0;
    while (from < text.size()) {
        size_t newline = text.find('\n', from);
        std::string_view line = text.substr(from, newline == std::string_view::npos ? std::string_view::npos
                                                                                     : newline - from);
        from = newline == std::string_view::npos ? text.size() : newline + 1;
        if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_pure_white_space(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = std::string(trim_pure_white_space(line.substr(1, line.size() - 2)));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim_pure_white_space(line.substr(0, eq));
        std::string_view value = trim_pure_white_space(line.substr(eq + 1));
        value = cut_at(value, ';');
        value = cut_at(value, '#');
        value = unquote(value);
        result[section].insert_or_assign(std::string(key), std::string(value));
    }
    return result;
}

}  // namespace tarvo
