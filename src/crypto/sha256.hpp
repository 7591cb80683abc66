// SHA-256 digests as the text the package manager stores: 64 lower-case
// hexadecimal digits, most significant nibble first.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// The SHA-256 digest of the bytes (any length, the empty text included).
std::string pure_sha256_hex(std::string_view bytes);

}  // namespace tarvo
