// The raw memory model under `malloc`, `free`, pointer reads and writes,
// `memcpy` and their relatives, and under volatile reads and writes.
//
// Blocks are real memory of the process heap and a pointer is a block's real
// address held as a number, but nothing is ever dereferenced through a number
// a program gives: every access is checked against the registry of live
// blocks and goes through the block's own pointer.  A read outside every live
// block fails ("Segmentation fault: Alamat pointer 0x... tidak terpetakan");
// a write outside them lands in a store of simulated cells, from which later
// reads of the same address are served.  Volatile accesses keep a third
// store, the volatile cells.
//
// Each runtime has its own model (Runtime::state): a block allocated by one
// language thread is valid under the same address in every other thread of
// its runtime, and in no other runtime, whose reads of the address fail as
// for any unmapped one.  The blocks still live when the runtime goes are
// freed with it.  Operations on `RawMemory` run under its lock
// (`lock_raw_memory`), held for a whole builtin call; the volatile operations
// take the two locks one after the other, never both.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"
#include "sys/c_types.hpp"

namespace tarvo {

class CLayouts;  // sys/c_layout.hpp
class Runtime;   // runtime/runtime.hpp

class RawMemory {
public:
    RawMemory() = default;
    RawMemory(const RawMemory&) = delete;
    RawMemory& operator=(const RawMemory&) = delete;
    ~RawMemory();

    // A new zero-filled block of max(size, 1) bytes; its address, or the
    // message of a heap that cannot supply it.
    Result<uint64_t, std::string> allocate_block(uint64_t size);
    // A new zero-filled block of max(size, 1) bytes taking over the leading
    // bytes of the block that starts at `address` (which is then released);
    // an address that starts no block only gives the new block.
    Result<uint64_t, std::string> reallocate_block(uint64_t address, uint64_t size);
    // Releases the block that starts exactly at `address`; anything else is ignored.
    void free_block(uint64_t address);
    // Whether [address, address + length) lies inside one live block.
    bool block_containing(uint64_t address, uint64_t length) const;

    // A read of `type` at `address`: from a block, else from a simulated
    // cell, else the unmapped-address message.  The size of a struct or union
    // type comes from `layouts`.
    Result<double, std::string> checked_pointer_read(uint64_t address, const CType& type,
                                                     const CLayouts& layouts) const;
    // A write of `type` at `address`: into a block, else into a simulated cell.
    void checked_pointer_write(uint64_t address, double value, const CType& type, const CLayouts& layouts);

    // Range operations; both ranges must lie in live blocks (a length of 0
    // needs none).  On failure nothing is touched.
    Result<Unit, std::string> checked_memcpy(uint64_t dst, uint64_t src, uint64_t len);
    Result<Unit, std::string> checked_memmove(uint64_t dst, uint64_t src, uint64_t len);
    Result<int, std::string> checked_memcmp(uint64_t a, uint64_t b, uint64_t len) const;
    Result<Unit, std::string> checked_memset(uint64_t dst, uint8_t byte, uint64_t len);

    // The address of a new block holding exactly `bytes` (`alamat_dari`).  Every
    // call takes its own block, so writes through one address never show
    // through another; the program frees it like any other block.
    Result<uint64_t, std::string> address_of_bytes(std::string_view bytes);

    size_t live_blocks() const noexcept { return allocations_.size(); }

private:
    struct Block {
        unsigned char* data = nullptr;
        uint64_t size = 0;
    };

    // The bytes of [address, address + length) inside one live block, or null.
    unsigned char* at(uint64_t address, uint64_t length) const;
    void release(std::map<uint64_t, Block>::iterator it);

    // Keyed by start address; blocks never overlap.
    std::map<uint64_t, Block> allocations_;
    std::unordered_map<uint64_t, int64_t> unmapped_cells_;
};

// A runtime's RawMemory, locked for as long as the guard lives.
class RawMemoryLock {
public:
    RawMemory& operator*() const noexcept { return *memory_; }
    RawMemory* operator->() const noexcept { return memory_; }

private:
    friend RawMemoryLock lock_raw_memory(Runtime& runtime);
    RawMemoryLock(std::mutex& m, RawMemory& memory) : lock_(m), memory_(&memory) {}
    std::unique_lock<std::mutex> lock_;
    RawMemory* memory_;
};
RawMemoryLock lock_raw_memory(Runtime& runtime);

// The interpreter's volatile read (and `baca_volatil`) in `runtime`: a 32-bit
// unsigned read from memory when the address is in a block or a simulated
// cell, else the volatile cell's number, 0 when never written.
double volatile_read_value(Runtime& runtime, uint64_t address);
// The volatile write (and `tulis_volatil`): an `angka` or a `boolean`, stored
// as U32 into memory and as the number into the volatile cells; any other kind
// fails with "Nilai memori volatil harus berupa angka atau boolean" at `span`.
EvalResult volatile_write_value(Runtime& runtime, uint64_t address, const Value& value, Span span);

// "Segmentation fault: Alamat pointer 0x1F40 tidak terpetakan".
std::string unmapped_address_message(uint64_t address);

}  // namespace tarvo
