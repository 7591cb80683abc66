// Keccak-256 as Ethereum uses it (padding byte 0x01, not the 0x06 of SHA3),
// the EIP-55 checksum form of addresses and the parsing of address texts into
// ABI words.  Shared by the web3 builtins and the `web3` command.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tarvo::web3 {

using Digest = std::array<uint8_t, 32>;
using Address = std::array<uint8_t, 20>;
using Word = std::array<uint8_t, 32>;

Digest keccak256(std::span<const uint8_t> bytes);
inline Digest keccak256(std::string_view text) {
    return keccak256(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
// "0x" and the 64 lower-case digits of the digest.
std::string web3_keccak256_hex(std::span<const uint8_t> bytes);
// "0x" and the 40 digits, each letter upper case where the digest of the
// lower-case digits holds 8 or more.
std::string web3_checksum_address(const Address& address);

// Trims Unicode white space, removes every leading "0x" and then every
// leading "0X".  A "0x" behind a "0X" stays and fails in the decoder.
std::string_view strip_hex_prefixes(std::string_view text);

// The fault of an address text: in the decoder (with the decoder's text) or
// in its length.
struct AddressFault {
    enum class Kind : uint8_t { Hex, Length } kind;
    std::string hex_fault;
};
Result<Address, AddressFault> parse_address(std::string_view text);
// The address right-aligned in a word, or "Format hex address salah: ..." /
// "Address harus sepanjang 20 byte (40 karakter hex)".
Result<Word, std::string> parse_address_word(std::string_view text);

}  // namespace tarvo::web3
