// Appending, encoding and scanning log records.
#include "zovizavav/storage/wal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "zovizavav/storage/page_file.hpp"

namespace tarvo::db {

namespace {

void put_le(std::string& out, uint64_t v, int bytes) {
    char b[8];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out.append(b, static_cast<size_t>(bytes));
}

uint64_t get_le(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

uint32_t wal_checksum(std::string_view bytes) {
    uint32_t c = 0;
    for (unsigned char b : bytes) {
        c += b;
        c = (c << 1) | (c >> 31);
    }
    return c;
}

std::string wal_encode_record(const WalRecord& r) {
    std::string out;
    out.reserve(35 + r.payload.size());
    wal_append_record(out, r);
    return out;
}

void wal_append_record(std::string& out, const WalRecord& r) {
    size_t start = out.size();
    put_le(out, kWalMagic, 4);
    put_le(out, r.lsn, 8);
    put_le(out, r.txn_id, 8);
    put_le(out, r.kind, 1);
    put_le(out, r.page_id, 4);
    put_le(out, r.slot, 2);
    put_le(out, r.payload.size(), 4);
    out += r.payload;
    put_le(out, wal_checksum(std::string_view(out).substr(start)), 4);
}

std::string wal_path_for(const std::string& page_file_path) {
    std::filesystem::path p(page_file_path);
    if (p.has_extension()) p.replace_extension("wal");
    else p += ".wal";
    return p.string();
}

Result<std::shared_ptr<WalManager>, std::string> WalManager::open(const std::string& page_file_path) {
    std::shared_ptr<WalManager> w(new WalManager());
    w->path_ = wal_path_for(page_file_path);
    w->fd_ = ::open(w->path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (w->fd_ < 0) return Err(os_error_text(errno));
    uint64_t end = 0;
    uint64_t highest = 0;
    {
        std::lock_guard lock(w->file_lock_);
        end = w->scan_locked([&](WalRecord&& r) { highest = std::max(highest, r.lsn); }, false);
        struct stat st {};
        if (::fstat(w->fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) > end)
            (void)!::ftruncate(w->fd_, static_cast<off_t>(end));
        w->end_ = static_cast<off_t>(end);
    }
    w->next_lsn_ = highest + 1;
    return w;
}

WalManager::~WalManager() {
    if (fd_ >= 0) {
        (void)write_pending_locked();
        ::close(fd_);
    }
}

template <class Visit>
uint64_t WalManager::scan_locked(Visit&& visit, bool with_payloads) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // The log is read a window at a time: walking it needs only each
    // record's header, so open reads little more than the file once, into
    // memory that stays in the cache.
    constexpr uint64_t kWindow = 64 * 1024;
    std::string window;
    uint64_t window_at = 0;
    auto bytes_at = [&](uint64_t at, uint64_t len) -> const unsigned char* {
        if (at < window_at || at + len > window_at + window.size()) {
            window.resize(std::min(std::max(len, kWindow), size - at));
            size_t done = 0;
            while (done < window.size()) {
                ssize_t n = ::pread(fd_, window.data() + done, window.size() - done, static_cast<off_t>(at + done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            window.resize(done);
            window_at = at;
            if (done < len) return nullptr;
        }
        return reinterpret_cast<const unsigned char*>(window.data()) + (at - window_at);
    };
    uint64_t at = 0;
    while (size - at >= 31) {
        const unsigned char* p = bytes_at(at, 31);
        if (!p || get_le(p, 4) != kWalMagic) break;
        uint64_t len = get_le(p + 27, 4);
        // A length beyond the bytes left is a torn record: the scan ends here.
        if (len > size - at - 31 || size - at - 31 - len < 4) break;
        WalRecord r;
        r.lsn = get_le(p + 4, 8);
        r.txn_id = get_le(p + 12, 8);
        r.kind = static_cast<uint8_t>(p[20]);
        if (r.kind < 1 || r.kind > 10) r.kind = kWalInsert;
        r.page_id = static_cast<uint32_t>(get_le(p + 21, 4));
        r.slot = static_cast<uint16_t>(get_le(p + 25, 2));
        if (with_payloads) {
            const unsigned char* payload = bytes_at(at + 31, len);
            if (!payload) break;
            r.payload.assign(reinterpret_cast<const char*>(payload), len);
        }
        visit(std::move(r));
        at += 35 + len;
    }
    return at;
}

Result<std::vector<WalRecord>, std::string> WalManager::read_all() {
    std::lock_guard lock(file_lock_);
    TRY(write_pending_locked());
    std::vector<WalRecord> out;
    scan_locked([&](WalRecord&& r) { out.push_back(std::move(r)); });
    return out;
}

Result<uint64_t, std::string> WalManager::max_lsn() {
    auto records = TRY(read_all());
    uint64_t highest = 0;
    for (const WalRecord& r : records) highest = std::max(highest, r.lsn);
    return highest;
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
                                                 std::string payload) {
    std::lock_guard lsn_lock(lsn_lock_);
    WalRecord r{next_lsn_++, txn_id, kind, page_id, slot, std::move(payload)};
    std::lock_guard file(file_lock_);
    wal_append_record(pending_, r);
    if (!held_ || pending_.size() >= kHeldBytes) TRY(write_pending_locked());
    return r.lsn;
}

Result<Unit, std::string> WalManager::hold(bool held) {
    std::lock_guard file(file_lock_);
    held_ = held;
    if (!held) return write_pending_locked();
    return Unit{};
}

}  // namespace tarvo::db
