/*
 * Parses versions and dependency requirements from text and keeps no state between calls.
 * trim_white_space decodes UTF-8 from both ends, and the manifest reader uses it too. semver_parse
 * strips leading "v" and "=" runs, splits off the pre-release and hands each dot-separated piece
 * to parse_component. version_req_parse splits at commas, picks each part's operator from a prefix
 * table and passes the rest to semver_parse, so every error it returns comes from there.
 */
#include "tpkg/version.hpp"

#include <array>

#include "base/utf8.hpp"

namespace tarvo {

namespace {

// These are the code points of Unicode's White_Space property, checked directly rather than
// through a library.
bool is_white_space(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Where the character that ends at `end` (exclusive) starts; a byte that is
// not the end of a well-formed sequence counts as a character of its own.
size_t last_character_start(std::string_view text, size_t end) {
    // Callers pass an end of at least 1. At most three continuation bytes are stepped over, the
    // most a four-byte sequence has, and the decode check keeps a sequence that does not end
    // exactly at end as a single byte.
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start + utf8_decode(text, start).length == end ? start : end - 1;
}

enum class Component { Major, Minor, Patch };

// One numeric piece: an optional "+", then ASCII digits, within 64 bits.  The
// reasons are worded as the package manager has always worded them.
Result<uint64_t, std::string> parse_component(std::string_view piece, Component which) {
    static constexpr std::array<const char*, 3> kPrefix = {"Major version invalid: ", "Minor version invalid: ",
                                                           "Patch version invalid: "};
    // The prefix is picked by the enum's position, so Major, Minor and Patch must stay in
    // kPrefix's order.
    const std::string prefix = kPrefix[static_cast<size_t>(which)];
    if (piece.empty()) return Err(prefix + "cannot parse integer from empty string");
    std::string_view digits = piece;
    // One leading "+" is allowed, so "+7" gives 7, while "+" alone or "++7" is an invalid digit.
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return Err(prefix + "invalid digit found in string");
    uint64_t value = 0;
    bool overflow = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return Err(prefix + "invalid digit found in string");
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // Overflow is recorded but the loop goes on, so a later non-digit reports an invalid digit
        // instead: twenty nines overflow, but twenty nines followed by "x" is an invalid digit.
        if (value > (UINT64_MAX - d) / 10) overflow = true;
        value = value * 10 + d;
    }
    if (overflow) return Err(prefix + "number too large to fit in target type");
    return value;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Char c = utf8_decode(text, begin);
        if (!is_white_space(c.code_point)) break;
        begin += c.length;
    }
    size_t end = text.size();
    while (end > begin) {
        const size_t start = last_character_start(text, end);
        if (!is_white_space(utf8_decode(text, start).code_point)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

Result<SemVersion, std::string> semver_parse(std::string_view text) {
    // Every leading "v" is dropped and then every leading "=", so "vv=1" parses as 1, while "=v1"
    // fails on the digit v.
    std::string_view stripped = trim_white_space(text);
    while (!stripped.empty() && stripped.front() == 'v') stripped.remove_prefix(1);
    while (!stripped.empty() && stripped.front() == '=') stripped.remove_prefix(1);

    SemVersion version;
    std::string_view numeric = stripped;
    // Everything after the first "-" is the pre-release and is not checked: "1.2.3-rc.1-x" gives
    // "rc.1-x".
    if (const size_t dash = stripped.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(stripped.substr(dash + 1));
        numeric = stripped.substr(0, dash);
    }

    std::vector<std::string_view> pieces;
    size_t pos = 0;
    // An empty numeric part still yields one empty piece, so "" or "v" fails as a Major error
    // about an empty string, and "1..2" fails on the Minor piece.
    while (true) {
        const size_t dot = numeric.find('.', pos);
        if (dot == std::string_view::npos) {
            pieces.push_back(numeric.substr(pos));
            break;
        }
        pieces.push_back(numeric.substr(pos, dot - pos));
        pos = dot + 1;
    }
    // Four or more pieces fail before any is parsed; fewer than three leave the rest at 0, so
    // "1.2" becomes 1.2.0.
    if (pieces.size() > 3) return Err("Format SemVer tidak valid: '" + std::string(stripped) + "'");

    uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (size_t i = 0; i < pieces.size(); ++i) {
        auto value = parse_component(pieces[i], static_cast<Component>(i));
        if (value.is_err()) return Err(value.release_error());
        *fields[i] = value.value();
    }
    return version;
}

VersionReq version_req_any() { return VersionReq{"*", {Comparator{ComparatorOp::Any, SemVersion{}}}}; }

Result<VersionReq, std::string> version_req_parse(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    // An empty requirement becomes version_req_any, whose text is "*" rather than the empty text.
    if (trimmed.empty() || trimmed == "*") return version_req_any();

    struct Prefix {
        std::string_view mark;
        ComparatorOp op;
    };
    // Two-character operators before the one-character ones they begin with.
    static constexpr Prefix kPrefixes[] = {
        {">=", ComparatorOp::GreaterEq}, {">", ComparatorOp::Greater}, {"<=", ComparatorOp::LessEq},
        {"<", ComparatorOp::Less},       {"=", ComparatorOp::Exact},   {"^", ComparatorOp::Caret},
        {"~", ComparatorOp::Tilde},
    };

    // The stored text keeps the whole trimmed requirement, commas and inner spaces included.
    VersionReq req{std::string(trimmed), {}};
    size_t pos = 0;
    // The <= lets a trailing comma end in an empty part that is skipped; a text of only commas and
    // spaces yields no comparators at all.
    while (pos <= trimmed.size()) {
        size_t comma = trimmed.find(',', pos);
        if (comma == std::string_view::npos) comma = trimmed.size();
        const std::string_view part = trim_white_space(trimmed.substr(pos, comma - pos));
        pos = comma + 1;
        if (part.empty()) continue;
        if (part == "*") {
            req.comparators.push_back(Comparator{ComparatorOp::Any, SemVersion{}});
            continue;
        }
        // A part with no operator is a Caret comparator, so "1.2" reads as ^1.2.
        Comparator comparator{ComparatorOp::Caret, {}};
        std::string_view version_text = part;
        for (const Prefix& prefix : kPrefixes) {
            // Prefixes are matched in table order, so ">=1.0" takes GreaterEq before ">" can
            // match. The rest, such as " 1.0" in ">= 1.0", goes to semver_parse, which trims it.
            if (part.substr(0, prefix.mark.size()) == prefix.mark) {
                comparator.op = prefix.op;
                version_text = part.substr(prefix.mark.size());
                break;
            }
        }
        auto version = semver_parse(version_text);
        if (version.is_err()) return Err(version.release_error());
        comparator.version = version.release_value();
        req.comparators.push_back(std::move(comparator));
    }
    return req;
}

}  // namespace tarvo
