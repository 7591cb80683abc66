/*
 * Runs the three post-quantum demonstration screens of the kripto command. handle_pqc takes the
 * nested match that the parser built from kPqcCommands, pqc_subcommand_from_matches turns it into
 * one alternative of PqcSubcommand, and pqc_command sends that alternative to kyber, dilithium or
 * zkp. Each screen draws through one Screen, which carries the output stream, the error stream and
 * whether colour is on, and hands fixed seeds, a label and a salt to the kripto routines.
 */
#include "cli/frontier/pqc.hpp"

#include <fmt/format.h>

#include "base/colour.hpp"
#include "cli/command_screen.hpp"
#include "kripto/pqc.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::ValueType;

// The bits value is read as U16 with default 768; it reaches kyber through a cast to uint16_t and
// appears in the screen title.
constexpr ArgSpec kKyberArgs[] = {
    {"bits", ArgKind::Option, 'b', "BITS", false, args::default_unsigned(768), ValueType::U16}};
constexpr ArgSpec kDilithiumArgs[] = {
    {"pesan", ArgKind::Option, 'p', "PESAN", false, args::default_text("Tarvo Raverazad Document 2026"),
     ValueType::Text}};
// The secret and the threshold default to 25 and 17, are both read as U64, and go to the proof
// routine together.
constexpr ArgSpec kZkpArgs[] = {
    {"rahasia", ArgKind::Option, 'r', "RAHASIA", false, args::default_unsigned(25), ValueType::U64},
    {"ambang", ArgKind::Option, 'a', "AMBANG", false, args::default_unsigned(17), ValueType::U64}};

// The command names here must match the strings that pqc_subcommand_from_matches compares; a name
// found only in this table ends as unrecognized_subcommand.
constexpr args::CommandSpec kPqcCommands[] = {
    {"kyber", "NIST FIPS 203 ML-KEM (Kyber-768/1024) Enkapsulasi Kunci Pasca-Kuantum", kKyberArgs},
    {"dilithium", "NIST FIPS 204 ML-DSA (Dilithium-87) Tanda Tangan Digital Pasca-Kuantum", kDilithiumArgs},
    {"zkp", "Pembuktian Zero-Knowledge Proof (Fiat-Shamir Non-Interactive)", kZkpArgs},
};

// Fixed inputs, so that the keys and the proof shown are the same on every run.
constexpr std::string_view kKemSeed = "KYBER_ALICE_SESSION_SEED_2026";
constexpr std::string_view kDsaSeed = "TARVO_RAVERAZAD_DILITHIUM_SIGNING_SEED";
constexpr std::string_view kStatementLabel = "saldo_nasabah_melebihi_ambang";
constexpr std::string_view kProofSalt = "SALT_BUKTI_77123";

constexpr size_t kShownKeyChars = 48;

// open draws the title between two 60-character rules, and close ends the screen with one more
// rule and a blank line, so every screen path ends in close; fail writes to the error stream
// without colour.
struct Screen : CommandScreen {
    void fail(std::string_view text) const { fmt::print(err, "{}\n", text); }
    void open(std::string_view title) const {
        const std::string frame = paint(std::string(60, '='), {Colour::BrightBlue});
        line(frame);
        line(paint(title, {Colour::BrightCyan, true}));
        line(frame);
    }
    void close() const { line(paint(std::string(60, '=') + "\n", {Colour::BrightBlue})); }
};

// Shows at most kShownKeyChars characters of a hex text; a shorter text comes back whole, because
// substr from position 0 clips the count.
std::string_view head(std::string_view text) { return text.substr(0, kShownKeyChars); }

constexpr TextStyle kGood{Colour::BrightGreen, true};

// The key pair comes from kKemSeed, the public key encapsulates, the secret key decapsulates the
// resulting ciphertext, and the two shared secrets are compared. A failing step prints on err and
// returns through close, so the frame is still finished.
void kyber(const Screen& s, uint16_t bits) {
    s.open(fmt::format("  \U0001F510 NIST FIPS 203 ML-KEM-{} (KYBER) PQC KEY EXCHANGE", bits));
    const kripto::PqcKeyPair pair = kripto::mlkem768_keygen(kripto::as_bytes(kKemSeed));
    s.line("\U0001F511 Kunci Publik (Hex)  : " + s.paint(head(pair.public_key), {Colour::BrightWhite}) +
           "... (1184 byte)");
    s.line("\U0001F512 Kunci Privat (Hex)  : " + s.paint(head(pair.secret_key), {Colour::BrightBlack}) +
           "... (2400 byte terenkripsi)");
    auto enc = kripto::mlkem768_encapsulate(pair.public_key);
    if (!enc.is_ok()) {
        s.fail("❌ Gagal encapsulation: " + enc.error());
        return s.close();
    }
    s.line("\U0001F4E6 Ciphertext Terkirim : " + s.paint(head(enc.value().ciphertext), {Colour::BrightYellow}) +
           "... (1088 byte)");
    s.line("✨ Shared Secret Alice : " + s.paint(enc.value().shared_secret, kGood));
    auto bob = kripto::mlkem768_decapsulate(enc.value().ciphertext, pair.secret_key);
    if (!bob.is_ok()) {
        s.fail("❌ Gagal decapsulation: " + bob.error());
        return s.close();
    }
    s.line("✨ Shared Secret Bob   : " + s.paint(bob.value(), kGood));
    if (bob.value() == enc.value().shared_secret)
        s.line(s.paint("\U0001F389 Konsensus Kunci Pasca-Kuantum Berhasil 100% Identik!", kGood));
    else
        s.fail("❌ Terjadi diskrepansi shared secret!");
    s.close();
}

void dilithium(const Screen& s, const std::string& pesan) {
    s.open("  ✒\uFE0F  NIST FIPS 204 ML-DSA-87 (DILITHIUM) DIGITAL SIGNATURE");
    s.line("\U0001F4C4 Pesan / Dokumen     : \"" + s.paint(pesan, {Colour::BrightYellow}) + "\"");
    const kripto::PqcKeyPair pair = kripto::mldsa87_keygen(kripto::as_bytes(kDsaSeed));
    s.line("\U0001F511 Kunci Verifikasi PK : " + s.paint(head(pair.public_key), {Colour::BrightWhite}) + "...");
    // The message is signed with the secret key and then checked against the public key of the
    // same pair; the byte count printed is the signature's own size.
    const kripto::PqcSignature sig = kripto::mldsa87_sign(kripto::as_bytes(pesan), pair.secret_key);
    s.line("\U0001F50F Tanda Tangan Biner  : " + s.paint(head(sig.signature), {Colour::BrightMagenta}) +
           fmt::format("... ({} byte)", sig.signature.size()));
    if (kripto::mldsa87_verify(kripto::as_bytes(pesan), sig, pair.public_key))
        s.line(s.paint("✅ Validasi Tanda Tangan: LULUS & SAH SECARA KRIPTOGRAFIS!", kGood));
    else
        s.fail("❌ Tanda tangan digital tidak sah!");
    s.close();
}

void zkp(const Screen& s, uint64_t rahasia, uint64_t ambang) {
    s.open("  \U0001F441\uFE0F\U0001F5E8\uFE0F PEMBUKTIAN TANPA PENGETAHUAN (FIAT-SHAMIR ZKP THRESHOLD)");
    s.line("\U0001F3AF Pernyataan Pembuktian : Rahasia >= " + s.paint(std::to_string(ambang), {Colour::BrightYellow}));
    s.line("\U0001F512 Nilai Rahasia Aktual  : " + s.paint(std::to_string(rahasia), {Colour::BrightBlack}) +
           " (Hanya diketahui pemilik data)");
    // The proof binds kStatementLabel, the secret, the threshold and kProofSalt; any error text
    // from creation is printed as it comes.
    auto proof = kripto::zk_threshold_proof_create(kripto::as_bytes(kStatementLabel), rahasia, ambang,
                                                   kripto::as_bytes(kProofSalt));
    if (!proof.is_ok()) {
        s.fail("❌ Gagal membentuk bukti ZKP: " + proof.error());
        return s.close();
    }
    const kripto::ThresholdProof& p = proof.value();
    s.line("\U0001F3DB\uFE0F  Komitmen Publik (C)   : " + s.paint(p.commitment, {Colour::BrightWhite}));
    s.line("\U0001F3B2 Tantangan Fiat-Shamir : " + s.paint(p.challenge, {Colour::BrightYellow}));
    s.line("\U0001F4D0 Respons Terhitung (z) : " + s.paint(p.response, {Colour::BrightMagenta}));
    // Verification receives only the proof, not the secret.
    if (kripto::zk_threshold_proof_verify(p))
        s.line(s.paint("✅ Hasil Verifikasi ZKP  : TERBUKTI BENAR TANPA MEMBOCORKAN RAHASIA!", kGood));
    else
        s.fail("❌ Bukti ZKP ditolak oleh verifikator!");
    s.close();
}

}  // namespace

const args::NestedSpec kPqcSubcommands{true, kPqcCommands};

// An absent value yields missing_argument naming the option, and a name matching none of the three
// yields unrecognized_subcommand.
Result<PqcSubcommand, args::ParseError> pqc_subcommand_from_matches(const NestedCommand& nested) {
    const args::Matches& m = nested.matches;
    if (nested.name == "kyber") {
        auto bits = m.get_unsigned("bits");
        if (!bits) return Err(missing_argument("bits"));
        return PqcSubcommand{PqcKyber{static_cast<uint16_t>(*bits)}};
    }
    if (nested.name == "dilithium") {
        auto pesan = m.get_string("pesan");
        if (!pesan) return Err(missing_argument("pesan"));
        return PqcSubcommand{PqcDilithium{*pesan}};
    }
    if (nested.name == "zkp") {
        auto rahasia = m.get_unsigned("rahasia");
        if (!rahasia) return Err(missing_argument("rahasia"));
        auto ambang = m.get_unsigned("ambang");
        if (!ambang) return Err(missing_argument("ambang"));
        return PqcSubcommand{PqcZkp{*rahasia, *ambang}};
    }
    return Err(unrecognized_subcommand(nested.name));
}

// Colour follows out. The first two alternatives are tested with get_if, so reaching std::get
// means the variant holds PqcZkp, the third and last alternative.
void pqc_command(const PqcSubcommand& sub, std::FILE* out, std::FILE* err) {
    const Screen s{{out, err, colour_enabled(out)}};
    if (const auto* k = std::get_if<PqcKyber>(&sub)) return kyber(s, k->bits);
    if (const auto* d = std::get_if<PqcDilithium>(&sub)) return dilithium(s, d->pesan);
    const auto& z = std::get<PqcZkp>(sub);
    zkp(s, z.rahasia, z.ambang);
}

// A reader error returns whatever report_reader_error gives; otherwise the status is 0, even when
// a screen printed a failure line on stderr.
int handle_pqc(const CliCommand& command, const Cli&) {
    auto sub = pqc_subcommand_from_matches(*command.nested);
    if (!sub.is_ok()) return report_reader_error(sub.error());
    pqc_command(sub.value(), stdout, stderr);
    return 0;
}

}  // namespace tarvo
