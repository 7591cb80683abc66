// Random version-4 UUIDs (RFC 9562) from the operating system's secure random
// source, for every module that names things with them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarvo {

// Sixteen random bytes with the version (4) and variant (10xx) bits set.
std::array<uint8_t, 16> uuid_v4_bytes();

// A new UUID in its usual form: 36 characters, lower-case hexadecimal digits
// in groups of 8-4-4-4-12 joined by hyphens.
std::string uuid_v4();

// The first `digits` (at most 32) lower-case hexadecimal digits of a new UUID
// written without hyphens.  Up to 12 digits come from random bits only.
std::string uuid_v4_hex_prefix(size_t digits);

}  // namespace tarvo
