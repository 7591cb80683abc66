// The crypto module's handlers, called through its own rows (a later module
// may take over some of the names, and these stay the crypto module's).
#include <gtest/gtest.h>

#include "kripto/pure_crypto.hpp"
#include "outside_tools.hpp"
#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {
namespace {

using kripto::testing::python_cryptography_available;
using kripto::testing::run_command;
using kripto::testing::TempFolder;

EvalResult call_crypto(std::string_view name, std::vector<Value> args) {
    for (const BuiltinRow& row : kCryptoModule.builtins) {
        if (row.name != name) continue;
        EXPECT_EQ(row.arity, static_cast<int>(args.size())) << name;
        CallContext cx(Span{2, 7});
        return row.handler(cx, args);
    }
    ADD_FAILURE() << name << " bukan baris modul kripto";
    return Value::nihil();
}

// A success as display text, a failure as its full positioned message.
std::string crypto_result(const EvalResult& r) {
    return r.is_ok() ? value_to_display_string(r.value()) : control_flow_display_fmt(r.error());
}

// Reads one text field from a result map.
std::string field(const Value& map, const char* key) { return std::string(map.as_map().at(key).as_text()); }

Value t(std::string s) { return Value::text(std::move(s)); }

// Every error carries the line and column of the call.
const std::string kFailedAt = "Galat Runtime [baris 2, kolom 7]: ";
// 64 hex digits give a 32-byte key; the IV's 24 hex digits give 12 bytes.
const std::string kKey(64, 'a');
const std::string kIv = "000102030405060708090a0b";

// All ten rows, their order and each arity.
TEST(CryptoBuiltins, RowsInRegistrationOrder) {
    std::vector<std::pair<std::string_view, int>> rows;
    for (const BuiltinRow& row : kCryptoModule.builtins) rows.emplace_back(row.name, row.arity);
    const std::vector<std::pair<std::string_view, int>> expected = {
        {"sha256", 1},        {"hmac_sha256", 2},      {"buat_kunci", 0},       {"tanda_tangani", 2},
        {"verifikasi_ttd", 3}, {"hitung_merkle", 1},   {"tambang_pow", 2},      {"aes_gcm_enkripsi", 3},
        {"aes_gcm_dekripsi", 4}, {"bandingkan_konstan", 2}};
    EXPECT_EQ(rows, expected);
}

TEST(CryptoBuiltins, AesGcmRoundTripAndTag) {
    // For plain, empty and multi-byte text, the ciphertext hex is twice the byte length, e.g. 26
    // hex digits for the 13-byte message; the tag is 16 bytes, 32 hex digits.
    for (const std::string message : {"pesan rahasia", "", "é ünïcode ✓"}) {
        const EvalResult enc = call_crypto("aes_gcm_enkripsi", {t(message), t(kKey), t(kIv)});
        ASSERT_TRUE(enc.is_ok()) << crypto_result(enc);
        const Value& m = enc.value();
        EXPECT_EQ(field(m, "ciphertext_hex").size(), 2 * message.size());
        EXPECT_EQ(field(m, "tag_autentikasi_hex").size(), 32u);
        EXPECT_EQ(field(m, "iv_hex"), kIv);
        EXPECT_EQ(field(m, "algoritma"), "AES-256-GCM (Authenticated Encryption with Associated Data)");
        EXPECT_EQ(crypto_result(call_crypto("aes_gcm_dekripsi", {t(field(m, "ciphertext_hex")),
                                                                  t(field(m, "tag_autentikasi_hex")), t(kKey), t(kIv)})),
                  message);
        std::string tag = field(m, "tag_autentikasi_hex");
        // Changing one hex digit of the tag must make decryption fail authentication instead of
        // returning text.
        tag[3] = tag[3] == '0' ? '1' : '0';
        EXPECT_EQ(crypto_result(call_crypto("aes_gcm_dekripsi", {t(field(m, "ciphertext_hex")), t(tag), t(kKey), t(kIv)})),
                  kFailedAt + "Gagal dekripsi AES-GCM: Autentikasi tag tidak cocok atau ciphertext terkorupsi / dimanipulasi");
    }
}

// The Python library returns ciphertext and tag as one byte string, so its hex must equal the two
// fields joined; the test is skipped when that library is missing.
TEST(CryptoBuiltins, AesGcmMatchesPython) {
    if (!python_cryptography_available()) GTEST_SKIP() << "python3-cryptography tidak terpasang";
    const Value enc = call_crypto("aes_gcm_enkripsi", {t("halo dunia"), t(kKey), t(kIv)}).value();
    const auto out = run_command({"/usr/bin/python3", "-c",
                                  "from cryptography.hazmat.primitives.ciphers.aead import AESGCM; "
                                  "print(AESGCM(bytes.fromhex('" + kKey + "')).encrypt(bytes.fromhex('" + kIv +
                                  "'), b'halo dunia', None).hex())"});
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, field(enc, "ciphertext_hex") + field(enc, "tag_autentikasi_hex") + "\n");
}

// Each case fails at the first check it reaches, so the order shows: argument types first, then
// hex format, then byte lengths, all in argument order.
TEST(CryptoBuiltins, AesGcmErrorsInOrder) {
    const Value n = Value::number(1);
    struct Case {
        const char* name;
        std::vector<Value> args;
        std::string expected;
    };
    // E.g. 63 'a' fails as odd hex before the IV "zz" is read; 62 'a' decodes to 31 bytes; in
    // decryption, 32 'a' passes the format check and then fails as a 16-byte key.
    const std::vector<Case> cases = {
        {"aes_gcm_enkripsi", {n, n, n}, "'aes_gcm_enkripsi' pesan harus string, ditemukan 'angka'"},
        {"aes_gcm_enkripsi", {t("m"), n, n}, "'aes_gcm_enkripsi' kunci harus hex 32-byte (256-bit), ditemukan 'angka'"},
        {"aes_gcm_enkripsi", {t("m"), t(kKey), Value::nihil()},
         "'aes_gcm_enkripsi' IV/nonce harus hex 12-byte (96-bit), ditemukan 'nihil'"},
        {"aes_gcm_enkripsi", {t("m"), t(std::string(63, 'a')), t("zz")},
         "Kunci AES-256 tidak valid (harus hex 32-byte): Odd number of digits"},
        {"aes_gcm_enkripsi", {t("m"), t(std::string(62, 'a')), t("zz")},
         "Kunci AES-GCM harus 32 byte (256-bit), ditemukan 31 byte"},
        {"aes_gcm_enkripsi", {t("m"), t(kKey), t("0g")},
         "IV AES-GCM tidak valid (harus hex 12-byte): Invalid character 'g' at position 1"},
        {"aes_gcm_enkripsi", {t("m"), t(kKey), t("00")}, "IV/Nonce AES-GCM harus 12 byte (96-bit), ditemukan 1 byte"},
        {"aes_gcm_dekripsi", {n, n, n, n}, "'aes_gcm_dekripsi' ciphertext harus hex, ditemukan 'angka'"},
        {"aes_gcm_dekripsi", {t(""), n, n, n}, "'aes_gcm_dekripsi' tag harus hex, ditemukan 'angka'"},
        {"aes_gcm_dekripsi", {t(""), t(""), n, n}, "'aes_gcm_dekripsi' kunci harus hex 32-byte, ditemukan 'angka'"},
        {"aes_gcm_dekripsi", {t(""), t(""), t(""), n}, "'aes_gcm_dekripsi' IV harus hex 12-byte, ditemukan 'angka'"},
        {"aes_gcm_dekripsi", {t("x"), t("y"), t("z"), t("w")}, "Format ciphertext hex tidak valid: Odd number of digits"},
        {"aes_gcm_dekripsi", {t(""), t("q0"), t("z"), t("w")},
         "Format auth tag hex tidak valid: Invalid character 'q' at position 0"},
        {"aes_gcm_dekripsi", {t(""), t(""), t("z"), t("w")}, "Format kunci hex tidak valid: Odd number of digits"},
        {"aes_gcm_dekripsi", {t(""), t(""), t(""), t("w")}, "Format IV hex tidak valid: Odd number of digits"},
        {"aes_gcm_dekripsi", {t(""), t(""), t(std::string(32, 'a')), t("zz")},
         "Format IV hex tidak valid: Invalid character 'z' at position 0"},
        {"aes_gcm_dekripsi", {t(""), t(""), t(std::string(32, 'a')), t(kIv)},
         "Kunci AES-GCM harus 32 byte (256-bit), ditemukan 16 byte"},
        {"aes_gcm_dekripsi", {t(""), t(""), t(kKey), t("00")}, "IV/Nonce AES-GCM harus 12 byte (96-bit), ditemukan 1 byte"},
        {"aes_gcm_dekripsi", {t(""), t(""), t(kKey), t(kIv)},
         "Gagal dekripsi AES-GCM: Autentikasi tag tidak cocok atau ciphertext terkorupsi / dimanipulasi"},
        {"bandingkan_konstan", {n, t("a")}, "'bandingkan_konstan' argumen 1 harus string, ditemukan 'angka'"},
        {"bandingkan_konstan", {t("a"), Value::list()}, "'bandingkan_konstan' argumen 2 harus string, ditemukan 'daftar'"},
    };
    // Every expected message is checked with the call's position in front of it.
    for (const Case& c : cases) EXPECT_EQ(crypto_result(call_crypto(c.name, c.args)), kFailedAt + c.expected) << c.expected;
}

// Bytes that are no UTF-8, sealed under the key, are reported where they break.
TEST(CryptoBuiltins, AesGcmPlaintextThatIsNoUtf8) {
    // The pure library encrypts raw bytes directly, so the decrypt builtin receives plaintext that
    // is not UTF-8.
    const auto key = kripto::hex_decode_strict(kKey).value();
    const auto iv = kripto::hex_decode_strict(kIv).value();
    kripto::Key32 k{};
    kripto::Nonce12 n{};
    std::copy(key.begin(), key.end(), k.begin());
    std::copy(iv.begin(), iv.end(), n.begin());
    // Each message gives the index where the bad sequence starts; a sequence cut off by the end is
    // reported as incomplete instead.
    const std::vector<std::pair<kripto::Bytes, std::string>> cases = {
        {{'a', 0xFF}, "invalid utf-8 sequence of 1 bytes from index 1"},
        {{'a', 'b', 0xE2, 0x82}, "incomplete utf-8 byte sequence from index 2"},
        {{0xE2, 0x28, 0xA1}, "invalid utf-8 sequence of 1 bytes from index 0"},
        {{0xF0, 0x9F, 0x98, 'x'}, "invalid utf-8 sequence of 3 bytes from index 0"},
        {{0xED, 0xA0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},
    };
    // Each byte string is sealed with the same key and IV as the builtin, so decryption passes
    // authentication and fails only on the text check.
    for (const auto& [bytes, fault] : cases) {
        const auto sealed = kripto::aes256_gcm_encrypt(k, n, bytes).value();
        EXPECT_EQ(crypto_result(call_crypto("aes_gcm_dekripsi", {t(kripto::hex_encode_lower(sealed.ciphertext)),
                                                                  t(kripto::hex_encode_lower(sealed.tag)), t(kKey),
                                                                  t(kIv)})),
                  kFailedAt + "Plaintext bukan UTF-8 valid: " + fault);
    }
}

// Same text gives benar; a differing byte or a differing length gives salah; two empty texts are
// equal.
TEST(CryptoBuiltins, ConstantTimeComparison) {
    EXPECT_EQ(crypto_result(call_crypto("bandingkan_konstan", {t("abc"), t("abd")})), "salah");
    EXPECT_EQ(crypto_result(call_crypto("bandingkan_konstan", {t("abc"), t("abc")})), "benar");
    EXPECT_EQ(crypto_result(call_crypto("bandingkan_konstan", {t("abc"), t("abcd")})), "salah");
    EXPECT_EQ(crypto_result(call_crypto("bandingkan_konstan", {t(""), t("")})), "benar");
}

// What buat_kunci and tanda_tangani make, an independent Ed25519 checks.
TEST(CryptoBuiltins, SignatureVerifiesInPython) {
    if (!python_cryptography_available()) GTEST_SKIP() << "python3-cryptography tidak terpasang";
    const Value keys = call_crypto("buat_kunci", {}).value();
    const std::string pub = field(keys, "kunci_publik");
    // The builtin must accept its own signature before Python is asked.
    const std::string sig(call_crypto("tanda_tangani", {t("bayar 5000"), t(field(keys, "kunci_privat"))}).value().as_text());
    ASSERT_EQ(crypto_result(call_crypto("verifikasi_ttd", {t("bayar 5000"), t(sig), t(pub)})), "benar");
    TempFolder dir;
    // The script wants the public key as '04' plus 64 hex digits, verifies the signature over the
    // same message with the remaining 32 bytes, and prints whether the private key yields that
    // public key.
    const std::string script = dir.write("verify.py", R"(import sys
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey, Ed25519PublicKey
from cryptography.hazmat.primitives import serialization
pub, sig, priv = sys.argv[1], sys.argv[2], sys.argv[3]
assert pub.startswith('04') and len(pub) == 66
key = Ed25519PublicKey.from_public_bytes(bytes.fromhex(pub[2:]))
key.verify(bytes.fromhex(sig), b'bayar 5000')
derived = Ed25519PrivateKey.from_private_bytes(bytes.fromhex(priv)).public_key()
print(derived.public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex() == pub[2:])
)");
    // A failed check in the script raises, so the assertion expects some output and the printed
    // comparison must be True.
    const auto out = run_command({"/usr/bin/python3", script, pub, sig, field(keys, "kunci_privat")});
    ASSERT_TRUE(out.has_value()) << "python3 menolak tanda tangan";
    EXPECT_EQ(*out, "True\n");
}

}  // namespace
}  // namespace tarvo
