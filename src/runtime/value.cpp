// Value construction and release, and the shared operations on values: kind
// names, truthiness, display and repr texts, equality and the debug form.
//
// Display, repr and equality walk nested lists, maps and instances.  A walk
// marks every cell it is inside (RcObject::walk_marks), so meeting a marked
// cell again means the value contains itself; a walk also stops past
// kMaxValueNesting levels, or earlier when the thread's stack runs low, so
// that deep but finite nesting cannot exhaust the stack.  A display also
// stops before its text passes kMaxTextBytes (append_bounded).  The unchecked
// operations show a marker there (or answer "not equal"); the checked ones
// report a Runtime error.
#include "runtime/value.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <type_traits>
#include <unordered_map>

#include "base/stack_guard.hpp"
#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/cycle_collector.hpp"
#include "runtime/environment.hpp"
#include "runtime/host_object.hpp"

namespace tarvo {

// --- construction and release -------------------------------------------------

namespace {

// Payloads are made and dropped by the million; those of the common kinds
// come from per-thread lists of dropped blocks, one list per size, which cost less
// than the general allocator, above all when a long list of them is dropped
// at once.  A list opens at the first block dropped on a thread and holds a
// bounded number; its owner frees them when the thread ends, after which
// blocks go back to the general allocator.
constexpr uint32_t kPayloadPoolLimit = 4096;

struct FreePayloadBlock {
    FreePayloadBlock* next;
};
enum class PayloadPoolState : uint8_t { Unopened, Open, Closed };

template <size_t Bytes>
struct PayloadPool {
    static constinit inline thread_local FreePayloadBlock* blocks = nullptr;
    static constinit inline thread_local uint32_t room = 0;
    static constinit inline thread_local PayloadPoolState state = PayloadPoolState::Unopened;

    struct Owner {
        ~Owner() {
            state = PayloadPoolState::Closed;
            room = 0;
            while (FreePayloadBlock* b = blocks) {
                blocks = b->next;
                ::operator delete(b);
            }
        }
    };

    static void* take() {
        if (FreePayloadBlock* b = blocks) [[likely]] {
            blocks = b->next;
            ++room;
            return b;
        }
        return ::operator new(Bytes);
    }
    [[gnu::noinline]] static bool open() noexcept {
        if (state != PayloadPoolState::Unopened) return false;
        thread_local Owner owner;
        state = PayloadPoolState::Open;
        room = kPayloadPoolLimit;
        return true;
    }
    static void give(void* p) noexcept {
        if (room == 0 && !open()) [[unlikely]] {
            ::operator delete(p);
            return;
        }
        auto* b = static_cast<FreePayloadBlock*>(p);
        b->next = blocks;
        blocks = b;
        --room;
    }
};

// The pool whose blocks hold a T: blocks of exactly its size, so that a
// payload takes no more memory than the general allocator would give it.
template <typename T>
using PoolFor = PayloadPool<sizeof(T)>;

// A T made in its pool's memory.
template <typename T, typename... Args>
T* make_payload(Args&&... args) {
    return new (PoolFor<T>::take()) T(std::forward<Args>(args)...);
}

// Destroys a payload made by make_payload and keeps its block.
template <typename T>
void free_small_payload(T* obj) noexcept {
    obj->~T();
    PoolFor<T>::give(obj);
}

// A text's block holds its header and at least its bytes.  Sizes go in steps
// of 16 from 40, 8 short of a multiple of 16 as the general allocator hands
// them out, so the room a text is given costs nothing more; the small ones
// come from a pool per size.
constexpr size_t kSmallestTextBlock = 40;
constexpr size_t kTextBlockStep = 16;
constexpr size_t kPooledTextBlockSizes = 7;
constexpr size_t kLargestPooledTextBlock = kSmallestTextBlock + (kPooledTextBlockSizes - 1) * kTextBlockStep;

size_t text_block_bytes(size_t room) noexcept {
    const size_t need = TextObject::kBytesOffset + room;
    if (need <= kSmallestTextBlock) return kSmallestTextBlock;
    return kSmallestTextBlock + (need - kSmallestTextBlock + kTextBlockStep - 1) / kTextBlockStep * kTextBlockStep;
}

// The pool of `block` bytes among the sizes Smallest + k * Step; `block`
// must be one of them.
template <size_t Smallest, size_t Step, size_t... Steps>
void* take_pooled_block(size_t block, std::index_sequence<Steps...>) {
    void* p = nullptr;
    ((block == Smallest + Steps * Step ? (p = PayloadPool<Smallest + Steps * Step>::take(), true) : false) || ...);
    return p;
}

template <size_t Smallest, size_t Step, size_t... Steps>
void give_pooled_block(void* p, size_t block, std::index_sequence<Steps...>) noexcept {
    ((block == Smallest + Steps * Step ? (PayloadPool<Smallest + Steps * Step>::give(p), true) : false) || ...);
}

constexpr auto kTextPoolSteps = std::make_index_sequence<kPooledTextBlockSizes>{};

// A text block with room for at least `room` bytes, its size 0.
TextObject* new_text_object(size_t room) {
    // The counts are 32 bits wide; every operation of the language stops
    // far below (kMaxTextBytes).
    if (room > UINT32_MAX - kLargestPooledTextBlock) throw std::length_error("teks terlalu besar");
    const size_t block = text_block_bytes(room);
    void* p = block <= kLargestPooledTextBlock ? take_pooled_block<kSmallestTextBlock, kTextBlockStep>(block, kTextPoolSteps) : ::operator new(block);
    return new (p) TextObject(static_cast<uint32_t>(block - TextObject::kBytesOffset));
}

void free_text_object(TextObject* obj) noexcept {
    const size_t block = TextObject::kBytesOffset + obj->capacity;
    if (block <= kLargestPooledTextBlock) {
        give_pooled_block<kSmallestTextBlock, kTextBlockStep>(obj, block, kTextPoolSteps);
    } else {
        ::operator delete(obj, block);
    }
}

}  // namespace

// Slot arrays of instances come in multiples of 16 bytes; the small ones
// from a pool per size.
constexpr size_t kSlotBlockStep = 16;
constexpr auto kSlotPoolSteps = std::make_index_sequence<8>{};
constexpr size_t kLargestPooledSlotBlock = kSlotBlockStep * kSlotPoolSteps.size();

void* take_slot_block(size_t bytes) {
    if (bytes == 0 || bytes > kLargestPooledSlotBlock || bytes % kSlotBlockStep != 0) return ::operator new(bytes);
    return take_pooled_block<kSlotBlockStep, kSlotBlockStep>(bytes, kSlotPoolSteps);
}

void give_slot_block(void* block, size_t bytes) noexcept {
    if (bytes == 0 || bytes > kLargestPooledSlotBlock || bytes % kSlotBlockStep != 0) return ::operator delete(block);
    give_pooled_block<kSlotBlockStep, kSlotBlockStep>(block, bytes, kSlotPoolSteps);
}

// Member arrays of maps come in multiples of a member; those of maps small
// enough to have no index from a pool per size.
constexpr size_t kMemberBytes = sizeof(ValueMap::value_type);
constexpr auto kMemberPoolSteps = std::make_index_sequence<ValueMap::kLinearLimit>{};
constexpr size_t kLargestPooledMemberBlock = kMemberBytes * kMemberPoolSteps.size();

void* take_member_block(size_t bytes) {
    if (bytes == 0 || bytes > kLargestPooledMemberBlock || bytes % kMemberBytes != 0) return ::operator new(bytes);
    return take_pooled_block<kMemberBytes, kMemberBytes>(bytes, kMemberPoolSteps);
}

void give_member_block(void* block, size_t bytes) noexcept {
    if (bytes == 0 || bytes > kLargestPooledMemberBlock || bytes % kMemberBytes != 0) return ::operator delete(block);
    give_pooled_block<kMemberBytes, kMemberBytes>(block, bytes, kMemberPoolSteps);
}

Value Value::text(std::string_view s) {
    char* bytes;
    Value v = text_to_fill(s.size(), &bytes);
    if (!s.empty()) std::memcpy(bytes, s.data(), s.size());
    return v;
}
Value Value::text_to_fill(size_t size, char** bytes) {
    TextObject* obj = new_text_object(size);
    obj->size = static_cast<uint32_t>(size);
    *bytes = obj->bytes();
    return Value(ValueKind::Teks, obj);
}

char* reserve_unshared_text(Value& text, size_t extra) {
    auto* obj = static_cast<TextObject*>(text.u_.obj);
    const size_t need = obj->size + extra;
    if (need > obj->capacity) {
        // Doubling keeps a long run of appends linear.
        const size_t room = std::max(need, std::min(size_t{obj->capacity} * 2, kMaxTextBytes));
        TextObject* grown = new_text_object(room);
        const uint32_t capacity = grown->capacity;
        std::memcpy(static_cast<void*>(grown), obj, TextObject::kBytesOffset + obj->size);
        grown->capacity = capacity;
        free_text_object(obj);
        text.u_.obj = obj = grown;
    }
    return obj->bytes() + obj->size;
}

Value Value::list(std::vector<Value> items) {
    auto* obj = make_payload<ListObject>(std::move(items));
    CycleCollector::track(obj);
    return Value(ValueKind::Daftar, obj);
}
Value Value::map(ValueMap entries) {
    auto* obj = make_payload<MapObject>(std::move(entries));
    CycleCollector::track(obj);
    return Value(ValueKind::Kamus, obj);
}

size_t find_rest_parameter(std::span<const std::string> params) noexcept {
    for (size_t i = 0; i < params.size(); ++i)
        if (!params[i].empty() && params[i][0] == '*') return i;
    return params.size();
}

Value Value::function(UserFunction fn) {
    fn.rest_param = find_rest_parameter(fn.params);
    // The look for a name written twice is quadratic: past a few dozen
    // parameters a function's calls take the general road instead.
    constexpr size_t kDirectCallParamLimit = 32;
    fn.direct_call = fn.body && !fn.body->empty() && fn.rest_param == fn.params.size() &&
                     fn.param_syms.size() == fn.params.size() && fn.params.size() <= kDirectCallParamLimit;
    for (size_t i = 0; fn.direct_call && i < fn.param_syms.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (fn.param_syms[j] == fn.param_syms[i]) fn.direct_call = false;
    auto* obj = new FunctionObject(std::move(fn));
    // A function that captured no scope refers to nothing that could lead
    // back to it.
    if (Environment* scope = obj->fn.closure.get()) {
        CycleCollector::track_scope_chain(scope);
        CycleCollector::track(obj);
    }
    return Value(ValueKind::Fungsi, obj);
}

namespace {
// Shape numbers start at 1, so that a call site's empty guess (0) names no shape.
std::atomic<uint64_t> g_next_shape_id{1};
}  // namespace

Value Value::struct_definition(StructDefinition def) {
    constexpr size_t kIndexedFieldCount = 16;
    def.slot_names.clear();
    def.slot_names.reserve(def.field_names.size());
    if (def.field_names.size() > kIndexedFieldCount) {
        auto index = std::make_shared<std::unordered_map<std::string, size_t, TextHash, TextEqual>>();
        index->reserve(def.field_names.size());
        for (const std::string& field : def.field_names)
            if (index->try_emplace(field, def.slot_names.size()).second) def.slot_names.push_back(field);
        def.slot_index = std::move(index);
    } else {
        def.slot_index = nullptr;
        for (const std::string& field : def.field_names)
            if (def.find_slot(field) == StructDefinition::kNoSlot) def.slot_names.push_back(field);
    }
    def.shape_id = g_next_shape_id.fetch_add(1, std::memory_order_relaxed);
    def.constructor = def.find_method("inisialisasi");
    if (!def.constructor) def.constructor = def.find_method("init");
    if (!def.constructor) def.constructor = def.find_method(def.name);
    auto* obj = new StructDefinitionObject(std::move(def));
    if (Environment* scope = obj->def.environment.get()) {
        CycleCollector::track_scope_chain(scope);
        CycleCollector::track(obj);
    }
    return Value(ValueKind::DefinisiStruktur, obj);
}
Value Value::struct_instance(Value definition, Slots slots) {
    auto* obj = make_payload<StructInstanceObject>(StructInstance{std::move(definition), std::move(slots), nullptr});
    CycleCollector::track(obj);
    return Value(ValueKind::ObjekStruktur, obj);
}
Value Value::struct_instance(Value definition, ValueMap fields) {
    const StructDefinition& def = definition.as_struct_definition();
    Slots slots(def.slot_names.size());
    std::unique_ptr<ValueMap> added;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const size_t slot = def.find_slot(it->first);
        if (slot != StructDefinition::kNoSlot) {
            slots[slot] = std::move(it.value());
        } else {
            if (!added) added = std::make_unique<ValueMap>();
            added->insert_or_assign(it->first, std::move(it.value()));
        }
    }
    Value instance = struct_instance(std::move(definition), std::move(slots));
    instance.as_struct_instance().added = std::move(added);
    return instance;
}

Value* StructInstance::find(std::string_view field) noexcept {
    const size_t slot = def().find_slot(field);
    if (slot < slots.size()) return &slots[slot];
    return find_added(field);
}

Value* StructInstance::find_added(std::string_view field) noexcept {
    if (!added) return nullptr;
    auto it = added->find(field);
    return it == added->end() ? nullptr : &it.value();
}

void StructInstance::set(std::string_view field, Value value) {
    if (Value* own = find(field)) {
        *own = std::move(value);
        return;
    }
    if (!added) added = std::make_unique<ValueMap>();
    added->insert_or_assign(std::string(field), std::move(value));
}

ValueMap StructInstance::to_map() const {
    ValueMap out;
    out.reserve(size());
    for (const auto& [name, value] : *this) out.insert_or_assign(name, value);
    return out;
}

Value Value::enum_variant(std::string_view enum_name, std::string_view variant_name, std::vector<Value> values) {
    return enum_variant(intern(enum_name), intern(variant_name), std::move(values));
}
Value Value::enum_variant(Symbol enum_name, Symbol variant_name, std::vector<Value> values) {
    auto* obj = make_payload<EnumVariantObject>(
        EnumVariantValue{enum_name, variant_name, std::move(values)});
    // Its values never change: one that holds no container now never closes
    // a cycle.
    for (const Value& v : obj->variant.values) {
        if (is_container_kind(v.kind())) {
            CycleCollector::track(obj);
            break;
        }
    }
    return Value(ValueKind::VarianEnum, obj);
}
Value Value::range(int64_t start, int64_t end) {
    return Value(ValueKind::Rentang, make_payload<RangeObject>(RangeValue{start, end}));
}

namespace {

// Payloads whose count reached zero wait here; only the outermost release
// frees, so freeing a payload that releases others never nests.
thread_local RcObject* t_dead_list = nullptr;
thread_local bool t_freeing = false;

void free_payload(RcObject* obj) noexcept {
    switch (obj->kind) {
        case ValueKind::Teks: free_text_object(static_cast<TextObject*>(obj)); break;
        case ValueKind::Daftar: free_small_payload(static_cast<ListObject*>(obj)); break;
        case ValueKind::Kamus: free_small_payload(static_cast<MapObject*>(obj)); break;
        case ValueKind::Fungsi: delete static_cast<FunctionObject*>(obj); break;
        case ValueKind::DefinisiStruktur: delete static_cast<StructDefinitionObject*>(obj); break;
        case ValueKind::ObjekStruktur: free_small_payload(static_cast<StructInstanceObject*>(obj)); break;
        case ValueKind::VarianEnum: free_small_payload(static_cast<EnumVariantObject*>(obj)); break;
        case ValueKind::Rentang: free_small_payload(static_cast<RangeObject*>(obj)); break;
        case ValueKind::ObjekHost: destroy_host_object(static_cast<HostObject*>(obj)); break;
        case ValueKind::Nihil:
        case ValueKind::Boolean:
        case ValueKind::Angka:
        case ValueKind::FungsiBawaan: break;  // never counted
    }
}

}  // namespace

void Value::release_payload(RcObject* obj) noexcept {
    // A text or a range holds no values, so freeing it releases nothing else:
    // it needs no place in the list.
    if (obj->kind == ValueKind::Teks) {
        free_text_object(static_cast<TextObject*>(obj));
        return;
    }
    if (obj->kind == ValueKind::Rentang) {
        free_small_payload(static_cast<RangeObject*>(obj));
        return;
    }
    // Untracked at once: a collection that starts while the payload waits
    // to be freed must not meet it.
    if (obj->gc_slot != kGcUntracked) CycleCollector::untrack(obj);
    obj->next_dead = t_dead_list;
    t_dead_list = obj;
    if (t_freeing) return;
    t_freeing = true;
    while (t_dead_list) {
        RcObject* o = t_dead_list;
        t_dead_list = o->next_dead;
        free_payload(o);
    }
    t_freeing = false;
}

// --- kind names and truthiness --------------------------------------------------

std::string_view value_kind_name(ValueKind k) noexcept {
    static constexpr std::string_view kNames[] = {
        "nihil", "boolean", "angka", "teks", "daftar", "kamus", "fungsi", "fungsi_bawaan",
        "definisi_struktur", "objek_struktur", "varian_enum", "rentang", "objek_host",
    };
    static_assert(std::size(kNames) == static_cast<size_t>(ValueKind::ObjekHost) + 1);
    return kNames[static_cast<uint8_t>(k)];
}

std::string_view value_type_name(const Value& v) noexcept {
    if (v.is_host_object()) return v.as_host_object().type->name;
    return value_kind_name(v.kind());
}

bool value_is_truthy(const Value& v) noexcept {
    switch (v.kind()) {
        case ValueKind::Nihil: return false;
        case ValueKind::Boolean: return v.as_bool();
        case ValueKind::Angka: return v.as_number() != 0.0;  // NaN != 0 holds: NaN is truthy
        case ValueKind::Teks: return !v.as_text().empty();
        case ValueKind::Daftar: return !v.as_list().empty();
        case ValueKind::Kamus: return !v.as_map().empty();
        default: return true;
    }
}

// --- numbers --------------------------------------------------------------------

void append_number_display(std::string& out, double x) {
    char buf[40];
    // Integers first, the common case (NaN and the infinities fail the range
    // test); the conversion there is exact, so comparing it back tests for a
    // fraction without a call to trunc.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
        const int64_t whole = static_cast<int64_t>(x);
        if (static_cast<double>(whole) == x) {
            auto r = std::to_chars(buf, buf + sizeof buf, whole);
            out.append(buf, r.ptr);
            return;
        }
    } else if (std::isnan(x)) {
        out += "NaN";
        return;
    } else if (std::isinf(x)) {
        out += x > 0 ? "inf" : "-inf";
        return;
    }
    // Shortest round-trip digits, then laid out without an exponent.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    if (s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    size_t e_pos = s.find('e');
    int exponent = 0;
    std::from_chars(s.data() + e_pos + (s[e_pos + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
    char digits[32];
    size_t n = 0;
    for (size_t i = 0; i < e_pos; ++i)
        if (s[i] != '.') digits[n++] = s[i];
    // The value is 0.d1d2...dn times 10^(exponent + 1).
    long point = static_cast<long>(exponent) + 1;
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out.append(digits, n);
    } else if (static_cast<size_t>(point) >= n) {
        out.append(digits, n);
        out.append(static_cast<size_t>(point) - n, '0');
    } else {
        out.append(digits, static_cast<size_t>(point));
        out += '.';
        out.append(digits + point, n - static_cast<size_t>(point));
    }
}

std::string number_to_display_string(double x) {
    std::string out;
    append_number_display(out, x);
    return out;
}

// --- walks over nested values -----------------------------------------------------

namespace {

// TooLarge: the text would pass kMaxTextBytes.  Unmeasured: the text is to
// be counted before it is built (append_bounded).
enum class WalkFailure : uint8_t { None, Cycle, TooDeep, TooLarge, Unmeasured };

constexpr uint8_t kMarkFirst = 1;   // display, and the left side of an equality
constexpr uint8_t kMarkSecond = 2;  // the right side of an equality

// A display is built straight away until it is this long; a longer one with
// shared parts is counted first (append_bounded).  Small enough that a
// hopeless text is found out quickly, large enough that ordinary texts are
// never walked twice.
constexpr size_t kCountAfterBytes = size_t{1} << 20;

// Stands in for the text when a display is only counted: the walk writes to
// it exactly what it would write to a string.
struct TextCounter {
    size_t n = 0;
    size_t size() const noexcept { return n; }
    TextCounter& operator+=(char) noexcept {
        ++n;
        return *this;
    }
    TextCounter& operator+=(std::string_view s) noexcept {
        n += s.size();
        return *this;
    }
    TextCounter& operator+=(const TextCounter& t) noexcept {
        n += t.n;
        return *this;
    }
};

using CellSizes = std::unordered_map<const RcObject*, size_t>;

struct Walk {
    bool checked;  // stop at the first failure instead of writing a marker
    WalkFailure failure = WalkFailure::None;
    size_t depth = 0;
    // Display only.  The text so far is the part written to `out` plus the
    // `held` bytes of enclosing map entries (built apart to be sorted); once
    // it passes `limit`, past_limit decides whether the walk goes on.
    size_t held = 0;
    size_t limit = kMaxTextBytes;
    // Whether the walk met a part that more than one place holds.
    bool shared = false;
    // Counting only: the length of every finished cell (list, map, instance,
    // enum variant) and of every shared quoted text, so that a part shared
    // many times over is walked once.  Exact for a value that contains no
    // cycle, which is the only kind a checked walk counts.
    CellSizes* sizes = nullptr;
};

// Marks a cell for the duration of a walk step inside it.
class CellMark {
public:
    CellMark(RcObject* obj, uint8_t bit) : obj_(obj), bit_(bit) { obj_->walk_marks |= bit_; }
    ~CellMark() { obj_->walk_marks &= static_cast<uint8_t>(~bit_); }
    CellMark(const CellMark&) = delete;
    CellMark& operator=(const CellMark&) = delete;

private:
    RcObject* obj_;
    uint8_t bit_;
};

template <typename Out>
bool append_value(Out& out, const Value& v, bool repr, Walk& w);

void append_number(std::string& out, double x) { append_number_display(out, x); }
void append_number(TextCounter& out, double x) {
    std::string digits;
    append_number_display(digits, x);
    out += digits;
}

void append_quoted_text(std::string& out, const Value& v, Walk&) {
    std::string_view s = v.as_text();
    out += '"';
    for (char c : s) {
        if (c == '"') out += '\\';
        out += c;
    }
    out += '"';
}
void append_quoted_text(TextCounter& out, const Value& v, Walk& w) {
    std::string_view s = v.as_text();
    auto quoted = [&s] { return s.size() + 2 + static_cast<size_t>(std::count(s.begin(), s.end(), '"')); };
    if (v.payload()->refs == 1) {
        out.n += quoted();
        return;
    }
    auto [known, fresh] = w.sizes->try_emplace(v.payload(), 0);
    if (fresh) known->second = quoted();
    out.n += known->second;
}

template <typename Out>
void append_sorted_entries(Out& out, std::vector<Out>& entries) {
    if constexpr (std::is_same_v<Out, std::string>) std::sort(entries.begin(), entries.end());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ", ";
        out += entries[i];
    }
}

// Writes what stands for a cell that cannot be walked; false when the walk stops.
template <typename Out>
bool cell_unwalkable(Out& out, const Value& v, Walk& w, WalkFailure why) {
    if (w.checked) {
        w.failure = why;
        return false;
    }
    switch (v.kind()) {
        case ValueKind::Daftar: out += "[...]"; break;
        case ValueKind::Kamus: out += "{...}"; break;
        case ValueKind::VarianEnum:
            out += v.as_enum_variant().enum_name();
            out += "::";
            out += v.as_enum_variant().variant_name();
            out += "(...)";
            break;
        default:
            out += v.as_struct_instance().def().name;
            out += " {...}";
            break;
    }
    return true;
}

// False when the walk stopped (w.failure says why).
template <typename Out>
bool append_display(Out& out, const Value& v, Walk& w) {
    switch (v.kind()) {
        case ValueKind::Nihil: out += "nihil"; return true;
        case ValueKind::Boolean: out += v.as_bool() ? "benar" : "salah"; return true;
        case ValueKind::Angka: append_number(out, v.as_number()); return true;
        case ValueKind::Teks: out += v.as_text(); return true;
        case ValueKind::Fungsi: {
            const auto& name = v.as_function().name;
            out += "<fungsi ";
            out += name ? std::string_view(*name) : std::string_view("anonim");
            out += '>';
            return true;
        }
        case ValueKind::FungsiBawaan:
            out += "<fungsi bawaan ";
            out += v.as_builtin().name;
            out += '>';
            return true;
        case ValueKind::DefinisiStruktur:
            out += "<struktur ";
            out += v.as_struct_definition().name;
            out += '>';
            return true;
        case ValueKind::ObjekHost:
            out += '<';
            out += v.as_host_object().type->name;
            out += '>';
            return true;
        case ValueKind::Rentang: {
            RangeValue r = v.as_range();
            out += std::to_string(r.start);
            out += "..";
            out += std::to_string(r.end);
            return true;
        }
        case ValueKind::VarianEnum:
            if (!v.as_enum_variant().values.empty()) break;
            out += v.as_enum_variant().enum_name();
            out += "::";
            out += v.as_enum_variant().variant_name();
            return true;
        case ValueKind::Daftar:
        case ValueKind::Kamus:
        case ValueKind::ObjekStruktur: break;
    }

    // A list, map, instance or enum variant with values: a cell that the walk
    // may meet again inside itself or far below.
    RcObject* cell = v.payload();
    const size_t begin = out.size();
    if constexpr (std::is_same_v<Out, TextCounter>) {
        if (auto known = w.sizes->find(cell); known != w.sizes->end()) {
            out.n += known->second;
            return true;
        }
    }
    if (cell->walk_marks & kMarkFirst) return cell_unwalkable(out, v, w, WalkFailure::Cycle);
    if (w.depth >= kMaxValueNesting || stack_nearly_exhausted())
        return cell_unwalkable(out, v, w, WalkFailure::TooDeep);
    CellMark mark(cell, kMarkFirst);
    ++w.depth;
    bool ok = true;
    if (v.is_list()) {
        out += '[';
        const auto& items = v.as_list();
        for (size_t i = 0; i < items.size() && ok; ++i) {
            if (i) out += ", ";
            ok = append_value(out, items[i], true, w);
        }
        out += ']';
    } else if (v.is_enum_variant()) {
        const auto& ev = v.as_enum_variant();
        out += ev.enum_name();
        out += "::";
        out += ev.variant_name();
        out += '(';
        for (size_t i = 0; i < ev.values.size() && ok; ++i) {
            if (i) out += ", ";
            ok = append_value(out, ev.values[i], true, w);
        }
        out += ')';
    } else {
        std::vector<Out> texts;
        const size_t held = w.held;
        w.held += out.size();
        auto show_entries = [&](const auto& entries, bool quoted) {
            texts.reserve(entries.size());
            for (const auto& [key, value] : entries) {
                Out t;
                if (quoted) t += '"';
                t += key;
                t += quoted ? "\": " : ": ";
                if (!append_value(t, value, true, w)) {
                    ok = false;
                    break;
                }
                w.held += t.size();
                texts.push_back(std::move(t));
            }
        };
        if (v.is_map()) show_entries(v.as_map(), true);
        else show_entries(v.as_struct_instance(), false);
        w.held = held;
        if (v.is_struct_instance()) {
            out += v.as_struct_instance().def().name;
            out += ' ';
        }
        out += '{';
        append_sorted_entries(out, texts);
        out += '}';
    }
    --w.depth;
    if constexpr (std::is_same_v<Out, TextCounter>) {
        if (ok) w.sizes->emplace(cell, out.size() - begin);
    }
    return ok;
}

// Whether the walk may go on with `used` bytes of text.  Without shared
// parts every part is shown once, so the text grows no faster than the value
// is large and is built to the very limit; with them it is counted first.
[[gnu::noinline]] bool past_limit(size_t used, Walk& w) {
    if (used > kMaxTextBytes) w.failure = WalkFailure::TooLarge;
    else if (w.shared) w.failure = WalkFailure::Unmeasured;
    return w.failure == WalkFailure::None;
}

// The display text of `v`, or with `repr` its repr text (a text quoted).
template <typename Out>
[[gnu::always_inline]] inline bool append_part(Out& out, const Value& v, bool repr, Walk& w) {
    if (repr && v.is_text()) append_quoted_text(out, v, w);
    else if (!append_display(out, v, w)) return false;
    const size_t used = out.size() + w.held;
    return used <= w.limit || past_limit(used, w);
}

// A part inside another: one that more than one place holds may be shown
// any number of times over.
template <typename Out>
bool append_value(Out& out, const Value& v, bool repr, Walk& w) {
    constexpr uint32_t kMayRepeat = (1u << static_cast<uint8_t>(ValueKind::Teks)) |
                                    (1u << static_cast<uint8_t>(ValueKind::Daftar)) |
                                    (1u << static_cast<uint8_t>(ValueKind::Kamus)) |
                                    (1u << static_cast<uint8_t>(ValueKind::ObjekStruktur)) |
                                    (1u << static_cast<uint8_t>(ValueKind::VarianEnum));
    if ((kMayRepeat >> static_cast<uint8_t>(v.kind()) & 1u) && v.payload()->refs > 1) w.shared = true;
    return append_part(out, v, repr, w);
}

// The text built from `start` on is dropped, counted, and built again when
// it fits.
[[gnu::noinline]] WalkFailure append_counted(std::string& out, size_t start, const Value& v, bool repr,
                                             bool checked) {
    out.resize(start);
    CellSizes sizes;
    Walk w{checked};
    TextCounter count{start};
    w.sizes = &sizes;
    if (!append_part(count, v, repr, w)) return w.failure;
    out.reserve(count.n);
    w = Walk{checked};
    append_part(out, v, repr, w);
    return w.failure;
}

// Appends the display (or repr) text of `v` to `out`, keeping `out` within
// kMaxTextBytes.  Shared parts are shown again wherever they occur, so a
// small value can have a text of many gigabytes; building it until it passes
// the limit would take that memory and time first.  So a text with shared
// parts that grows past kCountAfterBytes is counted first, each shared part
// once.
WalkFailure append_bounded(std::string& out, const Value& v, bool repr, bool checked) {
    const size_t start = out.size();
    Walk w{checked};
    w.limit = std::min(start + kCountAfterBytes, kMaxTextBytes);
    if (append_part(out, v, repr, w)) [[likely]]
        return WalkFailure::None;
    if (w.failure != WalkFailure::Unmeasured) return w.failure;
    return append_counted(out, start, v, repr, checked);
}

// The unchecked display: a value whose text would be too long shows as its
// outermost marker.
void append_unchecked(std::string& out, const Value& v, bool repr) {
    const size_t start = out.size();
    if (append_bounded(out, v, repr, false) == WalkFailure::None) return;
    out.resize(start);
    Walk w{false};
    if (v.is_list() || v.is_map() || v.is_struct_instance() || v.is_enum_variant()) {
        cell_unwalkable(out, v, w, WalkFailure::TooLarge);
    } else {
        w.limit = SIZE_MAX;  // a text, shown as long as it is
        append_part(out, v, repr, w);
    }
}

bool maps_equal(const ValueMap& a, const ValueMap& b, Walk& w);

bool equal_walk(const Value& a, const Value& b, Walk& w) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case ValueKind::Nihil: return true;
        case ValueKind::Boolean: return a.as_bool() == b.as_bool();
        case ValueKind::Angka: return a.as_number() == b.as_number();
        case ValueKind::Teks: return a.as_text() == b.as_text();
        case ValueKind::Rentang:
            return a.as_range().start == b.as_range().start && a.as_range().end == b.as_range().end;
        case ValueKind::Fungsi:
        case ValueKind::FungsiBawaan:
        case ValueKind::DefinisiStruktur: return false;
        case ValueKind::ObjekHost: return a.payload() == b.payload();
        case ValueKind::VarianEnum: {
            const auto& x = a.as_enum_variant();
            const auto& y = b.as_enum_variant();
            if (x.enum_symbol != y.enum_symbol || x.variant_symbol != y.variant_symbol ||
                x.values.size() != y.values.size())
                return false;
            if (x.values.empty()) return true;
            // A variant never changes, so only a list, map or instance inside
            // it can lead back to it; but variants nest.
            if (w.depth >= kMaxValueNesting || stack_nearly_exhausted()) {
                w.failure = WalkFailure::TooDeep;
                return false;
            }
            ++w.depth;
            bool eq = true;
            for (size_t i = 0; eq && i < x.values.size(); ++i) eq = equal_walk(x.values[i], y.values[i], w);
            --w.depth;
            return eq;
        }
        case ValueKind::Daftar:
        case ValueKind::Kamus:
        case ValueKind::ObjekStruktur: break;
    }

    RcObject* left = a.payload();
    RcObject* right = b.payload();
    if ((left->walk_marks & kMarkFirst) || (right->walk_marks & kMarkSecond)) {
        w.failure = WalkFailure::Cycle;
        return false;
    }
    if (w.depth >= kMaxValueNesting || stack_nearly_exhausted()) {
        w.failure = WalkFailure::TooDeep;
        return false;
    }
    CellMark mark_left(left, kMarkFirst);
    CellMark mark_right(right, kMarkSecond);
    ++w.depth;
    bool eq = true;
    if (a.is_list()) {
        const auto& x = a.as_list();
        const auto& y = b.as_list();
        eq = x.size() == y.size();
        for (size_t i = 0; eq && i < x.size(); ++i) eq = equal_walk(x[i], y[i], w);
    } else if (a.is_map()) {
        eq = maps_equal(a.as_map(), b.as_map(), w);
    } else {
        const auto& x = a.as_struct_instance();
        const auto& y = b.as_struct_instance();
        eq = x.def().name == y.def().name && x.size() == y.size();
        for (auto it = x.begin(); eq && it != x.end(); ++it) {
            const FieldRef field = *it;
            const Value* other = y.find(field.name);
            eq = other && equal_walk(field.value, *other, w);
        }
    }
    --w.depth;
    return eq;
}

bool maps_equal(const ValueMap& a, const ValueMap& b, Walk& w) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        auto it = b.find(std::string_view(key));
        if (it == b.end() || !equal_walk(value, it->second, w)) return false;
    }
    return true;
}

ControlFlow walk_error(WalkFailure why, bool comparing, Span span) {
    if (why == WalkFailure::TooLarge) return runtime_error_new(kTooLargeMessage, span);
    if (why == WalkFailure::Cycle)
        return runtime_error_new(comparing ? "Tidak dapat membandingkan nilai yang memuat dirinya sendiri"
                                           : "Tidak dapat menampilkan nilai yang memuat dirinya sendiri",
                                 span);
    return runtime_error_new(comparing ? "Nilai bersarang terlalu dalam untuk dibandingkan"
                                       : "Nilai bersarang terlalu dalam untuk ditampilkan",
                             span);
}

}  // namespace

// --- the public operations ---------------------------------------------------------

void append_display_string(std::string& out, const Value& v) { append_unchecked(out, v, false); }

std::string value_to_display_string(const Value& v) {
    std::string out;
    append_unchecked(out, v, false);
    return out;
}

std::string value_to_repr_string(const Value& v) {
    std::string out;
    append_unchecked(out, v, true);
    return out;
}

bool values_equal(const Value& a, const Value& b) {
    Walk w{false};
    return equal_walk(a, b, w);
}

Result<Unit, ControlFlow> append_display_checked(std::string& out, const Value& v, Span span) {
    WalkFailure failure = append_bounded(out, v, false, true);
    if (failure != WalkFailure::None) return Err(walk_error(failure, false, span));
    return Unit{};
}

Result<std::string, ControlFlow> value_to_display_checked(const Value& v, Span span) {
    std::string out;
    TRY(append_display_checked(out, v, span));
    return out;
}

Result<std::string, ControlFlow> value_to_repr_checked(const Value& v, Span span) {
    std::string out;
    WalkFailure failure = append_bounded(out, v, true, true);
    if (failure != WalkFailure::None) return Err(walk_error(failure, false, span));
    return out;
}

Result<bool, ControlFlow> values_equal_checked(const Value& a, const Value& b, Span span) {
    Walk w{true};
    bool eq = equal_walk(a, b, w);
    if (w.failure != WalkFailure::None) return Err(walk_error(w.failure, true, span));
    return eq;
}

std::string value_debug_string(const Value& v) {
    static constexpr std::string_view kVariants[] = {
        "Nihil", "Boolean", "Angka", "Teks", "Daftar", "Kamus", "Fungsi", "FungsiBawaan",
        "DefinisiStruktur", "ObjekStruktur", "VarianEnum", "Rentang", "ObjekHost",
    };
    static_assert(std::size(kVariants) == static_cast<size_t>(ValueKind::ObjekHost) + 1);
    std::string out(kVariants[static_cast<uint8_t>(v.kind())]);
    if (v.is_nihil()) return out;
    out += '(';
    if (v.is_bool()) out += v.as_bool() ? "true" : "false";
    else out += value_to_repr_string(v);
    out += ')';
    return out;
}

}  // namespace tarvo
