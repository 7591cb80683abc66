// WebSocket framing (the base framing of RFC 6455) and the handshake's accept
// key: the one encoder and the one accept-key function of every WebSocket
// speaker of the system (the WebSocket builtins, the edge server's live
// endpoint, the broadcast signalling server).
//
// Frame layout (bit 7 is a byte's most significant bit):
//   byte 0      bit 7 FIN (always 1: nothing is fragmented), bits 6-4 RSV
//               (0), bits 3-0 the opcode
//   byte 1      bit 7 MASK, bits 6-0 the length code: 0..125 the length
//               itself, 126 a 16-bit length follows, 127 a 64-bit one
//   2..3 / 2..9 the extended length, unsigned big-endian
//   next 4      the masking key, only when MASK is set
//   rest        the payload, byte i XORed with key byte i mod 4 when masked
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

enum WsOpcode : uint8_t {
    kWsText = 0x1,
    kWsBinary = 0x2,
    kWsClose = 0x8,
    kWsPing = 0x9,
    kWsPong = 0xA,
};

// One complete, final frame: header and payload in one buffer.  Only the
// opcode's low four bits are kept.  Servers send unmasked frames; a masked
// frame (a client's) takes a fresh random key.  Any length is accepted.
std::string ws_encode_frame(uint8_t opcode, std::string_view payload, bool masked = false);

// The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key: the key
// trimmed of Unicode white space, the RFC 6455 GUID appended, SHA-1, standard
// Base64 with padding (always 28 characters).
std::string ws_accept_key(std::string_view client_key);

}  // namespace tarvo
