// The system's one set of cryptographic primitives: hexadecimal text, the
// SHA-2 and SHA-3 digests, HMAC-SHA256, ChaCha20-Poly1305 and AES-256-GCM
// (AEAD, no associated data), Ed25519 signatures, random bytes and a
// comparison whose time does not depend on where two byte strings differ.
//
// The arithmetic is the linked crypto library's; this layer fixes the byte and
// text forms that the package manager, the builtins and the commands share.
// Every function is pure (random_bytes aside) and safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tarvo::kripto {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline ByteView as_bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Trims Unicode white space, then reads pairs of hexadecimal digits (either
// case).  Fails with "Panjang string heksadesimal harus genap" for an odd
// number of bytes, or "Karakter heksadesimal tidak valid: '{c}'" naming the
// first byte that is no digit as the Latin-1 character of its value.
Result<Bytes, std::string> hex_decode(std::string_view text);

// The strict decoder of the key, signature and ciphertext texts: no trimming;
// "Odd number of digits", or "Invalid character 'g' at position 3" (the
// byte shown as a character literal, its zero-based index).
Result<Bytes, std::string> hex_decode_strict(std::string_view text);

std::string hex_encode_lower(ByteView bytes);

std::array<uint8_t, 32> sha256(ByteView bytes);
std::array<uint8_t, 64> sha512(ByteView bytes);
std::string pure_sha256_hex(std::string_view bytes);
std::array<uint8_t, 32> hmac_sha256(ByteView key, ByteView message);

// A SHA-3 digest over several pieces absorbed one after another.
std::array<uint8_t, 32> sha3_256(std::initializer_list<ByteView> pieces);
std::array<uint8_t, 64> sha3_512(std::initializer_list<ByteView> pieces);

using Key32 = std::array<uint8_t, 32>;
using Nonce12 = std::array<uint8_t, 12>;
using Tag16 = std::array<uint8_t, 16>;

struct Sealed {
    Bytes ciphertext;
    Tag16 tag;
};

// RFC 8439 ChaCha20-Poly1305 with empty associated data: the key stream from
// block counter 1, the one-time Poly1305 key from block 0.
Sealed chacha20_poly1305_encrypt(const Key32& key, const Nonce12& nonce, ByteView plaintext);
// "Verifikasi tag otentikasi gagal! Data rusak atau dimanipulasi" when the tag
// does not authenticate the ciphertext; then nothing is decrypted.
Result<Bytes, std::string> chacha20_poly1305_decrypt(const Key32& key, const Nonce12& nonce, ByteView ciphertext,
                                                     const Tag16& tag);

// AES-256-GCM (SP 800-38D), 96-bit nonce, 16-byte tag, no associated data.
// Decryption gives nothing when the tag does not authenticate.
std::optional<Sealed> aes256_gcm_encrypt(const Key32& key, const Nonce12& nonce, ByteView plaintext);
std::optional<Bytes> aes256_gcm_decrypt(const Key32& key, const Nonce12& nonce, ByteView ciphertext,
                                        const Tag16& tag);

// Ed25519 of RFC 8032, the pure variant.
struct PureEd25519 {
    using Seed = std::array<uint8_t, 32>;
    using PublicKey = std::array<uint8_t, 32>;
    using Signature = std::array<uint8_t, 64>;

    static PublicKey public_key(const Seed& seed);
    static Signature sign(const Seed& seed, ByteView message);
    // A signature with any of S's top three bits set, or of 64 zero bytes, is
    // refused before the curve is consulted.
    static bool verify(const PublicKey& key, ByteView message, const Signature& signature);
};

// Whether `signature_hex` (128 hex digits) is a valid signature of `message`
// under `public_key_hex` (64 hex digits), as the package manager stores them.
// Malformed texts are not valid.
bool ed25519_verify_hex(std::string_view public_key_hex, std::string_view message, std::string_view signature_hex);

// Bytes from the operating system's entropy source (via the library's CSPRNG).
Bytes random_bytes(size_t n);

// Equal length and equal bytes, the time depending on the length only.
bool constant_time_equal(ByteView a, ByteView b);

}  // namespace tarvo::kripto
