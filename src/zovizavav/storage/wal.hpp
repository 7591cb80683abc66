// The write-ahead log beside the page file (same name, extension "wal"):
// records back to back, no file header.  Record layout (little-endian):
//
//   offset size field
//   0      4    magic 0x57414c31 (the file shows "1LAW")
//   4      8    lsn
//   12     8    txn_id (0 for a checkpoint)
//   20     1    kind: 1 begin, 2 insert / create, 3 update, 4 delete / drop,
//               5 commit, 6 rollback, 7 truncate / checkpoint, 8-10 unassigned
//   21     4    page_id
//   25     2    slot
//   27     4    payload length L
//   31     L    payload
//   31+L   4    checksum: c = rotl1(c + byte) over bytes 0 .. 30+L
//
// Opening cuts a torn tail back to the end of the last whole record, so that
// records appended later stay within reach of every scan.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tarvo::db {

inline constexpr uint32_t kWalMagic = 0x57414c31;
inline constexpr uint8_t kWalBegin = 1, kWalInsert = 2, kWalUpdate = 3, kWalDelete = 4, kWalCommit = 5,
                         kWalRollback = 6, kWalCheckpoint = 7;

struct WalRecord {
    uint64_t lsn = 0;
    uint64_t txn_id = 0;
    uint8_t kind = 0;
    uint32_t page_id = 0;
    uint16_t slot = 0;
    std::string payload;
};

uint32_t wal_checksum(std::string_view bytes);
std::string wal_encode_record(const WalRecord& r);
// The same bytes appended to `out`.
void wal_append_record(std::string& out, const WalRecord& r);
// The log's path for a page file's path.
std::string wal_path_for(const std::string& page_file_path);

class WalManager {
public:
    // Where the log's whole records end and the highest record number in
    // them: read without writing anything, so that an open can learn it
    // while it checks the pages.
    struct End {
        uint64_t lsn = 0;
        uint64_t at = 0;
    };
    static End find_end(const std::string& page_file_path);
    // `found`: the log's end as find_end gave it since nothing wrote the log;
    // without it the log is read here.
    static Result<std::shared_ptr<WalManager>, std::string> open(const std::string& page_file_path,
                                                                 std::optional<End> found = std::nullopt);
    ~WalManager();

    const std::string& path() const { return path_; }
    Result<uint64_t, std::string> append(uint64_t txn_id, uint8_t kind, uint32_t page_id, uint16_t slot,
                                         std::string_view payload);
    Result<std::vector<WalRecord>, std::string> read_all();
    Result<uint64_t, std::string> max_lsn();
    // The number of records read_all would give, without their payloads.
    Result<size_t, std::string> record_count();
    // While held (an open transaction), records gather in memory and reach
    // the file together when the hold ends; the pages, not the log, carry
    // the transaction's durability.
    Result<Unit, std::string> hold(bool held);

private:
    WalManager() = default;
    // Hands each whole record of the log open as `fd` from the start to
    // `visit(header, payload)`: its 31 header bytes and its payload (left
    // empty unless asked for), valid only during the call; the offset after
    // the last whole record.
    template <class Visit>
    static uint64_t scan(int fd, Visit&& visit, bool with_payloads = true);
    static End end_of(int fd);
    Result<Unit, std::string> write_pending_locked();

    std::string path_;
    std::mutex file_lock_;
    int fd_ = -1;
    off_t end_ = 0;  // where the next record goes (file_lock_)
    bool held_ = false;    // file_lock_
    std::string pending_;  // records appended while held (file_lock_)
    uint64_t next_lsn_ = 1;  // file_lock_
};

}  // namespace tarvo::db
