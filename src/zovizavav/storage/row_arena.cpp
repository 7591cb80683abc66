#include "zovizavav/storage/row_arena.hpp"

#include <algorithm>
#include <cstddef>
#include <new>

#include "zovizavav/storage/spare_allocator.hpp"

namespace tarvo::db {

namespace {

// Full-size slabs wait for the next arena: 16 MiB at most.
struct SlabBytes {
    alignas(std::max_align_t) std::byte bytes[RowArena::kSlab];
};
using SlabSpare = SpareAllocator<SlabBytes, 1024>;

void* take_slab() { return SlabSpare().allocate(1); }

void* slab_link(void* slab) { return *static_cast<void**>(slab); }

void free_slabs(void* chain) {
    while (chain) {
        void* next = slab_link(chain);
        ::operator delete(chain);
        chain = next;
    }
}

void give_back(void* chain) {
    while (chain) {
        void* next = slab_link(chain);
        SlabSpare().deallocate(static_cast<SlabBytes*>(chain), 1);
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
    if (block_ == kSlab)
        give_back(slabs_);
    else
        free_slabs(slabs_);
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
        size_t size = block_ == kSlab ? kSlab : std::max(block_, kHeader + bytes);
        auto* b = static_cast<Block*>(block_ == kSlab ? take_slab() : ::operator new(size));
        held_ += size;
        b->next = slabs_;
        slabs_ = b;
        at = (reinterpret_cast<uintptr_t>(b) + kHeader + align - 1) & ~(align - 1);
        end_ = reinterpret_cast<uint8_t*>(b) + size;
    }
    at_ = reinterpret_cast<uint8_t*>(at + bytes);
    return reinterpret_cast<void*>(at);
}

// A slab's rows are built one by one in room its arena gives at the start,
// and destroyed with it.
struct RowSlabs::Slab {
    Slab(size_t capacity, size_t block, std::shared_ptr<std::atomic<size_t>> counter)
        : arena(block), live(std::move(counter)), capacity(capacity) {
        rows = static_cast<Row*>(arena.allocate(capacity * sizeof(Row), alignof(Row)));
        recount();
    }
    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;
    ~Slab() {
        if (owning)
            for (size_t i = 0; i < count; ++i) rows[i].~Row();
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
    size_t capacity;
    size_t count = 0;
    bool owning = false;  // a row's value may hold memory outside the slab
    Row* rows;
};

std::shared_ptr<Row> RowSlabs::place(size_t width, bool owning) {
    size_t fields = width * sizeof(Row::Fields::value_type);
    if (!current_ || current_->count == current_->capacity) {
        // Blocks sized for the slab's rows if they are as wide as this one.
        size_t block = std::clamp(next_rows_ * (sizeof(Row) + fields + alignof(std::max_align_t)), size_t{256},
                                  RowArena::kSlab);
        current_ = std::make_shared<Slab>(next_rows_, block, live_);
        next_rows_ = std::min(next_rows_ * 2, kMaxRows);
    }
    Slab& s = *current_;
    s.owning = s.owning || owning;
    Row* row = new (&s.rows[s.count]) Row{Row::Fields(FieldAllocator<Row::Fields::value_type>(&s.arena))};
    ++s.count;
    row->fields.reserve(width);
    s.recount();
    return std::shared_ptr<Row>(current_, row);
}

// Callers change a copy after it is placed: its values may come to hold
// memory of their own.
std::shared_ptr<Row> RowSlabs::copy(const Row& row, size_t extra) {
    std::shared_ptr<Row> out = place(row.fields.size() + extra, true);
    out->fields.assign(row.fields.begin(), row.fields.end());
    return out;
}

std::shared_ptr<Row> RowSlabs::take(Row&& row) {
    // Only a text too long to sit inside its string holds memory of its own.
    bool owning = std::any_of(row.fields.begin(), row.fields.end(), [](const auto& field) {
        if (!field.second.is_text()) return false;
        const std::string& s = field.second.as_text();
        auto* inside = reinterpret_cast<const char*>(&s);
        return s.data() < inside || s.data() >= inside + sizeof s;
    });
    std::shared_ptr<Row> out = place(row.fields.size(), owning);
    out->fields.assign(std::make_move_iterator(row.fields.begin()), std::make_move_iterator(row.fields.end()));
    return out;
}

}  // namespace tarvo::db
