// The web3 module: Keccak-256, checksummed addresses and Merkle roots, static
// ABI words, the small EVM, and in-memory models of a wallet, a ledger, a gas
// meter and a constant-product liquidity pool.
//
// The wallet is a model built on BLAKE3 and byte arithmetic, not on curve
// arithmetic: its public key reveals its private key, and the address that
// `secp256k1_pulihkan_alamat` gives is a digest of its inputs, not the
// signer's.  The models are `kamus` values changed in place: the gas meter and
// the pool replace the caller's map content (keeping its identity), and a
// ledger's maps are shared with every reference to it.
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "kripto/blake3.hpp"
#include "kripto/pure_crypto.hpp"
#include "runtime/builtin.hpp"
#include "stdlib/registrar.hpp"
#include "web3/crypto.hpp"
#include "web3/evm.hpp"

namespace tarvo {

namespace {

using kripto::as_bytes;
using kripto::Bytes;
using kripto::hex_encode_lower;

// Lower-case hex digits with a "0x" prefix.
std::string hex0x(std::span<const uint8_t> bytes) { return "0x" + hex_encode_lower(bytes); }

// Account names, contract names, state keys and ABI types are display texts.
Result<std::string, ControlFlow> key_text(const Value& v, Span span) { return value_to_display_checked(v, span); }

// Truncation toward zero with saturation: negatives and NaN give 0.
uint64_t to_u64(double d) {
    // The negated test catches zero, negatives and NaN together. The constant is 2^64, so 3.9
    // gives 3 and 1e30 gives UINT64_MAX.
    if (!(d > 0)) return 0;
    if (d >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(d);
}

// The shortest decimal text that reads back as `d`, never with an exponent.
std::string decimal_text(double d) {
    // With fixed format and no precision, to_chars writes the shortest text that reads back
    // exactly. The longest such text is the smallest subnormal written out, about 327 characters
    // with a sign, which fits in 400.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// ---- hashing, addresses, Merkle roots

EvalResult keccak256_builtin(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Argumen 1 harus berupa string data untuk Keccak256", cx.span);
    // The bytes of the text are hashed as they are, not decoded as hex first.
    return Value::text(web3::web3_keccak256_hex(as_bytes(args[0].as_text())));
}

EvalResult checksum_address_builtin(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Argumen 1 harus berupa alamat Ethereum hex string", cx.span);
    auto address = web3::parse_address(args[0].as_text());
    if (!address.is_ok()) {
        // A hex fault reports the parser's own description; every other fault is reported as a
        // wrong length.
        if (address.error().kind == web3::AddressFault::Kind::Hex)
            return runtime_err("Format hex salah: " + address.error().hex_fault, cx.span);
        return runtime_err("Alamat Ethereum harus 20 byte", cx.span);
    }
    return Value::text(web3::web3_checksum_address(address.value()));
}

EvalResult merkle_root(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_list()) return runtime_err("Argumen 1 harus array dari leaf hash string", cx.span);
    std::vector<web3::Digest> level;
    // Items that are not text are skipped without error. Each text leaf is hashed again with
    // Keccak-256 over its raw bytes.
    for (const Value& item : std::vector<Value>(args[0].as_list()))
        if (item.is_text()) level.push_back(web3::keccak256(std::string_view(item.as_text())));
    // With no text leaves, the root is the default Digest written in hex.
    if (level.empty()) return Value::text(hex0x(web3::Digest{}));
    // Each level hashes pairs of digests, and an odd last digest is paired with itself. Five
    // leaves go to 3 digests, then 2, then 1.
    while (level.size() > 1) {
        std::vector<web3::Digest> next;
        next.reserve((level.size() + 1) / 2);
        for (size_t i = 0; i < level.size(); i += 2) {
            const web3::Digest& a = level[i];
            const web3::Digest& b = i + 1 < level.size() ? level[i + 1] : level[i];
            // The smaller digest, by lexicographic array order, always goes in the first 32 bytes.
            // This makes each pair's hash independent of sibling order.
            const bool swap = b < a;
            uint8_t pair[64];
            std::copy(a.begin(), a.end(), pair + (swap ? 32 : 0));
            std::copy(b.begin(), b.end(), pair + (swap ? 0 : 32));
            next.push_back(web3::keccak256(std::span<const uint8_t>(pair, 64)));
        }
        level = std::move(next);
    }
    return Value::text(hex0x(level[0]));
}

// ---- ABI words

enum class AbiGroup : uint8_t { Number, Truth, Address, Text };

// Only these exact names are numeric, boolean or address types. Every other name, such as "uint8"
// or "bytes32", is encoded as text.
AbiGroup abi_group(std::string_view type) {
    if (type == "uint" || type == "uint256" || type == "int") return AbiGroup::Number;
    if (type == "bool" || type == "boolean") return AbiGroup::Truth;
    if (type == "address") return AbiGroup::Address;
    return AbiGroup::Text;
}

// The number in a word's last eight bytes, big-endian, as the EVM writes it.
void put_u64(uint8_t* word, uint64_t n) {
    // Only bytes 24 to 31 of the word are written, big-endian. For n = 258, byte 30 holds 0x01 and
    // byte 31 holds 0x02, and the first 24 bytes keep whatever they held.
    const web3::EvmWord w = web3::EvmWord::from_u64(n);
    std::copy(w.bytes.begin() + 24, w.bytes.end(), word + 24);
}

uint64_t get_u64(const uint8_t* word) {
    web3::EvmWord w;
    // Only the last eight bytes are read, so a word holding a value of 2^64 or more decodes to its
    // low 64 bits.
    std::copy_n(word + 24, 8, w.bytes.begin() + 24);
    return w.low64();
}

std::array<uint8_t, 4> selector_of(std::string_view signature) {
    // The selector is the first four bytes of the Keccak-256 digest of the signature text.
    const web3::Digest d = web3::keccak256(signature);
    return {d[0], d[1], d[2], d[3]};
}

// Each type and value pair becomes exactly one 32-byte word in order, with no offsets or dynamic
// parts. The output is "0x" followed by 64 hex digits per pair.
EvalResult abi_enkode(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_list()) return runtime_err("Parameter 1 daftar_tipe harus array string tipe", cx.span);
    if (!args[1].is_list()) return runtime_err("Parameter 2 daftar_nilai harus array", cx.span);
    const std::vector<Value> types = args[0].as_list();
    const std::vector<Value> values = args[1].as_list();
    if (types.size() != values.size()) return runtime_err("Jumlah tipe dan nilai harus sama", cx.span);
    std::string out = "0x";
    out.reserve(2 + 64 * types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        const std::string type = TRY(key_text(types[i], cx.span));
        const Value& v = values[i];
        uint8_t word[32] = {};
        switch (abi_group(type)) {
            case AbiGroup::Number:
                // A non-number leaves the word zero. Negatives become 0, fractions are truncated,
                // and values of 2^64 or more saturate.
                if (v.is_number()) put_u64(word, to_u64(v.as_number()));
                break;
            case AbiGroup::Truth: word[31] = value_is_truthy(v) ? 1 : 0; break;
            case AbiGroup::Address: {
                std::string text = TRY(value_to_display_checked(v, cx.span));
                std::string_view rest = text;
                // Only a lower-case "0x" prefix is removed here.
                if (rest.size() > 1 && rest.starts_with("0x")) rest.remove_prefix(2);
                Bytes bytes;
                // Even-length valid hex is decoded. Odd-length or invalid text falls back to its
                // raw bytes, so "abc" puts the bytes of 'a', 'b' and 'c' in positions 29 to 31.
                auto decoded = rest.size() % 2 == 0 ? kripto::hex_decode_strict(rest) : Err(std::string());
                if (decoded.is_ok())
                    bytes = std::move(decoded.value());
                else
                    bytes.assign(rest.begin(), rest.end());
                // At most the first 20 bytes are used, placed right-aligned so that a 20-byte
                // address fills bytes 12 to 31.
                const size_t n = std::min<size_t>(20, bytes.size());
                std::copy_n(bytes.begin(), n, word + 32 - n);
                break;
            }
            case AbiGroup::Text: {
                const std::string text = TRY(value_to_display_checked(v, cx.span));
                // Text is left-aligned and zero-padded. Anything past 32 bytes is cut, which can
                // split a UTF-8 sequence.
                std::copy_n(text.begin(), std::min<size_t>(32, text.size()), word);
                break;
            }
        }
        out += hex_encode_lower(std::span<const uint8_t>(word, 32));
    }
    return Value::text(std::move(out));
}

EvalResult abi_dekode(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_list()) return runtime_err("Parameter 1 daftar_tipe harus array string", cx.span);
    if (!args[1].is_text()) return runtime_err("Parameter 2 data_hex harus string hex", cx.span);
    const std::vector<Value> types = args[0].as_list();
    std::string_view hex = args[1].as_text();
    // Parity is checked before the prefix is removed. Since "0x" is two characters, the check
    // still applies to the digits.
    if (hex.size() % 2 != 0) return runtime_err("Format data hex tidak valid", cx.span);
    if (hex.size() > 1 && hex.starts_with("0x")) hex.remove_prefix(2);
    auto data = kripto::hex_decode_strict(hex);
    if (!data.is_ok()) return runtime_err("Format data hex tidak valid", cx.span);
    const Bytes& bytes = data.value();
    std::vector<Value> out;
    // Decoding stops at whichever ends first, the types or the whole words of data. Extra types
    // produce no entries, and trailing data is ignored.
    for (size_t i = 0; i < types.size() && 32 * (i + 1) <= bytes.size(); ++i) {
        const uint8_t* word = bytes.data() + 32 * i;
        switch (abi_group(TRY(key_text(types[i], cx.span)))) {
            // Only the low eight bytes are read, and values above 2^53 lose precision as doubles.
            case AbiGroup::Number: out.push_back(Value::number(static_cast<double>(get_u64(word)))); break;
            case AbiGroup::Truth: out.push_back(Value::boolean(word[31] != 0)); break;
            // The address is the word's last 20 bytes, in lower-case hex with no checksum casing.
            case AbiGroup::Address: out.push_back(Value::text(hex0x(std::span<const uint8_t>(word + 12, 20)))); break;
            case AbiGroup::Text: {
                std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(word), 32));
                const size_t first = text.find_first_not_of('\0');
                // NUL bytes are stripped from both ends after the lossy conversion. A word encoded
                // as text above, such as "hi" followed by 30 zeros, decodes back to "hi".
                text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of('\0') - first + 1);
                out.push_back(Value::text(std::move(text)));
                break;
            }
        }
    }
    return Value::list(std::move(out));
}

EvalResult abi_hitung_selector(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text())
        return runtime_err("Parameter 1 tanda_tangan_fungsi harus string (misal: 'transfer(address,uint256)')", cx.span);
    // The result is "0x" followed by 8 hex digits.
    return Value::text(hex0x(selector_of(args[0].as_text())));
}

EvalResult abi_encode_transfer(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Argumen 1 penerima harus string", cx.span);
    if (!args[1].is_number()) return runtime_err("Argumen 2 jumlah harus angka", cx.span);
    auto word = web3::parse_address_word(args[0].as_text());
    if (!word.is_ok()) return runtime_err("Gagal encode ABI ERC20: " + word.error(), cx.span);
    // The 68 bytes are laid out as a 4-byte selector, a 32-byte address word at offset 4, and a
    // 32-byte amount word at offset 36. The result is "0x" followed by 136 hex digits.
    uint8_t data[68] = {};
    const auto selector = selector_of("transfer(address,uint256)");
    std::copy(selector.begin(), selector.end(), data);
    std::copy(word.value().begin(), word.value().end(), data + 4);
    // The amount goes through to_u64, so 2.9 encodes as 2 and a negative amount as 0.
    put_u64(data + 36, to_u64(args[1].as_number()));
    return Value::text(hex0x(std::span<const uint8_t>(data, 68)));
}

// ---- EVM

EvalResult evm_execute(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Argumen 1 harus string hex bytecode EVM", cx.span);
    // A gas limit that is not a number defaults to 1,000,000.
    const uint64_t gas_limit = args[1].is_number() ? to_u64(args[1].as_number()) : 1'000'000;
    auto code = kripto::hex_decode_strict(web3::strip_hex_prefixes(args[0].as_text()));
    if (!code.is_ok()) return runtime_err("Format hex bytecode salah: " + code.error(), cx.span);
    // Every call runs on a new state with a default environment, so nothing carries over between
    // executions.
    web3::EvmState state(gas_limit);
    const web3::EvmOutcome outcome = web3::evm_run(state, code.value(), web3::EvmEnvironment{});
    ValueMap m;
    m.reserve(3);
    // Any status other than Success reports false here. Gas used above 2^53 is rounded by the
    // conversion to double.
    m.insert_or_assign("sukses", Value::boolean(outcome.status == web3::EvmStatus::Success));
    m.insert_or_assign("gas_terpakai", Value::number(static_cast<double>(outcome.gas_used)));
    m.insert_or_assign("return_data", Value::text(hex0x(outcome.return_data)));
    return Value::map(std::move(m));
}

// ---- wallet model

// Fixed labels of the model: the wallet seed's prefix and the recovery domain.
constexpr std::string_view kWalletSeedLabel = "tarvo_dompet_secp256_";
constexpr std::string_view kRecoverLabel = "rec:";

web3::Digest blake3_plain(std::span<const uint8_t> bytes) {
    // Passes the BLAKE3 IV and a zero flag word. Every digest in the wallet model goes through
    // this helper.
    return kripto::blake3_hash_words(bytes, kripto::kBlake3Iv, 0);
}

std::array<uint8_t, 64> public_key_of(const web3::Digest& p) {
    std::array<uint8_t, 64> pub{};
    for (int i = 0; i < 32; ++i) {
        // The first half is p[i] + 3i modulo 256, which can be inverted. The second half is p
        // reversed with each byte rotated left by 3. For example, p[1] = 0xFF gives pub[1] = 0x02,
        // and p[31] = 0x81 gives pub[32] = 0x0C.
        pub[i] = static_cast<uint8_t>(p[i] + 3 * i);
        pub[32 + i] = std::rotl(p[31 - i], 3);
    }
    return pub;
}

struct Signature {
    web3::Digest r, s;
    std::string full() const {
        // The full text is "0x", then r and s as 64 hex digits each, then "1b", for 132
        // characters. 0x1b is 27, the same v that tanda_tangani reports.
        std::string t = hex0x(r) + hex_encode_lower(s);
        return t + "1b";
    }
};

Signature sign(std::string_view message_hash, std::string_view private_key) {
    std::string joined;
    joined.reserve(message_hash.size() + 1 + private_key.size());
    // r hashes "hash:key" exactly as the key text is written, so "0xAB" and "0xab" sign
    // differently. The same two texts always give the same signature.
    joined.append(message_hash).append(":").append(private_key);
    Signature sig;
    sig.r = blake3_plain(as_bytes(joined));
    sig.s = blake3_plain(sig.r);
    return sig;
}

EvalResult buat_dompet(CallContext&, std::span<const Value>) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A clock before the epoch reads as the epoch.
    const int64_t nanos = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    // The seed depends only on the label and the clock reading in nanoseconds.
    const std::string seed = std::string(kWalletSeedLabel) + std::to_string(nanos);
    const web3::Digest p = blake3_plain(as_bytes(seed));
    const auto pub = public_key_of(p);
    const web3::Digest pub_hash = blake3_plain(pub);
    ValueMap m;
    m.reserve(4);
    m.insert_or_assign("_tipe", Value::text("DompetSecp256k1"));
    m.insert_or_assign("kunci_privat", Value::text(hex0x(p)));
    m.insert_or_assign("kunci_publik", Value::text(hex0x(pub)));
    // The address is the last 20 bytes of the BLAKE3 digest of the 64-byte public key.
    m.insert_or_assign("alamat", Value::text(hex0x(std::span<const uint8_t>(pub_hash.data() + 12, 20))));
    return Value::map(std::move(m));
}

EvalResult tanda_tangani(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Parameter 1 pesan_hash harus string", cx.span);
    if (!args[1].is_text()) return runtime_err("Parameter 2 kunci_privat harus string", cx.span);
    const Signature sig = sign(args[0].as_text(), args[1].as_text());
    ValueMap m;
    m.reserve(5);
    m.insert_or_assign("_tipe", Value::text("TandaTanganECDSA"));
    m.insert_or_assign("r", Value::text(hex0x(sig.r)));
    m.insert_or_assign("s", Value::text(hex0x(sig.s)));
    // v is always 27, matching the "1b" that ends the full signature text.
    m.insert_or_assign("v", Value::number(27));
    m.insert_or_assign("tanda_tangan_lengkap", Value::text(sig.full()));
    return Value::map(std::move(m));
}

// The signature text of a `teks` or of a signature object's
// "tanda_tangan_lengkap".
Result<std::string, ControlFlow> signature_text(const Value& v, std::string_view kind_message, Span span) {
    // A text is taken as it is. A map must hold text under "tanda_tangan_lengkap", and any other
    // kind gets the caller's message.
    if (v.is_text()) return v.as_text();
    if (!v.is_map()) return Err(runtime_error_new(std::string(kind_message), span));
    const ValueMap& m = v.as_map();
    const auto found = m.find("tanda_tangan_lengkap");
    if (found == m.end() || !found->second.is_text())
        return Err(runtime_error_new("Objek tanda tangan tidak valid", span));
    return found->second.as_text();
}

std::string_view without_0x(std::string_view t) {
    // At most one prefix is removed, in either letter case.
    if (t.starts_with("0x") || t.starts_with("0X")) t.remove_prefix(2);
    return t;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Whether the signature is the one the model's wallet of this public key makes
// for the hash: the key must be one the model derives from a private key p,
// which its first half gives back, and the signature must be p's, with p
// written as "0x" and lower-case digits.
bool model_verifies(std::string_view message_hash, std::string_view signature, std::string_view public_key) {
    // Any empty input fails verification without further work.
    if (message_hash.empty() || signature.empty() || public_key.empty()) return false;
    auto pub = kripto::hex_decode_strict(without_0x(public_key));
    // The key must decode to exactly 64 bytes, that is, 128 hex digits.
    if (!pub.is_ok() || pub.value().size() != 64) return false;
    web3::Digest p;
    // Subtracting 3i modulo 256 undoes the first half; pub[1] = 0x02 gives back p[1] = 0xFF.
    for (int i = 0; i < 32; ++i) p[i] = static_cast<uint8_t>(pub.value()[i] - 3 * i);
    const auto expected = public_key_of(p);
    // Rebuilding the whole key from p also checks the second half. A 64-byte key that the model
    // could not have derived therefore fails.
    if (!std::equal(expected.begin(), expected.end(), pub.value().begin())) return false;
    // p is respelled as "0x" plus lower-case digits before signing. A signature made with another
    // spelling of the same private key does not match.
    const std::string full = sign(message_hash, hex0x(p)).full();
    // The comparison ignores "0x" and letter case, and includes the trailing "1b".
    return equal_ignoring_case(without_0x(signature), std::string_view(full).substr(2));
}

EvalResult verifikasi(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Parameter 1 pesan_hash harus string", cx.span);
    // The signature argument is checked before the public key, so a bad signature is reported
    // first.
    const std::string sig = TRY(signature_text(args[1], "Parameter 2 tanda_tangan harus string hex atau objek", cx.span));
    if (!args[2].is_text()) return runtime_err("Parameter 3 kunci_publik harus string", cx.span);
    return Value::boolean(model_verifies(args[0].as_text(), sig, args[2].as_text()));
}

EvalResult pulihkan_alamat(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Parameter 1 pesan_hash harus string", cx.span);
    const std::string sig = TRY(signature_text(args[1], "Parameter 2 tanda_tangan harus string atau objek", cx.span));
    // The same hash and signature always give the same address. A signature object and its full
    // text give the same result, since both reduce to the text.
    const std::string joined = std::string(kRecoverLabel) + std::string(args[0].as_text()) + ":" + sig;
    const web3::Digest d = blake3_plain(as_bytes(joined));
    return Value::text(hex0x(std::span<const uint8_t>(d.data() + 12, 20)));
}

// ---- ledger

double balance_of(const ValueMap& saldo, const std::string& account) {
    const auto found = saldo.find(account);
    // A missing account, or one whose balance is not a number, reads as 0.
    return found != saldo.end() && found->second.is_number() ? found->second.as_number() : 0.0;
}

// The ledger's map under `key` when the ledger is a `kamus` holding one there.
Result<Value, ControlFlow> ledger_part(const Value& ledger, std::string_view key, std::string_view builtin, Span span) {
    // The returned Value refers to the ledger's own inner map. map_insert through it therefore
    // changes the ledger that every reference sees.
    if (!ledger.is_map())
        return Err(runtime_error_new("Fungsi " + std::string(builtin) + " memerlukan objek BukuBesar", span));
    const ValueMap& m = ledger.as_map();
    const auto found = m.find(key);
    if (found == m.end() || !found->second.is_map()) return Err(runtime_error_new("BukuBesar tidak valid", span));
    return found->second;
}

EvalResult buat_buku_besar(CallContext&, std::span<const Value> args) {
    ValueMap saldo;
    // The caller's map is copied into a new map, so later transfers change the ledger's copy and
    // not the caller's map.
    if (!args.empty() && args[0].is_map()) saldo = args[0].as_map();
    ValueMap m;
    m.reserve(4);
    m.insert_or_assign("_tipe", Value::text("BukuBesar"));
    m.insert_or_assign("saldo", Value::map(std::move(saldo)));
    m.insert_or_assign("state_storage", Value::map());
    m.insert_or_assign("riwayat_transaksi", Value::list());
    return Value::map(std::move(m));
}

EvalResult transfer_saldo(CallContext& cx, std::span<const Value> args) {
    // Account names go through display text, so a number used as an account becomes its display
    // form.
    const std::string from = TRY(key_text(args[1], cx.span));
    const std::string to = TRY(key_text(args[2], cx.span));
    if (!args[3].is_number()) return runtime_err("Jumlah transfer harus berupa angka", cx.span);
    const double amount = args[3].as_number();
    // The test is written so that NaN is rejected along with zero and negatives.
    if (!(amount > 0)) return runtime_err("Jumlah transfer harus bernilai positif", cx.span);
    // The ledger is checked only after the accounts and the amount, so their errors come first.
    const Value saldo = TRY(ledger_part(args[0], "saldo", "transfer_saldo_ledger", cx.span));
    const double from_balance = balance_of(saldo.as_map(), from);
    // When the balance is too small, nothing changes and the error shows the balance as
    // decimal_text, for example "12.5".
    if (amount > from_balance)
        return runtime_err("Saldo tidak mencukupi: " + from + " hanya memiliki " + decimal_text(from_balance), cx.span);
    // A transfer to oneself leaves the balance as it was.
    if (from != to) {
        // With A at 10 and B at 0, a transfer of 4 leaves A at 6 and B at 4.
        map_insert(saldo, from, Value::number(from_balance - amount));
        map_insert(saldo, to, Value::number(balance_of(saldo.as_map(), to) + amount));
    }
    // The history list is appended in place. A ledger without a list at "riwayat_transaksi" skips
    // the record but still transfers. Self-transfers are recorded too.
    const ValueMap& ledger = args[0].as_map();
    if (const auto history = ledger.find("riwayat_transaksi"); history != ledger.end() && history->second.is_list()) {
        ValueMap entry;
        entry.reserve(4);
        entry.insert_or_assign("tipe", Value::text("TRANSFER"));
        entry.insert_or_assign("dari", Value::text(from));
        entry.insert_or_assign("ke", Value::text(to));
        entry.insert_or_assign("nilai", Value::number(amount));
        history->second.as_list().push_back(Value::map(std::move(entry)));
    }
    return Value::boolean(true);
}

EvalResult eksekusi_transaksi(CallContext& cx, std::span<const Value> args) {
    const std::string sender = TRY(key_text(args[1], cx.span));
    const std::string contract = TRY(key_text(args[2], cx.span));
    double gas = 15000;
    if (args[4].is_number()) {
        const double basis = args[4].as_number();
        // NaN and bases below 10 count as 10, so the smallest gas is round(1.5) = 2. A basis of
        // 1000 gives 150 gas and a fee of 0.15. Without a numeric basis, 15000 gas is used as is,
        // for a fee of 15.
        gas = std::round((std::isnan(basis) ? 10.0 : std::max(basis, 10.0)) * 0.15);
    }
    const double fee = gas * 0.001;
    const Value saldo = TRY(ledger_part(args[0], "saldo", "eksekusi_transaksi_ledger", cx.span));
    const double balance = balance_of(saldo.as_map(), sender);
    // The check compares only the fee with the sender's balance.
    if (fee > balance)
        return runtime_err("Gas tidak cukup: saldo " + decimal_text(balance) + " < gas fee " + decimal_text(fee),
                           cx.span);
    // The fee is taken before the contract call. If the call fails, its error is returned and the
    // fee stays deducted.
    map_insert(saldo, sender, Value::number(balance - fee));
    // The contract function receives the ledger, the contract name and the sender, in that order.
    const Value call_args[] = {args[0], Value::text(contract), Value::text(sender)};
    Value result = TRY(cx.call_detached(args[3], call_args));
    ValueMap m;
    m.reserve(6);
    m.insert_or_assign("sukses", Value::boolean(true));
    m.insert_or_assign("kontrak", Value::text(contract));
    m.insert_or_assign("pengirim", Value::text(sender));
    m.insert_or_assign("gas_terpakai", Value::number(gas));
    m.insert_or_assign("biaya_gas", Value::number(fee));
    // The contract's return value is stored as "hasil"; "sukses" is true whenever this point is
    // reached.
    m.insert_or_assign("hasil", std::move(result));
    return Value::map(std::move(m));
}

EvalResult ledger_set_state(CallContext& cx, std::span<const Value> args) {
    const std::string contract = TRY(key_text(args[1], cx.span));
    const std::string key = TRY(key_text(args[2], cx.span));
    const Value storage = TRY(ledger_part(args[0], "state_storage", "ledger_set_state", cx.span));
    ValueMap& contracts = storage.as_map();
    auto found = contracts.find(contract);
    if (found == contracts.end()) {
        // After inserting the new inner map, the entry is found again, because `found` still
        // points to the end of the map.
        map_insert(storage, contract, Value::map());
        found = contracts.find(contract);
    }
    // If the contract's existing entry is not a map, nothing is stored, yet the call still returns
    // true.
    if (found->second.is_map()) map_insert(found->second, key, args[3]);
    return Value::boolean(true);
}

EvalResult ledger_get_state(CallContext& cx, std::span<const Value> args) {
    const std::string contract = TRY(key_text(args[1], cx.span));
    const std::string key = TRY(key_text(args[2], cx.span));
    const Value storage = TRY(ledger_part(args[0], "state_storage", "ledger_get_state", cx.span));
    const ValueMap& contracts = storage.as_map();
    const auto found = contracts.find(contract);
    // A missing contract, a non-map entry and a missing key all give nihil.
    if (found == contracts.end() || !found->second.is_map()) return Value::nihil();
    const ValueMap& stored = found->second.as_map();
    const auto item = stored.find(key);
    return item == stored.end() ? Value::nihil() : item->second;
}

// ---- gas meter

struct GasMeter {
    // The fields mirror the meter map's keys. The defaults apply when a key is missing or holds
    // the wrong kind.
    std::vector<std::string> operations_log;
    uint64_t gas_limit = 1'000'000;
    uint64_t gas_remaining = 1'000'000;
    double gas_price = 1.0;
    uint64_t total_consumed = 0;
};

// The map of a tagged object: a `kamus` whose "_tipe" is the text `tag`.
const ValueMap* tagged_map(const Value& v, std::string_view tag) {
    if (!v.is_map()) return nullptr;
    const ValueMap& m = v.as_map();
    const auto found = m.find("_tipe");
    // The match needs the exact text under "_tipe"; any other map gives null.
    return found != m.end() && found->second.is_text() && found->second.as_text() == tag ? &m : nullptr;
}

std::optional<GasMeter> gas_meter_from_value(const Value& v) {
    const ValueMap* tagged = tagged_map(v, "MesinGas");
    if (!tagged) return std::nullopt;
    const ValueMap& m = *tagged;
    auto number = [&](std::string_view key) -> std::optional<double> {
        const auto f = m.find(key);
        if (f == m.end() || !f->second.is_number()) return std::nullopt;
        return f->second.as_number();
    };
    GasMeter g;
    if (auto n = number("gas_limit")) g.gas_limit = to_u64(*n);
    if (auto n = number("gas_remaining")) g.gas_remaining = to_u64(*n);
    // The price is kept as given, so fractions and negatives survive. The counters go through
    // to_u64 and lose fractions and signs.
    if (auto n = number("gas_price")) g.gas_price = *n;
    if (auto n = number("total_consumed")) g.total_consumed = to_u64(*n);
    // Log lines that are not text are dropped.
    if (const auto log = m.find("operations_log"); log != m.end() && log->second.is_list())
        for (const Value& line : log->second.as_list())
            if (line.is_text()) g.operations_log.emplace_back(line.as_text());
    return g;
}

// All six keys are written again. Counters are stored as doubles and round above 2^53.
Value gas_meter_to_value(const GasMeter& g) {
    std::vector<Value> log;
    log.reserve(g.operations_log.size());
    for (const std::string& line : g.operations_log) log.push_back(Value::text(line));
    ValueMap m;
    m.reserve(6);
    m.insert_or_assign("_tipe", Value::text("MesinGas"));
    m.insert_or_assign("gas_limit", Value::number(static_cast<double>(g.gas_limit)));
    m.insert_or_assign("gas_remaining", Value::number(static_cast<double>(g.gas_remaining)));
    m.insert_or_assign("gas_price", Value::number(g.gas_price));
    m.insert_or_assign("total_consumed", Value::number(static_cast<double>(g.total_consumed)));
    m.insert_or_assign("operations_log", Value::list(std::move(log)));
    return Value::map(std::move(m));
}

// Replaces the content of the caller's map, keeping its identity.
void write_back(const Value& target, const Value& fresh) { target.as_map() = fresh.as_map(); }

EvalResult mesin_gas(CallContext&, std::span<const Value> args) {
    GasMeter g;
    // The limit is at least 1, so MesinGas(0) gets a limit of 1. Arguments that are not numbers
    // leave the defaults.
    if (!args.empty() && args[0].is_number()) g.gas_limit = std::max<uint64_t>(1, to_u64(args[0].as_number()));
    g.gas_remaining = g.gas_limit;
    if (args.size() > 1 && args[1].is_number()) g.gas_price = args[1].as_number();
    return gas_meter_to_value(g);
}

EvalResult gas_konsumsi(CallContext& cx, std::span<const Value> args) {
    if (args.size() < 2)
        return runtime_err("Fungsi 'gas_konsumsi' memerlukan minimal 2 argumen (mesin, jumlah)", cx.span);
    if (!args[1].is_number()) return runtime_err("Parameter 2 jumlah harus angka integer", cx.span);
    // The amount is truncated by to_u64, so 2.7 consumes 2 and -5 consumes 0. The label defaults
    // to "OP_EXEC" when it is missing or not text.
    const uint64_t amount = to_u64(args[1].as_number());
    const std::string label = args.size() > 2 && args[2].is_text() ? std::string(args[2].as_text()) : "OP_EXEC";
    if (!args[0].is_map()) return runtime_err("Fungsi 'gas_konsumsi' memerlukan instance MesinGas", cx.span);
    std::optional<GasMeter> g = gas_meter_from_value(args[0]);
    if (!g) return runtime_err("Objek MesinGas tidak valid", cx.span);
    // With 100 remaining and 150 asked, total_consumed grows by 100 and remaining drops to 0. The
    // meter is written back before the error returns, so the caller's map shows the exhaustion.
    if (g->gas_remaining < amount) {
        g->total_consumed += g->gas_remaining;
        g->gas_remaining = 0;
        g->operations_log.push_back("OUT_OF_GAS: " + label + " (butuh " + std::to_string(amount) + ")");
        write_back(args[0], gas_meter_to_value(*g));
        return runtime_err("Transaksi kehabisan Gas (Out of Gas) pada operasi '" + label + "'", cx.span);
    }
    // Asking exactly the remaining amount succeeds and leaves 0. With 100 remaining and 30 asked,
    // the log reads "OP_EXEC: -30 gas (sisa: 70)".
    g->gas_remaining -= amount;
    g->total_consumed += amount;
    g->operations_log.push_back(label + ": -" + std::to_string(amount) + " gas (sisa: " +
                                std::to_string(g->gas_remaining) + ")");
    // The whole map content is replaced, so keys the caller added beyond the six meter keys are
    // removed.
    write_back(args[0], gas_meter_to_value(*g));
    return Value::number(static_cast<double>(g->gas_remaining));
}

Result<GasMeter, ControlFlow> read_meter(const Value& v, std::string_view builtin, Span span) {
    auto g = gas_meter_from_value(v);
    // A value that is not a map and a map with the wrong tag both get this same message.
    if (!g) return Err(runtime_error_new("Fungsi '" + std::string(builtin) + "' memerlukan instance MesinGas", span));
    return std::move(*g);
}

EvalResult gas_sisa(CallContext& cx, std::span<const Value> args) {
    return Value::number(static_cast<double>(TRY(read_meter(args[0], "gas_sisa", cx.span)).gas_remaining));
}

EvalResult gas_total_terpakai(CallContext& cx, std::span<const Value> args) {
    return Value::number(static_cast<double>(TRY(read_meter(args[0], "gas_total_terpakai", cx.span)).total_consumed));
}

EvalResult gas_apakah_habis(CallContext& cx, std::span<const Value> args) {
    return Value::boolean(TRY(read_meter(args[0], "gas_apakah_habis", cx.span)).gas_remaining == 0);
}

// ---- liquidity pool

struct LiquidityPool {
    // Missing or mistyped fields keep these defaults.
    std::string token_a = "TKNA";
    std::string token_b = "TKNB";
    double reserve_a = 0;
    double reserve_b = 0;
    double total_lp_shares = 0;
};

std::optional<LiquidityPool> pool_from_value(const Value& v) {
    const ValueMap* tagged = tagged_map(v, "PoolLikuiditas");
    if (!tagged) return std::nullopt;
    const ValueMap& m = *tagged;
    LiquidityPool p;
    // Text fields accept only text and numeric fields accept only numbers. decay_t removes the
    // reference from decltype(field) so the string test matches.
    auto read = [&](std::string_view key, auto& field) {
        const auto f = m.find(key);
        if (f == m.end()) return;
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::string>) {
            if (f->second.is_text()) field = f->second.as_text();
        } else if (f->second.is_number()) {
            field = f->second.as_number();
        }
    };
    read("token_a", p.token_a);
    read("token_b", p.token_b);
    read("reserve_a", p.reserve_a);
    read("reserve_b", p.reserve_b);
    read("total_lp_shares", p.total_lp_shares);
    // "k_constant" is never read back; pool_to_value recomputes it from the reserves.
    return p;
}

Value pool_to_value(const LiquidityPool& p) {
    ValueMap m;
    m.reserve(7);
    m.insert_or_assign("_tipe", Value::text("PoolLikuiditas"));
    m.insert_or_assign("token_a", Value::text(p.token_a));
    m.insert_or_assign("token_b", Value::text(p.token_b));
    m.insert_or_assign("reserve_a", Value::number(p.reserve_a));
    m.insert_or_assign("reserve_b", Value::number(p.reserve_b));
    m.insert_or_assign("total_lp_shares", Value::number(p.total_lp_shares));
    m.insert_or_assign("k_constant", Value::number(p.reserve_a * p.reserve_b));
    return Value::map(std::move(m));
}

// The pool of a changing operation: its own message when not a `kamus`,
// "Objek PoolLikuiditas tidak valid" when it does not read back.
Result<LiquidityPool, ControlFlow> changing_pool(const Value& v, std::string_view builtin, Span span) {
    if (!v.is_map())
        return Err(runtime_error_new("Fungsi '" + std::string(builtin) + "' memerlukan instance PoolLikuiditas", span));
    auto p = pool_from_value(v);
    if (!p) return Err(runtime_error_new("Objek PoolLikuiditas tidak valid", span));
    return std::move(*p);
}

EvalResult pool_likuiditas(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Parameter 1 token_a harus string", cx.span);
    if (!args[1].is_text()) return runtime_err("Parameter 2 token_b harus string", cx.span);
    if (!args[2].is_number()) return runtime_err("Parameter 3 cadangan_a harus angka", cx.span);
    if (!args[3].is_number()) return runtime_err("Parameter 4 cadangan_b harus angka", cx.span);
    LiquidityPool p;
    p.token_a = args[0].as_text();
    p.token_b = args[1].as_text();
    const double a = args[2].as_number(), b = args[3].as_number();
    // Non-positive reserves and NaN become 0. Reserves of 100 and 400 give sqrt(40000) = 200
    // initial shares.
    p.reserve_a = a > 0 ? a : 0;
    p.reserve_b = b > 0 ? b : 0;
    p.total_lp_shares = std::sqrt(p.reserve_a * p.reserve_b);
    return pool_to_value(p);
}

EvalResult amm_tukar_token(CallContext& cx, std::span<const Value> args) {
    if (!args[1].is_text()) return runtime_err("Parameter 2 token_masuk harus string", cx.span);
    if (!args[2].is_number()) return runtime_err("Parameter 3 jumlah_masuk harus angka", cx.span);
    LiquidityPool p = TRY(changing_pool(args[0], "amm_tukar_token", cx.span));
    std::string_view token = args[1].as_text();
    const double d = args[2].as_number();
    // A 0.3% fee is removed from the input before pricing, while the full input still joins its
    // reserve.
    const double e = 0.997 * d;
    double out = 0;
    std::string token_out;
    // token_a is tested first, so a pool whose two names are equal always swaps as token A.
    if (token == p.token_a) {
        // With reserves of 1000 and 1000 and 100 A in, the effective input is 99.7. The output is
        // 99.7 × 1000 / 1099.7 ≈ 90.66, leaving 1100 and about 909.34. The product grows from
        // 1,000,000 to about 1,000,273.
        out = e * p.reserve_b / (p.reserve_a + e);
        p.reserve_a += d;
        p.reserve_b -= out;
        token_out = p.token_b;
    } else if (token == p.token_b) {
        out = e * p.reserve_a / (p.reserve_b + e);
        p.reserve_b += d;
        p.reserve_a -= out;
        token_out = p.token_a;
    } else {
        return runtime_err("Token masuk tidak terdaftar dalam pool", cx.span);
    }
    // The pool is written back before the reply is built, and the reply reports the new reserves.
    write_back(args[0], pool_to_value(p));
    ValueMap m;
    m.reserve(4);
    m.insert_or_assign("token_keluar", Value::text(std::move(token_out)));
    m.insert_or_assign("jumlah_keluar", Value::number(out));
    m.insert_or_assign("cadangan_a", Value::number(p.reserve_a));
    m.insert_or_assign("cadangan_b", Value::number(p.reserve_b));
    return Value::map(std::move(m));
}

EvalResult amm_tambah_likuiditas(CallContext& cx, std::span<const Value> args) {
    if (!args[1].is_number()) return runtime_err("Parameter 2 jumlah_a harus angka", cx.span);
    if (!args[2].is_number()) return runtime_err("Parameter 3 jumlah_b harus angka", cx.span);
    LiquidityPool p = TRY(changing_pool(args[0], "amm_tambah_likuiditas", cx.span));
    const double a = args[1].as_number(), b = args[2].as_number();
    double minted;
    if (p.total_lp_shares == 0) {
        // The first deposit mints sqrt(a × b), the same rule pool_likuiditas uses.
        minted = std::sqrt(a * b);
    } else {
        const double ra = a / p.reserve_a, rb = b / p.reserve_b;
        // Shares follow the smaller ratio; a NaN ratio from 0/0 yields to the other. With
        // 1000/1000 reserves and 1000 shares, adding 100 A and 200 B mints 100 shares. The extra B
        // stays in the reserves.
        minted = p.total_lp_shares * (std::isnan(ra) ? rb : std::isnan(rb) ? ra : std::min(ra, rb));
    }
    p.reserve_a += a;
    p.reserve_b += b;
    p.total_lp_shares += minted;
    write_back(args[0], pool_to_value(p));
    ValueMap m;
    m.reserve(2);
    m.insert_or_assign("lp_dicetak", Value::number(minted));
    m.insert_or_assign("total_lp", Value::number(p.total_lp_shares));
    return Value::map(std::move(m));
}

EvalResult amm_tarik_likuiditas(CallContext& cx, std::span<const Value> args) {
    if (!args[1].is_number()) return runtime_err("Parameter 2 jumlah_lp harus angka", cx.span);
    LiquidityPool p = TRY(changing_pool(args[0], "amm_tarik_likuiditas", cx.span));
    const double shares = args[1].as_number();
    // An empty pool, or a request for more shares than exist, fails without changing the pool.
    if (shares > p.total_lp_shares || p.total_lp_shares == 0)
        return runtime_err("Jumlah LP yang ditarik melebihi total kepemilikan", cx.span);
    // Withdrawal is proportional. With 1100/1200 reserves and 1100 shares, withdrawing 110 shares
    // gives f = 0.1, returning 110 A and 120 B and leaving 990, 1080 and 990 shares.
    const double f = shares / p.total_lp_shares;
    const double out_a = f * p.reserve_a, out_b = f * p.reserve_b;
    p.reserve_a -= out_a;
    p.reserve_b -= out_b;
    p.total_lp_shares -= shares;
    write_back(args[0], pool_to_value(p));
    ValueMap m;
    m.reserve(3);
    m.insert_or_assign("token_a_kembali", Value::number(out_a));
    m.insert_or_assign("token_b_kembali", Value::number(out_b));
    m.insert_or_assign("sisa_lp", Value::number(p.total_lp_shares));
    return Value::map(std::move(m));
}

EvalResult amm_hitung_harga(CallContext& cx, std::span<const Value> args) {
    if (!args[1].is_text()) return runtime_err("Parameter 2 token_tanya harus string", cx.span);
    // Only reads the pool, so nothing is written back; a value that is not a map and a wrong tag
    // share one message.
    const auto p = pool_from_value(args[0]);
    if (!p) return runtime_err("Fungsi 'amm_hitung_harga' memerlukan instance PoolLikuiditas", cx.span);
    std::string_view token = args[1].as_text();
    // The price of a token is the other reserve over its own. With 1000 A and 4000 B, the price of
    // A is 4. A zero reserve yields an infinite or NaN double.
    if (token == p->token_a) return Value::number(p->reserve_b / p->reserve_a);
    if (token == p->token_b) return Value::number(p->reserve_a / p->reserve_b);
    return runtime_err("Token tidak terdaftar dalam pool", cx.span);
}

// Rows with kAnyArity check their own argument counts; the other rows have a fixed count.
constexpr BuiltinRow kWeb3Rows[] = {
    {"web3_keccak256", 1, keccak256_builtin},
    {"web3_checksum_address", 1, checksum_address_builtin},
    {"web3_abi_encode_transfer", 2, abi_encode_transfer},
    {"web3_merkle_root", 1, merkle_root},
    {"web3_evm_execute", 2, evm_execute},
    {"buat_buku_besar", kAnyArity, buat_buku_besar},
    {"transfer_saldo_ledger", 4, transfer_saldo},
    {"ledger_set_state", 4, ledger_set_state},
    {"ledger_get_state", 3, ledger_get_state},
    {"eksekusi_transaksi_ledger", 5, eksekusi_transaksi},
    {"MesinGas", kAnyArity, mesin_gas},
    {"gas_konsumsi", kAnyArity, gas_konsumsi},
    {"gas_sisa", 1, gas_sisa},
    {"gas_total_terpakai", 1, gas_total_terpakai},
    {"gas_apakah_habis", 1, gas_apakah_habis},
    {"abi_enkode", 2, abi_enkode},
    {"abi_dekode", 2, abi_dekode},
    {"abi_hitung_selector", 1, abi_hitung_selector},
    {"secp256k1_buat_dompet", kAnyArity, buat_dompet},
    {"secp256k1_tanda_tangani", 2, tanda_tangani},
    {"secp256k1_verifikasi", 3, verifikasi},
    {"secp256k1_pulihkan_alamat", 2, pulihkan_alamat},
    {"PoolLikuiditas", 4, pool_likuiditas},
    {"amm_tambah_likuiditas", 3, amm_tambah_likuiditas},
    {"amm_tarik_likuiditas", 2, amm_tarik_likuiditas},
    {"amm_tukar_token", 3, amm_tukar_token},
    {"amm_hitung_harga", 2, amm_hitung_harga},
};

}  // namespace

// A const object at namespace scope has internal linkage unless declared extern. This declaration
// lets other files refer to kWeb3Module.
extern const ModuleDef kWeb3Module;
const ModuleDef kWeb3Module{
    .name = "web3",
    .builtins = kWeb3Rows,
};

}  // namespace tarvo
