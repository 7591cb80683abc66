// Page images, slotted-record insertion and the buffer-pooled page file.
#include "zovizavav/storage/page_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
    return !(data[9] & kPageFlagChecksum) || page_u32(data, 28) == page_checksum(data);
}

Result<Unit, std::string> check_page(const uint8_t* data, uint32_t page_id) {
    if (!page_sound(data)) return Err(damaged_page_text(page_id));
    return Unit{};
}

}  // namespace

std::optional<std::string_view> page_record(const uint8_t* data, uint16_t slot) {
    if (slot >= page_u16(data, 10) || slot > kMaxSlot) return std::nullopt;
    size_t at = kPageHeaderSize + 4u * slot;
    uint16_t offset = page_u16(data, at), length = page_u16(data, at + 2);
    if (offset == 0 || static_cast<size_t>(offset) + length > kPageSize) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(data) + offset, length);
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

namespace {

std::optional<uint16_t> insert_record(Page& page, std::string_view bytes, PageUndo* undo) {
    size_t fs = page.free_start(), fe = page.free_end();
    // A damaged header must not send the copy outside the page.
    if (fs < kPageHeaderSize || fe > kPageSize || fe < fs || fe - fs < bytes.size() + 4) return std::nullopt;
    size_t new_end = fe - bytes.size();
    if (undo) {
        undo->keep(page, 10, 6);
        undo->keep(page, fs, 4);
        undo->keep(page, new_end, bytes.size());
    }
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

}  // namespace

std::optional<uint16_t> page_insert_record(Page& page, std::string_view bytes) {
    return insert_record(page, bytes, nullptr);
}

std::optional<uint16_t> page_insert_record(Page& page, std::string_view bytes, PageUndo& undo) {
    return insert_record(page, bytes, &undo);
}

namespace {

// A closed file's pool larger than this (a long transaction's dirty pages)
// is freed rather than kept.
constexpr size_t kSparePoolPages = 1024;

}  // namespace

Result<std::shared_ptr<PageFile>, std::string> PageFile::open(const std::string& path, size_t pool_capacity) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Missing parent folders are made only when the file cannot be
        // opened, which spares every open of an existing file a look at them.
        std::filesystem::path p(path);
        if (p.has_parent_path()) {
            std::error_code ec;
            std::filesystem::create_directories(p.parent_path(), ec);
            if (ec) return Err(fmt::format("{} (os error {})", ec.message(), ec.value()));
        }
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return Err(os_error_text(errno));
    }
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
    KeptSpare<Pool, PageFile>::take(pf->spare_);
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

Result<Unit, std::string> PageFile::read_open_pages(uint32_t first, uint32_t count, uint8_t* out) {
    TRY(read_all(fd_, out, count * kPageSize, static_cast<off_t>(first) * static_cast<off_t>(kPageSize)));
    for (uint32_t i = 0; i < count; ++i)
        if (load_state_[first + i] == kUnchecked)
            load_state_[first + i] = page_sound(out + static_cast<size_t>(i) * kPageSize) ? kSound : kDamaged;
    return Unit{};
}

Result<Unit, std::string> PageFile::read_run(uint32_t first) {
    uint32_t n = std::min(kRunPages, load_pages_ - first);
    if (!run_) run_.reset(new uint8_t[kRunPages * kPageSize]);
    run_count_ = 0;
    TRY(read_open_pages(first, n, run_.get()));
    run_first_ = first;
    run_count_ = n;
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
    open_images_ = nullptr;
    return outcome;
}

const uint8_t* PageFile::run_page(uint32_t page_id) {
    return run_.get() + static_cast<size_t>(page_id - run_first_) * kPageSize;
}

Result<Page, std::string> PageFile::read_checked(uint32_t page_id) {
    Page page;
    page.page_id = page_id;
    if (page_id < load_pages_) {
        if (open_images_ && load_state_[page_id] == kSound) {
            std::memcpy(page.data.data(), open_images_ + static_cast<size_t>(page_id) * kPageSize, kPageSize);
            return page;
        }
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

// Folds four consecutive 128-bit remainders into one and reduces it.
TARVO_CLMUL inline uint32_t clmul_finish(__m128i x1, __m128i x2, __m128i x3, __m128i x4) {
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    x1 = clmul_fold(x1, k3k4, x2);
    x1 = clmul_fold(x1, k3k4, x3);
    x1 = clmul_fold(x1, k3k4, x4);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k3k4, x1, 0x01));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i r = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    r = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(r, low32), poly, 0x00), x1);
    return ~static_cast<uint32_t>(_mm_extract_epi32(r, 1));
}

TARVO_CLMUL uint32_t page_checksum_clmul(const uint8_t* data) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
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
    return clmul_finish(x1, x2, x3, x4);
}

// The same fold four 512-bit registers wide (256 bytes a step, fold
// distance 2048 bits), where the processor multiplies four pairs at once.
#define TARVO_WIDE_CLMUL __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

TARVO_WIDE_CLMUL inline __m512i wide_fold(__m512i x, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                     0x96);
}

TARVO_WIDE_CLMUL uint32_t page_checksum_wide(const uint8_t* data) {
    const __m512i k2048 = _mm512_broadcast_i32x4(_mm_set_epi64x(0x1322d1430, 0x11542778a));
    const __m512i k512 = _mm512_broadcast_i32x4(_mm_set_epi64x(0x1c6e41596, 0x154442bd4));
    // The initial ~0 enters with the first bytes; bytes 28-31 (the eighth
    // 32-bit word) count as zero.
    __m512i y1 = _mm512_xor_si512(_mm512_maskz_loadu_epi32(0xFF7F, data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(-1)));
    __m512i y2 = _mm512_loadu_si512(data + 64);
    __m512i y3 = _mm512_loadu_si512(data + 128);
    __m512i y4 = _mm512_loadu_si512(data + 192);
    for (size_t at = 256; at < kPageSize; at += 256) {
        y1 = wide_fold(y1, k2048, _mm512_loadu_si512(data + at));
        y2 = wide_fold(y2, k2048, _mm512_loadu_si512(data + at + 64));
        y3 = wide_fold(y3, k2048, _mm512_loadu_si512(data + at + 128));
        y4 = wide_fold(y4, k2048, _mm512_loadu_si512(data + at + 192));
    }
    y1 = wide_fold(y1, k512, y2);
    y1 = wide_fold(y1, k512, y3);
    y1 = wide_fold(y1, k512, y4);
    return clmul_finish(_mm512_extracti32x4_epi32(y1, 0), _mm512_extracti32x4_epi32(y1, 1),
                        _mm512_extracti32x4_epi32(y1, 2), _mm512_extracti32x4_epi32(y1, 3));
}

#undef TARVO_WIDE_CLMUL

// What crc32_combine_op gives, the product of two bit-reflected polynomials
// modulo the CRC-32 polynomial, by one carry-less multiplication: its 63-bit
// product (shifted so that bit k stands for x^(63-k)) is reduced by running
// its high half through four zero bytes with the byte table.
TARVO_CLMUL uint32_t crc_multiply_clmul(uint32_t a, uint32_t b) {
    __m128i product = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(a)),
                                           _mm_cvtsi32_si128(static_cast<int>(b)), 0x00);
    uint64_t r = static_cast<uint64_t>(_mm_cvtsi128_si64(product)) << 1;
    static const z_crc_t* const table = get_crc_table();
    auto high = static_cast<uint32_t>(r);
    for (int i = 0; i < 4; ++i) high = static_cast<uint32_t>(table[high & 0xFF]) ^ (high >> 8);
    return high ^ static_cast<uint32_t>(r >> 32);
}

#undef TARVO_CLMUL

enum class CrcForm { zlib, clmul, wide };

const CrcForm kCrcForm = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("sse4.1")) return CrcForm::zlib;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq")) return CrcForm::wide;
    return CrcForm::clmul;
}();

// crc32_combine_op: the CRC of the first part's bytes followed by the
// second's, `op` standing for the second part's length.
uLong crc_join_op(uLong first, uLong second, uLong op) {
    if (kCrcForm == CrcForm::zlib) return crc32_combine_op(first, second, op);
    return crc_multiply_clmul(static_cast<uint32_t>(op), static_cast<uint32_t>(first)) ^ (second & 0xFFFFFFFFu);
}

}  // namespace

uint32_t page_checksum(const uint8_t* data) {
    switch (kCrcForm) {
    case CrcForm::wide: return page_checksum_wide(data);
    case CrcForm::clmul: return page_checksum_clmul(data);
    case CrcForm::zlib: break;
    }
    return page_checksum_zlib(data);
}

uint32_t page_checksum(const std::array<uint8_t, kPageSize>& data) { return page_checksum(data.data()); }

PageFile::~PageFile() {
    if (batch_fd_ >= 0) ::close(batch_fd_);
    if (fd_ >= 0) ::close(fd_);
    Pool& kept = pool_.size() >= spare_.size() ? pool_ : spare_;
    KeptSpare<Pool, PageFile>::leave(kept, kSparePoolPages, [](const Pool& pool) { return pool.size(); });
}

Page& PageFile::pool_put(uint32_t page_id, const Page& page) {
    if (auto it = pool_.find(page_id); it != pool_.end()) {
        it->second = page;
        return it->second;
    }
    if (spare_.empty()) return pool_.try_emplace(page_id, page).first->second;
    auto entry = spare_.extract(spare_.begin());
    entry.key() = page_id;
    entry.mapped() = page;
    return pool_.insert(std::move(entry)).position->second;
}

uint32_t PageFile::page_count() {
    std::lock_guard lock(count_lock_);
    return page_count_;
}

namespace {

// Sets the checksum flag and the CRC of a page image in place; the CRC.
uint32_t stamp(uint8_t* data) {
    data[9] |= kPageFlagChecksum;
    uint32_t crc = page_checksum(data);
    for (int i = 0; i < 4; ++i) data[28 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    return crc;
}

// What joining CRCs needs: the CRCs of zero runs and the operators that
// append 4064, 4096 and 4100 bytes.
struct CrcJoin {
    uLong zero_page, zero_tail;
    uLong op_tail, op_page, op_entry;
};

const CrcJoin& crc_join() {
    static const CrcJoin join = [] {
        static const uint8_t zeros[kPageSize] = {};
        CrcJoin j;
        j.zero_page = crc32(0L, zeros, kPageSize);
        j.zero_tail = crc32(0L, zeros, kPageSize - kPageHeaderSize);
        j.op_tail = crc32_combine_gen(static_cast<z_off_t>(kPageSize - kPageHeaderSize));
        j.op_page = crc32_combine_gen(static_cast<z_off_t>(kPageSize));
        j.op_entry = crc32_combine_gen(static_cast<z_off_t>(4 + kPageSize));
        return j;
    }();
    return join;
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

// Writes the buffers one after another from `at`, resuming after short writes.
Result<Unit, std::string> writev_all(int fd, std::vector<iovec>& parts, off_t at) {
    size_t first = 0;
    while (first < parts.size()) {
        ssize_t n = ::pwritev(fd, parts.data() + first, static_cast<int>(parts.size() - first), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err(os_error_text(errno));
        }
        at += n;
        for (size_t left = static_cast<size_t>(n); left > 0 && first < parts.size();) {
            size_t step = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + step;
            parts[first].iov_len -= step;
            left -= step;
            if (parts[first].iov_len == 0) ++first;
        }
    }
    return Unit{};
}

void put_le32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t le32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
           (static_cast<uint32_t>(in[3]) << 24);
}

}  // namespace

uint32_t batch_entry_crc(const uint8_t* entry, uint32_t checksum) {
    // CRC-32 is affine over messages of one length: crc(a ^ b ^ c) =
    // crc(a) ^ crc(b) ^ crc(c).  The stamped image is the image with its
    // checksum bytes zero (whose CRC is `checksum`) xor those four bytes
    // alone in a zero page, so its CRC needs no second pass over the page.
    const CrcJoin& j = crc_join();
    uint8_t head[kPageHeaderSize] = {};
    std::memcpy(head + 28, entry + 4 + 28, 4);
    uLong alone = crc_join_op(crc32(0L, head, kPageHeaderSize), j.zero_tail, j.op_tail);
    uLong image = checksum ^ alone ^ j.zero_page;
    return static_cast<uint32_t>(crc_join_op(crc32(0L, entry, 4), image, j.op_page));
}

namespace {

constexpr uint32_t kBatchMagic = 0x57445654;  // "TVDW" little-endian
constexpr size_t kBatchEntry = 4 + kPageSize;

off_t batch_offset(size_t entry) { return static_cast<off_t>(8 + entry * kBatchEntry); }

}  // namespace

Result<Unit, std::string> PageFile::write_locked(const Page& page) {
    end_load_pass();
    std::array<uint8_t, kPageSize> stamped = page.data;
    stamp(stamped.data());
    TRY(write_all(fd_, stamped.data(), kPageSize, static_cast<off_t>(page.page_id) * static_cast<off_t>(kPageSize)));
    unsynced_ = true;
    return Unit{};
}

Result<Unit, std::string> PageFile::replay_batch() {
    struct stat st {};
    if (::fstat(batch_fd_, &st) != 0) return Err(os_error_text(errno));
    const auto size = static_cast<size_t>(st.st_size);
    // A batch cut short, damaged or cleared was never followed by a page
    // write, or all of its pages are on the disk.
    uint8_t header[8];
    if (size < 12) return Unit{};
    TRY(read_all(batch_fd_, header, sizeof header, 0));
    if (le32(header) != kBatchMagic) return Unit{};
    size_t body = 8 + static_cast<size_t>(le32(header + 4)) * kBatchEntry;
    if (size < body + 4) return Unit{};
    std::vector<uint8_t> bytes(body + 4);
    TRY(read_all(batch_fd_, bytes.data(), bytes.size(), 0));
    const uint8_t* raw = bytes.data();
    uint32_t count = le32(raw + 4);
    uLong crc = crc32(0L, raw, static_cast<uInt>(body));
    if (le32(raw + body) != static_cast<uint32_t>(crc)) return Unit{};
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = 8 + static_cast<size_t>(i) * kBatchEntry;
        uint32_t id = le32(raw + at);
        TRY(write_all(fd_, raw + at + 4, kPageSize, static_cast<off_t>(id) * static_cast<off_t>(kPageSize)));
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
    bool in_load_pass = page_id < load_pages_;
    Page page = TRY(read_checked(page_id));
    uint32_t magic = page.u32(0);
    if (magic != kPageMagic) return Err(fmt::format("Magic number tidak cocok pada halaman {}: 0x{:X}", page_id, magic));
    // The loader's one pass over the file leaves the pool to statements.
    if (in_load_pass) return page;
    std::unique_lock pool(pool_lock_);
    auto raced = pool_.find(page_id);
    if (raced != pool_.end()) return raced->second;
    if (pool_.size() >= pool_capacity_) {
        // Dirty pages wait for their statement's flush, which writes them
        // through the batch file; the pool may grow until then.
        for (auto victim = pool_.begin(); victim != pool_.end(); ++victim)
            if (!victim->second.dirty) {
                spare_.insert(pool_.extract(victim));
                break;
            }
    }
    page.dirty = false;
    pool_put(page_id, page);
    return page;
}

Page PageFile::allocate(uint8_t page_type) {
    std::lock_guard count(count_lock_);
    uint32_t n = page_count_;
    page_count_ = n + 1;
    // The new page reaches the file with the flush of the statement that
    // took it (it is on that statement's page list), through the batch like
    // every other page; until then the pool keeps it, being dirty.
    Page page = page_init(n, page_type);
    std::unique_lock pool(pool_lock_);
    page.change = ++changes_;
    pool_put(n, page);
    return page;
}

Result<Unit, std::string> PageFile::pool_in(uint32_t page_id) {
    Page page = TRY(read(page_id));
    // The loader's reads of a mapped file leave the pool alone.
    std::unique_lock pool(pool_lock_);
    page.dirty = false;
    if (!pool_.contains(page_id)) pool_put(page_id, page);
    return Unit{};
}

void PageFile::put_back(PageUndo& undo) {
    for (size_t i = undo.entries_.size(); i-- > 0;) {
        const PageUndo::Entry& e = undo.entries_[i];
        const uint8_t* kept = undo.bytes_.get() + e.bytes_at;
        for (bool read_in = false;; read_in = true) {
            std::unique_lock pool(pool_lock_);
            Page* page = nullptr;
            if (e.length == kPageSize) {
                page = &pool_put(e.page_id, Page{});
                page->page_id = e.page_id;
            } else if (auto it = pool_.find(e.page_id); it != pool_.end()) {
                page = &it->second;
            }
            if (page) {
                std::memcpy(page->data.data() + e.at, kept, e.length);
                page->dirty = e.dirty;
                page->change = ++changes_;
                break;
            }
            // A flush of every page let the pool drop it since: the file
            // holds it as changed, so the change is undone on it read in.
            pool.unlock();
            if (read_in || !pool_in(e.page_id)) break;
        }
    }
    undo.clear();
}

void PageFile::cache_put(const Page& page) {
    std::unique_lock pool(pool_lock_);
    Page& slot = pool_put(page.page_id, page);
    slot.change = ++changes_;
}

Result<Unit, std::string> PageFile::flush_all() { return flush(nullptr); }

Result<Unit, std::string> PageFile::flush_pages(const std::vector<uint32_t>& ids) { return flush(&ids); }

Result<Unit, std::string> PageFile::flush(const std::vector<uint32_t>* only) {
    // Inside a transaction the pages wait in the pool (which keeps dirty
    // pages) for its end, which writes them as one batch.
    if (sync_held_.load(std::memory_order_acquire)) return Unit{};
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
    // The images go to the batch file first: a crash while the pages are
    // written leaves them whole there, and open writes them again.  They are
    // stamped once, in a small reused buffer, as they are copied out of the
    // pool; the page writes read them back from the batch file, so that
    // statements go on changing pages (and queue for the next group) while
    // this one's are synced.
    std::vector<std::pair<uint32_t, uint64_t>> taken;  // page, its change number when copied
    uLong crc = crc32(0L, Z_NULL, 0);
    {
        std::shared_lock pool(pool_lock_);
        std::vector<const Page*> dirty;
        if (only) {
            for (uint32_t id : *only)
                if (auto it = pool_.find(id); it != pool_.end() && it->second.dirty) dirty.push_back(&it->second);
        } else {
            for (const auto& [id, page] : pool_)
                if (page.dirty) dirty.push_back(&page);
        }
        std::sort(dirty.begin(), dirty.end(), [](const Page* a, const Page* b) { return a->page_id < b->page_id; });
        dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
        if (!dirty.empty()) {
            uint8_t header[8];
            put_le32(header, kBatchMagic);
            put_le32(header + 4, static_cast<uint32_t>(dirty.size()));
            crc = crc32(crc, header, 8);
            TRY(write_all(batch_fd_, header, 8, 0));
        }
        for (size_t first = 0; first < dirty.size(); first += kChunkPages) {
            size_t n = std::min(kChunkPages, dirty.size() - first);
            uint8_t* entry = chunk_buffer();
            for (size_t i = 0; i < n; ++i, entry += kBatchEntry) {
                const Page& page = *dirty[first + i];
                put_le32(entry, page.page_id);
                std::memcpy(entry + 4, page.data.data(), kPageSize);
                uint32_t checksum = stamp(entry + 4);
                crc = crc_join_op(crc, batch_entry_crc(entry, checksum), crc_join().op_entry);
                taken.emplace_back(page.page_id, page.change);
            }
            TRY(write_all(batch_fd_, chunk_buffer(), n * kBatchEntry, batch_offset(first)));
        }
    }
    if (!taken.empty()) {
        uint8_t tail[4];
        put_le32(tail, static_cast<uint32_t>(crc));
        TRY(write_all(batch_fd_, tail, 4, batch_offset(taken.size())));
        if (::fdatasync(batch_fd_) != 0) return Err(os_error_text(errno));
        if (flush_hook_) flush_hook_(FlushStep::batched);
        TRY(write_batch_pages(taken.size()));
    }
    if (unsynced_) {
        if (::fdatasync(fd_) != 0) return Err(os_error_text(errno));
        unsynced_ = false;
        ++syncs_;
    }
    if (taken.empty()) return Unit{};
    {
        // A page changed again since its image was taken stays dirty for
        // the flush of the statement that changed it.
        std::unique_lock pool(pool_lock_);
        for (const auto& [id, change] : taken)
            if (auto it = pool_.find(id); it != pool_.end() && it->second.change == change) it->second.dirty = false;
    }
    // The pages are on the disk: the batch has done its work.  Its blocks
    // stay for the next flush (rewriting them spares the file system an
    // allocation and the sync a journal commit), only its magic goes; a
    // large batch is let go.  Should the clearing not reach the disk,
    // replaying the batch writes the same pages.
    if (batch_offset(taken.size()) + 4 > batch_offset(kKeptBatchPages)) {
        if (::ftruncate(batch_fd_, 0) != 0) return Err(os_error_text(errno));
        return Unit{};
    }
    static constexpr uint8_t kCleared[4] = {0, 0, 0, 0};
    return write_all(batch_fd_, kCleared, sizeof kCleared, 0);
}

Result<Unit, std::string> PageFile::write_batch_pages(size_t count) {
    end_load_pass();
    std::vector<iovec> run;
    for (size_t first = 0; first < count; first += kChunkPages) {
        size_t n = std::min(kChunkPages, count - first);
        TRY(read_all(batch_fd_, chunk_buffer(), n * kBatchEntry, batch_offset(first)));
        // Neighbouring pages go out in one call.
        for (size_t i = 0; i < n;) {
            uint32_t id = le32(chunk_buffer() + i * kBatchEntry);
            run.clear();
            size_t j = i;
            for (; j < n && le32(chunk_buffer() + j * kBatchEntry) == id + (j - i); ++j)
                run.push_back(iovec{chunk_buffer() + j * kBatchEntry + 4, kPageSize});
            TRY(writev_all(fd_, run, static_cast<off_t>(id) * static_cast<off_t>(kPageSize)));
            i = j;
        }
    }
    unsynced_ = true;
    return Unit{};
}

uint8_t* PageFile::chunk_buffer() {
    if (!chunk_) chunk_ = std::make_unique<uint8_t[]>(kChunkPages * kBatchEntry);
    return chunk_.get();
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
    sync_held_.store(held, std::memory_order_release);
}

}  // namespace tarvo::db
