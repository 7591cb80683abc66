// The schema-less protobuf encoder and decoder (see protobuf.hpp).
#include "stdlib/grpc/protobuf.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "runtime/numeric.hpp"

namespace tarvo {

namespace {

// The values are the low three bits of a field key. The decoder rejects wire types 3, 4, 6 and 7
// as unknown.
enum WireType : uint64_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

// Writes seven bits per byte, lowest group first, with the high bit set on every byte but the
// last. For example, 300 is written as 0xAC (300 & 0x7F = 0x2C, plus 0x80) and then 0x02 (300 >>
// 7).
void write_varint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// The key is the field number shifted left three bits, ORed with the wire type. For example, field
// 1 length-delimited gives (1 << 3) | 2 = 0x0A.
void write_key(std::string& out, uint64_t field, WireType type) { write_varint(out, (field << 3) | type); }

// Writes the key, then the byte count as a varint, then the raw bytes.
void write_bytes(std::string& out, uint64_t field, std::string_view bytes) {
    write_key(out, field, kLengthDelimited);
    write_varint(out, bytes.size());
    out += bytes;
}

// Declared ahead because encode_field recurses into it for nested maps and struct instances.
Result<Unit, ControlFlow> encode_message(const Value& value, std::string& out, size_t depth, Span span);

Result<Unit, ControlFlow> encode_field(uint64_t field, const Value& v, std::string& out, size_t depth, Span span) {
    switch (v.kind()) {
        case ValueKind::Boolean:
            write_key(out, field, kVarint);
            // A boolean's varint always fits in one byte, so it is written directly as 0x01 or
            // 0x00.
            out += static_cast<char>(v.as_bool() ? 1 : 0);
            break;
        case ValueKind::Angka: {
            const double x = v.as_number();
            // Whole numbers up to 2^63 in magnitude become varints of their int64 pattern. For
            // example, -1 becomes 0xFFFFFFFFFFFFFFFF, which takes nine 0xFF bytes and a final
            // 0x01. A number such as 3.5 takes the fixed64 branch.
            if (x == std::trunc(x) && std::fabs(x) <= 9223372036854775808.0) {
                write_key(out, field, kVarint);
                write_varint(out, static_cast<uint64_t>(double_to_int64_saturating(x)));
            } else {
                write_key(out, field, kFixed64);
                // The double's bit pattern is written low byte first.
                const auto bits = std::bit_cast<uint64_t>(x);
                for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
            }
            break;
        }
        case ValueKind::Teks: write_bytes(out, field, v.as_text()); break;
        case ValueKind::Daftar: {
            // A copy: displaying an element never runs language code, but the
            // list is the program's and stays untouched by this walk.
            const std::vector<Value> items = v.as_list();
            // Each element becomes its own record under the same field number. An element that is
            // itself a list or map contributes its display text, not a nested message.
            for (const Value& item : items) write_bytes(out, field, TRY(value_to_display_checked(item, span)));
            break;
        }
        case ValueKind::Kamus:
        case ValueKind::ObjekStruktur: {
            // The nested message first, since its length precedes it.
            std::string nested;
            // Passes depth + 1 so each nesting level counts toward kMaxProtobufNesting.
            TRY(encode_message(v, nested, depth + 1, span));
            write_bytes(out, field, nested);
            break;
        }
        default: break;  // nihil and the kinds without data of their own
    }
    return Unit{};
}

Result<Unit, ControlFlow> encode_message(const Value& value, std::string& out, size_t depth, Span span) {
    // Checked on entry, so a map that holds itself is refused after a bounded number of levels
    // instead of recursing without end.
    if (depth > kMaxProtobufNesting) return runtime_err("Nilai terlalu dalam untuk dienkode Protobuf", span);
    // A value that is neither a map nor a struct instance is written as field 1.
    if (!value.is_map() && !value.is_struct_instance()) return encode_field(1, value, out, depth, span);
    // Read once: the entries are copied out and sorted by their keys' bytes.
    std::vector<std::pair<std::string_view, Value>> entries;
    if (value.is_map()) {
        entries.assign(value.as_map().begin(), value.as_map().end());
    } else {
        for (const auto& [name, v] : value.as_struct_instance()) entries.emplace_back(name, v);
    }
    // Numbering follows the sorted key order, so keys "b" and "a" get a = 1 and b = 2. A value
    // that writes no bytes still uses up its number through ++field, leaving a gap.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    uint64_t field = 0;
    for (const auto& [key, v] : entries) TRY(encode_field(++field, v, out, depth, span));
    return Unit{};
}

// Assembles a little-endian value of `width` bytes. The caller must first check that pos + width
// is within `bytes`.
uint64_t read_fixed(std::string_view bytes, size_t pos, int width) {
    uint64_t bits = 0;
    for (int i = 0; i < width; ++i) bits |= uint64_t{static_cast<unsigned char>(bytes[pos + i])} << (8 * i);
    return bits;
}

}  // namespace

Result<std::string, ControlFlow> protobuf_encode_message(const Value& value, Span span) {
    std::string out;
    // Encoding starts at depth 0.
    TRY(encode_message(value, out, 0, span));
    return out;
}

Result<uint64_t, std::string> protobuf_read_varint(std::string_view bytes, size_t& pos) {
    uint64_t value = 0;
    // The first nine bytes supply 63 bits, so at most ten bytes are read.
    for (int i = 0; i < 10; ++i) {
        if (pos >= bytes.size()) return Err(std::string(" Akhir buffer tak terduga saat membaca Varint Protobuf"));
        const auto b = static_cast<unsigned char>(bytes[pos++]);
        if (i == 9) {
            // The tenth byte holds bit 63 alone.
            if (b & 0x80) return Err(std::string("Varint Protobuf melebihi 64-bit"));
            // Only bit 0 of the tenth byte is kept; its bits 1 to 6 are ignored.
            return value | (uint64_t{b & 1u} << 63);
        }
        value |= uint64_t{b & 0x7Fu} << (7 * i);
        if (!(b & 0x80)) return value;
    }
    return value;
}

Result<Value, std::string> protobuf_decode_message(std::string_view bytes, std::span<const std::string> names) {
    ValueMap fields;
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Input that ends in the middle of a key is reported as the varint's end-of-buffer error.
        const uint64_t key = TRY(protobuf_read_varint(bytes, pos));
        const uint64_t number = key >> 3;
        const uint64_t wire_type = key & 7;
        Value value;
        switch (wire_type) {
            case kVarint:
                // Casting through int64 turns the encoder's negative patterns back into negatives.
                // For example, the ten-byte -1 decodes to -1, not 2^64 - 1.
                value = Value::number(static_cast<double>(static_cast<int64_t>(TRY(protobuf_read_varint(bytes, pos)))));
                break;
            case kFixed64:
                // pos never passes bytes.size() here, so the subtraction cannot wrap.
                if (bytes.size() - pos < 8)
                    return Err(std::string("Buffer Protobuf kurang dari 8 byte untuk wire type 1 (64-bit)"));
                value = Value::number(std::bit_cast<double>(read_fixed(bytes, pos, 8)));
                pos += 8;
                break;
            case kLengthDelimited: {
                const uint64_t length = TRY(protobuf_read_varint(bytes, pos));
                // Compared against the bytes remaining rather than pos + length, which could
                // overflow for a huge declared length.
                if (length > bytes.size() - pos)
                    return Err(std::string("Buffer Protobuf terpotong pada field length-delimited"));
                const std::string_view data = bytes.substr(pos, length);
                pos += length;
                // Any payload that is valid UTF-8 becomes text, including a nested message whose
                // bytes happen to be valid.
                if (utf8_is_valid(data)) {
                    value = Value::text(data);
                } else {
                    std::vector<Value> list;
                    list.reserve(data.size());
                    for (unsigned char b : data) list.push_back(Value::number(b));
                    value = Value::list(std::move(list));
                }
                break;
            }
            case kFixed32:
                if (bytes.size() - pos < 4)
                    return Err(std::string("Buffer Protobuf kurang dari 4 byte untuk wire type 5 (32-bit)"));
                // The 32-bit float is widened to the double that angka holds.
                value = Value::number(std::bit_cast<float>(static_cast<uint32_t>(read_fixed(bytes, pos, 4))));
                pos += 4;
                break;
            default: return Err(fmt::format("Wire type Protobuf tidak dikenal: {}", wire_type));
        }
        // names[0] names field 1. Field number 0, or a number past the end of the list, falls back
        // to "field_N".
        std::string name = number >= 1 && number <= names.size() ? names[number - 1] : fmt::format("field_{}", number);
        // Stores a copy under the decimal key first, so the value can then be moved into the named
        // entry.
        fields.insert_or_assign(fmt::format("{}", number), value);
        fields.insert_or_assign(std::move(name), std::move(value));
    }
    return Value::map(std::move(fields));
}

}  // namespace tarvo
