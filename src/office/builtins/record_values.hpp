// The argument and result conventions of the office builtins: text and
// number arguments with defaults, record arguments read from the program's
// values with a fallback, records handed back as new values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "office/records/record_codec.hpp"
#include "runtime/builtin.hpp"

namespace tarvo::office {

// The argument's text when it is a `teks`, else `fallback`.
std::string text_argument(std::span<const Value> args, size_t index, std::string_view fallback);
// An index or a count: truncated toward zero, negatives and NaN 0, 2^64 and
// beyond the largest; `fallback` for a value that is no `angka`.
uint64_t count_argument(std::span<const Value> args, size_t index, uint64_t fallback);
// The argument's JSON form, or nothing when it has none (a value that holds
// itself, or nests too deep).
std::optional<RecordJson> argument_json(const CallContext& cx, std::span<const Value> args, size_t index);

// The record in the argument, or `fallback()` when it does not read.
template <typename R, typename Fallback>
R record_argument(const CallContext& cx, std::span<const Value> args, size_t index,
                  ReadResult<R> (*read)(const RecordJson&), Fallback&& fallback) {
    if (auto json = argument_json(cx, args, index)) {
        if (auto record = read(*json)) return record.release_value();
    }
    return fallback();
}

// `benar` once the file holds `bytes`; else a failure of `prefix` and the
// system's reason.  The content is made before the file is opened, so a
// failed conversion leaves nothing behind; folders are never created.
EvalResult save_file(const CallContext& cx, const std::string& path, std::string_view bytes, std::string_view prefix);

// A record's JSON form as a new program value.
Value record_value(const RecordJson& json);

}  // namespace tarvo::office
