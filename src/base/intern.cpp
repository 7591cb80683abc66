// The interner keeps names in fixed-size chunks that never move, so that
// symbol_name can read without taking the lock: a symbol is only known to a
// thread after intern() returned it, which published its chunk slot.
#include "base/intern.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tarvo {
namespace {

constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = 1u << 14;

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

}  // namespace

Symbol intern(std::string_view name) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.ids.find(name);
    if (it != t.ids.end()) return it->second;
    uint32_t id = t.next.load(std::memory_order_relaxed);
    uint32_t chunk = id >> kChunkBits;
    if (chunk >= kMaxChunks) std::abort();  // 67 million distinct names: a broken invariant
    std::string* slots = t.chunks[chunk].load(std::memory_order_relaxed);
    if (!slots) {
        slots = new std::string[kChunkSize];
        t.chunks[chunk].store(slots, std::memory_order_release);
    }
    std::string& slot = slots[id & (kChunkSize - 1)];
    slot.assign(name);
    t.ids.emplace(std::string_view(slot), id);
    t.next.store(id + 1, std::memory_order_release);
    return id;
}

const std::string& symbol_name(Symbol sym) {
    static const std::string empty;
    Table& t = table();
    if (sym == kNoSymbol || sym >= t.next.load(std::memory_order_acquire)) return empty;
    return t.chunks[sym >> kChunkBits].load(std::memory_order_acquire)[sym & (kChunkSize - 1)];
}

uint32_t symbol_count() { return table().next.load(std::memory_order_acquire); }

}  // namespace tarvo
