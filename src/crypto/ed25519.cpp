// Verification runs in the linked crypto library; the hex texts are decoded here.
#include "crypto/ed25519.hpp"

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <vector>

namespace tarvo {

namespace {

// Decodes two hex digits per byte, high nibble first, in either case; an odd length or any non-hex
// digit yields nothing, and an empty text yields an empty vector. For example "4aF0" gives the
// bytes 0x4a and 0xf0.
std::optional<std::vector<unsigned char>> hex_decode(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<unsigned char> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = nibble(hex[2 * i]);
        const int lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return bytes;
}

}  // namespace

bool ed25519_verify_hex(std::string_view public_key_hex, std::string_view message, std::string_view signature_hex) {
    const auto key = hex_decode(public_key_hex);
    const auto signature = hex_decode(signature_hex);
    // Sizes are checked after decoding, so exactly 64 hex digits of key and 128 of signature are
    // needed; odd, non-hex or wrong-length text is simply not valid.
    if (!key || key->size() != 32 || !signature || signature->size() != 64) return false;

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()), EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes the message whole, so no digest is named and the message goes straight to
    // EVP_DigestVerify; any library failure reads as not valid.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace tarvo
