/*
 * Implements `tarvo web3`: the nested command's matches become a Web3Command variant, which
 * web3_command runs as a Keccak-256 hex digest of the text's bytes, an EIP-55 formatted address or
 * a fixed status screen. handle_web3 is the entry; a parse error is reported and its status
 * returned, otherwise the command runs on stdout and stderr and the status is always 0, even when
 * an address is rejected.
 */
#include "cli/solutions/web3.hpp"

#include <fmt/format.h>

#include "base/colour.hpp"
#include "cli/solutions/status_screen.hpp"
#include "kripto/pure_crypto.hpp"
#include "web3/crypto.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::ValueType;

// Each subcommand takes one required positional text; the id here is the key
// web3_subcommand_from_matches reads back.
constexpr ArgSpec kTeksArgs[] = {{"teks", ArgKind::Positional, 0, "TEKS", true, {}, ValueType::Text}};
constexpr ArgSpec kAddressArgs[] = {{"address", ArgKind::Positional, 0, "ADDRESS", true, {}, ValueType::Text}};

// status has no argument table; the names here must match the ones web3_subcommand_from_matches
// tests.
constexpr args::CommandSpec kWeb3Commands[] = {
    {"keccak", "Hitung Keccak-256 hash dari string teks", kTeksArgs},
    {"checksum", "Format alamat Ethereum dengan EIP-55 mixed-case checksum", kAddressArgs},
    {"status", "Status dan kesiapan modul TarvoWeb3"},
};

constexpr TextStyle kDigest{Colour::BrightYellow, true};
constexpr TextStyle kAddress{Colour::BrightGreen, true};
constexpr StatusRow kStatusRows[] = {
    {"  Keccak-256 Hash Engine   : ", "AKTIF (Ethereum Standard)"},
    {"  EIP-55 Mixed-Case Address: ", "AKTIF (Checksum Verification)"},
    {"  Solidity ABI En/Decoder  : ", "AKTIF (ERC-20/721/1155 Ready)"},
    {"  EVM Micro-Runtime Engine : ", "AKTIF (Stack/Memory/Storage)"},
    {"  RWA Proof of Reserve Tree: ", "AKTIF (Merkle Verification)"},
};

// A hex fault and every other kind of address fault get different messages; in either case nothing
// reaches out and the caller still exits with 0.
void checksum(const Web3Checksum& c, std::FILE* out, std::FILE* err) {
    auto address = web3::parse_address(c.address);
    if (!address.is_ok()) {
        // Flushing out first keeps earlier output ahead of the error line when both streams go to
        // the same terminal.
        std::fflush(out);
        fmt::print(err, "{}\n",
                   address.error().kind == web3::AddressFault::Kind::Hex
                       ? "❌ Format hex address tidak valid"
                       : "❌ Alamat Ethereum harus 20 byte (40 karakter hex)");
        return;
    }
    fmt::print(out, "🏷️  EIP-55 Address: {}\n",
               paint_for(out, web3::web3_checksum_address(address.value()), kAddress));
}

}  // namespace

const args::NestedSpec kWeb3Subcommands{true, kWeb3Commands};

// The text helper turns an absent value into a missing-argument error, which TRY passes out of the
// function; a name not handled here is reported as an unrecognized subcommand.
Result<Web3Command, args::ParseError> web3_subcommand_from_matches(const NestedCommand& nested) {
    auto text = [&](std::string_view id) -> Result<std::string, args::ParseError> {
        if (auto v = nested.matches.get_string(id)) return *v;
        return Err(missing_argument(id));
    };
    if (nested.name == "keccak") return Web3Command{Web3Keccak{TRY(text("teks"))}};
    if (nested.name == "checksum") return Web3Command{Web3Checksum{TRY(text("address"))}};
    if (nested.name == "status") return Web3Command{Web3Status{}};
    return Err(unrecognized_subcommand(nested.name));
}

// Any alternative other than the two checked, that is Web3Status, gets the status screen.
void web3_command(const Web3Command& command, std::FILE* out, std::FILE* err) {
    if (const auto* k = std::get_if<Web3Keccak>(&command))
        fmt::print(out, "🔑 Keccak-256: {}\n",
                   paint_for(out, web3::web3_keccak256_hex(kripto::as_bytes(k->teks)), kDigest));
    else if (const auto* c = std::get_if<Web3Checksum>(&command))
        checksum(*c, out, err);
    else
        print_status_screen(out, "  ⛓️  STATUS TARVOWEB3 & SMART CONTRACTS ENGINE", kStatusRows);
}

// Expects command.nested to be set; the status is report_reader_error's on a parse error, else 0.
int handle_web3(const CliCommand& command, const Cli&) {
    auto sub = web3_subcommand_from_matches(*command.nested);
    if (!sub.is_ok()) return report_reader_error(sub.error());
    web3_command(sub.value(), stdout, stderr);
    return 0;
}

}  // namespace tarvo
