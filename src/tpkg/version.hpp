// Versions and dependency requirements as the package manager reads them.
//
// A version is up to three dot-separated unsigned numbers with an optional
// pre-release after the first "-"; a requirement is a comma-separated list of
// comparators.  Both parsers are pure functions of their text.  Nothing here
// tests a version against a requirement: requirements are parsed (which
// rejects malformed texts), stored and shown by their text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tarvo {

struct SemVersion {
    std::optional<std::string> pre_release;  // present exactly when the text holds a "-"
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;

    bool operator==(const SemVersion&) const = default;
};

enum class ComparatorOp { Exact, Greater, GreaterEq, Less, LessEq, Caret, Tilde, Any };

struct Comparator {
    ComparatorOp op = ComparatorOp::Any;
    SemVersion version;

    bool operator==(const Comparator&) const = default;
};

struct VersionReq {
    std::string text;  // trimmed as written; "*" for an empty requirement
    std::vector<Comparator> comparators;
};

// The text without the Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text);

// "1", "1.2", "v1.2.3", "=1.2.3-rc.1": a version, or the reason it is not one
// ("Format SemVer tidak valid: '...'", "Major version invalid: ...", ...).
Result<SemVersion, std::string> semver_parse(std::string_view text);

// "", "*", "^1.2", ">=1.0, <2.0": a requirement, or the error of the first
// comparator whose version is rejected.
Result<VersionReq, std::string> version_req_parse(std::string_view text);

// The requirement that admits every version: "*".
VersionReq version_req_any();

}  // namespace tarvo
