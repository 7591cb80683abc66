// Version-4 UUIDs on libcrypto's RAND_bytes.  A random source that fails leaves
// nothing sound to name things with, so the process stops.
#include "base/uuid.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/crypto_library.hpp"

namespace tarvo {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string uuid_hex(const std::array<uint8_t, 16>& bytes, bool hyphens) {
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) out += '-';
        out += kHexDigits[bytes[i] >> 4];
        out += kHexDigits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace

std::array<uint8_t, 16> uuid_v4_bytes() {
    std::array<uint8_t, 16> bytes{};
    if (crypto_library().RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) std::abort();
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

std::string uuid_v4() { return uuid_hex(uuid_v4_bytes(), true); }

std::string uuid_v4_hex_prefix(size_t digits) {
    std::string hex = uuid_hex(uuid_v4_bytes(), false);
    hex.resize(std::min(digits, hex.size()));
    return hex;
}

}  // namespace tarvo
