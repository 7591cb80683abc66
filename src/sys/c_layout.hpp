// C struct and union layouts and the process-wide registry that holds them.
//
// Layouts are computed without the registry's lock (computing a size may look
// a struct up, which takes the lock) and registered afterwards; registering a
// name again replaces its entry, nothing is ever removed.  Every struct that a
// program declares is registered here under its name, as are the structs and
// unions of imported C headers and the unions made by `_definisi_union_c`.
//
// The registry is shared by every thread.  Lookups hand out shared, immutable
// layouts, so a caller reads a layout after the lock is released.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Natural alignment (or none when packed), bitfields sharing a storage unit of
// the same size; see the .cpp for the rules.
CStructLayout build_c_struct_layout(std::string name, const std::vector<CFieldDecl>& fields, bool packed);
// Size is the largest field size rounded up to the largest alignment (1 and 1
// without fields).
CUnionDefinition build_c_union_definition(std::string name,
                                          const std::vector<std::pair<std::string, CType>>& fields);

void register_c_struct_layout(CStructLayout layout);
void register_c_union_definition(CUnionDefinition definition);
// Whether any union was ever registered (maps are no union instances before).
bool any_c_union_registered();

// Registry lookups; each takes the lock only for the lookup.
std::shared_ptr<const CStructLayout> find_c_struct_layout(std::string_view name);
std::shared_ptr<const CUnionDefinition> find_c_union_definition(std::string_view name);
// The C type of a union's field, or nothing when the union or the field is unknown.
std::optional<CType> union_field_c_type(std::string_view union_name, std::string_view field);
// The kind and bit width of a struct's field, or nothing when the struct or
// the field is unknown, or when no registered struct has a field that changes
// an assigned number (the cheap lookup behind every struct field assignment).
struct CFieldKind {
    CTypeKind kind;
    std::optional<uint8_t> bit_width;
};
std::optional<CFieldKind> struct_field_c_kind(std::string_view struct_name, std::string_view field);

// The layout that a `struktur` declaration registers: every field F64 unless a
// "__c_field__" attribute (field, type text, bit width) gives its type, packed
// for a "packed" attribute (any case, leading "@" ignored) or "repr(packed)".
void register_struct_declaration_layout(const std::string& name, const std::vector<std::string>& fields,
                                        const std::vector<Attribute>& attributes);

}  // namespace tarvo
