// Appending, encoding and scanning log records.
#include "zovizavav/storage/wal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "zovizavav/storage/page_file.hpp"
#include "zovizavav/storage/spare_allocator.hpp"

namespace tarvo::db {

namespace {

uint64_t get_le(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, static_cast<size_t>(bytes));
    } else {
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    }
    return v;
}

}  // namespace

namespace {

uint32_t checksum_from(uint32_t c, std::string_view bytes) {
    for (unsigned char b : bytes) {
        c += b;
        c = (c << 1) | (c >> 31);
    }
    return c;
}

template <int Bytes>
void store_le(char* at, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &v, Bytes);
    } else {
        for (int i = 0; i < Bytes; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// One record appended to `out`: its header built apart, the checksum taken
// over the header and the payload as they go in.
void append_record(std::string& out, uint64_t lsn, uint64_t txn_id, uint8_t kind, uint32_t page_id, uint16_t slot,
                   std::string_view payload) {
    char header[31];
    store_le<4>(header, kWalMagic);
    store_le<8>(header + 4, lsn);
    store_le<8>(header + 12, txn_id);
    header[20] = static_cast<char>(kind);
    store_le<4>(header + 21, page_id);
    store_le<2>(header + 25, slot);
    store_le<4>(header + 27, payload.size());
    char sum[4];
    store_le<4>(sum, checksum_from(checksum_from(0, std::string_view(header, sizeof header)), payload));
    out.append(header, sizeof header);
    out.append(payload);
    out.append(sum, sizeof sum);
}

}  // namespace

uint32_t wal_checksum(std::string_view bytes) { return checksum_from(0, bytes); }

std::string wal_encode_record(const WalRecord& r) {
    std::string out;
    out.reserve(35 + r.payload.size());
    wal_append_record(out, r);
    return out;
}

void wal_append_record(std::string& out, const WalRecord& r) {
    append_record(out, r.lsn, r.txn_id, r.kind, r.page_id, r.slot, r.payload);
}

std::string wal_path_for(const std::string& page_file_path) {
    std::filesystem::path p(page_file_path);
    if (p.has_extension()) p.replace_extension("wal");
    else p += ".wal";
    return p.string();
}

namespace {

// The held-records buffer of the last log closed, kept for the next log
// opened: a buffer grown to a hold's size is a block the allocator maps
// afresh, so dropping it at close and growing another after the reopen would
// pay for unmapping it and for faulting every page of it in again.
using SpareBuffer = KeptSpare<std::string, WalManager>;

// A buffer larger than this (a hold ended by one very large record) is
// given back rather than kept.
constexpr size_t kSpareBytesMax = 4 << 20;

}  // namespace

Result<std::shared_ptr<WalManager>, std::string> WalManager::open(const std::string& page_file_path,
                                                                 std::optional<End> found) {
    std::shared_ptr<WalManager> w(new WalManager());
    SpareBuffer::take(w->pending_);
    w->path_ = wal_path_for(page_file_path);
    w->fd_ = ::open(w->path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (w->fd_ < 0) return Err(os_error_text(errno));
    {
        std::lock_guard lock(w->file_lock_);
        End end = found ? *found : end_of(w->fd_);
        struct stat st {};
        if (::fstat(w->fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) > end.at)
            (void)!::ftruncate(w->fd_, static_cast<off_t>(end.at));
        w->end_ = static_cast<off_t>(end.at);
        w->next_lsn_ = end.lsn + 1;
    }
    return w;
}

WalManager::~WalManager() {
    if (fd_ >= 0) {
        (void)write_pending_locked();
        ::close(fd_);
    }
    pending_.clear();
    SpareBuffer::leave(pending_, kSpareBytesMax, [](const std::string& bytes) { return bytes.capacity(); });
}

namespace {

// Fills `out` with bytes of `fd` from `at` on, up to its size; the number
// read (short at the end of the file or on an error).
size_t read_at(int fd, char* out, size_t len, uint64_t at) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pread(fd, out + done, len - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// The piece of the log a scan reads at once.  Records are mostly far smaller,
// so walking their headers reads the file once into memory that is never
// cleared first; a payload larger than a piece is read on its own, and only
// when asked for.  A larger piece saves a few reads but comes from fresh
// pages (the allocator maps such blocks anew), whose first touches cost more
// here than the reads it saves.
constexpr size_t kScanPiece = 64 * 1024;

// The payload length of the record whose header `h` stands `left` (at least
// 31) bytes before the log's end; nothing where no whole record starts there:
// no magic, or a length beyond the bytes left (a torn record, where every
// walk over the log ends).
std::optional<uint64_t> record_length(const unsigned char* h, uint64_t left) {
    if (get_le(h, 4) != kWalMagic) return std::nullopt;
    uint64_t len = get_le(h + 27, 4);
    if (len > left - 31 || left - 31 - len < 4) return std::nullopt;
    return len;
}

}  // namespace

template <class Visit>
uint64_t WalManager::scan(int fd, Visit&& visit, bool with_payloads) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    std::unique_ptr<char[]> piece;
    uint64_t piece_at = 0;
    size_t piece_size = 0;
    // The bytes [at, at + len) when they fit a piece (read if not yet in
    // memory); null when the file ends before them or they do not fit.
    auto bytes_at = [&](uint64_t at, uint64_t len) -> const unsigned char* {
        if (at < piece_at || at + len > piece_at + piece_size) {
            if (len > kScanPiece) return nullptr;
            if (!piece) piece = std::make_unique_for_overwrite<char[]>(kScanPiece);
            piece_at = at;
            piece_size = read_at(fd, piece.get(), static_cast<size_t>(std::min<uint64_t>(kScanPiece, size - at)), at);
            if (piece_size < len) return nullptr;
        }
        return reinterpret_cast<const unsigned char*>(piece.get()) + (at - piece_at);
    };
    uint64_t at = 0;
    std::string large;
    while (size - at >= 31) {
        const unsigned char* header = bytes_at(at, 31);
        std::optional<uint64_t> record = header ? record_length(header, size - at) : std::nullopt;
        if (!record) break;
        uint64_t len = *record;
        unsigned char kept[31];
        std::string_view payload;
        if (with_payloads && len > 0) {
            // Reading the payload may replace the piece the header is in.
            std::memcpy(kept, header, sizeof kept);
            header = kept;
            if (const unsigned char* bytes = bytes_at(at + 31, len)) {
                payload = std::string_view(reinterpret_cast<const char*>(bytes), len);
            } else {
                large.resize(len);
                if (read_at(fd, large.data(), len, at + 31) < len) break;
                payload = large;
            }
        }
        visit(header, payload);
        at += 35 + len;
    }
    return at;
}

Result<std::vector<WalRecord>, std::string> WalManager::read_all() {
    std::lock_guard lock(file_lock_);
    TRY(write_pending_locked());
    std::vector<WalRecord> out;
    scan(fd_, [&](const unsigned char* h, std::string_view payload) {
        WalRecord& r = out.emplace_back();
        r.lsn = get_le(h + 4, 8);
        r.txn_id = get_le(h + 12, 8);
        r.kind = h[20];
        if (r.kind < 1 || r.kind > 10) r.kind = kWalInsert;
        r.page_id = static_cast<uint32_t>(get_le(h + 21, 4));
        r.slot = static_cast<uint16_t>(get_le(h + 25, 2));
        r.payload = payload;
    });
    return out;
}

Result<uint64_t, std::string> WalManager::max_lsn() {
    std::lock_guard lock(file_lock_);
    TRY(write_pending_locked());
    return end_of(fd_).lsn;
}

Result<size_t, std::string> WalManager::record_count() {
    std::lock_guard lock(file_lock_);
    TRY(write_pending_locked());
    size_t count = 0;
    scan(fd_, [&](const unsigned char*, std::string_view) { ++count; }, false);
    return count;
}

namespace {

// Records checked together in a run of one length.
constexpr size_t kRunRecords = 8;

}  // namespace

WalManager::End WalManager::end_of(int fd) {
    // The same walk as scan's over the headers alone, a piece at a time.
    // Where each record starts depends on the length read in the one
    // before, so a plain walk waits on every read; but a log mostly holds
    // runs of records of one length (the same statement over and over), and
    // after a record of length L the next few are guessed at steps of
    // 35 + L and checked at once: kept only when each has the magic and
    // that length, which is what the walk would have found.
    End end;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return end;
    const auto size = static_cast<uint64_t>(st.st_size);
    std::unique_ptr<unsigned char[]> piece;
    uint64_t at = 0;  // the next record
    while (size - at >= 31) {
        if (!piece) piece = std::make_unique_for_overwrite<unsigned char[]>(kScanPiece);
        const size_t got = read_at(fd, reinterpret_cast<char*>(piece.get()),
                                   static_cast<size_t>(std::min<uint64_t>(kScanPiece, size - at)), at);
        if (got < 31) break;
        const unsigned char* bytes = piece.get();
        uint64_t off = 0;  // `at`'s record within the piece
        while (off + 31 <= got) {
            const unsigned char* header = bytes + off;
            const std::optional<uint64_t> record = record_length(header, size - at);
            if (!record) {
                end.at = at;
                return end;
            }
            const uint64_t len = *record;
            end.lsn = std::max(end.lsn, get_le(header + 4, 8));
            const uint64_t step = 35 + len;
            off += step;
            at += step;
            const uint64_t run = kRunRecords * step;
            while (off + run - step + 31 <= got && at + run <= size) {
                bool same = true;
                uint64_t lsn = end.lsn;
                for (size_t k = 0; k < kRunRecords; ++k) {
                    const unsigned char* h = bytes + off + k * step;
                    same &= (get_le(h, 4) == kWalMagic) & (get_le(h + 27, 4) == len);
                    lsn = std::max(lsn, get_le(h + 4, 8));
                }
                if (!same) break;
                end.lsn = lsn;
                off += run;
                at += run;
            }
        }
    }
    end.at = at;
    return end;
}

WalManager::End WalManager::find_end(const std::string& page_file_path) {
    int fd = ::open(wal_path_for(page_file_path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    End end = end_of(fd);
    ::close(fd);
    return end;
}

namespace {

Result<Unit, std::string> write_at(int fd, std::string_view bytes, off_t at) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err(os_error_text(errno));
        }
        done += static_cast<size_t>(n);
    }
    return Unit{};
}

// Held records past this size are written without waiting for the hold's
// end.  Smaller holds spend more on writing than they save: the writes come
// between a transaction's row allocations and leave the heap in pieces that
// every later statement's allocations search.
constexpr size_t kHeldBytes = 1 << 20;
// Room for the held records made at once: growing the buffer by doubling
// would map a fresh block at each step and unmap the one before.  Pages of
// the room never written are never faulted in.
constexpr size_t kHeldRoom = kHeldBytes + (64 << 10);

}  // namespace

Result<Unit, std::string> WalManager::write_pending_locked() {
    if (pending_.empty()) return Unit{};
    // Only this handle writes the log (its page file is locked), so the end
    // is known; a failed write is overwritten by the next one.
    auto written = write_at(fd_, pending_, end_);
    if (written) end_ += static_cast<off_t>(pending_.size());
    pending_.clear();
    return written;
}

Result<uint64_t, std::string> WalManager::append(uint64_t txn_id, uint8_t kind, uint32_t page_id, uint16_t slot,
                                                 std::string_view payload) {
    std::lock_guard file(file_lock_);
    uint64_t lsn = next_lsn_++;
    append_record(pending_, lsn, txn_id, kind, page_id, slot, payload);
    if (!held_ || pending_.size() >= kHeldBytes) TRY(write_pending_locked());
    return lsn;
}

Result<Unit, std::string> WalManager::hold(bool held) {
    std::lock_guard file(file_lock_);
    held_ = held;
    if (!held) return write_pending_locked();
    pending_.reserve(kHeldRoom);
    return Unit{};
}

}  // namespace tarvo::db
