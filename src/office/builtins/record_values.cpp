// The argument and result conventions of the office builtins.
#include "office/builtins/record_values.hpp"

#include "base/file_io.hpp"
#include "runtime/numeric.hpp"
#include "stdlib/json_convert.hpp"

namespace tarvo::office {

std::string text_argument(std::span<const Value> args, size_t index, std::string_view fallback) {
    // Only a text value counts. A number at that index is not converted; it yields the fallback.
    if (index < args.size() && args[index].is_text()) return std::string(args[index].as_text());
    return std::string(fallback);
}

uint64_t count_argument(std::span<const Value> args, size_t index, uint64_t fallback) {
    if (index < args.size() && args[index].is_number()) return to_address(args[index].as_number());
    return fallback;
}

std::optional<RecordJson> argument_json(const CallContext& cx, std::span<const Value> args, size_t index) {
    if (index >= args.size()) return std::nullopt;
    // The conversion's error is dropped, so record_argument falls back to its default instead of
    // raising.
    auto json = value_to_ordered_json(args[index], cx.span);
    if (!json) return std::nullopt;
    return std::move(json).value();
}

EvalResult save_file(const CallContext& cx, const std::string& path, std::string_view bytes, std::string_view prefix) {
    int err = 0;
    // A failed write becomes a runtime error at the call's span: the prefix followed by
    // os_error_text(err), with no separator added.
    if (!write_file_bytes(path, bytes, err)) return runtime_err(std::string(prefix) + os_error_text(err), cx.span);
    return Value::boolean(true);
}

// The record's ordered JSON becomes a program value through json_to_value.
Value record_value(const RecordJson& json) { return json_to_value(json); }

}  // namespace tarvo::office
