// The value readers and the failure texts shared by every record table.
#include "office/records/record_codec.hpp"

#include <cfloat>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "office/office_text.hpp"

namespace tarvo::office::records {

// Each branch picks the float nearest to the double. NaN maps to a quiet NaN without going through
// a cast. Values inside the float range are cast directly, which is a defined conversion. Values
// past FLT_MAX but below the halfway point to the next power of two round down to ±FLT_MAX. Only
// values at or past that point become an infinity.
float to_single(double value) {
    // Below this magnitude a double rounds to a finite float; at or above it
    // the nearest float is the infinity.
    constexpr double kFirstInfinite = 0x1.ffffffp127;
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(value) <= FLT_MAX) return static_cast<float>(value);
    if (std::fabs(value) < kFirstInfinite) return value > 0 ? FLT_MAX : -FLT_MAX;
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

RecordJson single_json(float value) {
    // JSON has no NaN or infinity, so those values are written as null instead of a number.
    if (!std::isfinite(value)) return nullptr;
    return static_cast<double>(value);
}

RecordJson Codec<double>::write(double value) {
    if (!std::isfinite(value)) return nullptr;
    return value;
}

// Names the kind of a value for failure texts. Integers also carry their digits, for example
// "bilangan bulat -3", so a range failure shows the offending number. Floats go through json_shown
// so their text keeps the fraction. The default branch covers the remaining kind, a binary value.
std::string json_kind_text(const RecordJson& json) {
    switch (json.type()) {
        case RecordJson::value_t::null: return "null";
        case RecordJson::value_t::boolean: return "boolean";
        case RecordJson::value_t::string: return "teks";
        case RecordJson::value_t::array: return "larik";
        case RecordJson::value_t::object: return "objek";
        case RecordJson::value_t::number_integer:
        case RecordJson::value_t::number_unsigned: return "bilangan bulat " + json.dump();
        case RecordJson::value_t::number_float: return "bilangan " + json_shown(json);
        default: return "nilai biner";
    }
}

// -1 gives single-line output with no indentation. false keeps non-ASCII characters as they are.
// replace puts U+FFFD in place of ill-formed UTF-8 instead of throwing, so building a failure text
// cannot itself fail.
std::string json_shown(const RecordJson& json) {
    // A float keeps its fraction or exponent in the text ("1.0"), since that
    // is what made it unfit for an integer field.
    return json.dump(-1, ' ', false, RecordJson::error_handler_t::replace);
}

// Accepts an unsigned integer, or a signed integer that is not negative. Floats are refused even
// when whole, such as 1.0. For example, with max 255 the value 300 fails as "diharapkan bilangan
// bulat 0 sampai 255, didapat bilangan bulat 300".
ReadResult<uint64_t> read_unsigned(const RecordJson& json, uint64_t max) {
    const auto refuse = [&] {
        return Err(fmt::format("diharapkan bilangan bulat 0 sampai {}, didapat {}", max, json_kind_text(json)));
    };
    uint64_t value = 0;
    if (json.is_number_unsigned()) value = json.get<uint64_t>();
    else if (json.is_number_integer() && json.get<int64_t>() >= 0) value = static_cast<uint64_t>(json.get<int64_t>());
    else return refuse();
    if (value > max) return refuse();
    return value;
}

ReadResult<char32_t> char_from_json_value(const RecordJson& json) {
    if (!json.is_string()) return Err("diharapkan teks satu karakter, didapat " + json_kind_text(json));
    const auto& text = json.get_ref<const std::string&>();
    const std::u32string chars = decode_chars(text);
    // Decoding turns ill-formed bytes into U+FFFD, so a text that does not
    // encode back to itself was no well-formed single character.
    if (chars.size() != 1 || encode_chars(chars) != text)
        return Err(fmt::format("diharapkan teks berisi tepat satu karakter, didapat {}", json_shown(json)));
    // Both checks passed, so there is exactly one code point to return.
    return chars[0];
}

// Writes the code point as a one-character text, the same form char_from_json_value reads.
RecordJson scalar_json(char32_t c) { return encode_chars(std::u32string_view(&c, 1)); }

ReadResult<std::vector<float>> read_float_group(const RecordJson& json, size_t count) {
    if (!json.is_array()) return Err(fmt::format("diharapkan larik {} bilangan, didapat {}", count, json_kind_text(json)));
    // The length is checked before any item, so a wrong count is reported even when the items are
    // also wrong.
    if (json.size() != count)
        return Err(fmt::format("diharapkan larik {} bilangan, didapat {} unsur", count, json.size()));
    std::vector<float> out;
    for (const RecordJson& item : json) {
        if (!item.is_number()) return Err("diharapkan bilangan dalam larik, didapat " + json_kind_text(item));
        // Integers and floats are both accepted, then narrowed through to_single so out-of-range
        // numbers saturate or become infinities.
        out.push_back(to_single(item.get<double>()));
    }
    return out;
}

ReadResult<VariantAccess> access_variant(const RecordJson& json, std::string_view enum_name,
                                         std::span<const std::string_view> names) {
    const RecordJson* payload = nullptr;
    std::string name;
    // The string form names a unit variant and leaves payload null. The object form must have
    // exactly one member: its key is the name and its value the payload.
    if (json.is_string()) {
        name = json.get<std::string>();
    } else if (json.is_object()) {
        if (json.size() != 1)
            return Err(fmt::format("{}: objek varian harus berisi tepat satu anggota, didapat {}", enum_name, json.size()));
        name = json.begin().key();
        payload = &json.begin().value();
    } else {
        return Err(fmt::format("{}: diharapkan nama varian atau objek satu anggota, didapat {}", enum_name,
                               json_kind_text(json)));
    }
    // Linear search; the index of the first matching name is the variant index.
    for (size_t k = 0; k < names.size(); ++k)
        if (names[k] == name) return VariantAccess{k, payload};
    // The unknown name goes through json_shown, so it appears quoted and escaped on one line.
    return Err(fmt::format("{}: varian {} tidak dikenal", enum_name, json_shown(RecordJson(name))));
}

ReadResult<Unit> check_unit_payload(const VariantAccess& access, std::string_view enum_name,
                                    std::string_view variant) {
    // A missing payload (string form) and an explicit null, as in {"Name": null}, are both
    // accepted.
    if (access.payload && !access.payload->is_null())
        return Err(fmt::format("{}::{}: varian tanpa isi hanya menerima null, didapat {}", enum_name, variant,
                               json_kind_text(*access.payload)));
    return Unit{};
}

ReadResult<const RecordJson*> require_payload(const VariantAccess& access, std::string_view enum_name,
                                              std::string_view variant) {
    if (!access.payload) return Err(fmt::format("{}::{}: varian ini memerlukan isi", enum_name, variant));
    return access.payload;
}

ReadResult<const RecordJson*> require_body(const VariantAccess& access, std::string_view enum_name,
                                           std::string_view variant) {
    auto payload = require_payload(access, enum_name, variant);
    // A failure from require_payload is returned unchanged. Only a present payload is checked for
    // being an object.
    if (payload && !payload.value()->is_object())
        return Err(fmt::format("{}::{}: isi varian harus objek, didapat {}", enum_name, variant,
                               json_kind_text(*payload.value())));
    return payload;
}

std::string located(std::string_view where, std::string message) {
    // A message starting with anything other than a lowercase ASCII letter already names its type
    // and is kept as is. Bare messages, including an empty one, get the prefix. For example,
    // located("Heading.level", "diharapkan teks, ...") gives "Heading.level: diharapkan teks,
    // ...".
    if (!message.empty() && !(message[0] >= 'a' && message[0] <= 'z')) return message;
    return fmt::format("{}: {}", where, message);
}

std::string field_failure(std::string_view record_name, std::string_view field_name, std::string message) {
    return located(fmt::format("{}.{}", record_name, field_name), std::move(message));
}

ReadResult<Unit> check_record_kind(const RecordJson& json, std::string_view name, size_t field_count) {
    // The object form skips the count check, because its members are matched by name.
    if (json.is_object()) return Unit{};
    if (!json.is_array()) return Err(fmt::format("{}: diharapkan objek atau larik, didapat {}", name, json_kind_text(json)));
    // The positional array must have exactly one item per field.
    if (json.size() != field_count)
        return Err(fmt::format("{}: larik harus berisi {} unsur, didapat {}", name, field_count, json.size()));
    return Unit{};
}

}  // namespace tarvo::office::records
