// Struct and union layout by the 64-bit C ABI, the registry of named layouts
// of a runtime, and the layout that every `struktur` declaration registers.
//
// Struct layout: each field is placed at the next multiple of its alignment
// (at the next byte when packed); consecutive bitfields share a storage unit
// while their types have the unit's size and the unit has bits left; the
// struct's size is rounded up to its largest alignment.  Offsets saturate at
// 2^64 - 1 rather than wrap.
#include "sys/c_layout.hpp"

#include <algorithm>
#include <cctype>

#include "lang/ast.hpp"
#include "lang/intrinsics.hpp"

namespace tarvo {

namespace {

// Whether assigning a number to some field of the layout can change it: a
// bitfield, or a scalar kind other than F64.
bool converts_numbers(const CStructLayout& layout) {
    // One converting field is enough, so the scan stops at the first. The kinds passed over are
    // those that normalize_c_scalar returns unchanged; Void counts as converting because it turns
    // every number into 0.
    for (const CFieldLayout& f : layout.fields) {
        CTypeKind k = f.ctype.kind();
        if (f.bit_width || (k != CTypeKind::F64 && k != CTypeKind::Array && k != CTypeKind::Struct &&
                            k != CTypeKind::Union))
            return true;
    }
    return false;
}

// Rounds up to the next multiple of `align`, which every caller keeps at 1 or more: offset 5 with
// align 4 has rest 1 and gives 5 + 3 = 8, while offset 8 stays 8. The saturating add keeps an
// offset near 2^64 at 2^64 - 1 instead of wrapping to a small one.
uint64_t round_up(uint64_t offset, uint64_t align) {
    uint64_t rest = offset % align;
    return rest == 0 ? offset : saturating_add_u64(offset, align - rest);
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view without_at_signs(std::string_view s) {
    while (!s.empty() && s.front() == '@') s.remove_prefix(1);
    return s;
}

// A bit width: a decimal number from 0 to 255 with an optional "+".
std::optional<uint8_t> parse_bit_width(std::string_view text) {
    // "+7" gives 7; "256", "-1", " 3" or text that is not digits give nothing, and the field then
    // stays a plain field, not a bitfield. "0" is accepted and gives a bitfield of width 0.
    std::optional<uint64_t> n = parse_decimal_u64(text);
    if (!n || *n > 255) return std::nullopt;
    return static_cast<uint8_t>(*n);
}

}  // namespace

const CFieldLayout* CStructLayout::find_field(std::string_view field) const {
    auto it = field_index.find(field);
    return it == field_index.end() ? nullptr : &fields[it->second];
}

CStructLayout build_c_struct_layout(std::string name, const std::vector<CFieldDecl>& fields, bool packed,
                                    const CLayouts& layouts) {
    CStructLayout layout;
    layout.name = std::move(name);
    layout.packed = packed;
    uint64_t offset = 0;
    uint64_t max_align = 1;
    // The open run of bitfields, if any.
    bool run_open = false;
    uint64_t unit_start = 0;
    uint64_t unit_size = 0;
    uint8_t unit_bits = 0;
    uint8_t used_bits = 0;

    for (const CFieldDecl& f : fields) {
        // Struct and union field types look their size up in `layouts`, which takes its lock, so
        // this function must run without the registry's lock held.
        uint64_t size = c_type_size(f.ctype, layouts);
        uint64_t a = 1;
        if (!packed) {
            a = std::max<uint64_t>(c_type_align(f.ctype, layouts), 1);
            max_align = std::max(max_align, a);
        }
        CFieldLayout placed{f.name, f.ctype, 0, size, std::nullopt, std::nullopt};
        // A plain field closes any open run, so a bitfield after it opens a new unit even when the
        // sizes match.
        if (!f.bit_width) {
            if (!packed) offset = round_up(offset, a);
            placed.offset = offset;
            offset = saturating_add_u64(offset, size);
            run_open = false;
        } else {
            uint8_t w = *f.bit_width;
            // A bitfield joins the open unit only when its type has the unit's size and its bits
            // still fit. For u8 bitfields of widths 3, 4 and 2, the first opens a unit with 8 bits
            // and 3 used. The second fits (3 + 4 = 7) at bit_offset 3. The third does not fit (7 +
            // 2 = 9) and opens a new unit at the next byte. A u16 bitfield after a u8 run opens a
            // new unit.
            if (run_open && size == unit_size && unsigned{used_bits} + w <= unit_bits) {
                placed.offset = unit_start;
                placed.size = unit_size;
                placed.bit_width = w;
                placed.bit_offset = used_bits;
                used_bits = static_cast<uint8_t>(used_bits + w);
            } else {
                if (!packed) offset = round_up(offset, a);
                placed.offset = offset;
                placed.bit_width = w;
                placed.bit_offset = 0;
                run_open = true;
                unit_start = offset;
                unit_size = size;
                unit_bits = static_cast<uint8_t>(size * 8);
                used_bits = w;
                offset = saturating_add_u64(offset, size);
            }
        }
        // Recorded before the push, so the index is the position the field is about to take; a
        // repeated name overwrites its entry with the later position.
        layout.field_index[placed.name] = layout.fields.size();
        layout.fields.push_back(std::move(placed));
    }

    // Tail padding: fields i32 then u8 end at offset 5, and with alignment 4 the size becomes 8.
    if (!packed) offset = round_up(offset, max_align);
    // No fields gives size 0; otherwise the size is at least 1, so a struct whose fields all have
    // size 0, such as void, still takes one byte.
    layout.size = fields.empty() ? 0 : std::max<uint64_t>(offset, 1);
    layout.align = packed ? 1 : max_align;
    return layout;
}

// Every field sits at offset 0. Size and alignment are maxima taken separately over the fields:
// u8[5] (size 5, align 1) with u32 (size 4, align 4) gives largest size 5 and alignment 4, so the
// size is 8.
CUnionDefinition build_c_union_definition(std::string name, const std::vector<std::pair<std::string, CType>>& fields,
                                          const CLayouts& layouts) {
    CUnionDefinition def;
    def.name = std::move(name);
    uint64_t largest_size = 1;
    uint64_t largest_align = 1;
    for (const auto& [field, type] : fields) {
        largest_size = std::max(largest_size, c_type_size(type, layouts));
        largest_align = std::max(largest_align, c_type_align(type, layouts));
        // A repeated field name keeps the later type, while the earlier type's size and alignment
        // still count in the maxima.
        def.fields.insert_or_assign(field, type);
    }
    def.size = round_up(largest_size, largest_align);
    def.align = largest_align;
    return def;
}

void CLayouts::register_struct(CStructLayout layout) {
    auto shared = std::make_shared<const CStructLayout>(std::move(layout));
    const bool converting = converts_numbers(*shared);
    std::lock_guard guard(lock_);
    auto old = structs_.find(shared->name);
    // Replacing an entry first withdraws the old layout's share, so the counter equals how many
    // current entries convert numbers.
    if (old != structs_.end() && converts_numbers(*old->second)) --converting_structs_;
    if (converting) ++converting_structs_;
    structs_.insert_or_assign(shared->name, std::move(shared));
}

void CLayouts::register_union(CUnionDefinition definition) {
    auto shared = std::make_shared<const CUnionDefinition>(std::move(definition));
    std::lock_guard guard(lock_);
    unions_.insert_or_assign(shared->name, std::move(shared));
    any_union_ = true;
}

std::shared_ptr<const CStructLayout> CLayouts::find_struct(std::string_view name) const {
    std::lock_guard guard(lock_);
    auto it = structs_.find(name);
    return it == structs_.end() ? nullptr : it->second;
}

std::shared_ptr<const CUnionDefinition> CLayouts::find_union(std::string_view name) const {
    std::lock_guard guard(lock_);
    auto it = unions_.find(name);
    return it == unions_.end() ? nullptr : it->second;
}

std::optional<CType> CLayouts::union_field_type(std::string_view union_name, std::string_view field) const {
    // find_union takes and releases the lock, and the field search then reads the immutable
    // definition without it. The field map is not transparent, hence the std::string built from
    // `field`.
    std::shared_ptr<const CUnionDefinition> def = find_union(union_name);
    if (!def) return std::nullopt;
    auto it = def->fields.find(std::string(field));
    if (it == def->fields.end()) return std::nullopt;
    return it->second;
}

std::optional<CFieldKind> CLayouts::find_field_kind(std::string_view struct_name, std::string_view field) const {
    std::lock_guard guard(lock_);
    auto it = structs_.find(struct_name);
    if (it == structs_.end()) return std::nullopt;
    const CFieldLayout* f = it->second->find_field(field);
    if (!f) return std::nullopt;
    return CFieldKind{f->ctype.kind(), f->bit_width};
}

void register_struct_declaration_layout(Runtime& runtime, const std::string& name,
                                        const std::vector<std::string>& fields,
                                        const std::vector<Attribute>& attributes) {
    CLayouts& layouts = c_layouts(runtime);
    bool packed = false;
    struct Annotation {
        std::string field;
        CType ctype;
        std::optional<uint8_t> bit_width;
    };
    std::vector<Annotation> annotations;
    for (const Attribute& attribute : attributes) {
        if (attribute.name == intrinsic::c_field) {
            if (attribute.arguments.size() < 2) continue;
            Annotation a{attribute.arguments[0], parse_c_type(attribute.arguments[1], layouts), std::nullopt};
            if (attribute.arguments.size() > 2) a.bit_width = parse_bit_width(attribute.arguments[2]);
            // A later annotation of the same field replaces the earlier one, so the last one wins.
            auto same = std::find_if(annotations.begin(), annotations.end(),
                                     [&](const Annotation& o) { return o.field == a.field; });
            if (same != annotations.end()) {
                *same = std::move(a);
            } else {
                annotations.push_back(std::move(a));
            }
            continue;
        }
        // "@Packed" and "@@PACKED" both become "packed" here.
        std::string attribute_name = lower_ascii(without_at_signs(attribute.name));
        if (attribute_name == "packed") packed = true;
        if (attribute_name == "repr")
            for (const std::string& argument : attribute.arguments)
                if (lower_ascii(argument) == "packed") packed = true;
    }

    std::vector<CFieldDecl> decls;
    decls.reserve(fields.size());
    for (const std::string& field : fields) {
        auto annotated = std::find_if(annotations.begin(), annotations.end(),
                                      [&](const Annotation& a) { return a.field == field; });
        if (annotated != annotations.end()) {
            decls.push_back(CFieldDecl{annotated->ctype, field, annotated->bit_width});
        } else {
            // Fields without an annotation are F64 (8 bytes, alignment 8). Three such fields land
            // at 0, 8 and 16 for a size of 24, and such a struct adds nothing to the converting
            // count.
            decls.push_back(CFieldDecl{CTypeKind::F64, field, std::nullopt});
        }
    }
    // The layout is computed first, which may look structs up, and only then registered, replacing
    // any earlier entry of this name.
    layouts.register_struct(build_c_struct_layout(name, decls, packed, layouts));
}

}  // namespace tarvo
