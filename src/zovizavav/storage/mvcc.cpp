// The transaction table and the visibility rules, taken in order: the first
// rule that applies decides.
#include "zovizavav/storage/mvcc.hpp"

namespace tarvo::db {

TransactionManager::TransactionManager() { status_.emplace(0, kTxnCommitted); }

uint64_t TransactionManager::begin() {
    // The id stays locked until it is listed in active_, so any snapshot whose bound exceeds this
    // id also finds it in active_ while it runs.
    std::lock_guard id_lock(id_lock_);
    uint64_t id = next_txn_id_++;
    std::unique_lock status(status_lock_);
    status_[id] = kTxnActive;
    active_.push_back(id);
    return id;
}

void TransactionManager::end(uint64_t id, uint8_t outcome) {
    std::unique_lock status(status_lock_);
    status_[id] = outcome;
    std::erase(active_, id);
}

void TransactionManager::commit(uint64_t id) { end(id, kTxnCommitted); }

void TransactionManager::abort(uint64_t id) { end(id, kTxnAborted); }

// An id with no entry (never begun) reads as aborted, so versions it wrote are never visible.
uint8_t TransactionManager::status(uint64_t id) {
    std::shared_lock status(status_lock_);
    auto it = status_.find(id);
    return it == status_.end() ? kTxnAborted : it->second;
}

Snapshot TransactionManager::take_snapshot() {
    Snapshot s;
    {
        std::lock_guard id_lock(id_lock_);
        s.bound = next_txn_id_;
    }
    std::shared_lock status(status_lock_);
    s.active = active_;
    return s;
}

// Example: xmin 3 committed, xmax 7 and bound 9 with 7 in the snapshot's active list: the deleter
// had not ended, so the version is still visible.
bool TransactionManager::is_visible(const MvccHeader& h, const Snapshot& s, uint64_t txn) {
    // A transaction sees its own inserts unless it deleted them itself.
    if (h.xmin == txn) return h.xmax != txn;
    if (h.xmin >= s.bound) return false;
    if (s.is_active(h.xmin)) return false;
    if (status(h.xmin) != kTxnCommitted) return false;
    if (h.xmax == 0) return true;
    if (h.xmax == txn) return false;
    if (h.xmax >= s.bound || s.is_active(h.xmax)) return true;
    // A deleter that ended before the snapshot hides the version only if it committed.
    return status(h.xmax) != kTxnCommitted;
}

}  // namespace tarvo::db
