// The runtime value of the language and the six operations every part of the
// system uses on it: kind name, display text, repr text, truthiness, equality
// and copying.
//
// Ownership model (read this before holding a Value anywhere):
// - A Value belongs to the thread that made it.  Reference counts are plain
//   integers, not atomics; values cross threads only as deep copies.
// - Copying a Value never allocates: plain kinds copy their bits, heap kinds
//   bump an intrusive count.  `clone_value` is the same as a copy.
// - Scopes are held as `EnvRef`, an intrusive non-atomic handle.  The
//   Environment class lives in runtime/environment.hpp; closures (`fungsi`)
//   and struct definitions keep their scope alive through this handle.
// - Builtin records (`fungsi_bawaan`) are immortal and process-wide (see
//   runtime/builtin.hpp), so a fungsi_bawaan Value carries no count at all and
//   may sit in the process-wide builtin table that every thread reads.
// - A host object (`objek_host`, runtime/host_object.hpp) wraps something
//   that lives outside the language, such as a connection or a socket.  It is
//   counted like the other heap kinds, so it too never leaves its thread; its
//   type's finaliser releases the outside resource when the last Value that
//   refers to it goes.
// - Never keep a reference or iterator into a list, map or instance across a
//   call into language code: copy what you need first.  That rule, not a
//   run-time borrow check, is what keeps the shared cells sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/intern.hpp"
#include "base/result.hpp"
#include "lang/span.hpp"
#include "runtime/value_map.hpp"

namespace tarvo {

struct Stmt;          // lang/ast.hpp
struct StructMethod;  // lang/ast.hpp
class Environment;    // runtime/environment.hpp
class ControlFlow;    // runtime/control_flow.hpp
struct BuiltinFunction;  // runtime/builtin.hpp
struct HostObject;       // runtime/host_object.hpp
struct HostType;         // runtime/host_object.hpp

// A shared scope.  Children, closures and struct definitions hold their scope
// this way.  Scopes are made and dropped on every block and call, so the handle
// is an intrusive, non-atomic count (a scope never leaves its thread, like the
// values it holds): `EnvCounted` is the count at the head of every
// Environment.
struct EnvCounted {
    uint32_t env_refs = 0;
};
// Frees (or recycles) a scope whose count reached zero (runtime/environment.cpp).
void destroy_environment(EnvCounted* env) noexcept;

class EnvRef {
public:
    EnvRef() noexcept = default;
    EnvRef(std::nullptr_t) noexcept {}
    // Takes a new reference to `env` (which may be null).
    explicit EnvRef(EnvCounted* env) noexcept : p_(env) {
        if (p_) ++p_->env_refs;
    }
    EnvRef(const EnvRef& o) noexcept : p_(o.p_) {
        if (p_) ++p_->env_refs;
    }
    EnvRef(EnvRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    EnvRef& operator=(const EnvRef& o) noexcept {
        EnvRef copy(o);
        swap(copy);
        return *this;
    }
    EnvRef& operator=(EnvRef&& o) noexcept {
        EnvRef moved(std::move(o));
        swap(moved);
        return *this;
    }
    ~EnvRef() {
        if (p_ && --p_->env_refs == 0) destroy_environment(p_);
    }

    void swap(EnvRef& o) noexcept { std::swap(p_, o.p_); }
    void reset() noexcept { EnvRef().swap(*this); }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool operator==(const EnvRef& o) const noexcept { return p_ == o.p_; }
    bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }
    uint32_t use_count() const noexcept { return p_ ? p_->env_refs : 0; }

    // Templates only so that they are compiled where Environment is complete
    // (runtime/environment.hpp); E is always Environment.
    template <typename E = Environment>
    E* get() const noexcept {
        return static_cast<E*>(p_);
    }
    template <typename E = Environment>
    E* operator->() const noexcept {
        return static_cast<E*>(p_);
    }
    template <typename E = Environment>
    E& operator*() const noexcept {
        return *static_cast<E*>(p_);
    }

    // Takes a new reference to the scope of `o` into this handle, which must
    // hold none (no reference is dropped on the way).
    void attach(const EnvRef& o) noexcept {
        p_ = o.p_;
        if (p_) ++p_->env_refs;
    }
    // Gives up the reference without dropping it (the caller now owns it).
    EnvCounted* release_raw() noexcept {
        EnvCounted* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    EnvCounted* p_ = nullptr;
};

// The thirteen kinds, in the order that is the kind index.
enum class ValueKind : uint8_t {
    Nihil,
    Boolean,
    Angka,
    Teks,
    Daftar,
    Kamus,
    Fungsi,
    FungsiBawaan,
    DefinisiStruktur,
    ObjekStruktur,
    VarianEnum,
    Rentang,
    ObjekHost,
};

// The cycle collector's slot of a payload or scope that it does not track
// (zero, so that a new header is one constant store).
inline constexpr uint32_t kGcUntracked = 0;

// Header of every reference-counted payload.  `kind` lets the release path
// free a payload without a virtual destructor.  `walk_marks` is the cell's
// single-thread borrow flag: display and equality set a bit on every list, map
// or instance they are inside, which is how a value that contains itself is
// recognised (value.cpp).  While a dead payload waits to be freed, `next_dead`
// replaces the count: payloads are freed iteratively, so dropping a deeply
// nested list cannot exhaust the stack.  `gc_slot` is the payload's place in
// its thread's cycle collector (runtime/cycle_collector.hpp), kGcUntracked
// for payloads that cannot be part of a cycle.
struct RcObject {
    union {
        size_t refs;
        RcObject* next_dead;
    };
    ValueKind kind;
    uint8_t walk_marks = 0;
    // Meaningful for a `kamus` only (see MapObject); it lives here, in the
    // header's spare bytes, so that a map costs no more than its header and
    // its entries.
    bool may_be_c_union = false;
    uint8_t spare = 0;
    uint32_t gc_slot = kGcUntracked;

    explicit RcObject(ValueKind k) : refs(1), kind(k) {}
};
static_assert(sizeof(RcObject) == 16, "the payload header stays two words");

class Value;
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// Blocks that are made and dropped as often as the values holding them: the
// small ones come from the per-thread payload pools (value.cpp).
template <typename T, void* (*Take)(size_t), void (*Give)(void*, size_t) noexcept>
struct PooledAllocator {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = PooledAllocator<U, Take, Give>;
    };
    PooledAllocator() noexcept = default;
    template <typename U>
    PooledAllocator(const PooledAllocator<U, Take, Give>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(Take(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { Give(p, n * sizeof(T)); }
    friend bool operator==(const PooledAllocator&, const PooledAllocator&) noexcept { return true; }
};

// The slot arrays of instances.
void* take_slot_block(size_t bytes);
void give_slot_block(void* block, size_t bytes) noexcept;
template <typename T>
using SlotAllocator = PooledAllocator<T, take_slot_block, give_slot_block>;

// The member arrays of maps: most maps are records of a few members.
void* take_member_block(size_t bytes);
void give_member_block(void* block, size_t bytes) noexcept;

// The map of a `kamus` and the field map of a struct instance.  Lookups by
// std::string_view do not allocate.  Iteration follows insertion order (the
// language leaves the order unspecified; display sorts).
using ValueMap = BasicValueMap<Value, TextHash,
                               PooledAllocator<std::pair<std::string, Value>, take_member_block, give_member_block>>;

using Slots = std::vector<Value, SlotAllocator<Value>>;

struct UserFunction;
struct StructDefinition;
struct StructInstance;
struct EnumVariantValue;

struct RangeValue {
    int64_t start = 0;
    int64_t end = 0;
};

// Layout (16 bytes, checked below):
//   byte 0      ValueKind tag
//   bytes 1..7  padding
//   bytes 8..15 payload: bool (boolean), double (angka), const BuiltinFunction*
//               (fungsi_bawaan, not counted), or RcObject* (every other heap
//               kind: teks, daftar, kamus, fungsi, definisi_struktur,
//               objek_struktur, varian_enum, rentang, objek_host).
// `rentang` holds two int64 and so lives in a small immutable heap payload.
class Value {
public:
    Value() noexcept : kind_(ValueKind::Nihil) { u_.bits = 0; }
    [[gnu::always_inline]] Value(const Value& o) noexcept : kind_(o.kind_), u_(o.u_) {
        if (counted(kind_)) ++u_.obj->refs;
    }
    [[gnu::always_inline]] Value(Value&& o) noexcept : kind_(o.kind_), u_(o.u_) {
        o.kind_ = ValueKind::Nihil;
        o.u_.bits = 0;
    }
    [[gnu::always_inline]] Value& operator=(const Value& o) noexcept {
        ValueKind k = o.kind_;
        Payload u = o.u_;
        if (counted(k)) ++u.obj->refs;
        Value old(std::move(*this));
        kind_ = k;
        u_ = u;
        return *this;
    }
    [[gnu::always_inline]] Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            Value old(std::move(*this));
            kind_ = o.kind_;
            u_ = o.u_;
            o.kind_ = ValueKind::Nihil;
            o.u_.bits = 0;
        }
        return *this;
    }
    // Always inlined: these run on every step of the evaluator, and a
    // compiler that has inlined much elsewhere must not turn them into calls.
    [[gnu::always_inline]] ~Value() {
        if (counted(kind_) && --u_.obj->refs == 0) release_payload(u_.obj);
    }

    // --- construction -------------------------------------------------------
    static Value nihil() noexcept { return Value(); }
    static Value boolean(bool b) noexcept {
        Value v;
        v.kind_ = ValueKind::Boolean;
        v.u_.b = b;
        return v;
    }
    static Value number(double d) noexcept {
        Value v;
        v.kind_ = ValueKind::Angka;
        v.u_.num = d;
        return v;
    }
    static Value text(std::string_view s);
    static Value text(const std::string& s) { return text(std::string_view(s)); }
    static Value text(const char* s) { return text(std::string_view(s)); }
    // A text of `size` bytes that the caller fills through `*bytes` before
    // anything else sees the value.
    static Value text_to_fill(size_t size, char** bytes);
    static Value list(std::vector<Value> items = {});
    static Value map(ValueMap entries = {});
    static Value function(UserFunction fn);
    static Value builtin(const BuiltinFunction* record) noexcept {
        Value v;
        v.kind_ = ValueKind::FungsiBawaan;
        v.u_.builtin = record;
        return v;
    }
    static Value struct_definition(StructDefinition def);
    // `definition` must be a definisi_struktur value.
    static Value struct_instance(Value definition, ValueMap fields);
    // `slots` holds one value for each of the definition's slot_names.
    static Value struct_instance(Value definition, Slots slots);
    static Value enum_variant(std::string_view enum_name, std::string_view variant_name,
                              std::vector<Value> values = {});
    static Value enum_variant(Symbol enum_name, Symbol variant_name, std::vector<Value> values = {});
    static Value range(int64_t start, int64_t end);
    // A new host object of `type` owning `data`, which the type's finaliser
    // releases (runtime/host_object.cpp); if the object cannot be made, the
    // finaliser runs at once.
    static Value host_object(const HostType& type, void* data);

    // --- inspection ---------------------------------------------------------
    ValueKind kind() const noexcept { return kind_; }
    bool is_nihil() const noexcept { return kind_ == ValueKind::Nihil; }
    bool is_bool() const noexcept { return kind_ == ValueKind::Boolean; }
    bool is_number() const noexcept { return kind_ == ValueKind::Angka; }
    bool is_text() const noexcept { return kind_ == ValueKind::Teks; }
    bool is_list() const noexcept { return kind_ == ValueKind::Daftar; }
    bool is_map() const noexcept { return kind_ == ValueKind::Kamus; }
    bool is_function() const noexcept { return kind_ == ValueKind::Fungsi; }
    bool is_builtin() const noexcept { return kind_ == ValueKind::FungsiBawaan; }
    bool is_struct_definition() const noexcept { return kind_ == ValueKind::DefinisiStruktur; }
    bool is_struct_instance() const noexcept { return kind_ == ValueKind::ObjekStruktur; }
    bool is_enum_variant() const noexcept { return kind_ == ValueKind::VarianEnum; }
    bool is_range() const noexcept { return kind_ == ValueKind::Rentang; }
    bool is_host_object() const noexcept { return kind_ == ValueKind::ObjekHost; }

    // Payload access; each requires the matching kind.  Lists, maps and
    // instances are shared and mutable: changes through the returned reference
    // are seen through every copy of the value.
    bool as_bool() const noexcept { return u_.b; }
    double as_number() const noexcept { return u_.num; }
    inline std::string_view as_text() const noexcept;
    inline std::vector<Value>& as_list() const noexcept;
    inline ValueMap& as_map() const noexcept;
    inline const UserFunction& as_function() const noexcept;
    const BuiltinFunction& as_builtin() const noexcept { return *u_.builtin; }
    inline const StructDefinition& as_struct_definition() const noexcept;
    inline StructInstance& as_struct_instance() const noexcept;
    inline const EnumVariantValue& as_enum_variant() const noexcept;
    inline RangeValue as_range() const noexcept;
    inline HostObject& as_host_object() const noexcept;  // defined in runtime/host_object.hpp

    // Whether two values refer to the same heap payload (always false for plain kinds).
    bool same_payload(const Value& o) const noexcept {
        return kind_ == o.kind_ && heap(kind_) && u_.bits == o.u_.bits;
    }

    RcObject* payload() const noexcept { return u_.obj; }

private:
    // Kinds whose payload is an RcObject: teks .. objek_host except fungsi_bawaan.
    static constexpr uint32_t kCountedMask = (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 8) |
                                             (1u << 9) | (1u << 10) | (1u << 11) | (1u << 12);
    static constexpr bool counted(ValueKind k) noexcept {
        return (kCountedMask >> static_cast<uint8_t>(k)) & 1u;
    }
    static constexpr bool heap(ValueKind k) noexcept {
        return counted(k) || k == ValueKind::FungsiBawaan;
    }
    static void release_payload(RcObject* obj) noexcept;
    friend class CycleCollector;  // drops the references it holds while it frees cycles
    friend char* reserve_unshared_text(Value& text, size_t extra);  // moves the text it grows

    Value(ValueKind k, RcObject* obj) noexcept : kind_(k) { u_.obj = obj; }

    ValueKind kind_;
    union Payload {
        uint64_t bits;
        bool b;
        double num;
        const BuiltinFunction* builtin;
        RcObject* obj;
    } u_;
};

static_assert(sizeof(Value) == 16, "Value must stay a 16-byte tag and payload");

// --- payload records -----------------------------------------------------------

// A function declared or written as an expression.  The body is shared so that
// copying a function value, or declaring it, never copies its syntax tree.
struct UserFunction {
    std::vector<std::string> params;
    std::vector<Symbol> param_syms;  // params, interned (same order)
    std::shared_ptr<std::vector<Stmt>> body;
    std::optional<std::string> name;  // absent for a function expression
    EnvRef closure;                   // may be null (no captured scope)
    // Set by Value::function, so that a call does not look at the parameter
    // names again: the position of the rest parameter (written `*nama`), or
    // params.size() when there is none; and whether a call by position may
    // take the direct road: plain parameters (no rest parameter, no name
    // twice), each bound to a fresh name without looking for an earlier
    // binding, and a body to run (an empty one may be an enum constructor).
    size_t rest_param = 0;
    bool direct_call = false;
};

// The position of the first rest parameter (`*nama`) among `params`, or
// params.size() when there is none.
size_t find_rest_parameter(std::span<const std::string> params) noexcept;

struct StructMethodEntry {
    std::string name;
    std::shared_ptr<const StructMethod> method;
};

// The record behind a `definisi_struktur`; never changed after creation (an
// impl block builds a new one).
struct StructDefinition {
    std::string name;
    std::vector<std::string> field_names;  // declaration order
    std::vector<StructMethodEntry> methods;  // one entry per name
    EnvRef environment;                    // the defining scope
    // Set by Value::struct_definition.  The shape of its instances: each
    // declared field once, in declaration order, at the position of its slot;
    // a number that no other definition of this process carries, which call
    // sites keep beside the slot they found (shape_hint_*); and the method
    // that constructs (`inisialisasi`, else `init`, else the struct's own name).
    std::vector<std::string> slot_names = {};
    uint64_t shape_id = 0;
    const StructMethod* constructor = nullptr;
    // The slot of each name, for a definition of so many fields that reading
    // the names one by one would take long; null for the others.
    std::shared_ptr<const std::unordered_map<std::string, size_t, TextHash, TextEqual>> slot_index = nullptr;

    static constexpr size_t kNoSlot = SIZE_MAX;
    size_t find_slot(std::string_view field) const noexcept {
        if (slot_index) {
            auto it = slot_index->find(field);
            return it == slot_index->end() ? kNoSlot : it->second;
        }
        for (size_t i = 0; i < slot_names.size(); ++i)
            if (slot_names[i] == field) return i;
        return kNoSlot;
    }
    const StructMethod* find_method(std::string_view method_name) const noexcept {
        for (const auto& m : methods)
            if (m.name == method_name) return m.method.get();
        return nullptr;
    }
    size_t find_method_index(std::string_view method_name) const noexcept {
        for (size_t i = 0; i < methods.size(); ++i)
            if (methods[i].name == method_name) return i;
        return kNoSlot;
    }
};

// A call site's guess about the definition of the instance it met last: the
// definition's shape number and a position (a slot, or a method), packed so
// that one relaxed load reads both.  0 is no guess.
inline constexpr unsigned kShapeHintIndexBits = 16;
inline uint64_t shape_hint(const StructDefinition& def, size_t index) noexcept {
    constexpr uint64_t kIndexLimit = (uint64_t{1} << kShapeHintIndexBits) - 1;
    if (index >= kIndexLimit || def.shape_id >> (64 - kShapeHintIndexBits)) return 0;
    return def.shape_id << kShapeHintIndexBits | index;
}
// The position that `hint` holds for `def`, or kNoSlot when it was taken for another shape.
inline size_t shape_hint_index(const StructDefinition& def, uint64_t hint) noexcept {
    if ((hint >> kShapeHintIndexBits) != def.shape_id) return StructDefinition::kNoSlot;
    return static_cast<size_t>(hint & ((uint64_t{1} << kShapeHintIndexBits) - 1));
}

// A field of an instance as its readers see it: the name and the value.
struct FieldRef {
    const std::string& name;
    Value& value;
};

// An instance holds the fields its definition declares in slots, by the
// definition's shape, and a field that a program stores under another name in
// `added`, made on the first such store.  Reading the fields in order gives
// the slots, then the added fields in the order they were first stored.
struct StructInstance {
    Value definition;  // a definisi_struktur value
    Slots slots;
    std::unique_ptr<ValueMap> added;

    const StructDefinition& def() const noexcept { return definition.as_struct_definition(); }

    Value* find(std::string_view field) noexcept;
    // The field among those added at run time only.
    Value* find_added(std::string_view field) noexcept;
    const Value* find(std::string_view field) const noexcept {
        return const_cast<StructInstance*>(this)->find(field);
    }
    // Stores into the field, adding it when the instance has none of that name.
    void set(std::string_view field, Value value);
    size_t size() const noexcept { return slots.size() + (added ? added->size() : 0); }
    // The fields as one map, in order.
    ValueMap to_map() const;

    class Iterator {
    public:
        Iterator(const StructInstance* inst, size_t at) noexcept : inst_(inst), at_(at) {}
        FieldRef operator*() const noexcept {
            const size_t n = inst_->slots.size();
            if (at_ < n)
                return {inst_->def().slot_names[at_], const_cast<Value&>(inst_->slots[at_])};
            auto entry = inst_->added->nth(at_ - n);
            return {entry->first, const_cast<Value&>(entry->second)};
        }
        Iterator& operator++() noexcept {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator& o) const noexcept { return at_ == o.at_; }

    private:
        const StructInstance* inst_;
        size_t at_;
    };
    Iterator begin() const noexcept { return {this, 0}; }
    Iterator end() const noexcept { return {this, size()}; }
};

// The variant of an enum: the names are interned, so comparing two values
// compares numbers and a value carries no text of its own.
struct EnumVariantValue {
    Symbol enum_symbol = kNoSymbol;
    Symbol variant_symbol = kNoSymbol;
    std::vector<Value> values;

    std::string_view enum_name() const noexcept { return symbol_name(enum_symbol); }
    std::string_view variant_name() const noexcept { return symbol_name(variant_symbol); }
};

// Heap boxes: the header plus the record.
//
// A text is one block: this header, then its bytes (no terminating NUL), so
// that the many small texts a program keeps cost one allocation each.
// `capacity` is the room for bytes that the block has; only a text that one
// variable holds alone uses room past `size` (append_to_unshared_text).
struct TextObject : RcObject {
    static constexpr uint32_t kLengthUnknown = UINT32_MAX;
    // Where the bytes start: right after the three counts, in what would be
    // the record's tail padding.
    static constexpr size_t kBytesOffset = sizeof(RcObject) + 3 * sizeof(uint32_t);
    uint32_t size = 0;
    uint32_t capacity = 0;
    // Its number of characters, counted on first need (runtime/text_length.hpp):
    // loops ask a long text for its length or for one character after another.
    // A text that a program can see never changes; only a text that one
    // variable holds alone is extended in place, by `x = x + e` and `x += e`
    // (append_to_unshared_text, which keeps this count right).
    mutable uint32_t length = kLengthUnknown;

    explicit TextObject(uint32_t room) : RcObject(ValueKind::Teks), capacity(room) {}
    char* bytes() noexcept { return reinterpret_cast<char*>(this) + kBytesOffset; }
    const char* bytes() const noexcept { return reinterpret_cast<const char*>(this) + kBytesOffset; }
    std::string_view view() const noexcept { return {bytes(), size}; }
};
static_assert(TextObject::kBytesOffset <= sizeof(TextObject) && sizeof(TextObject) == 32,
              "a text's bytes follow its counts directly");
// Makes room in the text that `text` alone holds for `extra` more bytes and
// gives where they go; the text may move to a larger block, and `text` then
// refers to it.  The caller writes the bytes and adds them to `size`.
char* reserve_unshared_text(Value& text, size_t extra);
struct ListObject : RcObject {
    std::vector<Value> items;
    explicit ListObject(std::vector<Value> v) : RcObject(ValueKind::Daftar), items(std::move(v)) {}
};
// The key that makes a `kamus` a C union instance (sys/c_values.hpp).
inline constexpr std::string_view kCUnionTagKey = "_tipe_c_union";

struct MapObject : RcObject {
    // RcObject::may_be_c_union: whether the map holds, or once held,
    // kCUnionTagKey: only such a map may be a C union instance, so indexing
    // asks C interop about no other map.  Set when the map is made and by
    // every store that adds that key (index_set, the `perbarui` method).
    ValueMap entries;
    explicit MapObject(ValueMap m) : RcObject(ValueKind::Kamus), entries(std::move(m)) {
        static const size_t tag_hash = TextHash{}(kCUnionTagKey);
        may_be_c_union = !entries.empty() && entries.contains(kCUnionTagKey, tag_hash);
    }
};
static_assert(sizeof(MapObject) == sizeof(RcObject) + sizeof(ValueMap), "the C union flag takes the header's padding");
struct FunctionObject : RcObject {
    UserFunction fn;
    explicit FunctionObject(UserFunction f) : RcObject(ValueKind::Fungsi), fn(std::move(f)) {}
};
struct StructDefinitionObject : RcObject {
    StructDefinition def;
    explicit StructDefinitionObject(StructDefinition d)
        : RcObject(ValueKind::DefinisiStruktur), def(std::move(d)) {}
};
struct StructInstanceObject : RcObject {
    StructInstance inst;
    explicit StructInstanceObject(StructInstance i) : RcObject(ValueKind::ObjekStruktur), inst(std::move(i)) {}
};
struct EnumVariantObject : RcObject {
    EnumVariantValue variant;
    explicit EnumVariantObject(EnumVariantValue v) : RcObject(ValueKind::VarianEnum), variant(std::move(v)) {}
};
struct RangeObject : RcObject {
    RangeValue range;
    explicit RangeObject(RangeValue r) : RcObject(ValueKind::Rentang), range(r) {}
};

inline std::string_view Value::as_text() const noexcept { return static_cast<TextObject*>(u_.obj)->view(); }
inline std::vector<Value>& Value::as_list() const noexcept { return static_cast<ListObject*>(u_.obj)->items; }
inline ValueMap& Value::as_map() const noexcept { return static_cast<MapObject*>(u_.obj)->entries; }
// The payload of a `kamus` value, for its C union flag.
inline MapObject& map_object(const Value& v) noexcept { return *static_cast<MapObject*>(v.payload()); }
// Stores into the map of the `kamus` value `map`, keeping its C union flag:
// every store of a key that a program chose into a map that already exists
// goes through here.
inline void map_insert(const Value& map, std::string key, Value value) {
    MapObject& m = map_object(map);
    if (key == kCUnionTagKey) m.may_be_c_union = true;
    m.entries.insert_or_assign(std::move(key), std::move(value));
}
inline const UserFunction& Value::as_function() const noexcept {
    return static_cast<FunctionObject*>(u_.obj)->fn;
}
inline const StructDefinition& Value::as_struct_definition() const noexcept {
    return static_cast<StructDefinitionObject*>(u_.obj)->def;
}
inline StructInstance& Value::as_struct_instance() const noexcept {
    return static_cast<StructInstanceObject*>(u_.obj)->inst;
}
inline const EnumVariantValue& Value::as_enum_variant() const noexcept {
    return static_cast<EnumVariantObject*>(u_.obj)->variant;
}
inline RangeValue Value::as_range() const noexcept { return static_cast<RangeObject*>(u_.obj)->range; }

// --- the six operations ----------------------------------------------------------

// "nihil", "boolean", "angka", ... : the kind names that `tipe` returns and
// argument errors quote.  A host object answers with its type's name
// ("Koneksi", say); value_kind_name gives "objek_host" for the kind itself.
std::string_view value_type_name(const Value& v) noexcept;
std::string_view value_kind_name(ValueKind k) noexcept;

bool value_is_truthy(const Value& v) noexcept;

// A copy for a new owner.  Texts are immutable and shared, so this is the same
// as copying the Value (no allocation).
inline Value clone_value(const Value& v) noexcept { return v; }

// The largest text (in bytes) that any operation may build, display included;
// beyond it the operation is a Runtime error with kTooLargeMessage rather than
// an allocation that cannot succeed.
inline constexpr size_t kMaxTextBytes = size_t{1} << 31;
inline constexpr const char* kTooLargeMessage = "Hasil operasi terlalu besar untuk memori";

// Display and repr texts, and structural equality.  These never fail.  A host
// object shows as "<Nama>", its type's name in angle brackets like the other
// handles ("<fungsi f>", "<struktur S>"), and equals only itself.  A list,
// map or instance that contains itself, or nesting (enum variants included)
// deeper than kMaxValueNesting or than the thread's stack allows, cannot be
// walked to the end: display and repr then show "[...]" (or "{...}",
// "Nama {...}", "Enum::Varian(...)") in its place and equality answers false.
// A value whose text would pass kMaxTextBytes (shared parts shown again at
// every place they occur can make it exponentially long) shows as its
// outermost marker alone.  Where a program can reach the result (printing,
// conversion, `==`), use the checked forms below, which report those cases as
// a Runtime error instead.
inline constexpr size_t kMaxValueNesting = 10000;

std::string value_to_display_string(const Value& v);
std::string value_to_repr_string(const Value& v);
bool values_equal(const Value& a, const Value& b);

// Appends the display text to `out` (the cheap form for building longer texts).
void append_display_string(std::string& out, const Value& v);

// Checked forms: the Runtime error at `span` is
//   "Tidak dapat menampilkan nilai yang memuat dirinya sendiri" /
//   "Tidak dapat membandingkan nilai yang memuat dirinya sendiri"
// for a value that contains itself, and
//   "Nilai bersarang terlalu dalam untuk ditampilkan" /
//   "Nilai bersarang terlalu dalam untuk dibandingkan"
// for nesting that is too deep, and kTooLargeMessage for a text that would
// pass kMaxTextBytes (counting what `out` already holds).
Result<std::string, ControlFlow> value_to_display_checked(const Value& v, Span span);
Result<std::string, ControlFlow> value_to_repr_checked(const Value& v, Span span);
Result<bool, ControlFlow> values_equal_checked(const Value& a, const Value& b, Span span);
// Appends the display text to `out`; on failure `out` holds a partial text.
Result<Unit, ControlFlow> append_display_checked(std::string& out, const Value& v, Span span);

// The display text of an `angka`: integers in int64 range as integers, other
// finite numbers in the shortest round-trip digits in plain notation, "NaN",
// "inf", "-inf".
std::string number_to_display_string(double x);
void append_number_display(std::string& out, double x);

// The derived structural debug form, e.g. Angka(3), Teks("hi"), Daftar([1, 2]).
std::string value_debug_string(const Value& v);

}  // namespace tarvo
