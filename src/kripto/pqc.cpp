// The ring arithmetic is schoolbook with 64-bit accumulators: coefficients
// read from outside texts are not reduced (up to 65535), and their products
// summed over 256 terms pass the 32-bit range.
#include "kripto/pqc.hpp"

#include <array>
#include <chrono>

#include <fmt/format.h>

namespace tarvo::kripto {

namespace {

// This is the modulus of every reduced coefficient, so reduced values lie in [0, 3329).
constexpr int32_t kQ = 3329;
constexpr size_t kN = 256;
// Each coefficient is stored as two little-endian bytes, so one polynomial takes 512 bytes.
constexpr size_t kPolyBytes = 2 * kN;

using Poly = std::array<int32_t, kN>;

// The prefixes mark each text's kind. Verify requires the signature prefix, while the other
// readers strip a prefix only when it is present.
constexpr std::string_view kDsaPublicPrefix = "mldsa_pk_";
constexpr std::string_view kDsaSecretPrefix = "mldsa_sk_";
constexpr std::string_view kDsaSignaturePrefix = "mldsa_sig_";
constexpr std::string_view kKemPublicPrefix = "mlkem_pk_";
constexpr std::string_view kKemSecretPrefix = "mlkem_sk_";
constexpr std::string_view kKemCiphertextPrefix = "mlkem_ct_";

// C++ % keeps the sign of x, so a negative remainder is shifted up. For example, -2 gives 3327.
int32_t reduce(int64_t x) {
    int64_t r = x % kQ;
    return static_cast<int32_t>(r < 0 ? r + kQ : r);
}

ByteView one_byte(const uint8_t& b) { return {&b, 1}; }

// Each coefficient is a digest byte mod 5 minus 2, a value from -2 to 2 stored reduced. The 64
// digest bytes repeat four times over the 256 coefficients, so byte 7 gives 7 % 5 - 2 = 0.
Poly sample_small_poly(const std::array<uint8_t, 64>& digest) {
    Poly p{};
    for (size_t i = 0; i < kN; ++i) p[i] = reduce(static_cast<int64_t>(digest[i % 64] % 5) - 2);
    return p;
}

// The domain byte after the input separates the different polynomials drawn from one seed.
Poly sample_from(ByteView bytes, uint8_t domain) { return sample_small_poly(sha3_512({bytes, one_byte(domain)})); }

// Computes the schoolbook product into 511 terms, then folds it with x^256 = -1 by subtracting
// term k+256 from term k.
Poly poly_mul(const Poly& a, const Poly& b) {
    std::array<int64_t, 2 * kN> acc{};
    for (size_t i = 0; i < kN; ++i) {
        const int64_t ai = a[i];
        for (size_t j = 0; j < kN; ++j) acc[i + j] += ai * b[j];
    }
    Poly out{};
    // For example, x^128 times x^128 lands in acc[256] and becomes coefficient 0 as -1, which is
    // reduced to 3328.
    for (size_t k = 0; k < kN; ++k) out[k] = reduce(acc[k] - acc[k + kN]);
    return out;
}

Poly poly_add(const Poly& a, const Poly& b) {
    Poly out{};
    for (size_t i = 0; i < kN; ++i) out[i] = reduce(static_cast<int64_t>(a[i]) + b[i]);
    return out;
}

Poly poly_sub(const Poly& a, const Poly& b) {
    Poly out{};
    for (size_t i = 0; i < kN; ++i) out[i] = reduce(static_cast<int64_t>(a[i]) - b[i]);
    return out;
}

void append_poly(Bytes& out, const Poly& p) {
    for (int32_t c : p) {
        // Writes the low byte then the high byte. Reduced coefficients are below 3329, so they fit
        // in the two bytes.
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    }
}

Bytes encode_poly(const Poly& p) {
    Bytes out;
    out.reserve(kPolyBytes);
    append_poly(out, p);
    return out;
}

// The first 512 bytes as 256 unsigned 16-bit values, unreduced.
Poly decode_poly(ByteView bytes) {
    Poly p{};
    // Every caller checks that the buffer holds at least 512 bytes before this call.
    for (size_t i = 0; i < kN; ++i) p[i] = static_cast<int32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return p;
}

const Poly& a_dsa() {
    // Built once on first use from the fixed label; function-local statics are initialised
    // thread-safely.
    static const Poly a = sample_small_poly(sha3_512({as_bytes(kDsaMatrixLabel), one_byte(0x05)}));
    return a;
}

const Poly& a_kem() {
    static const Poly a = sample_small_poly(sha3_512({as_bytes(kKemMatrixLabel), one_byte(0x03)}));
    return a;
}

// The prefix is optional: text without it passes through unchanged.
std::string_view without_prefix(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

std::array<uint8_t, 8> le64(uint64_t v) {
    std::array<uint8_t, 8> out{};
    for (size_t i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
    return out;
}

template <size_t N>
std::string hex(const std::array<uint8_t, N>& a) {
    return hex_encode_lower(a);
}

}  // namespace

PqcKeyPair mldsa87_keygen(ByteView seed) {
    // Only the first 32 bytes of the SHA3-512 digest become the secret key. The public key is
    // a_dsa times the polynomial drawn from those bytes.
    const auto k = sha3_512({seed, as_bytes(kDsaKeygenLabel)});
    const ByteView key_seed(k.data(), 32);
    const Poly t = poly_mul(a_dsa(), sample_from(key_seed, 0x01));
    return PqcKeyPair{std::string(kMlDsaAlgorithm), std::string(kDsaPublicPrefix) + hex_encode_lower(encode_poly(t)),
                      std::string(kDsaSecretPrefix) + hex_encode_lower(key_seed)};
}

// For example, 255 gives SALT_00000000000000FF, which is 21 characters.
std::string mldsa87_salt_text(uint64_t timestamp_ms) { return fmt::format("SALT_{:016X}", timestamp_ms); }

PqcSignature mldsa87_sign_at(ByteView message, std::string_view secret_key, uint64_t timestamp_ms) {
    const std::string_view key_text = without_prefix(secret_key, kDsaSecretPrefix);
    auto decoded = hex_decode_strict(key_text);
    // A secret key that is not valid hex is used as its raw bytes.
    const Bytes kb = decoded.is_ok() ? std::move(decoded.value()) : Bytes(key_text.begin(), key_text.end());
    const Poly s = sample_from(kb, 0x01);
    const std::string salt = mldsa87_salt_text(timestamp_ms);
    // The nonce polynomial y depends on the key, the message and the salt. The same message signed
    // at the same millisecond therefore gives the same signature.
    const auto rho = sha3_256({kb, message, as_bytes(salt)});
    const Poly y = sample_from(rho, 0x02);
    const Poly w = poly_mul(a_dsa(), y);
    // The challenge binds the commitment a·y, the message and the salt, and verify recomputes it
    // from those.
    const auto challenge = sha3_256({encode_poly(w), message, as_bytes(salt)});
    const Poly c = sample_from(challenge, 0x11);
    // The signature is z = y + c·s (512 bytes) followed by the 32-byte challenge: 544 bytes, or
    // 1088 hex digits.
    Bytes signature = encode_poly(poly_add(y, poly_mul(c, s)));
    signature.insert(signature.end(), challenge.begin(), challenge.end());
    return PqcSignature{std::string(kMlDsaAlgorithm), std::string(kDsaSignaturePrefix) + hex_encode_lower(signature),
                        hex_encode_lower(as_bytes(salt)), timestamp_ms};
}

PqcSignature mldsa87_sign(ByteView message, std::string_view secret_key) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // Times before the epoch sign as 0.
    return mldsa87_sign_at(message, secret_key, ms < 0 ? 0 : static_cast<uint64_t>(ms));
}

bool mldsa87_verify(ByteView message, const PqcSignature& signature, std::string_view public_key) {
    const std::string_view sig_text = signature.signature;
    // An odd-length text is refused before any decoding.
    if (!sig_text.starts_with(kDsaSignaturePrefix) || sig_text.size() % 2 != 0 || public_key.empty()) return false;
    auto sig = hex_decode_strict(sig_text.substr(kDsaSignaturePrefix.size()));
    // The signature must be exactly 544 bytes: a 512-byte z and the 32-byte challenge.
    if (!sig.is_ok() || sig.value().size() != kPolyBytes + 32) return false;
    auto key = hex_decode_strict(without_prefix(public_key, kDsaPublicPrefix));
    if (!key.is_ok() || key.value().size() != kPolyBytes) return false;
    auto salt = hex_decode_strict(signature.salt_hex);
    if (!salt.is_ok()) return false;
    const ByteView sig_bytes = sig.value();
    const ByteView challenge = sig_bytes.subspan(kPolyBytes);
    const Poly z = decode_poly(sig_bytes);
    const Poly t = decode_poly(key.value());
    const Poly c = sample_from(challenge, 0x11);
    // a·z − c·t equals a·y when t = a·s, so an honest signature reproduces w and therefore its
    // challenge.
    const Poly w = poly_sub(poly_mul(a_dsa(), z), poly_mul(c, t));
    // The salt is taken from the signature itself, so verify needs no clock.
    const auto expected = sha3_256({encode_poly(w), message, salt.value()});
    // Compares the recomputed hash with the 32 challenge bytes.
    return std::equal(expected.begin(), expected.end(), challenge.begin());
}

PqcKeyPair mlkem768_keygen(ByteView seed) {
    const auto k = sha3_512({seed, as_bytes(kKemKeygenLabel)});
    // Unlike in the signature scheme, the secret key text here is the encoded polynomial s itself.
    const Poly s = sample_from(ByteView(k.data(), 32), 0x01);
    const Poly t = poly_mul(a_kem(), s);
    return PqcKeyPair{std::string(kMlKemAlgorithm), std::string(kKemPublicPrefix) + hex_encode_lower(encode_poly(t)),
                      std::string(kKemSecretPrefix) + hex_encode_lower(encode_poly(s))};
}

Result<PqcEncapsulation, std::string> mlkem768_encapsulate_at(std::string_view public_key, unsigned __int128 time_ns) {
    const std::string_view key_text = without_prefix(public_key, kKemPublicPrefix);
    auto key = hex_decode_strict(key_text);
    if (!key.is_ok()) return Err("Format Public Key salah: " + key.error());
    // Longer keys are accepted, but only their first 512 bytes are read.
    if (key.value().size() < kPolyBytes) return Err(std::string("Ukuran Public Key ML-KEM tidak valid"));
    // The 128-bit time goes in as 16 little-endian bytes. Together with the key text it seeds r,
    // so encapsulations at different nanoseconds differ.
    std::array<uint8_t, 16> time_bytes{};
    for (size_t i = 0; i < 16; ++i) time_bytes[i] = static_cast<uint8_t>(time_ns >> (8 * i));
    const auto m = sha3_256({as_bytes(key_text), time_bytes});
    const Poly r = sample_from(m, 0x10);
    const Bytes u = encode_poly(poly_mul(a_kem(), r));
    const Bytes v = encode_poly(poly_mul(decode_poly(key.value()), r));
    // The ciphertext is u followed by v, 1024 bytes in all. The shared secret is SHA3-256 over v
    // then u.
    Bytes ciphertext = u;
    ciphertext.insert(ciphertext.end(), v.begin(), v.end());
    return PqcEncapsulation{std::string(kMlKemAlgorithm),
                            std::string(kKemCiphertextPrefix) + hex_encode_lower(ciphertext), hex(sha3_256({v, u}))};
}

Result<PqcEncapsulation, std::string> mlkem768_encapsulate(std::string_view public_key) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return mlkem768_encapsulate_at(public_key, ns < 0 ? 0 : static_cast<unsigned __int128>(ns));
}

Result<std::string, std::string> mlkem768_decapsulate(std::string_view ciphertext, std::string_view secret_key) {
    auto ct = hex_decode_strict(without_prefix(ciphertext, kKemCiphertextPrefix));
    if (!ct.is_ok()) return Err("Ciphertext hex salah: " + ct.error());
    auto sk = hex_decode_strict(without_prefix(secret_key, kKemSecretPrefix));
    if (!sk.is_ok()) return Err("Private key hex salah: " + sk.error());
    if (ct.value().size() < 2 * kPolyBytes || sk.value().size() < kPolyBytes)
        return Err(std::string("Ukuran ciphertext/secret-key tidak mencukupi untuk ML-KEM-768"));
    // Only the u half of the ciphertext is read here.
    const ByteView u_bytes(ct.value().data(), kPolyBytes);
    // s·u = s·a·r, the same product as t·r = v on the sender's side, so this rebuilds v. The hash
    // takes it before u, matching encapsulation.
    const Poly shared = poly_mul(decode_poly(sk.value()), decode_poly(u_bytes));
    return hex(sha3_256({encode_poly(shared), u_bytes}));
}

Result<ThresholdProof, std::string> zk_threshold_proof_create(ByteView statement, uint64_t value, uint64_t threshold,
                                                             ByteView salt) {
    // A value below the threshold is refused, while an equal value passes.
    if (value < threshold)
        return Err(fmt::format("Nilai {} tidak memenuhi ambang batas minimum {}", value, threshold));
    // The value and threshold are hashed as 8 little-endian bytes, and the salt is hashed with the
    // value.
    const std::string commitment = "zkc_" + hex(sha3_256({statement, le64(value), salt}));
    const auto e = sha3_256({as_bytes(commitment), le64(threshold)});
    // value - threshold cannot wrap here, because value >= threshold was checked above.
    const auto response = sha3_256({e, salt, le64(value - threshold)});
    return ThresholdProof{std::string(statement.begin(), statement.end()), commitment, hex(e), hex(response),
                          threshold};
}

bool zk_threshold_proof_verify(const ThresholdProof& proof) {
    // An empty commitment or response fails. Otherwise the result rests on the challenge being the
    // SHA3-256 of the commitment text and the 8-byte threshold.
    if (proof.commitment.empty() || proof.response.empty()) return false;
    return hex(sha3_256({as_bytes(proof.commitment), le64(proof.threshold)})) == proof.challenge;
}

}  // namespace tarvo::kripto
