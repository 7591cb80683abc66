// Page images, slotted-record insertion and the buffer-pooled page file.
#include "zovizavav/storage/page_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <immintrin.h>
#include <zlib.h>

namespace tarvo::db {

std::string os_error_text(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

namespace {

Result<Unit, std::string> read_all(int fd, uint8_t* buf, size_t len, off_t at) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pread(fd, buf + done, len - done, at + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err(os_error_text(errno));
        }
        if (n == 0) return Err(std::string("failed to fill whole buffer"));
        done += static_cast<size_t>(n);
    }
    return Unit{};
}

std::string damaged_page_text(uint32_t page_id) { return fmt::format("Halaman {} rusak: checksum tidak cocok", page_id); }

bool page_sound(const uint8_t* data) {
    uint32_t stored = static_cast<uint32_t>(data[28]) | (static_cast<uint32_t>(data[29]) << 8) |
                      (static_cast<uint32_t>(data[30]) << 16) | (static_cast<uint32_t>(data[31]) << 24);
    return !(data[9] & kPageFlagChecksum) || stored == page_checksum(data);
}

Result<Unit, std::string> check_page(const uint8_t* data, uint32_t page_id) {
    if (!page_sound(data)) return Err(damaged_page_text(page_id));
    return Unit{};
}

}  // namespace

std::optional<std::string_view> Page::record(uint16_t slot) const {
    if (slot >= slot_count() || slot > 1015) return std::nullopt;
    size_t at = kPageHeaderSize + 4u * slot;
    uint16_t offset = u16(at), length = u16(at + 2);
    if (offset == 0 || static_cast<size_t>(offset) + length > kPageSize) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(data.data()) + offset, length);
}

Page page_init(uint32_t page_id, uint8_t page_type) {
    Page p;
    p.page_id = page_id;
    p.put_u32(0, kPageMagic);
    p.put_u32(4, page_id);
    p.data[8] = page_type;
    p.put_u16(10, 0);
    p.put_u16(12, static_cast<uint16_t>(kPageHeaderSize));
    p.put_u16(14, static_cast<uint16_t>(kPageSize));
    p.dirty = true;
    return p;
}

std::optional<uint16_t> page_insert_record(Page& page, std::string_view bytes) {
    size_t fs = page.free_start(), fe = page.free_end();
    // A damaged header must not send the copy outside the page.
    if (fs < kPageHeaderSize || fe > kPageSize || fe < fs || fe - fs < bytes.size() + 4) return std::nullopt;
    size_t new_end = fe - bytes.size();
    std::memcpy(page.data.data() + new_end, bytes.data(), bytes.size());
    uint16_t slot = page.slot_count();
    page.put_u16(fs, static_cast<uint16_t>(new_end));
    page.put_u16(fs + 2, static_cast<uint16_t>(bytes.size()));
    page.put_u16(10, static_cast<uint16_t>(slot + 1));
    page.put_u16(12, static_cast<uint16_t>(fs + 4));
    page.put_u16(14, static_cast<uint16_t>(new_end));
    page.dirty = true;
    return slot;
}

Result<std::shared_ptr<PageFile>, std::string> PageFile::open(const std::string& path, size_t pool_capacity) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        if (ec) return Err(fmt::format("{} (os error {})", ec.message(), ec.value()));
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Err(os_error_text(errno));
    // A second engine on the file would overwrite the first one's pages
    // with its own stale images: one open handle per file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return Err(std::string("berkas sedang dipakai proses lain"));
        return Err(os_error_text(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return Err(os_error_text(err));
    }
    int batch_fd = ::open((path + ".dwb").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (batch_fd < 0) {
        int err = errno;
        ::close(fd);
        return Err(os_error_text(err));
    }
    std::shared_ptr<PageFile> pf(new PageFile());
    pf->path_ = path;
    pf->fd_ = fd;
    pf->batch_fd_ = batch_fd;
    pf->page_count_ = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) / kPageSize);
    pf->pool_capacity_ = pool_capacity == 0 ? 256 : pool_capacity;
    // A new file has no flush to finish: a batch beside it is another
    // database's, left behind when that one was removed.
    if (pf->page_count_ == 0) {
        if (::ftruncate(batch_fd, 0) != 0) return Err(os_error_text(errno));
    } else {
        TRY(pf->replay_batch());
    }
    if (pf->page_count_ == 0) {
        TRY(pf->write(page_init(0, kPageTypeCatalog)));
        pf->page_count_ = 1;
    }
    pf->load_pages_ = pf->page_count_;
    pf->load_state_.assign(pf->page_count_, kUnchecked);
    return pf;
}

Result<Unit, std::string> PageFile::read_run(uint32_t first) {
    uint32_t n = std::min(kRunPages, load_pages_ - first);
    if (!run_) run_.reset(new uint8_t[kRunPages * kPageSize]);
    run_count_ = 0;
    TRY(read_all(fd_, run_.get(), n * kPageSize, static_cast<off_t>(first) * static_cast<off_t>(kPageSize)));
    run_first_ = first;
    run_count_ = n;
    for (uint32_t i = 0; i < n; ++i)
        if (load_state_[first + i] == kUnchecked)
            load_state_[first + i] = page_sound(run_.get() + static_cast<size_t>(i) * kPageSize) ? kSound : kDamaged;
    return Unit{};
}

Result<Unit, std::string> PageFile::finish_open_check() {
    std::lock_guard file(file_lock_);
    Result<Unit, std::string> outcome = Unit{};
    for (uint32_t id = 0; id < load_pages_ && outcome; ++id) {
        if (load_state_[id] == kUnchecked) {
            auto read = read_run(id);
            if (!read) outcome = Err(read.release_error());
        }
        if (outcome && load_state_[id] == kDamaged) outcome = Err(damaged_page_text(id));
    }
    load_pages_ = 0;
    load_state_ = {};
    run_.reset();
    run_count_ = 0;
    return outcome;
}

const uint8_t* PageFile::run_page(uint32_t page_id) {
    return run_.get() + static_cast<size_t>(page_id - run_first_) * kPageSize;
}

Result<Page, std::string> PageFile::read_checked(uint32_t page_id) {
    Page page;
    page.page_id = page_id;
    if (page_id < load_pages_) {
        // The loader's pass: a chain's pages mostly follow each other, so
        // they are read, and checked, a run at a time.
        if (page_id - run_first_ >= run_count_) TRY(read_run(page_id));
        if (load_state_[page_id] == kDamaged) return Err(damaged_page_text(page_id));
        std::memcpy(page.data.data(), run_page(page_id), kPageSize);
        return page;
    }
    TRY(read_all(fd_, page.data.data(), kPageSize, static_cast<off_t>(page_id) * static_cast<off_t>(kPageSize)));
    TRY(check_page(page.data.data(), page_id));
    return page;
}

namespace {

uint32_t page_checksum_zlib(const uint8_t* data) {
    static constexpr uint8_t kZero[4] = {0, 0, 0, 0};
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, data, 28);
    crc = crc32(crc, kZero, 4);
    crc = crc32(crc, data + 32, kPageSize - 32);
    return static_cast<uint32_t>(crc);
}

// The same CRC-32 by carry-less multiplication: the page is folded 64 bytes
// at a time into four 128-bit remainders, which are folded into one and
// reduced to 32 bits (Barrett).  The constants are powers of x modulo the
// CRC-32 polynomial, bit-reflected; checking every page at open costs a
// third of the table-driven form.
#define TARVO_CLMUL __attribute__((target("pclmul,sse4.1")))

TARVO_CLMUL inline __m128i clmul_load(const uint8_t* data, size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
}

TARVO_CLMUL inline __m128i clmul_fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

TARVO_CLMUL uint32_t page_checksum_clmul(const uint8_t* data) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    // The initial ~0 enters with the first bytes; bytes 28-31 count as zero.
    __m128i x1 = _mm_xor_si128(clmul_load(data, 0), _mm_cvtsi32_si128(-1));
    __m128i x2 = _mm_and_si128(clmul_load(data, 16), _mm_set_epi32(0, -1, -1, -1));
    __m128i x3 = clmul_load(data, 32);
    __m128i x4 = clmul_load(data, 48);
    for (size_t at = 64; at < kPageSize; at += 64) {
        x1 = clmul_fold(x1, k1k2, clmul_load(data, at));
        x2 = clmul_fold(x2, k1k2, clmul_load(data, at + 16));
        x3 = clmul_fold(x3, k1k2, clmul_load(data, at + 32));
        x4 = clmul_fold(x4, k1k2, clmul_load(data, at + 48));
    }
    x1 = clmul_fold(x1, k3k4, x2);
    x1 = clmul_fold(x1, k3k4, x3);
    x1 = clmul_fold(x1, k3k4, x4);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k3k4, x1, 0x01));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i r = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    r = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(r, low32), poly, 0x00), x1);
    return ~static_cast<uint32_t>(_mm_extract_epi32(r, 1));
}

#undef TARVO_CLMUL

const bool kHaveClmul = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}();

}  // namespace

uint32_t page_checksum(const uint8_t* data) {
    return kHaveClmul ? page_checksum_clmul(data) : page_checksum_zlib(data);
}

uint32_t page_checksum(const std::array<uint8_t, kPageSize>& data) { return page_checksum(data.data()); }

PageFile::~PageFile() {
    if (batch_fd_ >= 0) ::close(batch_fd_);
    if (fd_ >= 0) ::close(fd_);
}

uint32_t PageFile::page_count() {
    std::lock_guard lock(count_lock_);
    return page_count_;
}

namespace {

std::array<uint8_t, kPageSize> stamped_image(const Page& page) {
    std::array<uint8_t, kPageSize> stamped = page.data;
    stamped[9] |= kPageFlagChecksum;
    uint32_t crc = page_checksum(stamped);
    for (int i = 0; i < 4; ++i) stamped[28 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    return stamped;
}

Result<Unit, std::string> write_all(int fd, const uint8_t* buf, size_t len, off_t at) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pwrite(fd, buf + done, len - done, at + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err(os_error_text(errno));
        }
        done += static_cast<size_t>(n);
    }
    return Unit{};
}

void put_le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t le32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
    return v;
}

constexpr uint32_t kBatchMagic = 0x57445654;  // "TVDW" little-endian
constexpr size_t kBatchEntry = 4 + kPageSize;

}  // namespace

Result<Unit, std::string> PageFile::write_locked(const Page& page) {
    // The file changes from here on: the loader's pass is over.
    load_pages_ = 0;
    run_count_ = 0;
    std::array<uint8_t, kPageSize> stamped = stamped_image(page);
    TRY(write_all(fd_, stamped.data(), kPageSize, static_cast<off_t>(page.page_id) * static_cast<off_t>(kPageSize)));
    unsynced_ = true;
    return Unit{};
}

Result<Unit, std::string> PageFile::replay_batch() {
    struct stat st {};
    if (::fstat(batch_fd_, &st) != 0) return Err(os_error_text(errno));
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pread(batch_fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Err(os_error_text(errno));
        done += static_cast<size_t>(n);
    }
    // A batch cut short or damaged was never followed by a page write.
    if (bytes.size() < 12 || le32(bytes, 0) != kBatchMagic) return Unit{};
    uint32_t count = le32(bytes, 4);
    size_t body = 8 + static_cast<size_t>(count) * kBatchEntry;
    if (bytes.size() < body + 4) return Unit{};
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(body));
    if (le32(bytes, body) != static_cast<uint32_t>(crc)) return Unit{};
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = 8 + static_cast<size_t>(i) * kBatchEntry;
        uint32_t id = le32(bytes, at);
        TRY(write_all(fd_, reinterpret_cast<const uint8_t*>(bytes.data() + at + 4), kPageSize,
                      static_cast<off_t>(id) * static_cast<off_t>(kPageSize)));
        page_count_ = std::max(page_count_, id + 1);
    }
    if (::fdatasync(fd_) != 0) return Err(os_error_text(errno));
    if (::ftruncate(batch_fd_, 0) != 0) return Err(os_error_text(errno));
    return Unit{};
}

Result<Unit, std::string> PageFile::write(const Page& page) {
    std::lock_guard lock(file_lock_);
    return write_locked(page);
}

Result<Page, std::string> PageFile::read(uint32_t page_id) {
    {
        std::shared_lock lock(pool_lock_);
        auto it = pool_.find(page_id);
        if (it != pool_.end()) return it->second;
    }
    std::lock_guard file(file_lock_);
    bool preloaded = page_id < load_pages_;
    Page page = TRY(read_checked(page_id));
    uint32_t magic = page.u32(0);
    if (magic != kPageMagic) return Err(fmt::format("Magic number tidak cocok pada halaman {}: 0x{:X}", page_id, magic));
    // The loader's one pass over the file leaves the pool to statements.
    if (preloaded) return page;
    std::unique_lock pool(pool_lock_);
    auto raced = pool_.find(page_id);
    if (raced != pool_.end()) return raced->second;
    if (pool_.size() >= pool_capacity_) {
        // Dirty pages wait for their statement's flush, which writes them
        // through the batch file; the pool may grow until then.
        for (auto victim = pool_.begin(); victim != pool_.end(); ++victim)
            if (!victim->second.dirty) {
                pool_.erase(victim);
                break;
            }
    }
    page.dirty = false;
    pool_.emplace(page_id, page);
    return page;
}

Result<Page, std::string> PageFile::allocate(uint8_t page_type) {
    std::lock_guard count(count_lock_);
    uint32_t n = page_count_;
    Page page = page_init(n, page_type);
    TRY(write(page));
    page.dirty = false;
    page_count_ = n + 1;
    std::unique_lock pool(pool_lock_);
    pool_.insert_or_assign(n, page);
    return page;
}

void PageFile::cache_put(const Page& page) {
    std::unique_lock pool(pool_lock_);
    pool_.insert_or_assign(page.page_id, page);
}

Result<Unit, std::string> PageFile::flush_all() { return flush(nullptr); }

Result<Unit, std::string> PageFile::flush_pages(const std::vector<uint32_t>& ids) { return flush(&ids); }

Result<Unit, std::string> PageFile::flush(const std::vector<uint32_t>* only) {
    // Group commit: whoever finds no flush running leads one for every
    // request queued so far, its own included, with one batch and one sync;
    // requests made meanwhile wait for the next leader.
    FlushRequest me{only, false, std::nullopt};
    std::unique_lock group(group_lock_);
    group_queue_.push_back(&me);
    if (flush_hook_) flush_hook_(FlushStep::queued);
    while (!me.done) {
        if (group_leading_) {
            group_done_.wait(group);
            continue;
        }
        group_leading_ = true;
        std::vector<FlushRequest*> batch;
        batch.swap(group_queue_);
        group.unlock();
        if (flush_hook_) flush_hook_(FlushStep::leading);
        bool all = false;
        std::vector<uint32_t> ids;
        for (const FlushRequest* r : batch) {
            if (!r->only) all = true;
            else ids.insert(ids.end(), r->only->begin(), r->only->end());
        }
        auto written = write_and_sync(all ? nullptr : &ids);
        group.lock();
        for (FlushRequest* r : batch) {
            if (!written) r->error = written.error();
            r->done = true;
        }
        group_leading_ = false;
        group_done_.notify_all();
    }
    if (me.error) return Err(std::move(*me.error));
    return Unit{};
}

Result<Unit, std::string> PageFile::write_and_sync(const std::vector<uint32_t>* only) {
    std::lock_guard file(file_lock_);
    // Inside a transaction the pages wait in the pool (which keeps dirty
    // pages) for its end, which writes them as one batch.
    if (sync_held_) return Unit{};
    // The images are taken under the pool lock and written without it, so
    // that statements go on changing pages (and queue for the next group)
    // while this one's are synced.
    std::vector<Page> images;
    {
        std::shared_lock pool(pool_lock_);
        auto take = [&](const Page& page) {
            if (!page.dirty) return;
            for (const Page& p : images)
                if (p.page_id == page.page_id) return;
            images.push_back(page);
        };
        if (only) {
            for (uint32_t id : *only)
                if (auto it = pool_.find(id); it != pool_.end()) take(it->second);
        } else {
            for (const auto& [id, page] : pool_) take(page);
        }
    }
    if (!images.empty()) {
        // The images go to the batch file first: a crash while the pages
        // are written leaves them whole there, and open writes them again.
        std::string batch;
        batch.reserve(12 + images.size() * kBatchEntry);
        put_le32(batch, kBatchMagic);
        put_le32(batch, static_cast<uint32_t>(images.size()));
        for (const Page& page : images) {
            put_le32(batch, page.page_id);
            std::array<uint8_t, kPageSize> stamped = stamped_image(page);
            batch.append(reinterpret_cast<const char*>(stamped.data()), kPageSize);
        }
        put_le32(batch, static_cast<uint32_t>(
                            crc32(0L, reinterpret_cast<const Bytef*>(batch.data()), static_cast<uInt>(batch.size()))));
        TRY(write_all(batch_fd_, reinterpret_cast<const uint8_t*>(batch.data()), batch.size(), 0));
        if (::ftruncate(batch_fd_, static_cast<off_t>(batch.size())) != 0) return Err(os_error_text(errno));
        if (::fdatasync(batch_fd_) != 0) return Err(os_error_text(errno));
        for (const Page& page : images) TRY(write_locked(page));
    }
    if (unsynced_) {
        if (::fdatasync(fd_) != 0) return Err(os_error_text(errno));
        unsynced_ = false;
        ++syncs_;
    }
    if (!images.empty()) {
        // A page changed again since its image was taken stays dirty for
        // the flush of the statement that changed it.
        std::unique_lock pool(pool_lock_);
        for (const Page& image : images)
            if (auto it = pool_.find(image.page_id); it != pool_.end() && it->second.data == image.data)
                it->second.dirty = false;
    }
    // The pages are on the disk: the batch has done its work.  Should the
    // emptying not reach the disk, replaying the batch writes the same pages.
    if (!images.empty() && ::ftruncate(batch_fd_, 0) != 0) return Err(os_error_text(errno));
    return Unit{};
}

uint64_t PageFile::sync_count() {
    std::lock_guard file(file_lock_);
    return syncs_;
}

void PageFile::set_flush_hook(std::function<void(FlushStep)> hook) {
    std::lock_guard group(group_lock_);
    flush_hook_ = std::move(hook);
}

void PageFile::hold_sync(bool held) {
    std::lock_guard file(file_lock_);
    sync_held_ = held;
}

}  // namespace tarvo::db
