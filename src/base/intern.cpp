// The interner keeps names in chunks that never move, so that symbol_name can
// read without taking the lock: a symbol is only known to a thread after
// intern() returned it, which published its chunk slot.  Chunks double in
// size (256 names, then 512, ...), so a process that interns a few thousand
// names sets up a few small chunks and a short table of them.
#include "base/intern.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tarvo {
namespace {

constexpr uint32_t kFirstChunkBits = 8;
// 256 * (2^18 - 1): about 67 million names.
constexpr uint32_t kMaxChunks = 18;

struct Table {
    std::mutex mutex;
    std::unordered_map<std::string_view, Symbol> ids;
    std::array<std::atomic<std::string*>, kMaxChunks> chunks{};
    std::atomic<uint32_t> next{1};
};

Table& table() {
    static Table* t = new Table();  // never destroyed: symbols outlive static teardown
    return *t;
}

// Chunk k holds the ids from 256 * (2^k - 1) on.
struct Place {
    uint32_t chunk;
    uint32_t index;
};

Place place_of(uint32_t id) {
    const uint64_t biased = uint64_t{id} + (1u << kFirstChunkBits);
    const auto chunk = static_cast<uint32_t>(std::bit_width(biased) - 1 - kFirstChunkBits);
    return {chunk, static_cast<uint32_t>(biased - (uint64_t{1} << (chunk + kFirstChunkBits)))};
}

}  // namespace

Symbol intern(std::string_view name) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.ids.find(name);
    if (it != t.ids.end()) return it->second;
    uint32_t id = t.next.load(std::memory_order_relaxed);
    const Place at = place_of(id);
    if (at.chunk >= kMaxChunks) std::abort();  // 67 million distinct names: a broken invariant
    std::string* slots = t.chunks[at.chunk].load(std::memory_order_relaxed);
    if (!slots) {
        slots = new std::string[size_t{1} << (at.chunk + kFirstChunkBits)];
        t.chunks[at.chunk].store(slots, std::memory_order_release);
    }
    std::string& slot = slots[at.index];
    slot.assign(name);
    t.ids.emplace(std::string_view(slot), id);
    t.next.store(id + 1, std::memory_order_release);
    return id;
}

const std::string& symbol_name(Symbol sym) {
    static const std::string empty;
    Table& t = table();
    if (sym == kNoSymbol || sym >= t.next.load(std::memory_order_acquire)) return empty;
    const Place at = place_of(sym);
    return t.chunks[at.chunk].load(std::memory_order_acquire)[at.index];
}

uint32_t symbol_count() { return table().next.load(std::memory_order_acquire); }

}  // namespace tarvo
