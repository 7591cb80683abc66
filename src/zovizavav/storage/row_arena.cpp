#include "zovizavav/storage/row_arena.hpp"

#include <mutex>
#include <new>

namespace tarvo::db {

namespace {

constexpr size_t kKeptSlabs = 1024;  // 16 MiB waits for the next arena at most

struct SpareSlabs {
    std::mutex lock;
    void* first = nullptr;  // each slab's first word links the next
    size_t count = 0;
};

// Never destroyed: a database may close while the process exits.
SpareSlabs& spare_slabs() {
    static SpareSlabs* s = new SpareSlabs;
    return *s;
}

void*& slab_link(void* slab) { return *static_cast<void**>(slab); }

void* take_slab() {
    SpareSlabs& s = spare_slabs();
    {
        std::lock_guard lock(s.lock);
        if (void* b = s.first) {
            s.first = slab_link(b);
            --s.count;
            return b;
        }
    }
    return ::operator new(RowArena::kSlab);
}

void give_back(void* chain) {
    SpareSlabs& s = spare_slabs();
    std::unique_lock lock(s.lock);
    while (chain && s.count < kKeptSlabs) {
        void* next = slab_link(chain);
        slab_link(chain) = s.first;
        s.first = chain;
        ++s.count;
        chain = next;
    }
    lock.unlock();
    while (chain) {
        void* next = slab_link(chain);
        ::operator delete(chain);
        chain = next;
    }
}

}  // namespace

RowArena::~RowArena() {
    while (large_) {
        Block* next = large_->next;
        ::operator delete(large_);
        large_ = next;
    }
    give_back(slabs_);
}

void* RowArena::do_allocate(size_t bytes, size_t align) {
    constexpr size_t kHeader = alignof(std::max_align_t);
    if (bytes > kSlab / 4 || align > kHeader) {
        auto* b = static_cast<Block*>(::operator new(kHeader + align + bytes));
        b->next = large_;
        large_ = b;
        return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(b) + kHeader + align - 1) & ~(align - 1));
    }
    uintptr_t at = (reinterpret_cast<uintptr_t>(at_) + align - 1) & ~(align - 1);
    if (!at_ || at + bytes > reinterpret_cast<uintptr_t>(end_)) {
        auto* b = static_cast<Block*>(take_slab());
        b->next = slabs_;
        slabs_ = b;
        at = (reinterpret_cast<uintptr_t>(b) + kHeader + align - 1) & ~(align - 1);
        end_ = reinterpret_cast<uint8_t*>(b) + kSlab;
    }
    at_ = reinterpret_cast<uint8_t*>(at + bytes);
    return reinterpret_cast<void*>(at);
}

}  // namespace tarvo::db
