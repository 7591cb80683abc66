// The codec of the office records: every record crosses between the builtins,
// the office bridge and Tarvo programs as a JSON value of one form, so a record
// is described once as a table of its fields (name, member, reader, writer)
// and one engine reads and writes every table.
//
// Reading takes an object (members in any order, foreign members skipped, the
// first failing value ends the read, then the first missing required field in
// declared order is named) or a positional array of exactly one item per
// field.  Writing gives an object with every field in declared order and never
// fails.  A failure is one line of text that names where it happened
// ("DocxHeading.level: ...") and what was wrong.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>
#include <tsl/ordered_map.h>

#include "base/result.hpp"

namespace tarvo::office {

using RecordJson = nlohmann::ordered_json;

template <typename T>
using ReadResult = Result<T, std::string>;

// A map keyed by text.  Kept in insertion order so that a record read and
// written back lists its entries as it got them; the order means nothing.
template <typename T>
using TextMap = tsl::ordered_map<std::string, T>;

namespace records {

// --- single values --------------------------------------------------------------------------------

// The nearest float: beyond the float range gives an infinity of the same
// sign, never an out-of-range conversion.
float to_single(double value);
// The float's exact value as a JSON number; null when it is not finite.
RecordJson single_json(float value);

// "teks", "bilangan bulat", "larik" ...: the kind of a JSON value as the
// failures name it.
std::string json_kind_text(const RecordJson& json);
// The text of a name or a number inside a failure, quoted and escaped so that
// the failure stays on one line.
std::string json_shown(const RecordJson& json);

ReadResult<uint64_t> read_unsigned(const RecordJson& json, uint64_t max);
ReadResult<char32_t> char_from_json_value(const RecordJson& json);
RecordJson scalar_json(char32_t c);

// Each codec has read (JSON in, value or failure out) and write (never
// fails).
template <typename T, typename = void>
struct Codec;

template <>
struct Codec<std::string> {
    static ReadResult<std::string> read(const RecordJson& json) {
        if (json.is_string()) return json.get<std::string>();
        return Err("diharapkan teks, didapat " + json_kind_text(json));
    }
    static RecordJson write(const std::string& value) { return value; }
};

template <>
struct Codec<bool> {
    static ReadResult<bool> read(const RecordJson& json) {
        if (json.is_boolean()) return json.get<bool>();
        return Err("diharapkan boolean, didapat " + json_kind_text(json));
    }
    static RecordJson write(bool value) { return value; }
};

template <>
struct Codec<float> {
    static ReadResult<float> read(const RecordJson& json) {
        if (json.is_number()) return to_single(json.get<double>());
        return Err("diharapkan bilangan, didapat " + json_kind_text(json));
    }
    static RecordJson write(float value) { return single_json(value); }
};

template <>
struct Codec<double> {
    static ReadResult<double> read(const RecordJson& json) {
        if (json.is_number()) return json.get<double>();
        return Err("diharapkan bilangan, didapat " + json_kind_text(json));
    }
    static RecordJson write(double value);
};

template <typename U>
struct Codec<U, std::enable_if_t<std::is_same_v<U, uint8_t> || std::is_same_v<U, uint32_t> || std::is_same_v<U, uint64_t>>> {
    static ReadResult<U> read(const RecordJson& json) {
        auto value = read_unsigned(json, UINT64_C(0xFFFFFFFFFFFFFFFF) >> (64 - 8 * sizeof(U)));
        if (!value) return Err(value.release_error());
        return static_cast<U>(value.value());
    }
    static RecordJson write(U value) { return static_cast<uint64_t>(value); }
};

template <>
struct Codec<char32_t> {
    static ReadResult<char32_t> read(const RecordJson& json) { return char_from_json_value(json); }
    static RecordJson write(char32_t value) { return scalar_json(value); }
};

// Missing or null: unset.
template <typename T>
struct Codec<std::optional<T>> {
    static ReadResult<std::optional<T>> read(const RecordJson& json) {
        if (json.is_null()) return std::optional<T>{};
        auto value = Codec<T>::read(json);
        if (!value) return Err(value.release_error());
        return std::optional<T>{value.release_value()};
    }
    static RecordJson write(const std::optional<T>& value) { return value ? Codec<T>::write(*value) : RecordJson(); }
};

template <typename T>
struct Codec<std::vector<T>> {
    static ReadResult<std::vector<T>> read(const RecordJson& json) {
        if (!json.is_array()) return Err("diharapkan larik, didapat " + json_kind_text(json));
        std::vector<T> out;
        out.reserve(json.size());
        for (const RecordJson& item : json) {
            auto value = Codec<T>::read(item);
            if (!value) return Err(value.release_error());
            out.push_back(value.release_value());
        }
        return out;
    }
    static RecordJson write(const std::vector<T>& values) {
        RecordJson out = RecordJson::array();
        out.get_ref<RecordJson::array_t&>().reserve(values.size());
        for (const T& value : values) out.push_back(Codec<T>::write(value));
        return out;
    }
};

// The member names become the keys unchanged.
template <typename T>
struct Codec<TextMap<T>> {
    static ReadResult<TextMap<T>> read(const RecordJson& json) {
        if (!json.is_object()) return Err("diharapkan objek, didapat " + json_kind_text(json));
        TextMap<T> out;
        for (const auto& [key, item] : json.items()) {
            auto value = Codec<T>::read(item);
            if (!value) return Err(value.release_error());
            out.insert_or_assign(key, value.release_value());
        }
        return out;
    }
    static RecordJson write(const TextMap<T>& map) {
        RecordJson out = RecordJson::object();
        for (const auto& [key, value] : map) out[key] = Codec<T>::write(value);
        return out;
    }
};

// Fixed groups of floats (a colour, a point, a rectangle): an array of
// exactly N numbers.
ReadResult<std::vector<float>> read_float_group(const RecordJson& json, size_t count);

template <size_t N>
struct Codec<std::array<float, N>> {
    static ReadResult<std::array<float, N>> read(const RecordJson& json) {
        auto values = read_float_group(json, N);
        if (!values) return Err(values.release_error());
        std::array<float, N> out{};
        for (size_t k = 0; k < N; ++k) out[k] = values.value()[k];
        return out;
    }
    static RecordJson write(const std::array<float, N>& values) {
        RecordJson out = RecordJson::array();
        for (float v : values) out.push_back(single_json(v));
        return out;
    }
};

template <>
struct Codec<std::pair<float, float>> {
    static ReadResult<std::pair<float, float>> read(const RecordJson& json) {
        auto values = read_float_group(json, 2);
        if (!values) return Err(values.release_error());
        return std::pair<float, float>{values.value()[0], values.value()[1]};
    }
    static RecordJson write(const std::pair<float, float>& point) {
        return RecordJson::array({single_json(point.first), single_json(point.second)});
    }
};

// --- enumerations ---------------------------------------------------------------------------------

// The variant named by a string, or by the one member of an object together
// with that member's value (absent for a string).
struct VariantAccess {
    size_t index = 0;
    const RecordJson* payload = nullptr;
};
ReadResult<VariantAccess> access_variant(const RecordJson& json, std::string_view enum_name,
                                         std::span<const std::string_view> names);
// A variant without content: no payload, or null.
ReadResult<Unit> check_unit_payload(const VariantAccess& access, std::string_view enum_name,
                                    std::string_view variant);
// A variant with content needs its payload; one with named fields needs an
// object there.
ReadResult<const RecordJson*> require_payload(const VariantAccess& access, std::string_view enum_name,
                                              std::string_view variant);
ReadResult<const RecordJson*> require_body(const VariantAccess& access, std::string_view enum_name,
                                           std::string_view variant);
// Prefixes a failure that does not yet say where it happened.  The failures
// of single values and of a list's or map's own kind are bare ("diharapkan
// teks, ..."); those of records and enumerations start with the name of the
// type ("Heading.level: ...", "ChangeType: ..."), so the first letter tells.
std::string located(std::string_view where, std::string message);

// The one unnamed value of a variant, read as T.
template <typename T>
ReadResult<T> read_payload(const VariantAccess& access, std::string_view enum_name, std::string_view variant) {
    auto payload = require_payload(access, enum_name, variant);
    if (!payload) return Err(payload.release_error());
    auto value = Codec<T>::read(*payload.value());
    if (!value) {
        std::string where{enum_name};
        where.append("::").append(variant);
        return Err(located(where, value.release_error()));
    }
    return value;
}

// Enumerations whose variants carry nothing: specialise EnumNames with kName
// and kVariants (in the enum's order, the enum's values 0, 1, 2 ...).
template <typename E>
struct EnumNames;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::kVariants; };

template <NamedEnum E>
struct Codec<E> {
    static ReadResult<E> read(const RecordJson& json) {
        constexpr std::string_view kName = EnumNames<E>::kName;
        auto access = access_variant(json, kName, EnumNames<E>::kVariants);
        if (!access) return Err(access.release_error());
        const size_t index = access.value().index;
        auto unit = check_unit_payload(access.value(), kName, EnumNames<E>::kVariants[index]);
        if (!unit) return Err(unit.release_error());
        return static_cast<E>(index);
    }
    static RecordJson write(E value) { return EnumNames<E>::kVariants[static_cast<size_t>(value)]; }
};

// --- records --------------------------------------------------------------------------------------

template <typename R>
struct Field {
    std::string_view name;
    bool required;
    ReadResult<Unit> (*read)(const RecordJson& json, R& record);
    RecordJson (*write)(const R& record);
};

template <typename M>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
    using Record = R;
    using Type = T;
};

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <auto Member, typename C>
ReadResult<Unit> read_member(const RecordJson& json, typename MemberOf<decltype(Member)>::Record& record) {
    auto value = C::read(json);
    if (!value) return Err(value.release_error());
    record.*Member = value.release_value();
    return Unit{};
}

// The failure of one field, located at "Record.field" unless it already says
// where it happened.
std::string field_failure(std::string_view record_name, std::string_view field_name, std::string message);

template <auto Member, typename C>
RecordJson write_member(const typename MemberOf<decltype(Member)>::Record& record) {
    return C::write(record.*Member);
}

// One row of a table: the field's name and member; optional members may be
// missing, every other one is required.  C reads and writes the member.
template <auto Member, typename C = Codec<typename MemberOf<decltype(Member)>::Type>>
constexpr Field<typename MemberOf<decltype(Member)>::Record> field(std::string_view name) {
    using T = typename MemberOf<decltype(Member)>::Type;
    return {name, !kIsOptional<T>, &read_member<Member, C>, &write_member<Member, C>};
}

// Reads an object member by member, then checks the required fields (a
// table has at most 64 rows: one bit each marks the fields met).
template <typename R>
ReadResult<R> read_record_object(const RecordJson& json, std::string_view name, std::span<const Field<R>> fields) {
    R record{};
    uint64_t seen = 0;
    for (const auto& [key, value] : json.items()) {
        for (size_t k = 0; k < fields.size(); ++k) {
            if (fields[k].name != key) continue;
            auto read = fields[k].read(value, record);
            if (!read) return Err(field_failure(name, key, read.release_error()));
            seen |= uint64_t{1} << k;
            break;
        }
    }
    for (size_t k = 0; k < fields.size(); ++k)
        if (fields[k].required && !(seen & (uint64_t{1} << k)))
            return Err(std::string(name) + ": kolom `" + std::string(fields[k].name) + "` tidak ada");
    return record;
}

ReadResult<Unit> check_record_kind(const RecordJson& json, std::string_view name, size_t field_count);

// A record in its own right: the object form or the positional array.
template <typename R>
ReadResult<R> read_record(const RecordJson& json, std::string_view name, std::span<const Field<R>> fields) {
    auto kind = check_record_kind(json, name, fields.size());
    if (!kind) return Err(kind.release_error());
    if (json.is_object()) return read_record_object(json, name, fields);
    R record{};
    for (size_t k = 0; k < fields.size(); ++k) {
        auto read = fields[k].read(json[k], record);
        if (!read) return Err(field_failure(name, fields[k].name, read.release_error()));
    }
    return record;
}

template <typename R>
RecordJson write_record(const R& record, std::span<const Field<R>> fields) {
    // A table's names are distinct, so members are appended without the
    // object's search for an existing key.
    RecordJson out = RecordJson::object();
    auto& members = out.get_ref<RecordJson::object_t&>();
    members.reserve(fields.size());
    for (const Field<R>& f : fields) members.emplace_back(std::string(f.name), f.write(record));
    return out;
}

// A record whose reader and writer are functions of their own (the nested
// records of another record's table).
template <typename R, ReadResult<R> (*Read)(const RecordJson&), RecordJson (*Write)(const R&)>
struct FunctionCodec {
    static ReadResult<R> read(const RecordJson& json) { return Read(json); }
    static RecordJson write(const R& record) { return Write(record); }
};

// The enum bodies of std::variant types whose alternatives are either empty
// (written by name) or records with a table of named fields (written as
// {"Name": {fields}}, read from that object form only).  Specialise
// VariantNames<V> with kName and kVariants, and BodyFields<Alt> with kFields
// for each alternative with fields.
template <typename V>
struct VariantNames;
template <typename A>
struct BodyFields;

template <typename V, size_t I = 0>
ReadResult<V> read_variant_alternative(const VariantAccess& access, std::string_view enum_name) {
    using Alt = std::variant_alternative_t<I, V>;
    if (access.index != I) {
        if constexpr (I + 1 < std::variant_size_v<V>) return read_variant_alternative<V, I + 1>(access, enum_name);
        else return Err(std::string("varian tidak dikenal"));
    } else {
        const std::string_view variant = VariantNames<V>::kVariants[I];
        if constexpr (std::is_empty_v<Alt>) {
            auto unit = check_unit_payload(access, enum_name, variant);
            if (!unit) return Err(unit.release_error());
            return V{std::in_place_index<I>};
        } else {
            auto body = require_body(access, enum_name, variant);
            if (!body) return Err(body.release_error());
            auto record = read_record_object<Alt>(*body.value(), variant, BodyFields<Alt>::kFields);
            if (!record) return Err(record.release_error());
            return V{std::in_place_index<I>, record.release_value()};
        }
    }
}

template <typename V>
struct VariantCodec {
    static ReadResult<V> read(const RecordJson& json) {
        auto access = access_variant(json, VariantNames<V>::kName, VariantNames<V>::kVariants);
        if (!access) return Err(access.release_error());
        return read_variant_alternative<V>(access.value(), VariantNames<V>::kName);
    }
    static RecordJson write(const V& value) {
        return std::visit(
            [&](const auto& alt) -> RecordJson {
                using Alt = std::decay_t<decltype(alt)>;
                const std::string_view variant = VariantNames<V>::kVariants[value.index()];
                if constexpr (std::is_empty_v<Alt>) {
                    return variant;
                } else {
                    RecordJson out = RecordJson::object();
                    out.emplace(variant, write_record<Alt>(alt, BodyFields<Alt>::kFields));
                    return out;
                }
            },
            value);
    }
};

}  // namespace records
}  // namespace tarvo::office
