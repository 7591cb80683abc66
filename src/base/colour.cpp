// Terminal colours: the decision per stream and the escape codes.
#include "base/colour.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tarvo {

namespace {

// A variable set to the empty string counts as unset.
bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

}  // namespace

bool colour_enabled(std::FILE* stream) {
    if (env_set("NO_COLOR")) return false;
    // NO_COLOR is checked first, so it wins; CLICOLOR_FORCE forces colour unless it is exactly
    // "0".
    if (env_set("CLICOLOR_FORCE") && std::strcmp(std::getenv("CLICOLOR_FORCE"), "0") != 0) return true;
    const int fd = fileno(stream);
    // A stream with no descriptor gives -1 and gets no colour.
    return fd >= 0 && isatty(fd) == 1;
}

// Codes are joined with ';' in a fixed order, e.g. bold red becomes "\x1b[1;31m" + text +
// "\x1b[0m".
std::string paint(std::string_view text, TextStyle style, bool enabled) {
    std::string codes;
    auto add = [&codes](int code) {
        if (!codes.empty()) codes += ';';
        codes += std::to_string(code);
    };
    if (style.bold) add(1);
    if (style.dimmed) add(2);
    if (style.italic) add(3);
    if (style.underline) add(4);
    if (style.reversed) add(7);
    if (style.colour != Colour::Default) add(static_cast<int>(style.colour));
    // A plain style returns the text unchanged even when enabled, so no reset code is written.
    if (!enabled || codes.empty()) return std::string(text);

    std::string out;
    out.reserve(text.size() + codes.size() + 8);
    out += "\x1b[";
    out += codes;
    out += 'm';
    out += text;
    out += "\x1b[0m";
    return out;
}

}  // namespace tarvo
