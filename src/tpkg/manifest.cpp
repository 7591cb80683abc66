/*
 * Reads the dependency table out of a manifest text without a TOML parser. manifest_lines cuts the
 * text, and each line is trimmed with the version module's trim_white_space. A bracketed line
 * turns in_dependencies on or off, and inside a dependency section every key line is split at its
 * first "=" into a name and a requirement for version_req_parse. toml_escape runs the other way,
 * preparing a text to sit inside a quoted TOML string.
 */
#include "tpkg/manifest.hpp"

#include <fmt/format.h>

namespace tarvo {

namespace {

// Only A to Z are folded, so "DEPENDENCIES" and "Dependensi" match, while any byte outside that
// range must match exactly.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A lone "[" is not a header, because both brackets need their own byte; "[]" is a header with an
// empty name.
bool is_header(std::string_view t) { return t.size() >= 2 && t.front() == '[' && t.back() == ']'; }

}  // namespace

bool manifest_is_dependency_header(std::string_view header) {
    if (!is_header(header)) return false;
    const std::string_view name = trim_white_space(header.substr(1, header.size() - 2));
    return equals_ascii_nocase(name, "dependencies") || equals_ascii_nocase(name, "dependensi");
}

// Quotes come off only after the trim, so spaces inside the quotes stay: a quoted " a " keeps its
// inner spaces.
std::string_view manifest_unquoted(std::string_view side) {
    side = trim_white_space(side);
    while (!side.empty() && side.front() == '"') side.remove_prefix(1);
    while (!side.empty() && side.back() == '"') side.remove_suffix(1);
    return side;
}

std::string toml_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            out += fmt::format("\\u{:04X}", u);
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string_view> manifest_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        size_t end = lf;
        if (end > pos && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(pos, end - pos));
        pos = lf + 1;
    }
    return lines;
}

Result<std::map<std::string, VersionReq>, std::string> manifest_parse_dependencies(std::string_view text) {
    std::map<std::string, VersionReq> dependencies;
    bool in_dependencies = false;
    for (std::string_view line : manifest_lines(text)) {
        const std::string_view t = trim_white_space(line);
        if (t.empty()) continue;
        if (is_header(t)) {
            in_dependencies = manifest_is_dependency_header(t);
            continue;
        }
        // Lines before the first header are skipped because in_dependencies starts false, and a
        // header of any other section turns it off again.
        if (t.front() == '#' || !in_dependencies) continue;
        const size_t eq = t.find('=');
        // A line without "=" inside a dependency section is ignored rather than rejected.
        if (eq == std::string_view::npos) continue;
        auto req = version_req_parse(manifest_unquoted(t.substr(eq + 1)));
        // The first rejected requirement ends the whole parse, and any dependencies already read
        // are dropped with the map.
        if (req.is_err()) return Err(req.release_error());
        // The key line `"serde" = "^1.2"` gives the name serde and a Caret comparator on 1.2.0.
        // insert_or_assign lets a later line of the same name win.
        dependencies.insert_or_assign(std::string(manifest_unquoted(t.substr(0, eq))), req.release_value());
    }
    return dependencies;
}

}  // namespace tarvo
