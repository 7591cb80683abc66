// The raw memory model: live heap blocks, simulated cells for writes outside
// them, and the volatile cells.
//
// Accesses go through the block found for an address, never through the
// address itself, so a number that a program makes up cannot reach memory the
// model did not hand out.  Blocks are kept ordered by start address, so the
// containment test is one ordered lookup.
#include "sys/raw_memory.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/core.h>

#include "runtime/numeric.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/bits.hpp"
#include "sys/c_layout.hpp"

namespace tarvo {

namespace {

struct Access {
    unsigned width;  // bytes read or written
    bool is_signed;
};

// How the integer and plain-byte kinds are read and written; Bool, F32 and
// F64 are handled on their own.
Access access_of(CTypeKind k) {
    // A kind with no case here, such as U8, reads and writes one unsigned byte, so a Struct or
    // Union access touches only its first byte.
    switch (k) {
        case CTypeKind::I8: return {1, true};
        case CTypeKind::U16: return {2, false};
        case CTypeKind::I16: return {2, true};
        case CTypeKind::U32: return {4, false};
        case CTypeKind::I32: return {4, true};
        case CTypeKind::U64:
        case CTypeKind::Usize:
        case CTypeKind::Pointer: return {8, false};
        case CTypeKind::I64:
        case CTypeKind::Isize: return {8, true};
        default: return {1, false};  // Void, Bool, U8, Array, Struct, Union
    }
}

// The low `width` bytes of `bits` read as an unsigned or signed number.
double integer_view(uint64_t bits, Access a) {
    // The casts keep only the low bytes, so 0x1FF viewed as one signed byte is -1 and as one
    // unsigned byte is 255.
    switch (a.width) {
        case 1: return a.is_signed ? double(static_cast<int8_t>(bits)) : double(static_cast<uint8_t>(bits));
        case 2: return a.is_signed ? double(static_cast<int16_t>(bits)) : double(static_cast<uint16_t>(bits));
        case 4: return a.is_signed ? double(static_cast<int32_t>(bits)) : double(static_cast<uint32_t>(bits));
        default: return a.is_signed ? double(static_cast<int64_t>(bits)) : double(bits);
    }
}

// A read served from a simulated cell holding `stored`.
double unmapped_read(int64_t stored, CTypeKind k) {
    // The cell holds a saturated int64, and its bits are taken as unsigned before they are
    // narrowed to the kind read.
    const double x = static_cast<double>(static_cast<uint64_t>(stored));
    switch (k) {
        case CTypeKind::Void: return 0;
        case CTypeKind::Bool: return stored != 0 ? 1 : 0;
        case CTypeKind::F32: return round_to_f32(x);
        case CTypeKind::F64:
        case CTypeKind::Array:
        case CTypeKind::Struct:
        case CTypeKind::Union: return x;
        // Integer kinds keep the low bytes of the stored number: 300 read back as U8 gives 300 &
        // 0xFF = 44.
        default: return integer_view(static_cast<uint64_t>(double_to_int64_saturating(x)), access_of(k));
    }
}

// Numbers last written by a volatile write, keyed by exact address and guarded by their own lock.
struct VolatileCells {
    std::mutex lock;
    std::unordered_map<uint64_t, double> cells;
};

// The stores of one runtime, which live as long as it does.
struct RawMemoryState {
    // Guards `memory` only: the volatile functions take this lock, drop it, and then take the
    // volatile cells' lock, so they never hold both at once.
    std::mutex lock;
    RawMemory memory;
    VolatileCells volatile_cells;
};

std::string allocation_failure(uint64_t size) { return fmt::format("Gagal mengalokasikan {} byte memori", size); }

}  // namespace

std::string unmapped_address_message(uint64_t address) {
    return fmt::format("Segmentation fault: Alamat pointer 0x{:X} tidak terpetakan", address);
}

// The returned guard keeps the runtime's memory lock held for as long as it lives.
RawMemoryLock lock_raw_memory(Runtime& runtime) {
    RawMemoryState& s = runtime.state<RawMemoryState>();
    return RawMemoryLock(s.lock, s.memory);
}

// --- blocks -------------------------------------------------------------------------

RawMemory::~RawMemory() {
    // Blocks the program never freed go back to the heap here.
    for (auto& [address, block] : allocations_) std::free(block.data);
}

Result<uint64_t, std::string> RawMemory::allocate_block(uint64_t size) {
    // A zero-size request still gets one byte, so every block has its own address that at() can
    // find.
    uint64_t n = size == 0 ? 1 : size;
    if (n > SIZE_MAX) return Err(allocation_failure(n));
    void* p = std::calloc(static_cast<size_t>(n), 1);
    if (!p) return Err(allocation_failure(n));
    uint64_t address = reinterpret_cast<uintptr_t>(p);
    // calloc does not hand out the address of a block that is still allocated, so this never
    // replaces a live entry and blocks stay non-overlapping.
    allocations_.insert_or_assign(address, Block{static_cast<unsigned char*>(p), n});
    return address;
}

Result<uint64_t, std::string> RawMemory::reallocate_block(uint64_t address, uint64_t size) {
    // The new block is obtained first, so a failed reallocation leaves the old block intact and
    // still registered.
    uint64_t fresh = TRY(allocate_block(size));
    auto old = allocations_.find(address);
    if (old == allocations_.end()) return fresh;
    Block& block = allocations_.find(fresh)->second;
    // Copies the shorter of the two sizes: growing 8 bytes to 16 copies 8 and leaves the rest
    // zero, while shrinking 16 to 4 keeps the first 4.
    std::memcpy(block.data, old->second.data, static_cast<size_t>(std::min(block.size, old->second.size)));
    release(old);
    return fresh;
}

void RawMemory::free_block(uint64_t address) {
    auto it = allocations_.find(address);
    if (it == allocations_.end()) return;
    release(it);
}

void RawMemory::release(std::map<uint64_t, Block>::iterator it) {
    std::free(it->second.data);
    allocations_.erase(it);
}

unsigned char* RawMemory::at(uint64_t address, uint64_t length) const {
    // The block starting at or before `address` is the only one that can hold it.
    auto it = allocations_.upper_bound(address);
    if (it == allocations_.begin()) return nullptr;
    --it;
    // Saturating adds stop a huge address plus length from wrapping round to a small sum that
    // would pass. A block at 0x1000 of 16 bytes admits (0x1008, 8), since 0x1010 does not exceed
    // its end, but not (0x1008, 9).
    uint64_t end = saturating_add_u64(it->first, it->second.size);
    if (saturating_add_u64(address, length) > end) return nullptr;
    return it->second.data + (address - it->first);
}

bool RawMemory::block_containing(uint64_t address, uint64_t length) const {
    return at(address, length) != nullptr;
}

// --- typed access -----------------------------------------------------------------

Result<double, std::string> RawMemory::checked_pointer_read(uint64_t address, const CType& type,
                                                            const CLayouts& layouts) const {
    const CTypeKind k = type.kind();
    // At least one byte must be mapped, even for a type whose size is 0.
    uint64_t size = std::max<uint64_t>(c_type_size(type, layouts), 1);
    if (const unsigned char* p = at(address, size)) {
        if (k == CTypeKind::F32) {
            float f;
            std::memcpy(&f, p, sizeof f);
            return double(f);
        }
        if (k == CTypeKind::F64) {
            double d;
            std::memcpy(&d, p, sizeof d);
            return d;
        }
        Access a = access_of(k);
        uint64_t bits = 0;
        // Assembles only the access width, little-endian: bytes 0x34 0x12 read as U16 give 0x1234,
        // which is 4660.
        for (unsigned i = 0; i < a.width; ++i) bits |= uint64_t{p[i]} << (8 * i);
        return integer_view(bits, a);
    }
    // Simulated cells match only the exact address that was written, so a read one byte further in
    // still fails.
    auto cell = unmapped_cells_.find(address);
    if (cell != unmapped_cells_.end()) return unmapped_read(cell->second, k);
    return Err(unmapped_address_message(address));
}

void RawMemory::checked_pointer_write(uint64_t address, double value, const CType& type,
                                      const CLayouts& layouts) {
    const CTypeKind k = type.kind();
    uint64_t size = std::max<uint64_t>(c_type_size(type, layouts), 1);
    unsigned char* p = at(address, size);
    if (!p) {
        // The cell keeps the whole saturated integer whatever the type, and narrowing to the type
        // happens when it is read back.
        unmapped_cells_.insert_or_assign(address, double_to_int64_saturating(value));
        return;
    }
    if (k == CTypeKind::Bool) {
        // Any nonzero value, NaN included, stores 1.
        p[0] = (value != 0 || std::isnan(value)) ? 1 : 0;
    } else if (k == CTypeKind::F32) {
        float f = round_to_f32(value);
        std::memcpy(p, &f, sizeof f);
    } else if (k == CTypeKind::F64) {
        std::memcpy(p, &value, sizeof value);
    } else {
        uint64_t bits = static_cast<uint64_t>(double_to_int64_saturating(value));
        // Low byte first: 258 as U16 stores 0x02 then 0x01, and a kind with a one-byte access
        // keeps only the lowest byte.
        for (unsigned i = 0; i < access_of(k).width; ++i) p[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

// --- ranges -----------------------------------------------------------------------

Result<Unit, std::string> RawMemory::checked_memcpy(uint64_t dst, uint64_t src, uint64_t len) {
    // A zero length succeeds even at unmapped addresses, because the ranges are never looked up.
    if (len == 0) return Unit{};
    unsigned char* d = at(dst, len);
    const unsigned char* s = at(src, len);
    if (!d || !s) return Err(std::string("Segmentation fault pada memcpy"));
    // memmove, so overlapping ranges inside one block copy as if through a temporary.
    std::memmove(d, s, static_cast<size_t>(len));
    return Unit{};
}

Result<Unit, std::string> RawMemory::checked_memmove(uint64_t dst, uint64_t src, uint64_t len) {
    if (len == 0) return Unit{};
    unsigned char* d = at(dst, len);
    const unsigned char* s = at(src, len);
    if (!d || !s) return Err(std::string("Segmentation fault pada memmove"));
    std::memmove(d, s, static_cast<size_t>(len));
    return Unit{};
}

Result<int, std::string> RawMemory::checked_memcmp(uint64_t a, uint64_t b, uint64_t len) const {
    if (len == 0) return 0;
    const unsigned char* x = at(a, len);
    const unsigned char* y = at(b, len);
    if (!x || !y) return Err(std::string("Segmentation fault pada memcmp"));
    for (uint64_t i = 0; i < len; ++i)
        if (x[i] != y[i]) return int{x[i]} - int{y[i]};
    return 0;
}

Result<Unit, std::string> RawMemory::checked_memset(uint64_t dst, uint8_t byte, uint64_t len) {
    if (len == 0) return Unit{};
    unsigned char* d = at(dst, len);
    if (!d) return Err(std::string("Segmentation fault pada memset"));
    std::memset(d, byte, static_cast<size_t>(len));
    return Unit{};
}

Result<uint64_t, std::string> RawMemory::address_of_bytes(std::string_view bytes) {
    uint64_t address = TRY(allocate_block(bytes.size()));
    Block& block = allocations_.find(address)->second;
    // An empty view still gets a one-byte zero block, and nothing is copied into it.
    std::memcpy(block.data, bytes.data(), bytes.size());
    return address;
}

// --- volatile ---------------------------------------------------------------------

double volatile_read_value(Runtime& runtime, uint64_t address) {
    // Memory answers first, under its own lock, and that lock is released before the volatile
    // cells are locked.
    RawMemoryState& s = runtime.state<RawMemoryState>();
    {
        std::lock_guard guard(s.lock);
        Result<double, std::string> r = s.memory.checked_pointer_read(address, CTypeKind::U32, c_layouts(runtime));
        if (r.is_ok()) return r.value();
    }
    // Reached only when the address lies in no block and no simulated cell, for instance after the
    // block that a volatile write went into was freed.
    VolatileCells& v = s.volatile_cells;
    std::lock_guard guard(v.lock);
    auto it = v.cells.find(address);
    return it == v.cells.end() ? 0.0 : it->second;
}

EvalResult volatile_write_value(Runtime& runtime, uint64_t address, const Value& value, Span span) {
    double x;
    if (value.is_bool()) {
        x = value.as_bool() ? 1 : 0;
    } else if (value.is_number()) {
        x = value.as_number();
    } else {
        // The check comes before any store, so a rejected value leaves both stores untouched.
        return runtime_err("Nilai memori volatil harus berupa angka atau boolean", span);
    }
    RawMemoryState& s = runtime.state<RawMemoryState>();
    {
        std::lock_guard guard(s.lock);
        // This store always lands somewhere: outside every block the number goes into a simulated
        // cell.
        s.memory.checked_pointer_write(address, x, CTypeKind::U32, c_layouts(runtime));
    }
    VolatileCells& v = s.volatile_cells;
    std::lock_guard guard(v.lock);
    // The volatile cell keeps the number itself, unnarrowed, while memory holds its U32 form.
    v.cells.insert_or_assign(address, x);
    return Value();
}

}  // namespace tarvo
