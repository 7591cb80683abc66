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
        held_ += kHeader + align + bytes;
        b->next = large_;
        large_ = b;
        return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(b) + kHeader + align - 1) & ~(align - 1));
    }
    uintptr_t at = (reinterpret_cast<uintptr_t>(at_) + align - 1) & ~(align - 1);
    if (!at_ || at + bytes > reinterpret_cast<uintptr_t>(end_)) {
        auto* b = static_cast<Block*>(take_slab());
        held_ += kSlab;
        b->next = slabs_;
        slabs_ = b;
        at = (reinterpret_cast<uintptr_t>(b) + kHeader + align - 1) & ~(align - 1);
        end_ = reinterpret_cast<uint8_t*>(b) + kSlab;
    }
    at_ = reinterpret_cast<uint8_t*>(at + bytes);
    return reinterpret_cast<void*>(at);
}

// A slab's rows are built one by one in its storage and destroyed with it.
struct RowSlabs::Slab {
    static constexpr size_t kRows = 256;
    // Past this, a row whose fields do not fit the arena's current slab
    // starts a new run instead of growing this one.
    static constexpr size_t kArenaBytes = 4 * RowArena::kSlab;

    explicit Slab(std::shared_ptr<std::atomic<size_t>> counter) : live(std::move(counter)) { recount(); }
    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;
    ~Slab() {
        for (size_t i = 0; i < count; ++i) std::launder(reinterpret_cast<Row*>(storage + i * sizeof(Row)))->~Row();
        live->fetch_sub(counted, std::memory_order_relaxed);
    }
    // Adds what the arena took since the last count to the table's bytes.
    void recount() {
        size_t now = sizeof(Slab) + arena.held();
        live->fetch_add(now - counted, std::memory_order_relaxed);
        counted = now;
    }

    RowArena arena;
    std::shared_ptr<std::atomic<size_t>> live;
    size_t counted = 0;
    size_t count = 0;
    alignas(Row) unsigned char storage[kRows * sizeof(Row)];
};

std::shared_ptr<Row> RowSlabs::make(size_t width) {
    size_t need = width * sizeof(Row::Fields::value_type) + alignof(std::max_align_t);
    if (!current_ || current_->count == Slab::kRows ||
        (current_->arena.held() >= Slab::kArenaBytes && current_->arena.room() < need))
        current_ = std::make_shared<Slab>(live_);
    Slab& s = *current_;
    Row* row = new (s.storage + s.count * sizeof(Row))
        Row{Row::Fields(FieldAllocator<Row::Fields::value_type>(&s.arena))};
    ++s.count;
    row->fields.reserve(width);
    s.recount();
    return std::shared_ptr<Row>(current_, row);
}

std::shared_ptr<Row> RowSlabs::copy(const Row& row, size_t extra) {
    std::shared_ptr<Row> out = make(row.fields.size() + extra);
    out->fields.assign(row.fields.begin(), row.fields.end());
    return out;
}

std::shared_ptr<Row> RowSlabs::take(Row&& row) {
    std::shared_ptr<Row> out = make(row.fields.size());
    out->fields.assign(std::make_move_iterator(row.fields.begin()), std::make_move_iterator(row.fields.end()));
    return out;
}

}  // namespace tarvo::db
