// The frame encoder and the accept key (see frame.hpp for the layout).
#include "web/ws/frame.hpp"

#include <array>
#include <cstdlib>

#include "base/crypto_library.hpp"
#include "stdlib/json_pure.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kWsGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

}  // namespace

std::string ws_encode_frame(uint8_t opcode, std::string_view payload, bool masked) {
    const uint64_t n = payload.size();
    const uint8_t mask_bit = masked ? 0x80 : 0x00;
    std::string frame;
    frame.reserve(14 + payload.size());
    frame += static_cast<char>(0x80 | (opcode & 0x0F));
    if (n <= 125) {
        frame += static_cast<char>(mask_bit | n);
    } else if (n <= 0xFFFF) {
        frame += static_cast<char>(mask_bit | 126);
        frame += static_cast<char>(n >> 8);
        frame += static_cast<char>(n & 0xFF);
    } else {
        frame += static_cast<char>(mask_bit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xFF);
    }
    if (!masked) {
        frame += payload;
        return frame;
    }
    std::array<unsigned char, 4> key;
    // The system's random source failing leaves no sound key to send; a
    // predictable one would defeat the masking's purpose.
    if (crypto_library().RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) std::abort();
    frame.append(reinterpret_cast<const char*>(key.data()), key.size());
    for (size_t i = 0; i < payload.size(); ++i)
        frame += static_cast<char>(static_cast<unsigned char>(payload[i]) ^ key[i % 4]);
    return frame;
}

std::string ws_accept_key(std::string_view client_key) {
    std::string keyed(trim_pure_white_space(client_key));
    keyed += kWsGuid;
    unsigned char digest[SHA_DIGEST_LENGTH];
    crypto_library().SHA1(reinterpret_cast<const unsigned char*>(keyed.data()), keyed.size(), digest);
    // Base64 of 20 bytes: 28 characters and the terminating zero.
    char encoded[29];
    crypto_library().EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded), digest, SHA_DIGEST_LENGTH);
    return std::string(encoded, 28);
}

}  // namespace tarvo
