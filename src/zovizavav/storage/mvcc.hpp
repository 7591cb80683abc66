// Transaction ids, their statuses and the visibility of row versions.  Id 0
// is the pre-existing committed transaction; an id with no entry reads as
// aborted.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

inline constexpr uint8_t kTxnActive = 0, kTxnCommitted = 1, kTxnAborted = 2;

struct Snapshot {
    std::vector<uint64_t> active;  // ids active when the snapshot was taken
    uint64_t bound = 1;            // next_txn_id at that moment

    bool is_active(uint64_t id) const {
        for (uint64_t a : active)
            if (a == id) return true;
        return false;
    }
};

class TransactionManager {
public:
    TransactionManager();
    uint64_t begin();
    void commit(uint64_t id);
    void abort(uint64_t id);
    uint8_t status(uint64_t id);
    Snapshot take_snapshot();
    bool is_visible(const MvccHeader& h, const Snapshot& s, uint64_t txn);

private:
    // Gives the transaction its final status.
    void end(uint64_t id, uint8_t outcome);

    std::mutex id_lock_;
    uint64_t next_txn_id_ = 1;
    std::shared_mutex status_lock_;
    std::unordered_map<uint64_t, uint8_t> status_;
    // The ids whose status is active, so that a snapshot need not walk
    // every transaction there has been (status_lock_).
    std::vector<uint64_t> active_;
};

}  // namespace tarvo::db
