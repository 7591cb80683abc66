// Change-data capture: every data change and transaction boundary becomes an
// event in a bounded history (the newest `max_history` events), which
// consumers read.  Nothing is persisted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/intern.hpp"
#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

enum class ChangeOp : uint8_t { Insert, Update, Delete, Truncate, Begin, Commit, Rollback };

// A history holds up to ten thousand of these, so the table name is kept
// interned (a table has few names) rather than as a text of its own, and the
// operation shares its word: 64 bytes an event.
struct ChangeEvent {
    Symbol table = kNoSymbol;  // none for begin, commit and rollback
    ChangeOp operation = ChangeOp::Insert;
    uint64_t lsn = 0;
    uint64_t txn_id = 0;
    int64_t timestamp_ms = 0;
    std::shared_ptr<const Row> old_row;
    std::shared_ptr<const Row> new_row;

    const std::string& table_name() const { return symbol_name(table); }
};

ChangeEvent cdc_change_event_new(uint64_t lsn, uint64_t txn_id, std::string_view table, ChangeOp op,
                                 std::shared_ptr<const Row> old_row, std::shared_ptr<const Row> new_row);

class CdcHub {
public:
    explicit CdcHub(size_t capacity);
    ~CdcHub();
    CdcHub(const CdcHub&) = delete;
    CdcHub& operator=(const CdcHub&) = delete;
    void publish(ChangeEvent event);
    std::vector<ChangeEvent> history() const;
    uint64_t published() const { return published_.load(); }

private:
    size_t max_history_;
    mutable std::shared_mutex lock_;
    // The history in a ring: once full, the next event takes the oldest's
    // place, at `oldest_`.
    std::vector<ChangeEvent> history_;
    size_t oldest_ = 0;
    std::atomic<uint64_t> published_{0};
};

}  // namespace tarvo::db
