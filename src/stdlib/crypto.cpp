// The general crypto builtins: digests, HMAC, Ed25519 key pairs with signing
// and checking, Merkle roots, proof-of-work search, AES-256-GCM and a
// constant-time text comparison.  Where a builtin hashes an argument it
// hashes the UTF-8 bytes of the value's display text.
//
// The key pairs are Ed25519: the private key is 32 random bytes in hex, the
// public key "04" and the 32-byte public key in hex, and a signature verifies
// under the public key alone.
#include <chrono>
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kripto/pure_crypto.hpp"
#include "runtime/builtin.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

using kripto::as_bytes;
using kripto::Bytes;
using kripto::hex_decode_strict;
using kripto::hex_encode_lower;

// Copies the type name into a std::string so the error messages can join it with +.
std::string kind_of(const Value& v) { return std::string(value_type_name(v)); }

// The digest of the UTF-8 bytes of `text` as 64 lowercase hex digits; leaf, node, address and
// empty-list results all come from it.
std::string sha256_hex_of(std::string_view text) { return hex_encode_lower(kripto::sha256(as_bytes(text))); }

// The display text of an argument; a `teks` is read in place, not copied.
class DisplayText {
public:
    // For a teks the view points into the argument's own text, so the DisplayText must not outlive
    // that Value; other kinds are rendered by value_to_display_checked, whose failure is passed
    // up.
    static Result<DisplayText, ControlFlow> of(const Value& v, Span span) {
        DisplayText d;
        if (v.is_text())
            d.in_place_ = v.as_text();
        else
            d.owned_ = TRY(value_to_display_checked(v, span));
        return d;
    }
    // The view is formed on each call rather than stored, so moving a DisplayText out of TRY
    // leaves no view into a moved-from string buffer.
    std::string_view view() const { return owned_ ? std::string_view(*owned_) : in_place_; }

private:
    std::string_view in_place_;
    std::optional<std::string> owned_;
};

EvalResult sha256(CallContext& cx, std::span<const Value> args) {
    // Hashes the display text, so a non-text value and a teks with the same display text give the
    // same digest.
    return Value::text(sha256_hex_of(TRY(DisplayText::of(args[0], cx.span)).view()));
}

EvalResult hmac_sha256(CallContext& cx, std::span<const Value> args) {
    // The message is the first argument and the key the second, while kripto::hmac_sha256 takes
    // the key first.
    const DisplayText message = TRY(DisplayText::of(args[0], cx.span));
    const DisplayText key = TRY(DisplayText::of(args[1], cx.span));
    return Value::text(hex_encode_lower(kripto::hmac_sha256(as_bytes(key.view()), as_bytes(message.view()))));
}

EvalResult buat_kunci(CallContext&, std::span<const Value>) {
    kripto::PureEd25519::Seed seed{};
    // The 32 random bytes are the Ed25519 seed, which is also the private key returned in hex as
    // kunci_privat.
    const Bytes drawn = kripto::random_bytes(seed.size());
    std::copy(drawn.begin(), drawn.end(), seed.begin());
    // "04" followed by 64 hex digits: 66 characters, the form from which verifikasi_ttd strips the
    // prefix.
    const std::string public_key = "04" + hex_encode_lower(kripto::PureEd25519::public_key(seed));
    ValueMap m;
    m.reserve(3);
    m.insert_or_assign("kunci_privat", Value::text(hex_encode_lower(seed)));
    m.insert_or_assign("kunci_publik", Value::text(public_key));
    // The address hashes the public key's hex text, "04" included, not its decoded bytes, and
    // keeps the first 40 of the 64 hex digits.
    m.insert_or_assign("alamat", Value::text("0x" + sha256_hex_of(public_key).substr(0, 40)));
    return Value::map(std::move(m));
}

// Exactly `N` bytes from a hex text, or nothing.
template <size_t N>
std::optional<std::array<uint8_t, N>> fixed_from_hex(std::string_view hex) {
    // Malformed hex and a wrong byte count (31 or 33 bytes for N = 32) both give nothing.
    auto bytes = hex_decode_strict(hex);
    if (!bytes.is_ok() || bytes.value().size() != N) return std::nullopt;
    std::array<uint8_t, N> out{};
    std::copy(bytes.value().begin(), bytes.value().end(), out.begin());
    return out;
}

EvalResult tanda_tangani(CallContext& cx, std::span<const Value> args) {
    std::optional<kripto::PureEd25519::Seed> seed;
    // The private key must be a teks of exactly 64 hex digits; a non-text key, bad hex or a wrong
    // length all give the same error.
    if (args[1].is_text()) seed = fixed_from_hex<32>(args[1].as_text());
    if (!seed) return runtime_err("Kunci privat harus berupa teks hex", cx.span);
    // Signs the display text's bytes; the 64-byte signature comes back as 128 hex digits.
    const std::string data = TRY(value_to_display_checked(args[0], cx.span));
    return Value::text(hex_encode_lower(kripto::PureEd25519::sign(*seed, as_bytes(data))));
}

// Never fails: anything that is not a well-formed key and signature is salah.
EvalResult verifikasi_ttd(CallContext& cx, std::span<const Value> args) {
    // Display failures are not passed up as errors; each ends in salah below.
    auto data = value_to_display_checked(args[0], cx.span);
    auto signature_text = value_to_display_checked(args[1], cx.span);
    auto key_text = value_to_display_checked(args[2], cx.span);
    if (!data.is_ok() || !signature_text.is_ok() || !key_text.is_ok()) return Value::boolean(false);
    std::string_view key = key_text.value();
    // A 66-character key beginning "04" loses the prefix; a bare 64-digit key is accepted too, and
    // any other length fails the 32-byte decode.
    if (key.size() == 66 && key.starts_with("04")) key.remove_prefix(2);
    const auto public_key = fixed_from_hex<32>(key);
    const auto signature = fixed_from_hex<64>(signature_text.value());
    if (!public_key || !signature) return Value::boolean(false);
    return Value::boolean(kripto::PureEd25519::verify(*public_key, as_bytes(data.value()), *signature));
}

EvalResult hitung_merkle(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_list())
        return runtime_err("'hitung_merkle' memerlukan daftar hash, bukan '" + kind_of(args[0]) + "'", cx.span);
    const std::vector<Value>& items = args[0].as_list();
    // An empty list gives the digest of the empty text rather than an error.
    if (items.empty()) return Value::text(sha256_hex_of(""));
    std::vector<std::string> level;
    level.reserve(items.size());
    // Leaves are digests of each item's display text, so a list of hex hashes is hashed once more
    // before pairing.
    for (const Value& item : items) level.push_back(sha256_hex_of(TRY(value_to_display_checked(item, cx.span))));
    while (level.size() > 1) {
        // An odd level repeats its last entry: [a, b, c] becomes [a, b, c, c], then [H(a+b),
        // H(c+c)], then the root H(H(a+b) + H(c+c)).
        if (level.size() % 2 != 0) level.push_back(level.back());
        std::vector<std::string> next;
        next.reserve(level.size() / 2);
        // A parent hashes the two children's 64-digit hex texts joined (128 characters), not their
        // raw 32-byte digests.
        for (size_t i = 0; i < level.size(); i += 2) next.push_back(sha256_hex_of(level[i] + level[i + 1]));
        level = std::move(next);
    }
    return Value::text(level[0]);
}

// Nonces 0 through this value inclusive are tried: at most 20,000,001 digests before the search
// gives up.
constexpr uint64_t kLastPowNonce = 20'000'000;

// Whether the digest's hex form begins with `zeros` '0' digits.
bool leading_zero_digits(const std::array<uint8_t, 32>& digest, uint64_t zeros) {
    // Each whole zero byte gives two zero hex digits: zeros = 5 checks bytes 0 and 1, then the
    // high nibble of byte 2.
    for (uint64_t i = 0; i < zeros / 2; ++i)
        if (digest[i] != 0) return false;
    // For zeros = 64, zeros / 2 is 32, but the even test is true first, so byte 32 of the 32-byte
    // digest is never read.
    return zeros % 2 == 0 || (digest[zeros / 2] >> 4) == 0;
}

EvalResult tambang_pow(CallContext& cx, std::span<const Value> args) {
    if (!args[1].is_number()) return runtime_err("Tingkat kesulitan harus berupa angka positif", cx.span);
    const double raw = args[1].as_number();
    // NaN, zero and negatives become 1, so only non-numbers are refused; a fraction such as 2.9
    // truncates to 2 in the cast below.
    const double raised = std::isnan(raw) || raw < 1 ? 1 : raw;
    // Values at or above 2^64 cannot be cast to uint64_t, so they become UINT64_MAX and are then
    // refused as above 64.
    const uint64_t difficulty = raised >= 18446744073709551616.0 ? UINT64_MAX : static_cast<uint64_t>(raised);
    // A digest has 64 hex digits: a longer run of zeros is never met.
    if (difficulty > 64) return runtime_err("Batas iterasi penambangan terlampaui", cx.span);
    // The nonce's decimal digits are appended to this display text: data "blok" with nonce 12
    // hashes "blok12".
    std::string text = TRY(value_to_display_checked(args[0], cx.span));
    const size_t data_size = text.size();
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t nonce = 0; nonce <= kLastPowNonce; ++nonce) {
        // Cuts the text back to the data before each nonce, so digits of the previous nonce never
        // remain.
        text.resize(data_size);
        fmt::format_to(std::back_inserter(text), "{}", nonce);
        const auto digest = kripto::sha256(as_bytes(text));
        if (!leading_zero_digits(digest, difficulty)) continue;
        // waktu_ms counts only the search, from after the display text was built to the hit.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        ValueMap m;
        m.reserve(4);
        m.insert_or_assign("nonce", Value::number(static_cast<double>(nonce)));
        m.insert_or_assign("hash", Value::text(hex_encode_lower(digest)));
        m.insert_or_assign("kesulitan", Value::number(static_cast<double>(difficulty)));
        m.insert_or_assign("waktu_ms", Value::number(static_cast<double>(elapsed.count())));
        return Value::map(std::move(m));
    }
    // Running out of nonces gives the same text as a difficulty above 64.
    return runtime_err("Batas iterasi penambangan terlampaui", cx.span);
}

// The decoded key and IV of the AES builtins, checked to 32 and 12 bytes.
Result<std::pair<kripto::Key32, kripto::Nonce12>, ControlFlow> aes_key_and_iv(const Bytes& key, const Bytes& iv,
                                                                             Span span) {
    // The key is checked before the IV, so a call with both wrong reports only the key.
    if (key.size() != 32)
        return runtime_err(fmt::format("Kunci AES-GCM harus 32 byte (256-bit), ditemukan {} byte", key.size()), span);
    if (iv.size() != 12)
        return runtime_err(fmt::format("IV/Nonce AES-GCM harus 12 byte (96-bit), ditemukan {} byte", iv.size()),
                           span);
    // Copies the checked bytes into the fixed-size arrays the cipher calls take.
    std::pair<kripto::Key32, kripto::Nonce12> out{};
    std::copy(key.begin(), key.end(), out.first.begin());
    std::copy(iv.begin(), iv.end(), out.second.begin());
    return out;
}

EvalResult aes_gcm_enkripsi(CallContext& cx, std::span<const Value> args) {
    // The arguments are checked in order (message, key, IV), and only the first non-text one is
    // reported.
    if (!args[0].is_text())
        return runtime_err("'aes_gcm_enkripsi' pesan harus string, ditemukan '" + kind_of(args[0]) + "'", cx.span);
    if (!args[1].is_text())
        return runtime_err("'aes_gcm_enkripsi' kunci harus hex 32-byte (256-bit), ditemukan '" + kind_of(args[1]) +
                               "'",
                           cx.span);
    if (!args[2].is_text())
        return runtime_err("'aes_gcm_enkripsi' IV/nonce harus hex 12-byte (96-bit), ditemukan '" + kind_of(args[2]) +
                               "'",
                           cx.span);
    auto key = hex_decode_strict(args[1].as_text());
    // A hex error carries the decoder's own message after the prefix.
    if (!key.is_ok()) return runtime_err("Kunci AES-256 tidak valid (harus hex 32-byte): " + key.error(), cx.span);
    // The key length is checked here, before the IV is decoded; aes_key_and_iv checks both lengths
    // again.
    if (key.value().size() != 32)
        return runtime_err(
            fmt::format("Kunci AES-GCM harus 32 byte (256-bit), ditemukan {} byte", key.value().size()), cx.span);
    auto iv = hex_decode_strict(args[2].as_text());
    if (!iv.is_ok()) return runtime_err("IV AES-GCM tidak valid (harus hex 12-byte): " + iv.error(), cx.span);
    const auto [k, n] = TRY(aes_key_and_iv(key.value(), iv.value(), cx.span));
    // Encrypts the raw bytes of the message text itself, not a display text.
    const auto sealed = kripto::aes256_gcm_encrypt(k, n, as_bytes(args[0].as_text()));
    // An empty result maps to one fixed message.
    if (!sealed) return runtime_err("Enkripsi AES-GCM gagal: Error", cx.span);
    ValueMap m;
    m.reserve(4);
    m.insert_or_assign("ciphertext_hex", Value::text(hex_encode_lower(sealed->ciphertext)));
    m.insert_or_assign("tag_autentikasi_hex", Value::text(hex_encode_lower(sealed->tag)));
    // iv_hex is the caller's IV text as given, not re-encoded from the decoded bytes.
    m.insert_or_assign("iv_hex", args[2]);
    m.insert_or_assign("algoritma", Value::text("AES-256-GCM (Authenticated Encryption with Associated Data)"));
    return Value::map(std::move(m));
}

// Where the bytes stop being UTF-8, in the words of the plaintext message:
// "invalid utf-8 sequence of 1 bytes from index 3" or "incomplete utf-8 byte
// sequence from index 3"; nothing when they are UTF-8.
std::optional<std::string> utf8_fault(const Bytes& b) {
    // ASCII bytes below 0x80 pass one at a time; any other byte must begin a complete sequence.
    for (size_t i = 0; i < b.size();) {
        const uint8_t c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t width = 0;
        // lo and hi bound only the second byte of a sequence; every later byte must lie in
        // 0x80..0xBF.
        uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
        // Lead bytes 0xC0 and 0xC1 fall to the else branch: they could only begin overlong
        // two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            width = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            width = 3;
            // 0xE0 needs a second byte of at least 0xA0 to refuse overlong three-byte forms; 0xED
            // allows at most 0x9F, refusing the surrogates U+D800..U+DFFF.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            width = 4;
            // 0xF0 needs at least 0x90 to refuse overlong four-byte forms; 0xF4 allows at most
            // 0x8F, keeping code points at or below U+10FFFF.
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            // A lone continuation byte (0x80..0xBF) or a lead of 0xF5 or above lands here and is
            // reported as 1 byte.
            return fmt::format("invalid utf-8 sequence of 1 bytes from index {}", i);
        }
        for (size_t k = 1; k < width; ++k) {
            // A sequence cut off by the end: bytes 41 E2 82 give "incomplete utf-8 byte sequence
            // from index 1".
            if (i + k >= b.size()) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
            const uint8_t low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
            // k counts the bytes accepted so far: E2 28 A1 at index 0 fails at k = 1, "invalid
            // utf-8 sequence of 1 bytes from index 0".
            if (b[i + k] < low || b[i + k] > high)
                return fmt::format("invalid utf-8 sequence of {} bytes from index {}", k, i);
        }
        i += width;
    }
    return std::nullopt;
}

EvalResult aes_gcm_dekripsi(CallContext& cx, std::span<const Value> args) {
    // Indexed by argument position: ciphertext, tag, key, IV.
    static constexpr std::string_view kKindMessages[] = {
        "'aes_gcm_dekripsi' ciphertext harus hex, ditemukan '", "'aes_gcm_dekripsi' tag harus hex, ditemukan '",
        "'aes_gcm_dekripsi' kunci harus hex 32-byte, ditemukan '", "'aes_gcm_dekripsi' IV harus hex 12-byte, ditemukan '"};
    static constexpr std::string_view kHexMessages[] = {
        "Format ciphertext hex tidak valid: ", "Format auth tag hex tidak valid: ", "Format kunci hex tidak valid: ",
        "Format IV hex tidak valid: "};
    // All four kinds are checked before any decoding, so a non-text IV is reported even when the
    // ciphertext hex is malformed.
    for (size_t i = 0; i < 4; ++i)
        if (!args[i].is_text()) return runtime_err(std::string(kKindMessages[i]) + kind_of(args[i]) + "'", cx.span);
    Bytes decoded[4];
    for (size_t i = 0; i < 4; ++i) {
        auto bytes = hex_decode_strict(args[i].as_text());
        if (!bytes.is_ok()) return runtime_err(std::string(kHexMessages[i]) + bytes.error(), cx.span);
        decoded[i] = std::move(bytes.value());
    }
    // The key and IV lengths are checked only after all four texts decoded.
    const auto [key, iv] = TRY(aes_key_and_iv(decoded[2], decoded[3], cx.span));
    // The cipher reads the last 16 of the joined bytes as the tag, whatever
    // length the tag text had.
    Bytes joined = std::move(decoded[0]);
    joined.insert(joined.end(), decoded[1].begin(), decoded[1].end());
    std::optional<Bytes> plain;
    // Fewer than 16 joined bytes leave `plain` empty, which is reported as the same authentication
    // failure.
    if (joined.size() >= 16) {
        kripto::Tag16 tag{};
        // A 20-byte ciphertext with an empty tag text splits as 4 bytes of ciphertext and its last
        // 16 bytes as the tag.
        std::copy(joined.end() - 16, joined.end(), tag.begin());
        plain = kripto::aes256_gcm_decrypt(key, iv, kripto::ByteView(joined.data(), joined.size() - 16), tag);
    }
    if (!plain)
        return runtime_err(
            "Gagal dekripsi AES-GCM: Autentikasi tag tidak cocok atau ciphertext terkorupsi / dimanipulasi", cx.span);
    // The plaintext becomes a teks, so bytes that are not UTF-8 are a Runtime error naming where
    // they stop.
    if (auto fault = utf8_fault(*plain)) return runtime_err("Plaintext bukan UTF-8 valid: " + *fault, cx.span);
    return Value::text(std::string(plain->begin(), plain->end()));
}

EvalResult bandingkan_konstan(CallContext& cx, std::span<const Value> args) {
    for (size_t i = 0; i < 2; ++i)
        if (!args[i].is_text())
            return runtime_err(fmt::format("'bandingkan_konstan' argumen {} harus string, ditemukan '{}'", i + 1,
                                           kind_of(args[i])),
                               cx.span);
    // Compares the raw bytes of the two texts, with no display conversion.
    return Value::boolean(kripto::constant_time_equal(as_bytes(args[0].as_text()), as_bytes(args[1].as_text())));
}

// Each handler indexes its arguments up to the count in its row without checking args.size().
constexpr BuiltinRow kCryptoRows[] = {
    {"sha256", 1, sha256},
    {"hmac_sha256", 2, hmac_sha256},
    {"buat_kunci", 0, buat_kunci},
    {"tanda_tangani", 2, tanda_tangani},
    {"verifikasi_ttd", 3, verifikasi_ttd},
    {"hitung_merkle", 1, hitung_merkle},
    {"tambang_pow", 2, tambang_pow},
    {"aes_gcm_enkripsi", 3, aes_gcm_enkripsi},
    {"aes_gcm_dekripsi", 4, aes_gcm_dekripsi},
    {"bandingkan_konstan", 2, bandingkan_konstan},
};

// The `kripto` module of the import statement: a fixed list; the names that
// no module binds yet are left out of it.
constexpr std::string_view kCryptoNames[] = {"kripto", "crypto"};
constexpr std::string_view kCryptoMembers[] = {"base64_decode", "base64_encode", "blake3",     "dekripsi_aes",
                                               "enkripsi_aes",  "hex_decode",    "hex_encode", "hmac_sha256",
                                               "sha256",        "sha512",        "uuid_v4"};
constexpr ImportModule kCryptoImports[] = {{kCryptoNames, kCryptoMembers, {}, {}}};

}  // namespace

// The module registered as "crypto": the rows above as its builtins and kCryptoImports as what the
// import statement offers.
const ModuleDef kCryptoModule{
    .name = "crypto",
    .builtins = kCryptoRows,
    .imports = kCryptoImports,
};

}  // namespace tarvo
