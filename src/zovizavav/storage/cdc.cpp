#include "zovizavav/storage/cdc.hpp"

#include <chrono>
#include <mutex>

#include "zovizavav/storage/spare_allocator.hpp"

namespace tarvo::db {

ChangeEvent cdc_change_event_new(uint64_t lsn, uint64_t txn_id, std::string_view table, ChangeOp op,
                                 std::shared_ptr<const Row> old_row, std::shared_ptr<const Row> new_row) {
    ChangeEvent e;
    // A thread's statements mostly change one table after another: its
    // symbol is looked up once rather than under the symbol table's lock
    // for every event.
    thread_local std::string last_table;
    thread_local Symbol last_symbol = kNoSymbol;
    if (!table.empty()) {
        if (last_symbol == kNoSymbol || table != last_table) {
            last_symbol = intern(table);
            last_table.assign(table);
        }
        e.table = last_symbol;
    }
    e.lsn = lsn;
    e.txn_id = txn_id;
    e.timestamp_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    e.old_row = std::move(old_row);
    e.new_row = std::move(new_row);
    e.operation = op;
    return e;
}

namespace {

// The history buffer of the last hub dropped waits for the next hub made: a
// full history is one block of about a megabyte, which the allocator hands
// back to the system when it is freed (unmapping it cost more than closing
// everything else) and the next history faults in again page by page.
using SpareHistory = KeptSpare<std::vector<ChangeEvent>, CdcHub>;

// A buffer larger than this (a hub made with a very long history) is given
// back rather than kept.
constexpr size_t kSpareEventsMax = (4 << 20) / sizeof(ChangeEvent);

}  // namespace

CdcHub::CdcHub(size_t capacity) : max_history_(capacity == 0 ? 1 : capacity) { SpareHistory::take(history_); }

CdcHub::~CdcHub() {
    history_.clear();
    SpareHistory::leave(history_, kSpareEventsMax, [](const auto& events) { return events.capacity(); });
}

void CdcHub::publish(ChangeEvent event) {
    published_.fetch_add(1);
    std::unique_lock lock(lock_);
    if (history_.size() < max_history_) {
        history_.push_back(std::move(event));
        return;
    }
    history_[oldest_] = std::move(event);
    oldest_ = (oldest_ + 1) % max_history_;
}

std::vector<ChangeEvent> CdcHub::history() const {
    std::shared_lock lock(lock_);
    std::vector<ChangeEvent> out;
    out.reserve(history_.size());
    auto oldest = history_.begin() + static_cast<ptrdiff_t>(oldest_);
    out.insert(out.end(), oldest, history_.end());
    out.insert(out.end(), history_.begin(), oldest);
    return out;
}

}  // namespace tarvo::db
