// Memory and pointer builtins: the C memory functions (`malloc`, `calloc`,
// `realloc`, `free`, `memcpy`, `memmove`, `memset`, `memcmp`), typed reads
// and writes through an address (also the targets of the `*p` and `*p = v`
// operators) and the address of a value (`&e` for anything but a variable),
// plus the volatile entry points of the input and output module.
//
// Every handler converts and checks all its arguments first, then holds the
// raw memory lock of its call's runtime for the whole of its work, so a copy
// never sees a block freed half-way by another thread.
#include "stdlib/memory.hpp"

#include <cstring>
#include <string>

#include "runtime/numeric.hpp"
#include "stdlib/args.hpp"
#include "stdlib/registrar.hpp"
#include "sys/c_layout.hpp"
#include "sys/c_types.hpp"
#include "sys/raw_memory.hpp"

namespace tarvo {

namespace {

// An `angka`, or a `boolean` as 1 or 0.
Result<double, ControlFlow> numeric_argument(const Value& v, Span span) {
    // A boolean is taken as 1 or 0 before the number check, so `benar` passed as a size, an
    // address or a fill value reads as 1; any other kind ends the call with the error from
    // expect_number_argument.
    if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
    return expect_number_argument(v, span);
}

Result<uint64_t, ControlFlow> address_argument(const Value& v, Span span) {
    // Sizes, counts, lengths and addresses all go through this one path: first the
    // boolean-or-number check, then to_address.
    return to_address(TRY(numeric_argument(v, span)));
}

// Addresses go back to the program as plain `angka` values; a double holds every whole number up
// to 2^53 exactly.
Value address_value(uint64_t address) { return Value::number(static_cast<double>(address)); }

template <typename T>
Result<T, ControlFlow> raise(Result<T, std::string> r, Span span) {
    if (r.is_ok()) return r.release_value();
    return runtime_err(r.release_error(), span);
}

EvalResult malloc_builtin(CallContext& cx, std::span<const Value> args) {
    uint64_t size = TRY(address_argument(args[0], cx.span));
    // The lock is taken only after every argument has converted, so a bad argument returns without
    // ever locking.
    RawMemoryLock memory = lock_raw_memory(cx.runtime());
    return address_value(TRY(raise(memory->allocate_block(size), cx.span)));
}

EvalResult calloc_builtin(CallContext& cx, std::span<const Value> args) {
    uint64_t count = TRY(address_argument(args[0], cx.span));
    uint64_t size = TRY(address_argument(args[1], cx.span));
    RawMemoryLock memory = lock_raw_memory(cx.runtime());
    // A saturating product keeps an overflowing request huge instead of letting it wrap to a small
    // size: a count of 2^63 with a size of 4 reaches allocate_block as the largest value, not as
    // 0.
    return address_value(TRY(raise(memory->allocate_block(saturating_mul_u64(count, size)), cx.span)));
}

EvalResult realloc_builtin(CallContext& cx, std::span<const Value> args) {
    uint64_t address = TRY(address_argument(args[0], cx.span));
    uint64_t size = TRY(address_argument(args[1], cx.span));
    RawMemoryLock memory = lock_raw_memory(cx.runtime());
    return address_value(TRY(raise(memory->reallocate_block(address, size), cx.span)));
}

EvalResult free_builtin(CallContext& cx, std::span<const Value> args) {
    uint64_t address = TRY(address_argument(args[0], cx.span));
    RawMemoryLock memory = lock_raw_memory(cx.runtime());
    // free_block reports nothing, so this builtin has no error path after its argument and always
    // gives back an empty Value.
    memory->free_block(address);
    return Value();
}

// `first` is the destination for memcpy and memmove and the left operand for memcmp; `second` is
// the source or right operand, in argument order.
struct Range {
    uint64_t first;
    uint64_t second;
    uint64_t length;
};

Result<Range, ControlFlow> range_arguments(std::span<const Value> args, Span span) {
    Range r{};
    r.first = TRY(address_argument(args[0], span));
    r.second = TRY(address_argument(args[1], span));
    r.length = TRY(address_argument(args[2], span));
    return r;
}

EvalResult memcpy_builtin(CallContext& cx, std::span<const Value> args) {
    Range r = TRY(range_arguments(args, cx.span));
    RawMemoryLock memory = lock_raw_memory(cx.runtime());
    TRY(raise(memory->checked_memcpy(r.first, r.second, r.length), cx.span));
    // Like C, memcpy and memmove give back the destination address.
    return address_value(r.first);
}

EvalResult memmove_builtin(CallContext& cx, std::span<const Value> args) {
    Range r = TRY(range_arguments(args, cx.span));
    RawMemoryLock memory = lock_raw_memory(cx.runtime());
    TRY(raise(memory->checked_memmove(r.first, r.second, r.length), cx.span));
    return address_value(r.first);
}

EvalResult memset_builtin(CallContext& cx, std::span<const Value> args) {
    uint64_t destination = TRY(address_argument(args[0], cx.span));
    double fill = TRY(numeric_argument(args[1], cx.span));
    uint64_t length = TRY(address_argument(args[2], cx.span));
    // The fill value is clamped to int64 and then only its low byte is kept: 300 becomes 44 and -1
    // becomes 255.
    auto byte = static_cast<uint8_t>(double_to_int64_saturating(fill));
    RawMemoryLock memory = lock_raw_memory(cx.runtime());
    TRY(raise(memory->checked_memset(destination, byte, length), cx.span));
    return address_value(destination);
}

EvalResult memcmp_builtin(CallContext& cx, std::span<const Value> args) {
    Range r = TRY(range_arguments(args, cx.span));
    RawMemoryLock memory = lock_raw_memory(cx.runtime());
    // The comparison result goes back unchanged as an `angka`.
    int difference = TRY(raise(memory->checked_memcmp(r.first, r.second, r.length), cx.span));
    return Value::number(difference);
}

// The optional type-text argument at `index`: one unsigned byte without it.
Result<CType, ControlFlow> type_argument(std::span<const Value> args, size_t index, const CLayouts& layouts,
                                         Span span) {
    // The type text is parsed against the runtime's layouts, so named layouts can be used here as
    // well as the basic types.
    if (args.size() <= index) return CType(CTypeKind::U8);
    return parse_c_type(TRY(expect_text_argument(args[index], span)), layouts);
}

EvalResult deref_read(CallContext& cx, std::span<const Value> args) {
    // The table registers this builtin with kAnyArity, so it counts its own arguments.
    if (args.empty()) return runtime_err("baca_ptr membutuhkan alamat pointer", cx.span);
    uint64_t address = TRY(address_argument(args[0], cx.span));
    const CLayouts& layouts = c_layouts(cx.runtime());
    // The layouts and the type are resolved before the lock is taken, so a bad type text never
    // holds raw memory.
    CType type = TRY(type_argument(args, 1, layouts, cx.span));
    RawMemoryLock memory = lock_raw_memory(cx.runtime());
    return Value::number(TRY(raise(memory->checked_pointer_read(address, type, layouts), cx.span)));
}

EvalResult deref_write(CallContext& cx, std::span<const Value> args) {
    if (args.size() < 2) return runtime_err("tulis_ptr membutuhkan (alamat, nilai, [tipe])", cx.span);
    uint64_t address = TRY(address_argument(args[0], cx.span));
    double value = TRY(numeric_argument(args[1], cx.span));
    const CLayouts& layouts = c_layouts(cx.runtime());
    CType type = TRY(type_argument(args, 2, layouts, cx.span));
    RawMemoryLock memory = lock_raw_memory(cx.runtime());
    // The call gives back the number that was written, not a value read back from memory.
    memory->checked_pointer_write(address, value, type, layouts);
    return Value::number(value);
}

// `&e`: a block holding the number as a 64-bit integer, or the text as a
// zero-terminated C string.
EvalResult address_of(CallContext& cx, std::span<const Value> args) {
    std::string bytes;
    if (args[0].is_number()) {
        int64_t n = double_to_int64_saturating(args[0].as_number());
        bytes.resize(sizeof n);
        // The bytes are stored little-endian in two's complement: 258 gives 02 01 followed by six
        // zero bytes, and -1 gives eight 0xFF bytes.
        for (size_t i = 0; i < sizeof n; ++i) bytes[i] = static_cast<char>(static_cast<uint64_t>(n) >> (8 * i));
    } else if (args[0].is_text()) {
        bytes = args[0].as_text();
        // The terminator makes the stored text readable as a C string; any zero byte already
        // inside the text ends it early.
        bytes.push_back('\0');
    } else {
        return runtime_err("Operator '&' membutuhkan variabel numerik atau teks", cx.span);
    }
    RawMemoryLock memory = lock_raw_memory(cx.runtime());
    return address_value(TRY(raise(memory->address_of_bytes(bytes), cx.span)));
}

Result<uint64_t, ControlFlow> volatile_address(const Value& v, Span span) {
    // Unlike numeric_argument, a boolean is rejected here rather than read as 1 or 0.
    if (!v.is_number()) return runtime_err("Alamat memori harus berupa angka", span);
    return to_address(v.as_number());
}

// The C names keep fixed arities that the registry checks. The dereference entries take any count
// and check it themselves. Each Indonesian alias shares its handler with the name it stands for.
constexpr BuiltinRow kMemoryBuiltins[] = {
    {"malloc", 1, malloc_builtin},
    {"alokasi_memori", 1, malloc_builtin},
    {"calloc", 2, calloc_builtin},
    {"realloc", 2, realloc_builtin},
    {"free", 1, free_builtin},
    {"bebaskan_memori", 1, free_builtin},
    {"memcpy", 3, memcpy_builtin},
    {"memmove", 3, memmove_builtin},
    {"memset", 3, memset_builtin},
    {"memcmp", 3, memcmp_builtin},
    {"_deref_baca", kAnyArity, deref_read},
    {"baca_ptr", kAnyArity, deref_read},
    {"_deref_tulis", kAnyArity, deref_write},
    {"tulis_ptr", kAnyArity, deref_write},
    {"_alamat_dari", 1, address_of},
    {"alamat_dari", 1, address_of},
};

}  // namespace

EvalResult baca_volatil(CallContext& cx, std::span<const Value> args) {
    uint64_t address = TRY(volatile_address(args[0], cx.span));
    return Value::number(volatile_read_value(cx.runtime(), address));
}

EvalResult tulis_volatil(CallContext& cx, std::span<const Value> args) {
    uint64_t address = TRY(volatile_address(args[0], cx.span));
    // Only the address is checked here; args[1] goes to volatile_write_value unconverted, and that
    // call's result is what this builtin returns.
    return volatile_write_value(cx.runtime(), address, args[1], cx.span);
}

// The module holds only the table above; baca_volatil and tulis_volatil are not in it.
constexpr ModuleDef kMemoryModule{.name = "memory", .builtins = kMemoryBuiltins};

}  // namespace tarvo
