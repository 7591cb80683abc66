// VmValue: the value of the register VM, independent of the interpreter's
// Value.  Registers, constant pools and results hold it.
//
// Layout (16 bytes, checked below):
//   byte 0      VmTag, whose numbers are part of the instruction set
//               (GuardType compares a register's tag with an operand)
//   bytes 1..7  padding
//   bytes 8..15 payload: bool, int64 (Int), double (Float), or VmObject*
//               for every kind from Decimal on (tag >= 4).
//
// Heap kinds carry a plain, non-atomic reference count: a VM belongs to one
// thread.  Texts, bytes and decimals never change once made, so sharing them
// is the same as copying them.  Arrays and maps are shared by reference, as
// the language's lists and maps are: a copy of the value is another handle to
// the same container.
//
// Int is kept within +-2^53, where every integer is also an exact double: the
// language's numbers are doubles, and within that range integer and double
// arithmetic agree.  A result beyond it becomes the Float of the double
// computation (vm_number_int).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "compiler/decimal.hpp"

namespace tarvo {

enum class VmTag : uint8_t { Nil = 0, Bool = 1, Int = 2, Float = 3, Decimal = 4, String = 5, Bytes = 6, Array = 7, Map = 8 };

inline constexpr int64_t kVmIntLimit = int64_t{1} << 53;

struct VmObject {
    uint32_t refs = 1;
    VmTag tag;
    explicit VmObject(VmTag t) : tag(t) {}
};

class VmValue;
struct VmString;
struct VmBytes;
struct VmArray;
struct VmMap;
struct VmDecimalBox;

// Frees an object whose count reached zero.  Nested containers are taken
// apart iteratively, so a deeply nested array cannot exhaust the stack.
void vm_release(VmObject* obj) noexcept;

class VmValue {
public:
    VmValue() noexcept : tag_(VmTag::Nil) { u_.bits = 0; }
    VmValue(const VmValue& o) noexcept : tag_(o.tag_), u_(o.u_) {
        if (heap()) ++u_.obj->refs;
    }
    VmValue(VmValue&& o) noexcept : tag_(o.tag_), u_(o.u_) {
        o.tag_ = VmTag::Nil;
        o.u_.bits = 0;
    }
    VmValue& operator=(const VmValue& o) noexcept {
        if (this != &o) {
            if (o.heap()) ++o.u_.obj->refs;
            VmValue old(std::move(*this));
            tag_ = o.tag_;
            u_ = o.u_;
        }
        return *this;
    }
    VmValue& operator=(VmValue&& o) noexcept {
        if (this != &o) {
            VmValue old(std::move(*this));
            tag_ = o.tag_;
            u_ = o.u_;
            o.tag_ = VmTag::Nil;
            o.u_.bits = 0;
        }
        return *this;
    }
    ~VmValue() {
        if (heap() && --u_.obj->refs == 0) vm_release(u_.obj);
    }

    static VmValue nil() noexcept { return VmValue(); }
    static VmValue boolean(bool b) noexcept {
        VmValue v;
        v.tag_ = VmTag::Bool;
        v.u_.b = b;
        return v;
    }
    // An exact integer; the caller keeps it within +-kVmIntLimit.
    static VmValue integer(int64_t i) noexcept {
        VmValue v;
        v.tag_ = VmTag::Int;
        v.u_.i = i;
        return v;
    }
    static VmValue floating(double d) noexcept {
        VmValue v;
        v.tag_ = VmTag::Float;
        v.u_.f = d;
        return v;
    }
    static VmValue decimal(Desimal d);
    static VmValue string(std::string s);
    static VmValue bytes(std::vector<uint8_t> b);
    static VmValue array(std::vector<VmValue> items = {});
    static VmValue map();

    VmTag tag() const noexcept { return tag_; }
    bool heap() const noexcept { return static_cast<uint8_t>(tag_) >= static_cast<uint8_t>(VmTag::Decimal); }
    bool is_nil() const noexcept { return tag_ == VmTag::Nil; }
    bool is_bool() const noexcept { return tag_ == VmTag::Bool; }
    bool is_int() const noexcept { return tag_ == VmTag::Int; }
    bool is_float() const noexcept { return tag_ == VmTag::Float; }
    bool is_number() const noexcept { return tag_ == VmTag::Int || tag_ == VmTag::Float; }
    bool is_decimal() const noexcept { return tag_ == VmTag::Decimal; }
    bool is_string() const noexcept { return tag_ == VmTag::String; }
    bool is_bytes() const noexcept { return tag_ == VmTag::Bytes; }
    bool is_array() const noexcept { return tag_ == VmTag::Array; }
    bool is_map() const noexcept { return tag_ == VmTag::Map; }

    bool as_bool() const noexcept { return u_.b; }
    int64_t as_int() const noexcept { return u_.i; }
    double as_float() const noexcept { return u_.f; }
    // Int or Float as a double.
    double as_double() const noexcept { return tag_ == VmTag::Int ? static_cast<double>(u_.i) : u_.f; }
    inline const Desimal& as_decimal() const noexcept;
    inline const std::string& as_string() const noexcept;
    inline const std::vector<uint8_t>& as_bytes() const noexcept;
    inline std::vector<VmValue>& as_array() const noexcept;
    inline tsl::ordered_map<std::string, VmValue>& as_map() const noexcept;
    VmObject* object() const noexcept { return u_.obj; }

    // Assignment that skips the reference counts when neither side is on the
    // heap (the common register move of numbers and truth values).
    [[gnu::always_inline]] void copy_from(const VmValue& o) noexcept {
        if (!heap() && !o.heap()) [[likely]] {
            tag_ = o.tag_;
            u_ = o.u_;
        } else {
            *this = o;
        }
    }

    // Overwrites with a plain value, releasing a heap payload first.
    [[gnu::always_inline]] void set_int(int64_t i) noexcept {
        if (heap()) [[unlikely]] drop();
        tag_ = VmTag::Int;
        u_.i = i;
    }
    [[gnu::always_inline]] void set_float(double d) noexcept {
        if (heap()) [[unlikely]] drop();
        tag_ = VmTag::Float;
        u_.f = d;
    }
    [[gnu::always_inline]] void set_bool(bool b) noexcept {
        if (heap()) [[unlikely]] drop();
        tag_ = VmTag::Bool;
        u_.b = b;
    }

    // Steals the payload for the iterative release (the value becomes Nil
    // without dropping its reference).
    VmObject* detach() noexcept {
        VmObject* o = u_.obj;
        tag_ = VmTag::Nil;
        u_.bits = 0;
        return o;
    }

private:
    VmValue(VmTag t, VmObject* obj) noexcept : tag_(t) { u_.obj = obj; }
    // Makes a heap value Nil, dropping its reference.
    [[gnu::noinline]] void drop() noexcept { *this = VmValue(); }

    VmTag tag_;
    union Payload {
        uint64_t bits;
        bool b;
        int64_t i;
        double f;
        VmObject* obj;
    } u_;
};

static_assert(sizeof(VmValue) == 16, "VmValue must stay a 16-byte tag and payload");

using VmMapEntries = tsl::ordered_map<std::string, VmValue>;

struct VmDecimalBox : VmObject {
    Desimal value;
    explicit VmDecimalBox(Desimal d) : VmObject(VmTag::Decimal), value(d) {}
};
struct VmString : VmObject {
    static constexpr size_t kUnknown = SIZE_MAX;
    std::string text;
    // Its number of characters and whether it is pure ASCII, counted on first
    // need: a loop over a text indexes it character by character.
    mutable size_t chars = kUnknown;
    mutable bool ascii = false;
    explicit VmString(std::string s) : VmObject(VmTag::String), text(std::move(s)) {}
};
struct VmBytes : VmObject {
    std::vector<uint8_t> bytes;
    explicit VmBytes(std::vector<uint8_t> b) : VmObject(VmTag::Bytes), bytes(std::move(b)) {}
};
struct VmArray : VmObject {
    std::vector<VmValue> items;
    explicit VmArray(std::vector<VmValue> v) : VmObject(VmTag::Array), items(std::move(v)) {}
};
struct VmMap : VmObject {
    VmMapEntries entries;
    VmMap() : VmObject(VmTag::Map) {}
};

inline const Desimal& VmValue::as_decimal() const noexcept { return static_cast<VmDecimalBox*>(u_.obj)->value; }
inline const std::string& VmValue::as_string() const noexcept { return static_cast<VmString*>(u_.obj)->text; }
inline const std::vector<uint8_t>& VmValue::as_bytes() const noexcept { return static_cast<VmBytes*>(u_.obj)->bytes; }
inline std::vector<VmValue>& VmValue::as_array() const noexcept { return static_cast<VmArray*>(u_.obj)->items; }
inline VmMapEntries& VmValue::as_map() const noexcept { return static_cast<VmMap*>(u_.obj)->entries; }

// A number as the language has it: an Int when `i` is within +-2^53,
// otherwise the Float of `d`, the same result computed in doubles.
inline VmValue vm_number_int(int64_t i, double d) noexcept {
    return (i >= -kVmIntLimit && i <= kVmIntLimit) ? VmValue::integer(i) : VmValue::floating(d);
}
// A double as a VM number: integral values within +-2^53 become Int.
VmValue vm_number_from_double(double d) noexcept;

// The kind name used in the debug text ("Int", "Array" ...).
const char* vm_tag_name(VmTag tag);

// "nil", "benar", 3 for Float 3.0, [a, b] (texts unquoted), {k: v}.
std::string vm_value_display(const VmValue& v);
// Int(5), Float(3.0), Float(1e16), String("abc"), Array([Int(1)]), Nil.
std::string vm_value_debug(const VmValue& v);
// Structural: different tags unequal (Int 1 is not Float 1.0), decimals by
// raw value and skala.  Values nested deeper than the walk allows compare
// unequal.
bool vm_value_equals(const VmValue& a, const VmValue& b);

// The number of characters of a text (UTF-8 scalar values), and the text of
// the character at a position below that count.
size_t vm_string_length(const VmValue& text);
std::string vm_string_char_at(const VmValue& text, size_t index);

}  // namespace tarvo
