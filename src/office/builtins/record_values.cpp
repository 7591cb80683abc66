// The argument and result conventions of the office builtins.
#include "office/builtins/record_values.hpp"

#include <type_traits>
#include <utility>

#include "base/file_io.hpp"
#include "runtime/numeric.hpp"
#include "stdlib/json_convert.hpp"

namespace tarvo::office {

namespace {

// A document moved into the other JSON flavour: strings and members are
// moved, not copied, so a record crossing between the program's values and
// the record layer is not copied once more on the way.  Nesting is bounded by
// the value converter and the record tables.
template <typename To, typename From>
To move_json(From&& from) {
    switch (from.type()) {
        case From::value_t::object: {
            To out = To::object();
            auto& members = out.template get_ref<typename To::object_t&>();
            for (auto& [key, value] : from.template get_ref<typename From::object_t&>()) {
                // The source's keys are distinct: no search for an existing one.
                if constexpr (std::is_same_v<To, RecordJson>) members.emplace_back(key, move_json<To>(std::move(value)));
                else members.emplace_hint(members.end(), key, move_json<To>(std::move(value)));
            }
            return out;
        }
        case From::value_t::array: {
            To out = To::array();
            auto& items = from.template get_ref<typename From::array_t&>();
            out.template get_ref<typename To::array_t&>().reserve(items.size());
            for (From& item : items) out.push_back(move_json<To>(std::move(item)));
            return out;
        }
        case From::value_t::string: return To(std::move(from.template get_ref<typename From::string_t&>()));
        default: return To(from);
    }
}

}  // namespace

std::string text_argument(std::span<const Value> args, size_t index, std::string_view fallback) {
    if (index < args.size() && args[index].is_text()) return args[index].as_text();
    return std::string(fallback);
}

uint64_t count_argument(std::span<const Value> args, size_t index, uint64_t fallback) {
    if (index < args.size() && args[index].is_number()) return to_address(args[index].as_number());
    return fallback;
}

std::optional<RecordJson> argument_json(const CallContext& cx, std::span<const Value> args, size_t index) {
    if (index >= args.size()) return std::nullopt;
    auto json = value_to_json(args[index], cx.span);
    if (!json) return std::nullopt;
    return move_json<RecordJson>(std::move(json).value());
}

EvalResult save_file(const CallContext& cx, const std::string& path, std::string_view bytes, std::string_view prefix) {
    int err = 0;
    if (!write_file_bytes(path, bytes, err)) return runtime_err(std::string(prefix) + os_error_text(err), cx.span);
    return Value::boolean(true);
}

Value record_value(RecordJson json) { return json_to_value(move_json<nlohmann::json>(std::move(json))); }

}  // namespace tarvo::office
