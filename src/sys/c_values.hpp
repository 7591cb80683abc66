// Values of C types in byte buffers: storing a number as a C scalar, reading
// one back, the dictionaries that stand for C union instances, and the
// conversion a number undergoes when it is stored into a C struct field.
//
// A C union instance is a `kamus` with exactly the keys "_tipe_c_union" (the
// union's name), "_ukuran_c", "_perataan_c" and "_bytes" (one `angka` per
// byte, 0 to 255).  Its fields are not entries of the map: they live in the
// bytes, all at offset 0, and are read and written through the index hooks
// below.  All encodings are little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"
#include "sys/c_types.hpp"

namespace tarvo {

class CLayouts;  // sys/c_layout.hpp
class Runtime;   // runtime/runtime.hpp

// Unions larger than this are refused when an instance is made, and reads that
// would build more list elements than this fail: an instance holds one Value
// per byte.
inline constexpr uint64_t kMaxCUnionInstanceBytes = 1u << 20;

// Writes `value` (an angka, a boolean as 1 or 0, anything else as 0) into
// `buffer` at `offset` as `type`.  Writes nothing past the end, nothing
// partial, and nothing for Void, Struct and Union; an Array stores the
// elements of a `daftar`, its stride given by `layouts`.
void store_c_scalar(std::vector<uint8_t>& buffer, uint64_t offset, const CType& type, const Value& value,
                    const CLayouts& layouts);

// Reads a value of `type` at `offset`: `angka` 0 at or past the end, the byte
// at `offset` (unsigned) when fewer bytes remain than the type needs, a
// `boolean` for Bool, a `daftar` for an Array.  Nothing when an array read
// would build more than kMaxCUnionInstanceBytes elements.
std::optional<Value> read_c_value(std::span<const uint8_t> bytes, uint64_t offset, const CType& type,
                                  const CLayouts& layouts);

// A new zero-filled instance of a union that `layouts` knows, or the Runtime
// error "Union C '{}' belum didefinisikan" (line 1, column 1).
EvalResult new_c_union_instance(std::string_view name, const CLayouts& layouts);

// Field access on a map that stands for a union instance.  Nothing when the
// map is no union instance, or the layouts of `runtime` know no such union or
// field: the caller then treats the map as an ordinary map.
std::optional<EvalResult> c_union_member_read(Runtime& runtime, const ValueMap& map, std::string_view field,
                                              Span span);
// Stores the value into the instance's bytes; false (nothing written) in the
// cases where the read gives nothing.
bool c_union_member_write(Runtime& runtime, ValueMap& map, std::string_view field, const Value& value);

// The number a C scalar of this kind holds once `x` is stored in it: integer
// kinds wrap to their width after a saturating conversion, Bool is 0 or 1,
// F32 is rounded to single precision, other kinds keep the number.
double normalize_c_scalar(CTypeKind kind, double x);

// The number that a struct field registered in the layouts of `runtime` holds
// once `x` is assigned to it (a bitfield keeps its low bits, a signed one
// reading its top bit as the sign), or nothing when it holds `x` unchanged (no
// such struct or field, or no conversion applies).
std::optional<double> c_struct_field_number(Runtime& runtime, std::string_view struct_name, std::string_view field,
                                            double x);

}  // namespace tarvo
