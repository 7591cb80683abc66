/*
 * Tests the hand-written primitives: lenient and strict hex decoding, SHA-2, SHA-3 and HMAC
 * digests, Ed25519, ChaCha20-Poly1305 and AES-256-GCM, constant-time comparison and random bytes.
 * Fixed vectors are checked directly. Long ranges of seeded random inputs are compared with
 * outside tools (sha256sum, sha512sum, and python3 with the cryptography package) through the
 * helpers in outside_tools.hpp. A test whose tool is absent is skipped rather than failed.
 */
#include "kripto/pure_crypto.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "outside_tools.hpp"

namespace tarvo::kripto {
namespace {

using testing::lines_of;
using testing::python_cryptography_available;
using testing::random_inputs;
using testing::run_command;
using testing::TempFolder;

// Turns a decode result into one string, "ok " plus lowercase hex or "err " plus the message, so
// each table row compares a single value.
std::string shown(const Result<Bytes, std::string>& r) {
    return r.is_ok() ? "ok " + hex_encode_lower(r.value()) : "err " + r.error();
}

// Used only on the literal hex of test vectors, where decoding succeeds.
Bytes from_hex(std::string_view hex) { return hex_decode_strict(hex).value(); }

// Copies the bytes into a zero-initialised array of N; a shorter input leaves trailing zeros.
template <size_t N>
std::array<uint8_t, N> fixed(const Bytes& b) {
    std::array<uint8_t, N> a{};
    std::copy(b.begin(), b.end(), a.begin());
    return a;
}

TEST(PureCryptoHex, DecodeTrimsAndReportsTheFirstFault) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "ok "},
        {" \t\n\u3000 ", "ok "},
        {"  0A0b  ", "ok 0a0b"},
        {"abc", "err Panjang string heksadesimal harus genap"},
        {"0x12", "err Karakter heksadesimal tidak valid: 'x'"},
        {"zz", "err Karakter heksadesimal tidak valid: 'z'"},
        {"0z", "err Karakter heksadesimal tidak valid: 'z'"},
        // Two two-byte characters: even length; the first byte 0xC3 shows as Ã.
        {"\u00e9\u00e9", "err Karakter heksadesimal tidak valid: '\u00c3'"},
        {"\u00e9", "err Karakter heksadesimal tidak valid: '\u00c3'"},
        {"\u00e9x", "err Panjang string heksadesimal harus genap"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(shown(hex_decode(in)), want) << in;
}

// The strict decoder trims nothing. It checks for odd length first, then names the first bad byte
// with its 0-based position, escaping newline, quote and control bytes such as 0x7f.
TEST(PureCryptoHex, StrictDecoderNamesCharacterAndPosition) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "ok "},
        {"ABcd", "ok abcd"},
        {"abc", "err Odd number of digits"},
        {"zz", "err Invalid character 'z' at position 0"},
        {"00g0", "err Invalid character 'g' at position 2"},
        {"000g", "err Invalid character 'g' at position 3"},
        {" 00 ", "err Invalid character ' ' at position 0"},
        {"0\n", "err Invalid character '\\n' at position 1"},
        {"'0", "err Invalid character '\\'' at position 0"},
        {"\x7f" "0", "err Invalid character '\\u{7f}' at position 0"},
        {"00\u00e9", "err Invalid character '\u00c3' at position 2"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(shown(hex_decode_strict(in)), want) << in;
}

TEST(PureCryptoHex, EncodeLower) {
    EXPECT_EQ(hex_encode_lower(Bytes{}), "");
    EXPECT_EQ(hex_encode_lower(Bytes{0xAB, 0x01, 0xF0}), "ab01f0");
}

TEST(PureCryptoDigest, KnownValues) {
    EXPECT_EQ(pure_sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(pure_sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // sha3_256 hashes its parts as if joined, so {"ab", "c"} gives the digest of "abc".
    EXPECT_EQ(hex_encode_lower(sha3_256({as_bytes("ab"), as_bytes("c")})),
              "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
    EXPECT_EQ(hex_encode_lower(hmac_sha256(as_bytes("key"), as_bytes("The quick brown fox jumps over the lazy dog"))),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
}

// Every length from 0 to 300, against the coreutils tools.
TEST(PureCryptoDigest, Sha2MatchesCoreutils) {
    // Skipped, not failed, when either tool is missing.
    if (!run_command({"sha256sum", "--version"}) || !run_command({"sha512sum", "--version"}))
        GTEST_SKIP() << "sha256sum/sha512sum tidak terpasang";
    TempFolder dir;
    // 301 inputs, of lengths 0 through 300, one file each, named m plus the length.
    const auto inputs = random_inputs(300, 2561);
    std::vector<std::string> sum256{"sha256sum"}, sum512{"sha512sum"};
    for (size_t i = 0; i < inputs.size(); ++i) {
        dir.write("m" + std::to_string(i), std::string(inputs[i].begin(), inputs[i].end()));
        sum256.push_back("m" + std::to_string(i));
        sum512.push_back("m" + std::to_string(i));
    }
    // Every file goes into one run. The folder is the working directory so the bare names resolve;
    // each output line starts with the digest, in argument order.
    const auto sums256 = run_command(sum256, dir.path().string());
    const auto sums512 = run_command(sum512, dir.path().string());
    ASSERT_TRUE(sums256 && sums512);
    const auto l256 = lines_of(*sums256), l512 = lines_of(*sums512);
    ASSERT_EQ(l256.size(), inputs.size());
    ASSERT_EQ(l512.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        // The first 64 (or 128) characters of each line are the hex digest.
        EXPECT_EQ(l256[i].substr(0, 64), hex_encode_lower(sha256(inputs[i]))) << "length " << i;
        EXPECT_EQ(l512[i].substr(0, 128), hex_encode_lower(sha512(inputs[i]))) << "length " << i;
    }
}

TEST(PureCryptoEd25519, Rfc8032TestsOneToThree) {
    struct Case {
        const char *secret, *public_key, *message, *signature;
    };
    const Case cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f059"
         "5bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4"
         "302aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e971"
         "6ed28dc027beceea1ec40a"},
    };
    // The seed is the 32-byte secret. Ed25519 signing is deterministic, so the public key and
    // signature must match byte for byte.
    for (const Case& c : cases) {
        const auto seed = fixed<32>(from_hex(c.secret));
        const Bytes message = from_hex(c.message);
        const auto pk = PureEd25519::public_key(seed);
        const auto sig = PureEd25519::sign(seed, message);
        EXPECT_EQ(hex_encode_lower(pk), c.public_key);
        EXPECT_EQ(hex_encode_lower(sig), c.signature);
        EXPECT_TRUE(PureEd25519::verify(pk, message, sig));
        // The hex wrapper takes the message as raw text, not as hex.
        EXPECT_TRUE(ed25519_verify_hex(c.public_key, std::string(message.begin(), message.end()), c.signature));
    }
}

TEST(PureCryptoEd25519, RefusesChangedMessageSignatureOrKey) {
    const auto seed = fixed<32>(from_hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb"));
    const Bytes message{1, 2, 3};
    const auto pk = PureEd25519::public_key(seed);
    const auto sig = PureEd25519::sign(seed, message);
    ASSERT_TRUE(PureEd25519::verify(pk, message, sig));
    EXPECT_FALSE(PureEd25519::verify(pk, Bytes{1, 2, 4}, sig));
    auto other_sig = sig;
    other_sig[5] ^= 1;
    EXPECT_FALSE(PureEd25519::verify(pk, message, other_sig));
    auto other_pk = pk;
    other_pk[0] ^= 1;
    EXPECT_FALSE(PureEd25519::verify(other_pk, message, sig));
    auto high_s = sig;
    // Bit 5 of the last byte is bit 253 of the little-endian scalar s, which makes s at least
    // 2^253, above the group order, so verify must reject it.
    high_s[63] |= 0x20;
    EXPECT_FALSE(PureEd25519::verify(pk, message, high_s));
    EXPECT_FALSE(PureEd25519::verify(pk, message, PureEd25519::Signature{}));
    // A public key that is not hex makes the hex wrapper return false.
    EXPECT_FALSE(ed25519_verify_hex("zz", "", hex_encode_lower(sig)));
}

// One python3 run checks every case: key, signature and both AEADs.
TEST(PureCryptoAgainstPython, Ed25519ChaChaAndAesGcm) {
    if (!python_cryptography_available()) GTEST_SKIP() << "python3-cryptography tidak terpasang";
    TempFolder dir;
    const auto messages = random_inputs(300, 8439);
    const auto keys = random_inputs(300, 7748);  // key material drawn from these, shifted per case
    std::ostringstream cases;
    std::vector<std::string> expected;
    for (size_t i = 0; i < messages.size(); ++i) {
        Key32 key{};
        Nonce12 nonce{};
        // Only keys[300], the 300-byte draw, is used. Case i rotates it by i and XORs each byte
        // with i (truncated to 8 bits), so in case 1 key[0] is k[1]^1.
        const Bytes& k = keys[300];
        for (size_t j = 0; j < 32; ++j) key[j] = static_cast<uint8_t>(k[(i + j) % k.size()] ^ i);
        // The nonce reads the same bytes from offset 2i+100.
        for (size_t j = 0; j < 12; ++j) nonce[j] = static_cast<uint8_t>(k[(2 * i + j + 100) % k.size()]);
        const auto pk = PureEd25519::public_key(key);
        const auto sig = PureEd25519::sign(key, messages[i]);
        const Sealed chacha = chacha20_poly1305_encrypt(key, nonce, messages[i]);
        const auto aes = aes256_gcm_encrypt(key, nonce, messages[i]);
        ASSERT_TRUE(aes.has_value());
        // One line per case: key, nonce and message in hex. An empty message leaves an empty last
        // field, which the script strips and decodes to empty bytes.
        cases << hex_encode_lower(key) << ' ' << hex_encode_lower(nonce) << ' ' << hex_encode_lower(messages[i])
              << "\n";
        // The Python library returns the ciphertext with the 16-byte tag appended, so the expected
        // hex joins the two.
        expected.push_back(hex_encode_lower(pk) + ' ' + hex_encode_lower(sig) + ' ' +
                           hex_encode_lower(chacha.ciphertext) + hex_encode_lower(chacha.tag) + ' ' +
                           hex_encode_lower(aes->ciphertext) + hex_encode_lower(aes->tag));

        ASSERT_EQ(chacha20_poly1305_decrypt(key, nonce, chacha.ciphertext, chacha.tag).value(), messages[i]);
        ASSERT_EQ(*aes256_gcm_decrypt(key, nonce, aes->ciphertext, aes->tag), messages[i]);
        // A flipped byte of ciphertext or tag, or another nonce, fails.
        Tag16 bad_tag = chacha.tag;
        bad_tag[i % 16] ^= 0x80;
        EXPECT_EQ(chacha20_poly1305_decrypt(key, nonce, chacha.ciphertext, bad_tag).error(),
                  "Verifikasi tag otentikasi gagal! Data rusak atau dimanipulasi");
        EXPECT_FALSE(aes256_gcm_decrypt(key, nonce, aes->ciphertext, bad_tag).has_value());
        // An empty message has no byte to flip, and i % 0 would divide by zero.
        if (!messages[i].empty()) {
            Bytes bad = chacha.ciphertext;
            bad[i % bad.size()] ^= 1;
            EXPECT_FALSE(chacha20_poly1305_decrypt(key, nonce, bad, chacha.tag).is_ok());
            Bytes bad_aes = aes->ciphertext;
            bad_aes[i % bad_aes.size()] ^= 1;
            EXPECT_FALSE(aes256_gcm_decrypt(key, nonce, bad_aes, aes->tag).has_value());
        }
        Nonce12 other_nonce = nonce;
        other_nonce[0] ^= 1;
        EXPECT_FALSE(chacha20_poly1305_decrypt(key, other_nonce, chacha.ciphertext, chacha.tag).is_ok());
    }
    const std::string input = dir.write("cases.txt", cases.str());
    const std::string script = dir.write("check.py", R"(import sys
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.ciphers.aead import AESGCM, ChaCha20Poly1305
for line in open(sys.argv[1]):
    parts = line.split(' ')
    key, nonce, msg = (bytes.fromhex(p.strip()) for p in parts)
    sk = Ed25519PrivateKey.from_private_bytes(key)
    pk = sk.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    print(pk.hex(), sk.sign(msg).hex(), ChaCha20Poly1305(key).encrypt(nonce, msg, None).hex(),
          AESGCM(key).encrypt(nonce, msg, None).hex())
)");
    // One python3 run handles all 301 cases; its printed lines are compared in order with the
    // expected ones.
    const auto out = run_command({"/usr/bin/python3", script, input});
    ASSERT_TRUE(out.has_value());
    const auto got = lines_of(*out);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "length " << i;
}

// The cipher text is the RFC 8439 section 2.4.2 key stream from block counter 1.
TEST(PureCryptoChaCha, CiphertextOfRfc8439Section242) {
    Key32 key{};
    // Key bytes 0x00 through 0x1f.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
    const Nonce12 nonce = fixed<12>(from_hex("000000000000004a00000000"));
    const std::string plain =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
        "be it.";
    EXPECT_EQ(hex_encode_lower(chacha20_poly1305_encrypt(key, nonce, as_bytes(plain)).ciphertext),
              "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0bf91b65c5524733ab8f593dabcd62b357"
              "1639d624e65152ab8f530c359f0861d807ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
              "5af90bbf74a35be6b40b8eedf2785e42874d");
}

TEST(PureCryptoChaCha, EmptyPlaintextRoundTrip) {
    const Key32 key{};
    const Nonce12 nonce{};
    // Even with no data a tag is computed, and decrypt must accept it.
    const Sealed s = chacha20_poly1305_encrypt(key, nonce, Bytes{});
    EXPECT_TRUE(s.ciphertext.empty());
    auto back = chacha20_poly1305_decrypt(key, nonce, s.ciphertext, s.tag);
    ASSERT_TRUE(back.is_ok());
    EXPECT_TRUE(back.value().empty());
}

TEST(PureCryptoCompare, ConstantTimeEqual) {
    EXPECT_TRUE(constant_time_equal(as_bytes(""), as_bytes("")));
    EXPECT_TRUE(constant_time_equal(as_bytes("abc"), as_bytes("abc")));
    EXPECT_FALSE(constant_time_equal(as_bytes("abc"), as_bytes("abd")));
    // A length mismatch counts as unequal rather than as an error.
    EXPECT_FALSE(constant_time_equal(as_bytes("abc"), as_bytes("abcd")));
}

TEST(PureCryptoRandom, FreshBytes) {
    EXPECT_EQ(random_bytes(32).size(), 32u);
    // Two 32-byte draws agreeing by chance is negligibly unlikely, so equal results would mean the
    // source is not fresh.
    EXPECT_NE(random_bytes(32), random_bytes(32));
}

}  // namespace
}  // namespace tarvo::kripto
