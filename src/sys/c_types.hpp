// The system's model of C data types: the `CType` descriptor, the reader of C
// type texts (the ones Tarvo programs write, "i32", "char*", "[u8; 16]", and
// the ones C declarations use, "unsigned int", "int[4]"), and the sizes and
// alignments of a 64-bit C ABI.
//
// A `CType` naming a struct or a union holds only the name: its size and
// alignment are looked up in the layouts of the caller's runtime
// (sys/c_layout.hpp) each time they are asked for, so they follow the
// current entry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

class CLayouts;  // sys/c_layout.hpp

// The 18 variants, in the order of their codes (0 .. 17).
enum class CTypeKind : uint8_t {
    Void,
    Bool,
    U8,
    I8,
    U16,
    I16,
    U32,
    I32,
    U64,
    I64,
    Usize,
    Isize,
    F32,
    F64,
    Pointer,
    Array,
    Struct,
    Union,
};

// A C type.  A plain value: copying it copies its pointee or element.
class CType {
public:
    CType() = default;
    CType(CTypeKind kind) : kind_(kind) {}  // NOLINT: scalars convert implicitly
    CType(const CType& o);
    CType(CType&&) noexcept = default;
    CType& operator=(const CType& o);
    CType& operator=(CType&&) noexcept = default;
    ~CType() = default;

    static CType pointer_to(CType pointee);
    static CType array_of(uint64_t count, CType element);
    static CType struct_named(std::string name);
    static CType union_named(std::string name);

    CTypeKind kind() const noexcept { return kind_; }
    // Pointer: the pointee; Array: the element.  Only for those two kinds.
    const CType& inner() const noexcept { return *inner_; }
    // Array: the element count.
    uint64_t count() const noexcept { return count_; }
    // Struct and Union: the registered name.
    const std::string& name() const noexcept { return name_; }

private:
    CTypeKind kind_ = CTypeKind::Void;
    uint64_t count_ = 0;
    std::string name_;
    std::unique_ptr<CType> inner_;
};

// Reads a type text; never fails: what it does not recognise is `I32`.  A
// name that `layouts` knows is that struct or union.
CType parse_c_type(std::string_view text, const CLayouts& layouts);

// Size and alignment in bytes by the 64-bit C ABI.  Arrays multiply
// (saturating at 2^64 - 1); structs and unions that `layouts` knows give their
// layout's numbers, unknown names 8 and 8.
uint64_t c_type_size(const CType& t, const CLayouts& layouts);
uint64_t c_type_align(const CType& t, const CLayouts& layouts);
// The size of a kind that names no array, struct or union (0 for those).
uint64_t c_scalar_size(CTypeKind k) noexcept;

// The kinds stored as a machine integer (U8 .. Isize and Pointer).
bool c_type_is_integer(CTypeKind k) noexcept;

// A decimal unsigned 64-bit number: an optional leading "+", then one or more
// digits and nothing else; nothing when the text is not such a number or
// overflows.
std::optional<uint64_t> parse_decimal_u64(std::string_view text) noexcept;

// The text without leading and trailing ASCII white space.
std::string_view trim_c_text(std::string_view text) noexcept;

// a * b and a + b, saturating at 2^64 - 1.
uint64_t saturating_mul_u64(uint64_t a, uint64_t b) noexcept;
uint64_t saturating_add_u64(uint64_t a, uint64_t b) noexcept;

}  // namespace tarvo
