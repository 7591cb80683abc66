/*
 * Checks the post-quantum helpers as text-level functions: deterministic ML-DSA-87 and ML-KEM-768
 * key pairs from a seed, the time-derived salt in signatures, sign and verify, encapsulation
 * against decapsulation, and threshold proofs. Keys, signatures and ciphertexts are lowercase hex
 * behind a short prefix such as mldsa_pk_. Most functions accept a key with or without its prefix.
 * The _at variants take the time as an argument, so their outputs can be compared exactly.
 */
#include "kripto/pqc.hpp"

#include <gtest/gtest.h>

namespace tarvo::kripto {
namespace {

// Views a literal as bytes for the seed, message and salt arguments.
ByteView b(std::string_view s) { return as_bytes(s); }

// The labels and the derivations under them are fixed for every stored key:
// a change to either shows here.
TEST(Pqc, DomainLabelsAndDerivedKeysArePinned) {
    // Label lengths in bytes. Each hash covers the public key followed by the secret key as one
    // string.
    EXPECT_EQ(kDsaKeygenLabel.size(), 32u);
    EXPECT_EQ(kDsaMatrixLabel.size(), 22u);
    EXPECT_EQ(kKemKeygenLabel.size(), 25u);
    EXPECT_EQ(kKemMatrixLabel.size(), 24u);
    const PqcKeyPair dsa = mldsa87_keygen(b("benih"));
    const PqcKeyPair kem = mlkem768_keygen(b("benih"));
    EXPECT_EQ(pure_sha256_hex(dsa.public_key + dsa.secret_key),
              "bc04dd1a3ab8f50f1a30dac539d2454afe590f79fdc481ce133cfacf9ab0a18d");
    EXPECT_EQ(pure_sha256_hex(kem.public_key + kem.secret_key),
              "d57c58c3b818f4e76930870873b9baa05da796f533b313f06a4c8aafde31bb36");
}

TEST(Pqc, TextFormsAndDeterministicKeys) {
    const PqcKeyPair dsa = mldsa87_keygen(b("benih"));
    EXPECT_EQ(dsa.algorithm, "ML-DSA-87 (Dilithium-5)");
    // The 9-character prefix mldsa_pk_ plus 1024 hex digits, i.e. 512 bytes.
    EXPECT_EQ(dsa.public_key.size(), 1033u);
    EXPECT_TRUE(dsa.public_key.starts_with("mldsa_pk_"));
    // mldsa_sk_ plus 64 hex digits: a 32-byte secret.
    EXPECT_EQ(dsa.secret_key.size(), 73u);
    EXPECT_TRUE(dsa.secret_key.starts_with("mldsa_sk_"));
    const PqcKeyPair kem = mlkem768_keygen(b("benih"));
    EXPECT_EQ(kem.algorithm, "ML-KEM-768 (Kyber)");
    EXPECT_EQ(kem.public_key.size(), 1033u);
    // The KEM secret key is as long as its public key: 9 plus 1024 characters.
    EXPECT_EQ(kem.secret_key.size(), 1033u);
    EXPECT_TRUE(kem.secret_key.starts_with("mlkem_sk_"));

    // Same seed, same keys: key generation draws nothing random.
    const PqcKeyPair again = mldsa87_keygen(b("benih"));
    EXPECT_EQ(again.public_key, dsa.public_key);
    EXPECT_EQ(again.secret_key, dsa.secret_key);
    EXPECT_NE(mldsa87_keygen(b("benih lain")).public_key, dsa.public_key);
    EXPECT_EQ(mlkem768_keygen(b("benih")).secret_key, kem.secret_key);
    EXPECT_NE(mlkem768_keygen(b("benih lain")).public_key, kem.public_key);
}

TEST(Pqc, SaltTextOfTheSigningTime) {
    // The time 1,700,000,000,000 ms is 0x18BCFE56800, written as 16 zero-padded uppercase hex
    // digits after SALT_.
    EXPECT_EQ(mldsa87_salt_text(1'700'000'000'000), "SALT_0000018BCFE56800");
    const PqcSignature sig = mldsa87_sign_at(b("pesan"), mldsa87_keygen(b("s")).secret_key, 1'700'000'000'000);
    // salt_hex is the lowercase hex of that 21-character text, hence 42 digits.
    EXPECT_EQ(sig.salt_hex, hex_encode_lower(b("SALT_0000018BCFE56800")));
    EXPECT_EQ(sig.salt_hex.size(), 42u);
    EXPECT_EQ(sig.timestamp_ms, 1'700'000'000'000u);
    EXPECT_EQ(sig.algorithm, "ML-DSA-87 (Dilithium-5)");
}

TEST(Pqc, SignAndVerify) {
    const PqcKeyPair pair = mldsa87_keygen(b("penandatangan"));
    // substr(9) drops the mldsa_sk_ or mldsa_pk_ prefix.
    const std::string bare_secret = pair.secret_key.substr(9);
    const std::string bare_public = pair.public_key.substr(9);
    const PqcSignature sig = mldsa87_sign_at(b("dokumen"), pair.secret_key, 1'700'000'000'000);
    // mldsa_sig_ (10 characters) plus 1088 hex digits, i.e. 544 bytes.
    EXPECT_EQ(sig.signature.size(), 1098u);
    EXPECT_TRUE(sig.signature.starts_with("mldsa_sig_"));
    EXPECT_TRUE(mldsa87_verify(b("dokumen"), sig, pair.public_key));
    EXPECT_TRUE(mldsa87_verify(b("dokumen"), sig, bare_public));
    // The secret key without its prefix signs the same.
    EXPECT_EQ(mldsa87_sign_at(b("dokumen"), bare_secret, 1'700'000'000'000).signature, sig.signature);

    EXPECT_FALSE(mldsa87_verify(b("dokumen!"), sig, pair.public_key));
    PqcSignature other_salt = sig;
    // The salt text of the next millisecond no longer matches the signature.
    other_salt.salt_hex = hex_encode_lower(b("SALT_0000018BCFE56801"));
    EXPECT_FALSE(mldsa87_verify(b("dokumen"), other_salt, pair.public_key));
    PqcSignature no_prefix = sig;
    // Unlike keys, a signature must keep its mldsa_sig_ prefix to verify.
    no_prefix.signature = sig.signature.substr(10);
    EXPECT_FALSE(mldsa87_verify(b("dokumen"), no_prefix, pair.public_key));
    EXPECT_FALSE(mldsa87_verify(b("dokumen"), sig, mldsa87_keygen(b("orang lain")).public_key));
    EXPECT_FALSE(mldsa87_verify(b("dokumen"), sig, ""));
    PqcSignature odd_salt = sig;
    odd_salt.salt_hex += "0";
    // An odd-length salt does not decode, and verify returns false.
    EXPECT_FALSE(mldsa87_verify(b("dokumen"), odd_salt, pair.public_key));

    // Another millisecond: another salt and signature, both valid.
    const PqcSignature later = mldsa87_sign_at(b("dokumen"), pair.secret_key, 1'700'000'000'001);
    EXPECT_NE(later.signature, sig.signature);
    EXPECT_NE(later.salt_hex, sig.salt_hex);
    EXPECT_TRUE(mldsa87_verify(b("dokumen"), later, pair.public_key));
    // mldsa87_sign takes the time from the clock; its result still verifies.
    EXPECT_TRUE(mldsa87_verify(b("dokumen"), mldsa87_sign(b("dokumen"), pair.secret_key), pair.public_key));
}

TEST(Pqc, SecretKeyThatIsNoHexIsRawKeyMaterial) {
    // A secret that is not hex is used as raw bytes once the mldsa_sk_ prefix is stripped, so both
    // spellings sign alike.
    const PqcSignature a = mldsa87_sign_at(b("m"), "bukan hex!", 5);
    EXPECT_EQ(a.signature, mldsa87_sign_at(b("m"), "mldsa_sk_bukan hex!", 5).signature);
    EXPECT_EQ(a.signature.size(), 1098u);
}

TEST(Pqc, PublicKeySizes) {
    const std::string key = mlkem768_keygen(b("kem")).public_key.substr(9);  // 512 bytes
    // 1022 hex digits are 511 bytes; the long key is 513 bytes.
    const std::string short_key = key.substr(0, 1022), long_key = key + "ab";
    const PqcSignature sig = mldsa87_sign_at(b("m"), mldsa87_keygen(b("x")).secret_key, 1);
    // verify needs exactly 512 bytes, while encapsulate refuses only shorter keys and accepts the
    // longer one.
    EXPECT_FALSE(mldsa87_verify(b("m"), sig, short_key));
    EXPECT_FALSE(mldsa87_verify(b("m"), sig, long_key));
    EXPECT_EQ(mlkem768_encapsulate(short_key).error(), "Ukuran Public Key ML-KEM tidak valid");
    EXPECT_TRUE(mlkem768_encapsulate(long_key).is_ok());
    // The prefix is removed first, so the strict decoder's position counts from the first hex
    // digit.
    EXPECT_EQ(mlkem768_encapsulate("mlkem_pk_abc").error(), "Format Public Key salah: Odd number of digits");
    EXPECT_EQ(mlkem768_encapsulate("mlkem_pk_zz").error(),
              "Format Public Key salah: Invalid character 'z' at position 0");
}

TEST(Pqc, EncapsulationAndDecapsulationAgree) {
    const PqcKeyPair pair = mlkem768_keygen(b("kem"));
    const auto enc = mlkem768_encapsulate_at(pair.public_key, 123456789);
    ASSERT_TRUE(enc.is_ok());
    const PqcEncapsulation& e = enc.value();
    EXPECT_EQ(e.algorithm, "ML-KEM-768 (Kyber)");
    // mlkem_ct_ plus 2048 hex digits (1024 bytes); the shared secret is 64 hex digits, 32 bytes.
    EXPECT_EQ(e.ciphertext.size(), 2057u);
    EXPECT_EQ(e.shared_secret.size(), 64u);
    EXPECT_EQ(mlkem768_decapsulate(e.ciphertext, pair.secret_key).value(), e.shared_secret);
    // Both arguments also work without their prefixes.
    EXPECT_EQ(mlkem768_decapsulate(e.ciphertext.substr(9), pair.secret_key.substr(9)).value(), e.shared_secret);
    // The second half of the ciphertext is not read.
    std::string altered = e.ciphertext;
    // Flips the final hex digit, which lies in the half that is not read.
    altered[altered.size() - 1] = altered.back() == '0' ? '1' : '0';
    EXPECT_EQ(mlkem768_decapsulate(altered, pair.secret_key).value(), e.shared_secret);
    // A different secret key decapsulates to a different secret rather than failing.
    EXPECT_NE(mlkem768_decapsulate(e.ciphertext, mlkem768_keygen(b("lain")).secret_key).value(), e.shared_secret);
    // Another time: another ciphertext.
    EXPECT_NE(mlkem768_encapsulate_at(pair.public_key, 123456790).value().ciphertext, e.ciphertext);

    // 2055 characters leave 2046 hex digits, 1023 bytes, one short. The secret key cut to 1031
    // leaves 511 bytes.
    EXPECT_EQ(mlkem768_decapsulate(e.ciphertext.substr(0, 2055), pair.secret_key).error(),
              "Ukuran ciphertext/secret-key tidak mencukupi untuk ML-KEM-768");
    EXPECT_EQ(mlkem768_decapsulate(e.ciphertext, pair.secret_key.substr(0, 1031)).error(),
              "Ukuran ciphertext/secret-key tidak mencukupi untuk ML-KEM-768");
    // Hex faults come from the strict decoder, with a message prefix naming the argument.
    EXPECT_EQ(mlkem768_decapsulate("mlkem_ct_abc", pair.secret_key).error(),
              "Ciphertext hex salah: Odd number of digits");
    EXPECT_EQ(mlkem768_decapsulate(e.ciphertext, "mlkem_sk_0q").error(),
              "Private key hex salah: Invalid character 'q' at position 1");
}

TEST(Pqc, ThresholdProofs) {
    // Value 18 against threshold 18 passes: the threshold is a minimum that may be met exactly.
    const auto proof = zk_threshold_proof_create(b("saldo"), 18, 18, b("garam"));
    ASSERT_TRUE(proof.is_ok());
    const ThresholdProof& p = proof.value();
    EXPECT_EQ(p.statement, "saldo");
    // zkc_ plus 64 hex digits; challenge and response are 64 hex digits each.
    EXPECT_EQ(p.commitment.size(), 68u);
    EXPECT_TRUE(p.commitment.starts_with("zkc_"));
    EXPECT_EQ(p.challenge.size(), 64u);
    EXPECT_EQ(p.response.size(), 64u);
    EXPECT_EQ(p.threshold, 18u);
    EXPECT_TRUE(zk_threshold_proof_verify(p));
    // The same value, threshold and salt give the same response.
    EXPECT_EQ(zk_threshold_proof_create(b("saldo"), 18, 18, b("garam")).value().response, p.response);

    EXPECT_EQ(zk_threshold_proof_create(b("saldo"), 17, 18, b("garam")).error(),
              "Nilai 17 tidak memenuhi ambang batas minimum 18");
    ThresholdProof changed = p;
    // One changed character of the challenge breaks verification.
    changed.challenge[0] = changed.challenge[0] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(zk_threshold_proof_verify(changed));
    ThresholdProof no_commitment = p;
    no_commitment.commitment.clear();
    EXPECT_FALSE(zk_threshold_proof_verify(no_commitment));
    ThresholdProof no_response = p;
    no_response.response.clear();
    EXPECT_FALSE(zk_threshold_proof_verify(no_response));
}

}  // namespace
}  // namespace tarvo::kripto
