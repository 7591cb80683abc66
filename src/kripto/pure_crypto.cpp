// The digests, ciphers and signatures run in the linked crypto library; the
// text forms, the checks before it and the error texts are ours.
#include "kripto/pure_crypto.hpp"

#include <unicode/uchar.h>

#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "base/crypto_library.hpp"
#include "base/utf8.hpp"

namespace tarvo::kripto {

namespace {

// Both letter cases are accepted. -1 marks any other byte, and callers turn that into an error.
int hex_nibble(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte as the character whose code point is its value, in UTF-8.
std::string latin1_character(uint8_t byte) {
    std::string out;
    utf8_append(out, byte);
    return out;
}

// The byte as a character literal in diagnostics: printable characters stand
// as they are; controls, the no-break space and the soft hyphen as escapes.
std::string character_literal(uint8_t byte) {
    switch (byte) {
        case '\0': return "'\\0'";
        case '\t': return "'\\t'";
        case '\n': return "'\\n'";
        case '\r': return "'\\r'";
        case '\'': return "'\\''";
        case '\\': return "'\\\\'";
        default: break;
    }
    if (byte < 0x20 || (byte >= 0x7F && byte <= 0xA0) || byte == 0xAD) return fmt::format("'\\u{{{:x}}}'", byte);
    return "'" + latin1_character(byte) + "'";
}

using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Library failures on these fixed-size inputs mean the process is out of
// memory or the library is broken; neither can be answered with a digest.
[[noreturn]] void library_failure(const char* what) { throw std::runtime_error(what); }

template <size_t N>
std::array<uint8_t, N> digest_pieces(const EVP_MD* md, std::initializer_list<ByteView> pieces) {
    MdCtx ctx(crypto_library().EVP_MD_CTX_new(), crypto_library().EVP_MD_CTX_free);
    // Any library failure throws through library_failure instead of returning a partial digest.
    // The context is freed by its unique_ptr on every path.
    if (!ctx || crypto_library().EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) library_failure("digest init");
    // Pieces are fed in order, so sha3_256({a, b}) equals the digest of a and b joined.
    for (ByteView p : pieces)
        if (crypto_library().EVP_DigestUpdate(ctx.get(), p.data(), p.size()) != 1) library_failure("digest update");
    std::array<uint8_t, N> out{};
    unsigned int len = 0;
    // The reported length must equal N, so a digest type that does not match N also throws.
    if (crypto_library().EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != N)
        library_failure("digest final");
    return out;
}

// One AEAD pass of `cipher` with no associated data.  Encrypting fills `tag`;
// decrypting checks it (the library compares in constant time) and answers
// false when it does not authenticate.
bool aead(const EVP_CIPHER* cipher, bool encrypt, const Key32& key, const Nonce12& nonce, ByteView in, Bytes& out,
          Tag16& tag) {
    const CryptoLibrary& ssl = crypto_library();
    CipherCtx ctx(ssl.EVP_CIPHER_CTX_new(), ssl.EVP_CIPHER_CTX_free);
    // The cipher is set first, then the nonce length, then the key and nonce, because the IV
    // length must be known before the IV is set.
    if (!ctx || ssl.EVP_CipherInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
        ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
        ssl.EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), -1) != 1)
        library_failure("cipher init");
    // The output is sized to the input, so the ciphertext is exactly as long as the plaintext.
    out.assign(in.size(), 0);
    int len = 0;
    size_t done = 0;
    // The library takes lengths as int: long inputs go in slices.
    constexpr size_t kSlice = size_t{1} << 30;
    while (done < in.size()) {
        const size_t n = std::min(kSlice, in.size() - done);
        if (ssl.EVP_CipherUpdate(ctx.get(), out.data() + done, &len, in.data() + done, static_cast<int>(n)) != 1)
            return false;
        // Advances by the amount the library reports it wrote.
        done += static_cast<size_t>(len);
    }
    // When decrypting, the expected tag must be set before the final call, which is where it is
    // checked.
    if (!encrypt && ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag.data()) != 1)
        library_failure("cipher tag");
    uint8_t tail[16];
    // When decrypting, a failed final call means the tag did not authenticate. That returns false
    // rather than throwing.
    if (ssl.EVP_CipherFinal_ex(ctx.get(), tail, &len) != 1) return false;
    // When encrypting, the tag can only be read after the final call.
    if (encrypt && ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, tag.data()) != 1)
        library_failure("cipher tag");
    return true;
}

// The 32-byte seed is used as the raw private key.
PKey ed25519_private(const PureEd25519::Seed& seed) {
    PKey key(crypto_library().EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()),
             crypto_library().EVP_PKEY_free);
    if (!key) library_failure("ed25519 key");
    return key;
}

}  // namespace

Result<Bytes, std::string> hex_decode(std::string_view text) {
    // Unicode white space at both ends, as the trimming of texts everywhere.
    size_t begin = 0, end = text.size();
    // Leading white space is skipped one UTF-8 character at a time.
    while (begin < end) {
        const Utf8Char c = utf8_decode(text, begin);
        if (!u_isUWhiteSpace(static_cast<UChar32>(c.code_point))) break;
        begin += c.length;
    }
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        if (!u_isUWhiteSpace(static_cast<UChar32>(utf8_decode(text, start).code_point))) break;
        end = start;
    }
    const ByteView digits = as_bytes(text.substr(begin, end - begin));
    // For example, " 0a1 " trims to 3 digits and is refused. White space inside the digits is not
    // trimmed and fails as an invalid character.
    if (digits.size() % 2 != 0) return Err(std::string("Panjang string heksadesimal harus genap"));
    Bytes out(digits.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = hex_nibble(digits[2 * i]);
        // The error text shows the offending byte as a character, with no position.
        if (hi < 0) return Err("Karakter heksadesimal tidak valid: '" + latin1_character(digits[2 * i]) + "'");
        const int lo = hex_nibble(digits[2 * i + 1]);
        if (lo < 0) return Err("Karakter heksadesimal tidak valid: '" + latin1_character(digits[2 * i + 1]) + "'");
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return out;
}

// Nothing is trimmed, so any white space or prefix counts as an invalid character and is reported
// with its index. For example, "0g" fails at position 1.
Result<Bytes, std::string> hex_decode_strict(std::string_view text) {
    const ByteView digits = as_bytes(text);
    if (digits.size() % 2 != 0) return Err(std::string("Odd number of digits"));
    Bytes out(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int hi = hex_nibble(digits[i]);
        if (hi < 0) return Err(fmt::format("Invalid character {} at position {}", character_literal(digits[i]), i));
        const int lo = hex_nibble(digits[i + 1]);
        if (lo < 0)
            return Err(fmt::format("Invalid character {} at position {}", character_literal(digits[i + 1]), i + 1));
        out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return out;
}

std::string hex_encode_lower(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Writes two digits per byte, high nibble first, so empty input gives an empty string.
    std::string out(2 * bytes.size(), '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::array<uint8_t, 32> sha256(ByteView bytes) {
    std::array<uint8_t, 32> out{};
    crypto_library().SHA256(bytes.data(), bytes.size(), out.data());
    return out;
}

std::array<uint8_t, 64> sha512(ByteView bytes) {
    std::array<uint8_t, 64> out{};
    crypto_library().SHA512(bytes.data(), bytes.size(), out.data());
    return out;
}

// Hashes the text's bytes exactly as given, with no trimming.
std::string pure_sha256_hex(std::string_view bytes) { return hex_encode_lower(sha256(as_bytes(bytes))); }

std::array<uint8_t, 32> hmac_sha256(ByteView key, ByteView message) {
    std::array<uint8_t, 32> out{};
    unsigned int len = 0;
    static constexpr uint8_t kEmpty = 0;
    // The library refuses a null key pointer even for an empty key.
    if (!crypto_library().HMAC(crypto_library().EVP_sha256(), key.empty() ? &kEmpty : key.data(),
                               static_cast<int>(key.size()), message.data(), message.size(), out.data(), &len))
        library_failure("hmac");
    return out;
}

std::array<uint8_t, 32> sha3_256(std::initializer_list<ByteView> pieces) {
    return digest_pieces<32>(crypto_library().EVP_sha3_256(), pieces);
}

std::array<uint8_t, 64> sha3_512(std::initializer_list<ByteView> pieces) {
    return digest_pieces<64>(crypto_library().EVP_sha3_512(), pieces);
}

Sealed chacha20_poly1305_encrypt(const Key32& key, const Nonce12& nonce, ByteView plaintext) {
    Sealed sealed{};
    // A failure here throws, whereas the AES-GCM form answers nullopt.
    if (!aead(crypto_library().EVP_chacha20_poly1305(), true, key, nonce, plaintext, sealed.ciphertext, sealed.tag))
        library_failure("chacha20-poly1305");
    return sealed;
}

Result<Bytes, std::string> chacha20_poly1305_decrypt(const Key32& key, const Nonce12& nonce, ByteView ciphertext,
                                                     const Tag16& tag) {
    Bytes plain;
    // aead takes the tag by non-const reference, so it gets a local copy.
    Tag16 given = tag;
    if (!aead(crypto_library().EVP_chacha20_poly1305(), false, key, nonce, ciphertext, plain, given)) {
        // Every authentication failure gives this one error text, whether the key, the nonce or
        // the data is wrong.
        return Err(std::string("Verifikasi tag otentikasi gagal! Data rusak atau dimanipulasi"));
    }
    return plain;
}

std::optional<Sealed> aes256_gcm_encrypt(const Key32& key, const Nonce12& nonce, ByteView plaintext) {
    Sealed sealed{};
    if (!aead(crypto_library().EVP_aes_256_gcm(), true, key, nonce, plaintext, sealed.ciphertext, sealed.tag))
        return std::nullopt;
    return sealed;
}

std::optional<Bytes> aes256_gcm_decrypt(const Key32& key, const Nonce12& nonce, ByteView ciphertext,
                                        const Tag16& tag) {
    Bytes plain;
    Tag16 given = tag;
    // A bad tag or a failed update answers nullopt. Init and tag-setting failures still throw from
    // aead.
    if (!aead(crypto_library().EVP_aes_256_gcm(), false, key, nonce, ciphertext, plain, given)) return std::nullopt;
    return plain;
}

PureEd25519::PublicKey PureEd25519::public_key(const Seed& seed) {
    // The key is rebuilt from the seed on every call; nothing is cached.
    PKey key = ed25519_private(seed);
    PublicKey out{};
    size_t len = out.size();
    if (crypto_library().EVP_PKEY_get_raw_public_key(key.get(), out.data(), &len) != 1 || len != out.size())
        library_failure("ed25519 public key");
    return out;
}

PureEd25519::Signature PureEd25519::sign(const Seed& seed, ByteView message) {
    PKey key = ed25519_private(seed);
    MdCtx ctx(crypto_library().EVP_MD_CTX_new(), crypto_library().EVP_MD_CTX_free);
    Signature out{};
    size_t len = out.size();
    // Ed25519 signs the whole message in one call with no digest type, which is why the md
    // argument is null.
    if (!ctx || crypto_library().EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        crypto_library().EVP_DigestSign(ctx.get(), out.data(), &len, message.data(), message.size()) != 1 ||
        len != out.size())
        library_failure("ed25519 sign");
    return out;
}

bool PureEd25519::verify(const PublicKey& key, ByteView message, const Signature& signature) {
    // These checks run before any key is built: a last byte above 31, or a signature made only of
    // zero bytes, is refused without calling the library.
    if (signature[63] > 31) return false;
    bool all_zero = true;
    for (uint8_t b : signature) all_zero = all_zero && b == 0;
    if (all_zero) return false;
    PKey pkey(crypto_library().EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
              crypto_library().EVP_PKEY_free);
    // A key the library rejects counts as a failed verification, not an error.
    if (!pkey) return false;
    MdCtx ctx(crypto_library().EVP_MD_CTX_new(), crypto_library().EVP_MD_CTX_free);
    if (!ctx || crypto_library().EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only a return of 1 counts as verified, so library errors count as failure.
    return crypto_library().EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                                             message.size()) == 1;
}

bool ed25519_verify_hex(std::string_view public_key_hex, std::string_view message, std::string_view signature_hex) {
    auto key = hex_decode_strict(public_key_hex);
    auto signature = hex_decode_strict(signature_hex);
    // Decoding is strict: the key must be exactly 64 hex digits and the signature exactly 128,
    // with no white space.
    if (!key.is_ok() || key.value().size() != 32 || !signature.is_ok() || signature.value().size() != 64)
        return false;
    PureEd25519::PublicKey k{};
    PureEd25519::Signature s{};
    std::copy(key.value().begin(), key.value().end(), k.begin());
    std::copy(signature.value().begin(), signature.value().end(), s.begin());
    // The message is verified as the text's bytes exactly as given.
    return PureEd25519::verify(k, as_bytes(message), s);
}

Bytes random_bytes(size_t n) {
    Bytes out(n);
    // n = 0 skips the library call and returns an empty buffer. Otherwise n is cast to int for the
    // call.
    if (n > 0 && crypto_library().RAND_bytes(out.data(), static_cast<int>(n)) != 1) library_failure("random bytes");
    return out;
}

bool constant_time_equal(ByteView a, ByteView b) {
    // The lengths are compared directly, and only the contents are compared in constant time. Two
    // empty inputs are equal without calling the library.
    if (a.size() != b.size()) return false;
    return a.empty() || crypto_library().CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tarvo::kripto
