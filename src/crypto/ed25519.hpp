// Ed25519 signatures (RFC 8032) given as hexadecimal texts, as the package
// manager stores them beside a package's checksum.
#pragma once

#include <string_view>

namespace tarvo {

// Whether `signature_hex` (128 hex digits) is a valid signature of `message`
// under `public_key_hex` (64 hex digits).  Malformed texts are not valid.
bool ed25519_verify_hex(std::string_view public_key_hex, std::string_view message, std::string_view signature_hex);

}  // namespace tarvo
