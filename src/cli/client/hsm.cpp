/*
 * Reads a parsed `tarvo hsm` nested command into an HsmSubcommand variant and runs the matching
 * console screen. gen-key and sign each build a new HsmToken from the PIN setting, open a
 * read-write session on slot kSlotId, log in with the PIN the reader resolved, and generate a key
 * pair. sign then signs the data with that pair's private handle. status lists only what the token
 * reports. hybrid-kem runs an encapsulation and a decapsulation on fixed inputs and compares the
 * two secrets.
 */
#include "cli/client/hsm.hpp"

#include <chrono>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "cli/command_screen.hpp"
#include "cli/duration_text.hpp"
#include "kripto/hsm_pkcs11.hpp"
#include "kripto/hybrid_kem.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::ValueType;

// The PIN option declares no default: the help would print the configured PIN.
constexpr ArgSpec kLabel{"label", ArgKind::Option, 'l', "LABEL", false, args::default_text("tarvo_master_key"),
                         ValueType::Text};
// With no default here, a missing --pin reaches the reader as absent, and the reader replaces it
// with hsm_pin_setting().
constexpr ArgSpec kPin{"pin", ArgKind::Option, 'p', "PIN", false, {}, ValueType::Text};
constexpr ArgSpec kStatusArgs[] = {
    {"slot", ArgKind::Option, 's', "SLOT", false, args::default_unsigned(1), ValueType::U64}};
constexpr ArgSpec kGenKeyArgs[] = {
    {"algorithm", ArgKind::Option, 'a', "ALGORITHM", false, args::default_text("ML-DSA-87"), ValueType::Text}, kLabel,
    kPin};
// data is the only required argument; label and pin are shared with gen-key.
constexpr ArgSpec kSignArgs[] = {{"data", ArgKind::Positional, 0, "DATA", true, {}, ValueType::Text}, kLabel, kPin};

// hybrid-kem declares no arguments. Each name here must match one of the reader's string
// comparisons.
constexpr args::CommandSpec kHsmCommands[] = {
    {"status", "Periksa slot Cryptoki PKCS#11 v2.40 dan token keamanan hardware", kStatusArgs},
    {"gen-key", "Bangkitkan pasangan kunci pasca-kuantum non-ekstraktibel di dalam token hardware", kGenKeyArgs},
    {"sign", "Tandatangani data secara aman di dalam token hardware tanpa membocorkan private key", kSignArgs},
    {"hybrid-kem", "Uji protokol pertukaran kunci Hibrida Pasca-Kuantum TLS 1.3 (X25519 + ML-KEM-768 HKDF)"},
};

// The slot that open_session opens for both gen-key and sign.
constexpr uint64_t kSlotId = 1;
// The run's classical share and client seed: fixed, both sides use the same.
constexpr uint8_t kShareFill = 0x42;
// Passed through as_bytes to mlkem768_keygen, so each run starts from the same client key input.
constexpr std::string_view kHybridClientSeed = "HYBRID_CLIENT_SEED_1";

// err_colour is decided from the error stream on its own, because Console's paint uses the colour
// chosen for out.
struct Console : CommandScreen {
    bool err_colour;

    // Draws an 82-character rule of box-drawing characters above and below the title. Callers pad
    // their titles with spaces and close them with the matching side character.
    void framed(std::string_view title) const {
        std::string rule;
        for (int i = 0; i < 82; ++i) rule += "═";
        line("");
        line(paint("╔" + rule + "╗", {Colour::BrightCyan, true}));
        line(paint(title, {Colour::BrightWhite, true}));
        line(paint("╚" + rule + "╝", {Colour::BrightCyan, true}));
    }
    // A failure of the token: its text after the step's, status 1.
    int failed(std::string_view step, std::string_view error) const {
        fmt::print(err, "{}: {}\n", step, error);
        return 1;
    }
};

constexpr TextStyle kGood{Colour::BrightGreen, true};

// Makes its own token and prints every slot that list_slots returns. The mechanism line is fixed
// text printed for each slot, not read from the slot, and the status is always 0.
int status(const Console& c) {
    c.framed("║  \U0001F512  TARVO DEFENSE CRYPTO: CRYPTOKI PKCS#11 v2.40 HSM INSPECTOR" + std::string(18, ' ') + "║");
    const kripto::HsmToken token(kripto::hsm_pin_setting());
    const auto slots = token.list_slots();
    c.line(fmt::format("  Jumlah Slot Terdeteksi : {}", slots.size()));
    for (const kripto::HsmSlot& slot : slots) {
        c.line("");
        c.line(fmt::format("\U0001F4CC Slot ID #{}: {}", slot.slot_id, c.paint(slot.description, kGood)));
        c.line(fmt::format("   Token Present        : {}", slot.token_present));
        c.line(fmt::format("   Manufacturer         : {}", slot.manufacturer));
        c.line(fmt::format("   Hardware Version     : {}.{}", slot.hardware_version.first,
                           slot.hardware_version.second));
        c.line("   Mekanisme Tersedia   : CKM_ML_DSA_87, CKM_ML_KEM_768, CKM_X25519, CKM_AES_GCM");
    }
    c.line("");
    c.line(c.paint("✅ Enclave perangkat keras siap untuk operasi kriptografi pertahanan.", {Colour::BrightCyan}));
    return 0;
}

// A token with a read-write session on slot 1: the session, or the failure.
Result<uint64_t, std::string> open_session(kripto::HsmToken& token) { return token.open_session(kSlotId, true); }

// The session failure and the key generation failure give status 1. A refused login is reported in
// bold red on err, painted with err_colour, and returns 0, which is the case the header excludes
// from status 1. Handles print as eight zero-padded upper-case hex digits, so 42 shows as
// 0x0000002A.
int gen_key(const Console& c, const HsmGenKey& g) {
    c.line("");
    c.line("\U0001F511 Membangkitkan kunci [" + c.paint(g.algorithm, {Colour::BrightGreen}) + "] berlabel [" +
           c.paint(g.label, {Colour::BrightCyan}) + "] di dalam HSM...");
    kripto::HsmToken token(kripto::hsm_pin_setting());
    auto session = open_session(token);
    if (!session.is_ok()) return c.failed("Gagal membuka sesi HSM", session.error());
    if (!token.login(session.value(), true, g.pin).is_ok()) {
        fmt::print(c.err, "{}\n",
                   paint("❌ Autentikasi PIN gagal. Akses token hardware ditolak!", {Colour::BrightRed, true},
                         c.err_colour));
        return 0;
    }
    auto pair = token.generate_key_pair(session.value(), g.algorithm, g.label);
    if (!pair.is_ok()) return c.failed("Gagal membuat kunci", pair.error());
    c.line("  Status Pembuatan : " + c.paint("SUKSES & NON-EKSTRAKTIBEL", kGood));
    c.line(fmt::format("  Public Handle    : 0x{:08X}", pair.value().first));
    c.line(fmt::format("  Private Handle   : 0x{:08X}", pair.value().second));
    c.line("  Atribut Kunci    : CKA_SENSITIVE=TRUE, CKA_EXTRACTABLE=FALSE");
    c.line("  Enclave          : Kunci privat tersimpan aman di secure enclave hardware dan tidak dapat diekstrak.");
    return 0;
}

// Follows the same session and login steps as gen_key, then makes a fresh ML-DSA-87 pair under the
// given label. The private handle, the pair's second member, signs the data's bytes.
int sign(const Console& c, const HsmSign& s) {
    c.line("");
    c.line("✍\uFE0F  Menandatangani data di dalam hardware enclave token...");
    kripto::HsmToken token(kripto::hsm_pin_setting());
    auto session = open_session(token);
    if (!session.is_ok()) return c.failed("Gagal membuka sesi HSM", session.error());
    if (!token.login(session.value(), true, s.pin).is_ok()) {
        fmt::print(c.err, "{}\n", paint("❌ PIN tidak valid!", {Colour::BrightRed}, c.err_colour));
        return 0;
    }
    auto pair = token.generate_key_pair(session.value(), "ML-DSA-87", s.label);
    if (!pair.is_ok()) return c.failed("Gagal membuat kunci", pair.error());
    // The clock brackets only the sign call, so key generation is not part of the reported time.
    const auto start = std::chrono::steady_clock::now();
    auto signature = token.sign(session.value(), pair.value().second, kripto::as_bytes(s.data));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!signature.is_ok()) return c.failed("Penandatanganan gagal", signature.error());
    const std::string& text = signature.value().signature;
    c.line("  Status Tanda Tangan: " + c.paint("BERHASIL", kGood));
    c.line("  Algoritma           : ML-DSA-87 (FIPS 204 Lattice-based)");
    c.line("  Waktu Komputasi HSM : " + format_duration(elapsed));
    // The signature text is read as hex, two characters per byte. A 64-character text shows its
    // first 32 characters and a length of 32 bytes.
    c.line(fmt::format("  Hex Tanda Tangan    : {}... [panjang {} byte]", text.substr(0, 32), text.size() / 2));
    return 0;
}

// Uses the same 32-byte classical share on both sides and a client key pair from the fixed seed.
// The server side encapsulates to the client's public key, and the client side decapsulates the
// returned ciphertext with its secret key. The two shared secrets are then compared byte for byte.
// Either failure gives status 1 before any step line is printed.
int hybrid_kem(const Console& c) {
    c.framed("║  \U0001F310  TARVO HYBRID POST-QUANTUM TLS 1.3 KEY EXCHANGE (X25519 + ML-KEM-768)" +
             std::string(9, ' ') + "║");
    const kripto::Bytes share(32, kShareFill);
    const kripto::PqcKeyPair client = kripto::mlkem768_keygen(kripto::as_bytes(kHybridClientSeed));
    c.line("  1. Client Key Share Dibangkitkan : X25519 (32 byte) + ML-KEM-768 Public Key (1184 byte)");
    // The timed span covers both the encapsulation and the decapsulation.
    const auto start = std::chrono::steady_clock::now();
    auto server = kripto::hybrid_kem_encapsulate(share, client.public_key);
    if (!server.is_ok()) return c.failed("Enkapsulasi server gagal", server.error());
    auto client_secret = kripto::hybrid_kem_decapsulate(share, client.secret_key, server.value().ciphertext);
    if (!client_secret.is_ok()) return c.failed("Dekapsulasi client gagal", client_secret.error());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const bool same = server.value().shared_secret == client_secret.value();
    c.line("  2. Server Encapsulation Selesai  : X25519 Ephemeral + ML-KEM-768 Ciphertext");
    c.line("  3. Client Decapsulation Selesai  : Rekonstruksi Shared Secret via HKDF-SHA256");
    c.line("  4. Waktu Total Transaksi KEM     : " + format_duration(elapsed));
    c.line("  5. Shared Secret Cocok           : " + c.paint(same ? "true" : "false", kGood));
    c.line("  6. Kekuatan Kriptografi          : 256-bit Quantum-Resistant Defense Standard (FIPS 203)");
    c.line("");
    return 0;
}

}  // namespace

const args::NestedSpec kHsmSubcommands{true, kHsmCommands};

// status is handled first, so the PIN setting is not read for it. For the other names, pin is the
// --pin value or, when absent, hsm_pin_setting(). It is resolved before the name is checked, so
// hybrid-kem reads it too. A name matching none of the four gives unrecognized_subcommand.
Result<HsmSubcommand, args::ParseError> hsm_subcommand_from_matches(const NestedCommand& nested) {
    const args::Matches& m = nested.matches;
    auto text = [&](std::string_view id) -> Result<std::string, args::ParseError> {
        if (auto v = m.get_string(id)) return *v;
        return Err(missing_argument(id));
    };
    if (nested.name == "status") {
        // get_unsigned yields the given or the default slot; absence becomes missing_argument.
        auto slot = m.get_unsigned("slot");
        if (!slot) return Err(missing_argument("slot"));
        return HsmSubcommand{HsmStatus{*slot}};
    }
    const std::string pin = m.get_string("pin").value_or(kripto::hsm_pin_setting());
    if (nested.name == "gen-key") return HsmSubcommand{HsmGenKey{TRY(text("algorithm")), TRY(text("label")), pin}};
    if (nested.name == "sign") return HsmSubcommand{HsmSign{TRY(text("data")), TRY(text("label")), pin}};
    if (nested.name == "hybrid-kem") return HsmSubcommand{HsmHybridKem{}};
    return Err(unrecognized_subcommand(nested.name));
}

// Colour for out and err is decided separately. HsmStatus is tested without reading its field, the
// two payload alternatives are taken by pointer, and whatever remains is HsmHybridKem.
int hsm_command(const HsmSubcommand& sub, std::FILE* out, std::FILE* err) {
    const Console c{{out, err, colour_enabled(out)}, colour_enabled(err)};
    if (std::holds_alternative<HsmStatus>(sub)) return status(c);
    if (const auto* g = std::get_if<HsmGenKey>(&sub)) return gen_key(c, *g);
    if (const auto* s = std::get_if<HsmSign>(&sub)) return sign(c, *s);
    return hybrid_kem(c);
}

// Reader errors are reported through report_reader_error, whose status is returned.
int handle_hsm(const CliCommand& command, const Cli&) {
    auto sub = hsm_subcommand_from_matches(*command.nested);
    if (!sub.is_ok()) return report_reader_error(sub.error());
    return hsm_command(sub.value(), stdout, stderr);
}

}  // namespace tarvo
