// C scalars in byte buffers, union instances and struct field conversion.
#include "sys/c_values.hpp"

#include <cmath>
#include <cstring>
#include <string>

#include <fmt/core.h>

#include "runtime/numeric.hpp"
#include "stdlib/bits.hpp"
#include "sys/c_layout.hpp"

namespace tarvo {

namespace {

// Booleans count as 1 and 0, and any other value that is not a number counts as 0.
double number_of(const Value& v) {
    if (v.is_number()) return v.as_number();
    if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
    return 0.0;
}

// Little-endian: 258 written with width 2 gives bytes 2, then 1. The caller must already have
// checked that offset + width fits, because nothing is checked here.
void put_le(std::vector<uint8_t>& buffer, uint64_t offset, uint64_t bits, unsigned width) {
    for (unsigned i = 0; i < width; ++i) buffer[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

uint64_t get_le(std::span<const uint8_t> bytes, uint64_t offset, unsigned width) {
    uint64_t bits = 0;
    for (unsigned i = 0; i < width; ++i) bits |= uint64_t{bytes[offset + i]} << (8 * i);
    return bits;
}

bool is_signed_integer(CTypeKind k) {
    return k == CTypeKind::I8 || k == CTypeKind::I16 || k == CTypeKind::I32 || k == CTypeKind::I64 ||
           k == CTypeKind::Isize;
}

// How many bytes an integer or float kind takes; 0 for the other kinds.
unsigned scalar_width(CTypeKind k) {
    // Relies on the enumeration order: Void is first and Array, Struct and Union come last, so
    // Pointer, which comes before Array, still gets 8.
    if (k == CTypeKind::Void || k >= CTypeKind::Array) return 0;
    return static_cast<unsigned>(c_scalar_size(k));
}

// Decodes `width` bytes of a scalar kind.
double decode_scalar(CTypeKind k, uint64_t bits) {
    // I8 reinterprets the low byte, so 255 reads as -1; Bool and U8 fall to the default, the low
    // byte as unsigned.
    switch (k) {
        case CTypeKind::I8: return static_cast<int8_t>(static_cast<uint8_t>(bits));
        case CTypeKind::U16: return static_cast<uint16_t>(bits);
        case CTypeKind::I16: return static_cast<int16_t>(static_cast<uint16_t>(bits));
        case CTypeKind::U32: return static_cast<uint32_t>(bits);
        case CTypeKind::I32: return static_cast<int32_t>(static_cast<uint32_t>(bits));
        case CTypeKind::I64:
        case CTypeKind::Isize: return static_cast<double>(static_cast<int64_t>(bits));
        case CTypeKind::U64:
        case CTypeKind::Usize:
        // U64 values above 2^53 lose precision on their way into a double.
        case CTypeKind::Pointer: return static_cast<double>(bits);
        case CTypeKind::F32: {
            uint32_t b = static_cast<uint32_t>(bits);
            float f;
            std::memcpy(&f, &b, sizeof f);
            return f;
        }
        case CTypeKind::F64: {
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        default: return static_cast<uint8_t>(bits);
    }
}

std::optional<Value> read_at(std::span<const uint8_t> bytes, uint64_t offset, const CType& type, uint64_t& budget,
                             const CLayouts& layouts) {
    // An offset past the end reads as 0 rather than failing.
    if (offset >= bytes.size()) return Value::number(0);
    const uint64_t room = bytes.size() - offset;
    if (type.kind() == CTypeKind::Array) {
        // The budget counts array elements across the whole read, nested arrays included, and is
        // shared by reference through the recursion. Running out gives nothing, which
        // c_union_member_read reports as an error.
        if (type.count() > budget) return std::nullopt;
        budget -= type.count();
        uint64_t stride = c_type_size(type.inner(), layouts);
        // A zero stride becomes 1 so that each element still advances through the buffer.
        if (stride == 0) stride = 1;
        std::vector<Value> items;
        items.reserve(type.count());
        for (uint64_t i = 0; i < type.count(); ++i) {
            uint64_t at = saturating_add_u64(offset, saturating_mul_u64(i, stride));
            std::optional<Value> item = read_at(bytes, at, type.inner(), budget, layouts);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        return Value::list(std::move(items));
    }
    unsigned width = scalar_width(type.kind());
    // Too few bytes left, or a kind without a scalar width (void, struct, union), reads as the
    // single byte at the offset.
    if (width == 0 || room < width) return Value::number(bytes[offset]);
    uint64_t bits = get_le(bytes, offset, width);
    if (type.kind() == CTypeKind::Bool) return Value::boolean(bits != 0);
    return Value::number(decode_scalar(type.kind(), bits));
}

// The bytes of an instance's "_bytes" list: the low 8 bits of each number's
// saturating integer value, 0 for NaN and for elements that are no number.
std::vector<uint8_t> instance_bytes(const std::vector<Value>& list) {
    std::vector<uint8_t> bytes;
    bytes.reserve(list.size());
    for (const Value& v : list)
        bytes.push_back(v.is_number() ? static_cast<uint8_t>(double_to_int64_saturating(v.as_number())) : 0);
    return bytes;
}

// `bytes` points into the map it came from and is valid only while that map is not changed.
struct UnionView {
    std::string name;
    const Value* bytes;
};

// The name and byte list of a union instance.  Indexing asks only about maps
// that hold, or once held, the tag key (MapObject::may_be_c_union).
std::optional<UnionView> union_view(const ValueMap& map, const CLayouts& layouts) {
    // The atomic test lets programs that never registered a union skip both map lookups. A map
    // without a text tag or a "_bytes" list is no union instance and gives nothing.
    if (!layouts.any_union()) return std::nullopt;
    auto tag = map.find(kCUnionTagKey);
    if (tag == map.end() || !tag->second.is_text()) return std::nullopt;
    auto bytes = map.find(std::string_view("_bytes"));
    if (bytes == map.end() || !bytes->second.is_list()) return std::nullopt;
    return UnionView{std::string(tag->second.as_text()), &bytes->second};
}

}  // namespace

void store_c_scalar(std::vector<uint8_t>& buffer, uint64_t offset, const CType& type, const Value& value,
                    const CLayouts& layouts) {
    const CTypeKind k = type.kind();
    // Offsets past the end and kinds without a scalar form write nothing.
    if (offset >= buffer.size() || k == CTypeKind::Void || k == CTypeKind::Struct || k == CTypeKind::Union) return;
    const uint64_t room = buffer.size() - offset;
    if (k == CTypeKind::Array) {
        // An array stores elements up to the shorter of its count and the list's length, and bytes
        // beyond the given items keep their contents; a value that is not a list writes nothing.
        if (!value.is_list()) return;
        const std::vector<Value>& items = value.as_list();
        uint64_t stride = c_type_size(type.inner(), layouts);
        if (stride == 0) stride = 1;
        for (uint64_t i = 0; i < type.count() && i < items.size(); ++i) {
            uint64_t at = saturating_add_u64(offset, saturating_mul_u64(i, stride));
            store_c_scalar(buffer, at, type.inner(), items[i], layouts);
        }
        return;
    }
    const double x = number_of(value);
    const unsigned width = scalar_width(k);
    // A scalar that does not fit entirely is not written at all, not even in part.
    if (room < width) return;
    switch (k) {
        case CTypeKind::Bool: buffer[offset] = (x != 0 || std::isnan(x)) ? 1 : 0; return;
        case CTypeKind::F32: {
            float f = round_to_f32(x);
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            put_le(buffer, offset, bits, 4);
            return;
        }
        case CTypeKind::F64: {
            uint64_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            put_le(buffer, offset, bits, 8);
            return;
        }
        default:
            // Integers and pointers are saturated to int64, then the low `width` bytes are stored:
            // 300 as U8 stores 44, and -1 as U16 stores 255, 255.
            put_le(buffer, offset, static_cast<uint64_t>(double_to_int64_saturating(x)), width);
            return;
    }
}

std::optional<Value> read_c_value(std::span<const uint8_t> bytes, uint64_t offset, const CType& type,
                                  const CLayouts& layouts) {
    // Each call starts a fresh budget of kMaxCUnionInstanceBytes elements.
    uint64_t budget = kMaxCUnionInstanceBytes;
    return read_at(bytes, offset, type, budget, layouts);
}

EvalResult new_c_union_instance(std::string_view name, const CLayouts& layouts) {
    std::shared_ptr<const CUnionDefinition> def = layouts.find_union(name);
    // An unregistered name is an error, and so is a union larger than kMaxCUnionInstanceBytes,
    // which is checked before the byte list is allocated.
    if (!def) return Err(runtime_error_at(fmt::format("Union C '{}' belum didefinisikan", name), 1, 1));
    if (def->size > kMaxCUnionInstanceBytes)
        return Err(runtime_error_at(
            fmt::format("Union C '{}' terlalu besar untuk dibuat ({} byte, paling banyak {})", name, def->size,
                        kMaxCUnionInstanceBytes),
            1, 1));
    // The instance is a plain map. union_view later recognises it by the tag and "_bytes" alone;
    // "_ukuran_c" and "_perataan_c" carry the size and alignment, and "_bytes" holds size zeros.
    ValueMap m;
    m.insert_or_assign(std::string(kCUnionTagKey), Value::text(def->name));
    m.insert_or_assign("_ukuran_c", Value::number(static_cast<double>(def->size)));
    m.insert_or_assign("_perataan_c", Value::number(static_cast<double>(def->align)));
    m.insert_or_assign("_bytes", Value::list(std::vector<Value>(def->size, Value::number(0))));
    return Value::map(std::move(m));
}

std::optional<EvalResult> c_union_member_read(Runtime& runtime, const ValueMap& map, std::string_view field,
                                              Span span) {
    const CLayouts& layouts = c_layouts(runtime);
    std::optional<UnionView> view = union_view(map, layouts);
    // Nothing when the map is no union instance or its union has no such field.
    if (!view) return std::nullopt;
    std::optional<CType> type = layouts.union_field_type(view->name, field);
    if (!type) return std::nullopt;
    // The byte list is converted afresh on each read, since the program may have stored any values
    // in it; every field is read from offset 0.
    std::vector<uint8_t> bytes = instance_bytes(view->bytes->as_list());
    std::optional<Value> v = read_c_value(bytes, 0, *type, layouts);
    if (!v)
        return EvalResult(runtime_err(
            fmt::format("Field '{}' pada union C '{}' terlalu besar untuk dibaca", field, view->name), span));
    return EvalResult(std::move(*v));
}

bool c_union_member_write(Runtime& runtime, ValueMap& map, std::string_view field, const Value& value) {
    // An empty map cannot hold the tag, so the registry is not consulted.
    if (map.empty()) return false;
    const CLayouts& layouts = c_layouts(runtime);
    std::optional<UnionView> view = union_view(map, layouts);
    if (!view) return false;
    std::optional<CType> type = layouts.union_field_type(view->name, field);
    if (!type) return false;
    std::vector<Value>& list = view->bytes->as_list();
    std::vector<uint8_t> bytes = instance_bytes(list);
    store_c_scalar(bytes, 0, *type, value, layouts);
    // The whole normalised buffer is written back. A write therefore also turns stray elements of
    // "_bytes" into byte numbers, and bytes that the field does not cover keep their normalised
    // values.
    for (size_t i = 0; i < bytes.size() && i < list.size(); ++i) list[i] = Value::number(bytes[i]);
    return true;
}

double normalize_c_scalar(CTypeKind kind, double x) {
    const int64_t n = c_type_is_integer(kind) ? double_to_int64_saturating(x) : 0;
    switch (kind) {
        case CTypeKind::Void: return 0;
        case CTypeKind::Bool: return (x != 0 || std::isnan(x)) ? 1 : 0;
        // Integer kinds wrap to their width as a C conversion does: U8 of 257 gives 1, I8 of 200
        // gives -56, and I32 of 2^31 gives -2^31.
        case CTypeKind::U8: return static_cast<uint8_t>(n);
        case CTypeKind::I8: return static_cast<int8_t>(static_cast<uint8_t>(n));
        case CTypeKind::U16: return static_cast<uint16_t>(n);
        case CTypeKind::I16: return static_cast<int16_t>(static_cast<uint16_t>(n));
        case CTypeKind::U32: return static_cast<uint32_t>(n);
        case CTypeKind::I32: return static_cast<int32_t>(static_cast<uint32_t>(n));
        case CTypeKind::U64:
        case CTypeKind::Usize:
        // U64 of -1 gives 2^64 - 1, rounded to a double.
        case CTypeKind::Pointer: return static_cast<double>(static_cast<uint64_t>(n));
        case CTypeKind::I64:
        case CTypeKind::Isize: return static_cast<double>(n);
        case CTypeKind::F32: return round_to_f32(x);
        default: return x;
    }
}

std::optional<double> c_struct_field_number(Runtime& runtime, std::string_view struct_name, std::string_view field,
                                            double x) {
    std::optional<CFieldKind> f = c_layouts(runtime).struct_field_kind(struct_name, field);
    if (!f) return std::nullopt;
    double converted = normalize_c_scalar(f->kind, x);
    if (!f->bit_width) return converted;
    const unsigned width = *f->bit_width;
    // Widths of 64 or more need no masking, and a width of 0 holds only 0.
    if (width >= 64) return converted;
    if (width == 0) return 0.0;
    // With width 3, an assigned 9 keeps 9 & 7 = 1. An assigned 5 has bits 101 with the top bit
    // set, so on an I8 field it reads as 5 | ~7 = -3, and on a U8 field it stays 5.
    const uint64_t mask = (uint64_t{1} << width) - 1;
    const uint64_t bits = static_cast<uint64_t>(double_to_int64_saturating(converted)) & mask;
    // A signed bitfield reads its top bit as the sign, as in C.
    if (is_signed_integer(f->kind) && (bits >> (width - 1)) != 0)
        return static_cast<double>(static_cast<int64_t>(bits | ~mask));
    return static_cast<double>(bits);
}

}  // namespace tarvo
