// C struct and union layouts and the registry of one runtime that holds them.
//
// Layouts are computed without the registry's lock (computing a size may look
// a struct up, which takes the lock) and registered afterwards; registering a
// name again replaces its entry, nothing is ever removed.  Every struct that a
// program declares is registered under its name, as are the structs and
// unions of imported C headers and the unions made by `_definisi_union_c`.
//
// Each runtime has its own registry (Runtime::state): a struct declared with C
// types by a program of one runtime is a plain struct to the programs of
// another.  It is shared by every thread of its runtime.  Lookups hand out
// shared, immutable layouts, so a caller reads a layout after the lock is
// released.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/runtime.hpp"
#include "sys/c_types.hpp"

namespace tarvo {

struct Attribute;  // lang/ast.hpp

// One field as declared, the input of struct layout.
struct CFieldDecl {
    CType ctype;
    std::string name;
    std::optional<uint8_t> bit_width;  // present: a bitfield
};

// One laid-out struct field.  For a bitfield, offset and size are those of its
// storage unit and bit_offset counts the unit's bits used by earlier bitfields.
struct CFieldLayout {
    std::string name;
    CType ctype;
    uint64_t offset = 0;
    uint64_t size = 0;
    std::optional<uint8_t> bit_width;
    std::optional<uint8_t> bit_offset;
};

struct CStructLayout {
    std::string name;
    std::vector<CFieldLayout> fields;  // declaration order; a repeated name appears twice
    uint64_t size = 0;
    uint64_t align = 1;
    bool packed = false;

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    // Field name -> position in `fields` (the later field for a repeated name).
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> field_index;

    // The field of that name, or null.
    const CFieldLayout* find_field(std::string_view field) const;
};

struct CUnionDefinition {
    std::string name;
    std::unordered_map<std::string, CType> fields;  // a later field of a name replaces the entry
    uint64_t size = 1;
    uint64_t align = 1;
};

struct CFieldKind {
    CTypeKind kind;
    std::optional<uint8_t> bit_width;
};

class CLayouts {
public:
    CLayouts() = default;
    CLayouts(const CLayouts&) = delete;
    CLayouts& operator=(const CLayouts&) = delete;

    void register_struct(CStructLayout layout);
    void register_union(CUnionDefinition definition);
    // Whether any union was ever registered (maps are no union instances before).
    bool any_union() const noexcept { return any_union_.load(std::memory_order_acquire); }

    // Lookups; each takes the lock only for the lookup.
    std::shared_ptr<const CStructLayout> find_struct(std::string_view name) const;
    std::shared_ptr<const CUnionDefinition> find_union(std::string_view name) const;
    // The C type of a union's field, or nothing when the union or the field is unknown.
    std::optional<CType> union_field_type(std::string_view union_name, std::string_view field) const;
    // The kind and bit width of a struct's field, or nothing when the struct
    // or the field is unknown, or when no registered struct has a field that
    // changes an assigned number (the cheap test behind every struct field
    // assignment, made without the lock).
    std::optional<CFieldKind> struct_field_kind(std::string_view struct_name, std::string_view field) const {
        if (converting_structs_.load(std::memory_order_acquire) == 0) return std::nullopt;
        return find_field_kind(struct_name, field);
    }

private:
    std::optional<CFieldKind> find_field_kind(std::string_view struct_name, std::string_view field) const;

    template <typename T>
    using NameTable =
        std::unordered_map<std::string, std::shared_ptr<const T>, CStructLayout::NameHash, std::equal_to<>>;

    mutable std::mutex lock_;
    NameTable<CStructLayout> structs_;
    NameTable<CUnionDefinition> unions_;
    // Read without the lock on hot paths: how many registered structs change
    // a number assigned to one of their fields, and whether any union exists.
    std::atomic<size_t> converting_structs_{0};
    std::atomic<bool> any_union_{false};
};

// The layouts of `runtime`, made on its first use.
inline CLayouts& c_layouts(Runtime& runtime) { return runtime.state<CLayouts>(); }

// Natural alignment (or none when packed), bitfields sharing a storage unit of
// the same size; see the .cpp for the rules.  Fields of struct and union
// types take their sizes from `layouts`.
CStructLayout build_c_struct_layout(std::string name, const std::vector<CFieldDecl>& fields, bool packed,
                                    const CLayouts& layouts);
// Size is the largest field size rounded up to the largest alignment (1 and 1
// without fields).
CUnionDefinition build_c_union_definition(std::string name, const std::vector<std::pair<std::string, CType>>& fields,
                                          const CLayouts& layouts);

// Registers in the layouts of `runtime` the layout of a `struktur`
// declaration: every field F64 unless a "__c_field__" attribute (field, type
// text, bit width) gives its type, packed for a "packed" attribute (any case,
// leading "@" ignored) or "repr(packed)".
void register_struct_declaration_layout(Runtime& runtime, const std::string& name,
                                        const std::vector<std::string>& fields,
                                        const std::vector<Attribute>& attributes);

}  // namespace tarvo
