// C type texts, sizes and alignments.
//
// The reader tries its rules in a fixed order (pointer, "[T; N]", "T[N]",
// keywords, registered names) and falls back to `I32` for anything else, so a
// type text never fails.  Arrays nest shallowly whatever the text: the element
// of "[T; N]" holds no ";" and that of "T[N]" no "[", so neither can nest
// another array of its own form.  Pointer levels written apart ("* * * int")
// each take one level of the reader; past `kMaxPointerDepth` of them the
// pointee is left as `void`, so a hostile text cannot exhaust the stack (a
// pointer is 8 bytes whatever it points to).
#include "sys/c_types.hpp"

#include <array>
#include <utility>

#include "sys/c_layout.hpp"

namespace tarvo {

// A deep copy: the pointee or element chain is copied level by level, so two CTypes never share an
// inner node.
CType::CType(const CType& o)
    : kind_(o.kind_), count_(o.count_), name_(o.name_), inner_(o.inner_ ? std::make_unique<CType>(*o.inner_) : nullptr) {}

// The full copy is built before move-assignment frees the old inner node, so `t = t.inner()`
// works: the source is copied out before its owner releases it.
CType& CType::operator=(const CType& o) {
    if (this != &o) *this = CType(o);
    return *this;
}

CType CType::pointer_to(CType pointee) {
    CType t(CTypeKind::Pointer);
    t.inner_ = std::make_unique<CType>(std::move(pointee));
    return t;
}

CType CType::array_of(uint64_t count, CType element) {
    CType t(CTypeKind::Array);
    t.count_ = count;
    t.inner_ = std::make_unique<CType>(std::move(element));
    return t;
}

CType CType::struct_named(std::string name) {
    CType t(CTypeKind::Struct);
    t.name_ = std::move(name);
    return t;
}

CType CType::union_named(std::string name) {
    CType t(CTypeKind::Union);
    t.name_ = std::move(name);
    return t;
}

// Returns a view into `text`, so it is valid only while `text` is; input made only of white space
// gives an empty view.
std::string_view trim_c_text(std::string_view text) noexcept {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// "+12" gives 12, and "+", "-1" and " 1" give nothing. The overflow test keeps value * 10 + digit
// within 2^64 - 1: "18446744073709551615" passes, and raising its last digit by one fails.
std::optional<uint64_t> parse_decimal_u64(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

uint64_t saturating_mul_u64(uint64_t a, uint64_t b) noexcept {
    uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

uint64_t saturating_add_u64(uint64_t a, uint64_t b) noexcept {
    uint64_t r;
    return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}

// Pointer counts here, so normalize_c_scalar converts it as an unsigned 64-bit integer; Bool and
// the float kinds do not.
bool c_type_is_integer(CTypeKind k) noexcept {
    switch (k) {
        case CTypeKind::U8:
        case CTypeKind::I8:
        case CTypeKind::U16:
        case CTypeKind::I16:
        case CTypeKind::U32:
        case CTypeKind::I32:
        case CTypeKind::U64:
        case CTypeKind::I64:
        case CTypeKind::Usize:
        case CTypeKind::Isize:
        case CTypeKind::Pointer: return true;
        default: return false;
    }
}

namespace {

struct Keyword {
    std::string_view text;
    CTypeKind kind;
};

// Each entry is matched against the whole trimmed text, by case and with exactly one space between
// words, so "unsigned  int" ends as I32 unless a struct or union has that name. "long" is 64 bits,
// as in the LP64 model.
constexpr std::array kKeywords{
    Keyword{"void", CTypeKind::Void},          Keyword{"kosong", CTypeKind::Void},
    Keyword{"bool", CTypeKind::Bool},          Keyword{"_Bool", CTypeKind::Bool},
    Keyword{"boolean", CTypeKind::Bool},       Keyword{"u8", CTypeKind::U8},
    Keyword{"byte", CTypeKind::U8},            Keyword{"uint8_t", CTypeKind::U8},
    Keyword{"unsigned char", CTypeKind::U8},   Keyword{"i8", CTypeKind::I8},
    Keyword{"char", CTypeKind::I8},            Keyword{"int8_t", CTypeKind::I8},
    Keyword{"signed char", CTypeKind::I8},     Keyword{"u16", CTypeKind::U16},
    Keyword{"ushort", CTypeKind::U16},         Keyword{"uint16_t", CTypeKind::U16},
    Keyword{"unsigned short", CTypeKind::U16}, Keyword{"i16", CTypeKind::I16},
    Keyword{"short", CTypeKind::I16},          Keyword{"int16_t", CTypeKind::I16},
    Keyword{"u32", CTypeKind::U32},            Keyword{"uint", CTypeKind::U32},
    Keyword{"uint32_t", CTypeKind::U32},       Keyword{"unsigned int", CTypeKind::U32},
    Keyword{"i32", CTypeKind::I32},            Keyword{"int", CTypeKind::I32},
    Keyword{"int32_t", CTypeKind::I32},        Keyword{"u64", CTypeKind::U64},
    Keyword{"ulong", CTypeKind::U64},          Keyword{"uint64_t", CTypeKind::U64},
    Keyword{"unsigned long", CTypeKind::U64},  Keyword{"unsigned long long", CTypeKind::U64},
    Keyword{"i64", CTypeKind::I64},            Keyword{"long", CTypeKind::I64},
    Keyword{"int64_t", CTypeKind::I64},        Keyword{"long long", CTypeKind::I64},
    Keyword{"angka_bulat", CTypeKind::I64},    Keyword{"usize", CTypeKind::Usize},
    Keyword{"size_t", CTypeKind::Usize},       Keyword{"uintptr_t", CTypeKind::Usize},
    Keyword{"isize", CTypeKind::Isize},        Keyword{"ssize_t", CTypeKind::Isize},
    Keyword{"intptr_t", CTypeKind::Isize},     Keyword{"ptrdiff_t", CTypeKind::Isize},
    Keyword{"f32", CTypeKind::F32},            Keyword{"float", CTypeKind::F32},
    Keyword{"f64", CTypeKind::F64},            Keyword{"double", CTypeKind::F64},
    Keyword{"angka", CTypeKind::F64},          Keyword{"Angka", CTypeKind::F64},
    Keyword{"desimal", CTypeKind::F64},
};

// Far beyond any real declaration.
constexpr unsigned kMaxPointerDepth = 256;

// Declared ahead because the pointer and array rules call back into it.
CType parse_text(std::string_view text, unsigned depth, const CLayouts& layouts);

// Adjacent stars at either end form a single level: "char**" strips to "char" and gives one
// pointer to U8. Stars separated by spaces each recurse: "* * int" strips one star, leaves "* int"
// and gives a pointer to a pointer to I32.
CType parse_pointer(std::string_view text, unsigned depth, const CLayouts& layouts) {
    while (!text.empty() && text.front() == '*') text.remove_prefix(1);
    while (!text.empty() && text.back() == '*') text.remove_suffix(1);
    std::string_view rest = trim_c_text(text);
    // A bare run of stars, void, char and const char all point at U8.
    if (rest.empty() || rest == "void" || rest == "char" || rest == "const char")
        return CType::pointer_to(CTypeKind::U8);
    // Recursion stops here; the result is still 8 bytes, because a pointer's size never depends on
    // its pointee.
    if (depth >= kMaxPointerDepth) return CType::pointer_to(CTypeKind::Void);
    return CType::pointer_to(parse_text(rest, depth + 1, layouts));
}

CType parse_text(std::string_view text, unsigned depth, const CLayouts& layouts) {
    text = trim_c_text(text);
    // Pointers are tried first, so "int[4]*" is a pointer to an array, not an array.
    if (!text.empty() && (text.front() == '*' || text.back() == '*')) return parse_pointer(text, depth, layouts);

    // [T; N]
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        std::string_view inside = text.substr(1, text.size() - 2);
        // The first ';' splits element and count, and the element is parsed at the same depth:
        // "[int[4]; 2]" gives 2 arrays of 4 I32. A count that is not a decimal number becomes 1,
        // so "[u8; n]" is a one-element array.
        size_t semicolon = inside.find(';');
        if (semicolon != std::string_view::npos) {
            CType element = parse_text(inside.substr(0, semicolon), depth, layouts);
            uint64_t count = parse_decimal_u64(trim_c_text(inside.substr(semicolon + 1))).value_or(1);
            return CType::array_of(count, std::move(element));
        }
    }

    // T[N]
    size_t open = text.find('[');
    // The text between the first '[' and the closing ']' must be all digits: "int[4]" matches,
    // while "int[]" and "int[2][3]" do not and end as I32 unless registered under that name.
    if (open != std::string_view::npos && open + 1 < text.size() && text.back() == ']') {
        std::string_view count_text = trim_c_text(text.substr(open + 1, text.size() - open - 2));
        if (std::optional<uint64_t> count = parse_decimal_u64(count_text))
            return CType::array_of(*count, parse_text(text.substr(0, open), depth, layouts));
    }

    // A linear scan of the keyword table; the first exact match decides.
    for (const Keyword& k : kKeywords)
        if (k.text == text) return k.kind;
    if (text == "ptr" || text == "pointer") return CType::pointer_to(CTypeKind::Void);

    // Struct is tried before union, so a name registered as both reads as a struct. Both lookups
    // take the registry's lock, so the reader must not be called while that lock is held.
    if (layouts.find_struct(text)) return CType::struct_named(std::string(text));
    if (layouts.find_union(text)) return CType::union_named(std::string(text));
    return CTypeKind::I32;
}

}  // namespace

CType parse_c_type(std::string_view text, const CLayouts& layouts) { return parse_text(text, 0, layouts); }

// Aggregates and Void report 0 here; the return after the switch covers values outside the
// enumeration.
uint64_t c_scalar_size(CTypeKind k) noexcept {
    switch (k) {
        case CTypeKind::Bool:
        case CTypeKind::U8:
        case CTypeKind::I8: return 1;
        case CTypeKind::U16:
        case CTypeKind::I16: return 2;
        case CTypeKind::U32:
        case CTypeKind::I32:
        case CTypeKind::F32: return 4;
        case CTypeKind::U64:
        case CTypeKind::I64:
        case CTypeKind::Usize:
        case CTypeKind::Isize:
        case CTypeKind::F64:
        case CTypeKind::Pointer: return 8;
        case CTypeKind::Void:
        case CTypeKind::Array:
        case CTypeKind::Struct:
        case CTypeKind::Union: return 0;
    }
    return 0;
}

uint64_t c_type_size(const CType& t, const CLayouts& layouts) {
    switch (t.kind()) {
        // Nested arrays multiply through: "[int[4]; 2]" is 2 * (4 * 4) = 32 bytes, and huge counts
        // saturate instead of wrapping.
        case CTypeKind::Array: return saturating_mul_u64(t.count(), c_type_size(t.inner(), layouts));
        case CTypeKind::Struct: {
            auto layout = layouts.find_struct(t.name());
            // An unknown name is 8 bytes, matching the alignment of 8 that c_type_align gives it.
            return layout ? layout->size : 8;
        }
        case CTypeKind::Union: {
            auto def = layouts.find_union(t.name());
            return def ? def->size : 8;
        }
        default: return c_scalar_size(t.kind());
    }
}

uint64_t c_type_align(const CType& t, const CLayouts& layouts) {
    switch (t.kind()) {
        // An array aligns as its element, whatever its count.
        case CTypeKind::Array: return c_type_align(t.inner(), layouts);
        case CTypeKind::Struct: {
            auto layout = layouts.find_struct(t.name());
            return layout ? layout->align : 8;
        }
        case CTypeKind::Union: {
            auto def = layouts.find_union(t.name());
            return def ? def->align : 8;
        }
        // Void has size 0 but alignment 1, so no alignment computed here is ever 0, which round_up
        // depends on.
        case CTypeKind::Void: return 1;
        // Scalars align to their own size: bool 1, i16 2, f32 4, u64 and pointers 8.
        default: return c_scalar_size(t.kind());
    }
}

}  // namespace tarvo
