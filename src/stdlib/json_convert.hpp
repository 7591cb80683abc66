// Conversion between runtime values and JSON documents (nlohmann::json), and
// the JSON text writer of `ke_json`, for every builtin that reads or writes
// JSON; the text reader of `dari_json` is in json_reader.hpp.
//
// Numbers: a document's integers (signed or unsigned) become the nearest
// `angka`; an `angka` is written as an unsigned integer when it is whole and
// in [0, 2^64), as a signed integer when whole and in [-2^63, 0), as null when
// not finite, and as a float otherwise, so whole numbers come out as plain
// digits.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"
#include "stdlib/json_reader.hpp"

namespace tarvo {

// A new value for a document: null -> nihil, booleans, numbers, strings,
// arrays -> new daftar, objects -> new kamus (member order not kept).  Never
// fails, however deep the document (the walk keeps its own stack).
Value json_to_value(const nlohmann::json& doc);
// The same for the flavour that keeps member order; maps are still filled in
// byte order of the keys.
Value json_to_value(const nlohmann::ordered_json& doc);

// The document of a value.  Lists, maps and struct instances (their fields,
// without the struct's name) are read, never changed; functions, builtins,
// struct definitions, enum variants, ranges and host objects become their
// display text.
// A value that contains itself, or nests deeper than kMaxValueNesting (or
// than the thread's stack allows), is refused with a Runtime error at `span`:
//   "Tidak dapat mengubah nilai yang memuat dirinya sendiri menjadi JSON"
//   "Nilai bersarang terlalu dalam untuk diubah menjadi JSON"
Result<nlohmann::json, ControlFlow> value_to_json(const Value& v, Span span);
// The same document in the flavour that keeps member order, its members in
// byte order of their keys as value_to_json gives them.
Result<nlohmann::ordered_json, ControlFlow> value_to_ordered_json(const Value& v, Span span);

// JSON text of a value: compact, or indented by two spaces per level.
// Failures: those of value_to_json, and "Gagal membuat JSON: {}" when the
// writer cannot write a text (one that is not valid UTF-8).
Result<std::string, ControlFlow> write_json_text(const Value& v, bool pretty, Span span);

}  // namespace tarvo
