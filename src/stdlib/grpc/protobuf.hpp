// Values to Protocol Buffers wire bytes and back, without a schema.
//
// The encoder numbers the entries of a map (or the fields of a struct
// instance) from 1 in the byte order of their keys; any other value is the
// single entry "nilai".  By the value's kind:
//   nihil, functions, struct definitions, enum values, ranges: no bytes (the
//       entry still takes its number)
//   boolean          wire type 0, 1 or 0
//   whole angka up to 2^63 in magnitude: wire type 0, the varint of its
//       signed 64-bit two's-complement pattern (negatives take ten bytes)
//   other angka      wire type 1, the IEEE 754 double, little-endian
//   teks             wire type 2, the UTF-8 bytes
//   daftar           wire type 2 repeated: each element's display text
//   kamus, instance  wire type 2, the nested message (numbered from 1 again)
// The decoder names fields by number ("field_N") or by a list of names, and
// reads varints (wire type 0) as signed numbers, length-delimited fields as
// texts when they are valid UTF-8 (else lists of bytes), fixed 64- and
// 32-bit fields as floats.  It is not the encoder's inverse: a nested message
// comes back as a text or a byte list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// Maps nested deeper than this (or a map that holds itself) are refused with
// "Nilai terlalu dalam untuk dienkode Protobuf" instead of running the stack
// out.
inline constexpr size_t kMaxProtobufNesting = 1000;

Result<std::string, ControlFlow> protobuf_encode_message(const Value& value, Span span);

// The fields of `bytes`, each under the decimal text of its number and under
// its name (names[k - 1] for number k when given, else "field_k"); a later
// field of the same number replaces both.  Errors are the decoder's messages.
Result<Value, std::string> protobuf_decode_message(std::string_view bytes, std::span<const std::string> names = {});

// The varint at `pos`, moving `pos` past it.
Result<uint64_t, std::string> protobuf_read_varint(std::string_view bytes, size_t& pos);

}  // namespace tarvo
