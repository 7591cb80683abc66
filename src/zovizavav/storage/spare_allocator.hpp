// An allocator whose single blocks, once given back, wait in a process-wide
// list that the next allocation of the same type takes first: structures a
// closed database held (its pages in the pool, its version lists) are
// rebuilt by the next open in memory the process already holds instead of
// having the system fault fresh pages in, and closing frees no block one by
// one to the heap.  At most `Kept` blocks of a type wait; the rest, and
// every array allocation, go to the heap as usual.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>

namespace tarvo::db {

template <class T, size_t Kept>
struct SpareAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = SpareAllocator<U, Kept>;
    };
    SpareAllocator() = default;
    template <class U>
    SpareAllocator(const SpareAllocator<U, Kept>&) {}

    T* allocate(size_t n) {
        if (n == 1) {
            Spare& s = spare();
            std::lock_guard lock(s.lock);
            if (void* block = s.first) {
                s.first = *static_cast<void**>(block);
                --s.count;
                return static_cast<T*>(block);
            }
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) {
        if (n == 1) {
            Spare& s = spare();
            std::lock_guard lock(s.lock);
            if (s.count < Kept) {
                *reinterpret_cast<void**>(p) = s.first;
                s.first = p;
                ++s.count;
                return;
            }
        }
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const SpareAllocator<U, Kept>&) const {
        return true;
    }

private:
    static_assert(sizeof(T) >= sizeof(void*), "a waiting block holds the link to the next");
    struct Spare {
        std::mutex lock;
        void* first = nullptr;  // each block's first word links the next
        size_t count = 0;
    };
    // Never destroyed: a database may close while the process exits.
    static Spare& spare() {
        static Spare* s = new Spare;
        return *s;
    }
};

// One container kept process-wide between its owners (`Owner` names them):
// an owner that closes leaves its container, whose contents the next owner
// does not read, for the next one made, so that reopening neither gives a
// large block back to the system nor faults a fresh one in.  The larger of
// two waits; one whose room passes `max_room` is let go.  Never destroyed:
// an owner may close while the process exits.
template <class T, class Owner>
class KeptSpare {
public:
    // Swaps the waiting container (empty when none waits) into `into`.
    static void take(T& into) {
        Slot& s = slot();
        std::lock_guard lock(s.lock);
        into.swap(s.kept);
    }
    // Leaves `from` to wait when `room(from)` is at most `max_room` and
    // more than the waiting one's.
    template <class Room>
    static void leave(T& from, size_t max_room, Room&& room) {
        if (room(from) > max_room) return;
        Slot& s = slot();
        std::lock_guard lock(s.lock);
        if (room(from) > room(s.kept)) s.kept.swap(from);
    }

private:
    struct Slot {
        std::mutex lock;
        T kept;
    };
    static Slot& slot() {
        static Slot* s = new Slot;
        return *s;
    }
};

}  // namespace tarvo::db
