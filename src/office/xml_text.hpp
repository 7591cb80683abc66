// The characters XML 1.0 allows, shared by every package writer so that any
// text gives a well-formed part.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tarvo::office {

// What every package part shares: the declaration line, the relationships
// namespace and the application name of the properties part.
inline constexpr std::string_view kXmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
inline constexpr std::string_view kPackageRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kPackageApplication = "VivazErarev Enterprise Suite";

// Tab, line feed, carriage return and U+0020 onwards, except U+FFFE, U+FFFF
// and the surrogates.
constexpr bool xml_char_allowed(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    return c < 0xD800 || (c > 0xDFFF && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF);
}

// The text without the characters XML 1.0 forbids; bytes that are not UTF-8
// become U+FFFD.
std::string xml_allowed_text(std::string_view text);

// A UTC instant as in RFC 3339, with 3, 6 or 9 fraction digits, the fewest
// that show the clock exactly, none for a whole second, and the offset
// "+00:00" (never "Z").
std::string rfc3339_utc_timestamp(std::chrono::system_clock::time_point instant);
// The current time so, for a package's core properties.
std::string package_timestamp();

}  // namespace tarvo::office
