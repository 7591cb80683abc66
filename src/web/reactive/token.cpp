/*
 * Signs and checks hydration tokens. Signing computes HMAC-SHA256 over the cid, a colon and the
 * state's compact JSON with one process-wide key, and returns the MAC as lower-case hex. Checking
 * compares a presented token with the component's stored mount token, not with a freshly signed
 * one. The key is built on the first signing, from the environment variable's hex text or, when
 * that text is missing or invalid, from random bytes.
 */
#include "web/reactive/token.hpp"

#include <cstdlib>
#include <vector>

#include "base/crypto_library.hpp"
#include "web/reactive/component.hpp"

namespace tarvo {

namespace {

constexpr size_t kMinKeyBytes = 32;

std::vector<unsigned char> key_from_hex(const char* hex) {
    std::vector<unsigned char> key;
    if (hex == nullptr) return key;
    const std::string_view text(hex);
    // An odd length or fewer than 64 hex digits rejects the whole text: e.g. 62 digits (31 bytes)
    // gives an empty key.
    if (text.size() % 2 != 0 || text.size() < 2 * kMinKeyBytes) return key;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        // Any non-hex character discards the bytes decoded so far, so a partly valid text never
        // yields a short key.
        if (hi < 0 || lo < 0) return {};
        key.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return key;
}

const std::vector<unsigned char>& signing_key() {
    // The lambda runs once, on the first call; a missing or unusable variable falls back to 32
    // random bytes without any message.
    static const std::vector<unsigned char> key = [] {
        std::vector<unsigned char> k = key_from_hex(std::getenv("TARVO_KUNCI_HIDRASI"));
        if (k.empty()) {
            k.resize(kMinKeyBytes);
            // Without a sound key no token can be trusted.
            if (crypto_library().RAND_bytes(k.data(), static_cast<int>(k.size())) != 1) std::abort();
        }
        return k;
    }();
    return key;
}

}  // namespace

std::string reactive_sign_token(std::string_view cid, const JsonValue& state) {
    std::string message(cid);
    message += ':';
    message += reactive_state_json(state);
    const auto& key = signing_key();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const CryptoLibrary& ssl = crypto_library();
    ssl.HMAC(ssl.EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte becomes two hex digits, high nibble first: 0x3a gives "3a", so SHA-256's 32
        // bytes give 64 digits.
        out += kHex[mac[i] >> 4];
        out += kHex[mac[i] & 0x0F];
    }
    return out;
}

bool reactive_verify_token(const ReactiveComponent& component, std::string_view token) {
    const std::string& expected = component.mount_token;
    // The length check comes first because CRYPTO_memcmp reads expected.size() bytes from both
    // buffers; a token of any other length fails without being compared.
    return token.size() == expected.size() &&
           crypto_library().CRYPTO_memcmp(token.data(), expected.data(), expected.size()) == 0;
}

}  // namespace tarvo
