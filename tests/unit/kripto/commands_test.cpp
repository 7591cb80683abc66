// The screens of `kripto`/`pqc` and `hsm` whose content changes from run to run
// (ciphertexts, signatures, timings); the fixed screens are golden programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "cli/args/parser.hpp"
#include "cli/client/hsm.hpp"
#include "cli/duration_text.hpp"
#include "cli/frontier/pqc.hpp"
#include "kripto/hsm_pkcs11.hpp"
#include "kripto/hybrid_kem.hpp"
#include "kripto/pqc.hpp"
#include "outside_tools.hpp"

namespace tarvo {
namespace {

using kripto::testing::lines_of;

// One screen's result: standard output split into lines, standard error as raw text, and the
// status returned.
struct Printed {
    std::vector<std::string> out;
    std::string err;
    int status = 0;
};

// Runs a screen into two memory streams (no terminal: no colour).
template <typename Run>
Printed capture(Run run) {
    // open_memstream buffers grow as written; pointer and length are final only after fclose,
    // which is why both streams are closed before being read, and the buffers are then released
    // with free.
    char *out_buf = nullptr, *err_buf = nullptr;
    size_t out_len = 0, err_len = 0;
    std::FILE* out = open_memstream(&out_buf, &out_len);
    std::FILE* err = open_memstream(&err_buf, &err_len);
    Printed p;
    p.status = run(out, err);
    std::fclose(out);
    std::fclose(err);
    p.out = lines_of(std::string(out_buf, out_len));
    p.err = std::string(err_buf, err_len);
    std::free(out_buf);
    std::free(err_buf);
    return p;
}

// The status is fixed at 0; only the two streams are checked.
Printed pqc(PqcSubcommand sub) {
    return capture([&](std::FILE* o, std::FILE* e) {
        pqc_command(sub, o, e);
        return 0;
    });
}

Printed hsm(HsmSubcommand sub) {
    return capture([&](std::FILE* o, std::FILE* e) { return hsm_command(sub, o, e); });
}

// What follows the label ": " on a line.
std::string value_after(const std::string& line, std::string_view label) {
    // A missing label is reported, but substr still drops label.size() characters.
    EXPECT_TRUE(line.starts_with(label)) << line;
    return line.substr(label.size());
}

// Puts "tarvo" first as the program would see it, parses with the real definition, and takes the
// nested subcommand.
NestedCommand parsed_nested(std::vector<std::string> words) {
    words.insert(words.begin(), "tarvo");
    auto matches = args::parse_command_line(cli_definition(), words);
    EXPECT_TRUE(matches.is_ok());
    auto cli = cli_from_matches(matches.release_value());
    EXPECT_TRUE(cli.is_ok());
    return std::move(*cli.value().command->nested);
}

TEST(PqcCommand, KyberAliceAndBobAgree) {
    const Printed a = pqc(PqcKyber{1024});
    const Printed b = pqc(PqcKyber{768});
    ASSERT_EQ(a.out.size(), 11u);
    EXPECT_EQ(a.err, "");
    EXPECT_EQ(a.out[1], "  \U0001F510 NIST FIPS 203 ML-KEM-1024 (KYBER) PQC KEY EXCHANGE");
    EXPECT_EQ(b.out[1], "  \U0001F510 NIST FIPS 203 ML-KEM-768 (KYBER) PQC KEY EXCHANGE");
    // Fixed seeds: the key lines of every run are the same.
    EXPECT_EQ(a.out[3], b.out[3]);
    EXPECT_EQ(a.out[4], b.out[4]);
    // Byte counts shown per line: 1184 for the public key, 2400 for the secret key, 1088 for the
    // ciphertext.
    EXPECT_TRUE(a.out[3].ends_with("... (1184 byte)"));
    EXPECT_TRUE(a.out[4].ends_with("... (2400 byte terenkripsi)"));
    EXPECT_TRUE(a.out[5].ends_with("... (1088 byte)"));
    // The secret shows as 64 characters, and Bob's line must carry the same text.
    const std::string alice = value_after(a.out[6], "✨ Shared Secret Alice : ");
    EXPECT_EQ(alice.size(), 64u);
    EXPECT_EQ(value_after(a.out[7], "✨ Shared Secret Bob   : "), alice);
    EXPECT_EQ(a.out[8], "\U0001F389 Konsensus Kunci Pasca-Kuantum Berhasil 100% Identik!");
    EXPECT_EQ(a.out[9], std::string(60, '='));
    EXPECT_EQ(a.out[10], "");
}

TEST(PqcCommand, DilithiumSignsAndVerifies) {
    const Printed p = pqc(PqcDilithium{"Tarvo Raverazad Document 2026"});
    ASSERT_EQ(p.out.size(), 9u);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.out[3], "\U0001F4C4 Pesan / Dokumen     : \"Tarvo Raverazad Document 2026\"");
    EXPECT_TRUE(p.out[5].starts_with("\U0001F50F Tanda Tangan Biner  : mldsa_sig_"));
    EXPECT_TRUE(p.out[5].ends_with("... (1098 byte)"));
    EXPECT_EQ(p.out[6], "✅ Validasi Tanda Tangan: LULUS & SAH SECARA KRIPTOGRAFIS!");

    const Printed empty = pqc(PqcDilithium{""});
    EXPECT_EQ(empty.out[3], "\U0001F4C4 Pesan / Dokumen     : \"\"");
    EXPECT_EQ(empty.out[6], p.out[6]);
    EXPECT_EQ(empty.out[4], p.out[4]) << "one fixed signing key";
}

TEST(PqcCommand, ZkpFailureGoesToStderr) {
    // 10 is below the threshold 17, so the proof failure goes to standard error with a trailing
    // newline while standard output still prints 7 lines ending in the 60-character separator.
    const Printed p = pqc(PqcZkp{10, 17});
    EXPECT_EQ(p.err, "❌ Gagal membentuk bukti ZKP: Nilai 10 tidak memenuhi ambang batas minimum 17\n");
    ASSERT_EQ(p.out.size(), 7u);
    EXPECT_EQ(p.out[5], std::string(60, '='));
}

TEST(HsmCommand, SignShowsHalfTheSignatureLength) {
    // Both a word and empty data give the same cut signature line.
    for (const std::string data : {"halo", ""}) {
        const Printed p = hsm(HsmSign{data, "tarvo_master_key", kripto::hsm_pin_setting()});
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.err, "");
        ASSERT_EQ(p.out.size(), 6u) << data;
        EXPECT_EQ(p.out[1], "✍\uFE0F  Menandatangani data di dalam hardware enclave token...");
        EXPECT_EQ(p.out[2], "  Status Tanda Tangan: BERHASIL");
        EXPECT_TRUE(p.out[4].starts_with("  Waktu Komputasi HSM : "));
        const std::string hex = value_after(p.out[5], "  Hex Tanda Tangan    : ");
        EXPECT_TRUE(hex.starts_with("mldsa_sig_"));
        // The hex line keeps 32 characters, starting with mldsa_sig_, and then the fixed length
        // note of 549 bytes.
        EXPECT_EQ(hex.substr(32), "... [panjang 549 byte]");
    }
}

TEST(HsmCommand, HybridKemSecretsMatch) {
    const Printed p = hsm(HsmHybridKem{});
    EXPECT_EQ(p.err, "");
    ASSERT_EQ(p.out.size(), 11u);
    EXPECT_EQ(p.out[4], "  1. Client Key Share Dibangkitkan : X25519 (32 byte) + ML-KEM-768 Public Key (1184 byte)");
    EXPECT_TRUE(p.out[7].starts_with("  4. Waktu Total Transaksi KEM     : "));
    EXPECT_EQ(p.out[8], "  5. Shared Secret Cocok           : true");
    EXPECT_EQ(p.out[10], "");
}

TEST(HsmCommand, PinDefaultsToTheSetting) {
    // The old value is copied, since a later setenv may overwrite the text getenv pointed to, so
    // it can be restored afterwards.
    const char* saved = std::getenv("TARVO_HSM_PIN");
    const std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("TARVO_HSM_PIN", "4321", 1);
    // Without -p the pin comes from TARVO_HSM_PIN, with ML-DSA-87 and tarvo_master_key as the
    // other defaults.
    auto read = hsm_subcommand_from_matches(parsed_nested({"hsm", "gen-key"}));
    ASSERT_TRUE(read.is_ok());
    EXPECT_EQ(std::get<HsmGenKey>(read.value()).pin, "4321");
    EXPECT_EQ(std::get<HsmGenKey>(read.value()).algorithm, "ML-DSA-87");
    EXPECT_EQ(std::get<HsmGenKey>(read.value()).label, "tarvo_master_key");
    // An explicit -p wins over the environment.
    auto given = hsm_subcommand_from_matches(parsed_nested({"hsm", "sign", "x", "-p", "1"}));
    EXPECT_EQ(std::get<HsmSign>(given.value()).pin, "1");
    // Puts the environment back, or removes the variable, so later tests see what they started
    // with.
    if (keep)
        setenv("TARVO_HSM_PIN", keep->c_str(), 1);
    else
        unsetenv("TARVO_HSM_PIN");
}

TEST(HybridKem, BothSidesDeriveOneSecret) {
    const kripto::PqcKeyPair client = kripto::mlkem768_keygen(kripto::as_bytes("klien"));
    // A 32-byte classical share with every byte 7.
    const kripto::Bytes share(32, 7);
    const auto server = kripto::hybrid_kem_encapsulate(share, client.public_key).value();
    EXPECT_EQ(server.classical_algorithm, "X25519");
    EXPECT_EQ(server.post_quantum_algorithm, "ML-KEM-768");
    EXPECT_EQ(server.shared_secret.size(), 64u);
    // The 64-character secret holds only lower-case hex digits.
    EXPECT_EQ(server.shared_secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(kripto::hybrid_kem_decapsulate(share, client.secret_key, server.ciphertext).value(),
              server.shared_secret);
    // Flipping the low bit of the last share byte must give a different secret.
    kripto::Bytes other = share;
    other[31] ^= 1;
    EXPECT_NE(kripto::hybrid_kem_decapsulate(other, client.secret_key, server.ciphertext).value(),
              server.shared_secret);
    // The derivation: label, share, ':' and the ML-KEM secret's hex text.
    const std::string kem = "ab";
    // The secret is the SHA-256 hex of label, share, ':' and the ML-KEM secret's text; leaving out
    // the ':' gives another digest.
    EXPECT_EQ(kripto::hybrid_kem_derive(share, kem),
              kripto::pure_sha256_hex(std::string(kripto::kHybridTranscriptLabel) + std::string(32, '\x07') + ":ab"));
    EXPECT_NE(kripto::hybrid_kem_derive(share, kem),
              kripto::pure_sha256_hex(std::string(kripto::kHybridTranscriptLabel) + std::string(32, '\x07') + "ab"));
    // With an empty share only the label and ":ab" are hashed.
    EXPECT_EQ(kripto::hybrid_kem_derive({}, kem),
              kripto::pure_sha256_hex(std::string(kripto::kHybridTranscriptLabel) + ":ab"));
    EXPECT_EQ(kripto::kHybridTranscriptLabel.size(), 20u);
    // The error points at 'z' at position 0 although the text starts with 'm', so the mlkem_pk_
    // prefix is dropped before hex decoding.
    EXPECT_EQ(kripto::hybrid_kem_encapsulate(share, "mlkem_pk_zz").error(),
              "Format Public Key salah: Invalid character 'z' at position 0");
}

TEST(DurationText, LargestWholeUnit) {
    using std::chrono::nanoseconds;
    // 1,250,000 ns is 1.25ms; 2,000,000,001 ns keeps all nine decimals as seconds; 1000 ns is a
    // bare 1µs; zero is 0ns.
    EXPECT_EQ(format_duration(nanoseconds(1'250'000)), "1.25ms");
    EXPECT_EQ(format_duration(nanoseconds(850)), "850ns");
    EXPECT_EQ(format_duration(nanoseconds(2'000'000'001)), "2.000000001s");
    EXPECT_EQ(format_duration(nanoseconds(1'000)), "1µs");
    EXPECT_EQ(format_duration(nanoseconds(0)), "0ns");
}

}  // namespace
}  // namespace tarvo
