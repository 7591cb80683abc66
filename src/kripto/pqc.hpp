// The post-quantum model: a signature scheme labelled ML-DSA-87, a key
// encapsulation labelled ML-KEM-768 and a hash-based threshold proof.
//
// Both schemes are exact algebraic identities in the ring Z_3329[x]/(x^256+1)
// with small polynomials drawn from SHA3-512 digests and no noise term: a
// public key gives its secret away to anyone who solves one linear system.
// They are teaching models that protect nothing, kept because stored records
// and the commands depend on their texts and sizes.  Keys, signatures and
// ciphertexts travel as a fixed prefix and lower-case hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "kripto/pure_crypto.hpp"

namespace tarvo::kripto {

// Every stored key depends on these texts: they never change.
inline constexpr std::string_view kDsaKeygenLabel = "TARVO/PQC/ML-DSA-87/KEYGEN/v1.00";  // 32 bytes
inline constexpr std::string_view kDsaMatrixLabel = "TARVO/PQC/ML-DSA/AMAT1";            // 22 bytes
inline constexpr std::string_view kKemKeygenLabel = "TARVO/PQC/ML-KEM/KEYGEN/1";         // 25 bytes
inline constexpr std::string_view kKemMatrixLabel = "TARVO/PQC/ML-KEM/AMAT/v1";          // 24 bytes

inline constexpr std::string_view kMlDsaAlgorithm = "ML-DSA-87 (Dilithium-5)";
inline constexpr std::string_view kMlKemAlgorithm = "ML-KEM-768 (Kyber)";

struct PqcKeyPair {
    std::string algorithm;
    std::string public_key;
    std::string secret_key;
};

struct PqcSignature {
    std::string algorithm;
    std::string signature;  // "mldsa_sig_" + 1088 hex digits
    std::string salt_hex;   // the 21-character salt text in hex
    uint64_t timestamp_ms = 0;
};

struct PqcEncapsulation {
    std::string algorithm;
    std::string ciphertext;     // "mlkem_ct_" + 2048 hex digits
    std::string shared_secret;  // 64 hex digits
};

struct ThresholdProof {
    std::string statement;
    std::string commitment;  // "zkc_" + 64 hex digits
    std::string challenge;
    std::string response;
    uint64_t threshold = 0;
};

PqcKeyPair mldsa87_keygen(ByteView seed);
// Signs at the current time (milliseconds since 1970; 0 before it).
PqcSignature mldsa87_sign(ByteView message, std::string_view secret_key);
PqcSignature mldsa87_sign_at(ByteView message, std::string_view secret_key, uint64_t timestamp_ms);
// "SALT_" and the time as 16 upper-case hexadecimal digits.
std::string mldsa87_salt_text(uint64_t timestamp_ms);
bool mldsa87_verify(ByteView message, const PqcSignature& signature, std::string_view public_key);

PqcKeyPair mlkem768_keygen(ByteView seed);
// Encapsulates at the current time in nanoseconds since 1970.
Result<PqcEncapsulation, std::string> mlkem768_encapsulate(std::string_view public_key);
Result<PqcEncapsulation, std::string> mlkem768_encapsulate_at(std::string_view public_key, unsigned __int128 time_ns);
Result<std::string, std::string> mlkem768_decapsulate(std::string_view ciphertext, std::string_view secret_key);

Result<ThresholdProof, std::string> zk_threshold_proof_create(ByteView statement, uint64_t value, uint64_t threshold,
                                                             ByteView salt);
bool zk_threshold_proof_verify(const ThresholdProof& proof);

}  // namespace tarvo::kripto
