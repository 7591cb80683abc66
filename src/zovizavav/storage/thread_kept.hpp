// A list whose room stays with the thread between statements: allocating it
// afresh for every statement costs more than a small statement's own work.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tarvo::db {

// Takes one of the thread's spare lists when made (a list taken while
// another is held, as by a statement that changes referring tables, gets
// one of its own) and gives it back emptied when done, unless its room
// (`room(list)`) grew past `max_room`.
template <class List, size_t max_room>
class ThreadKept {
public:
    ThreadKept() {
        std::vector<List>& spare = spares();
        if (!spare.empty()) {
            list_ = std::move(spare.back());
            spare.pop_back();
        }
    }
    ~ThreadKept() {
        list_.clear();
        std::vector<List>& spare = spares();
        if (room(list_) <= max_room && spare.size() < kKeptLists) spare.push_back(std::move(list_));
    }
    ThreadKept(const ThreadKept&) = delete;
    ThreadKept& operator=(const ThreadKept&) = delete;
    List& list() { return list_; }

private:
    static constexpr size_t kKeptLists = 4;
    static std::vector<List>& spares() {
        thread_local std::vector<List> spare;
        return spare;
    }
    List list_;
};

}  // namespace tarvo::db
