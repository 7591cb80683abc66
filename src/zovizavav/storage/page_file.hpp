// The page file: a plain sequence of 4096-byte slotted pages behind a buffer
// pool.  Page n occupies bytes n × 4096 .. n × 4096 + 4095; there is no file
// header.  Page header (little-endian):
//
//   offset size field
//   0      4    magic 0x54564431 ("TVD1" most significant byte first)
//   4      4    page_id
//   8      1    page_type: 0 catalog, 1 table data
//   9      1    flags: bit 0 bytes 28-31 hold a CRC, bit 1 overflow page
//   10     2    slot_count
//   12     2    free_start (32 + 4 × slot_count)
//   14     2    free_end (lowest byte used by a record; 4096 when empty)
//   16     4    next page of the same chain (0 = none)
//   20     8    page LSN
//   28     4    CRC-32
//   32     4×n  slot directory: (offset u16, length u16); offset 0 = empty slot
//
// Records are packed from the end of the page downwards.  The catalog (page
// 0) and every table (its root page) continue on chained pages when their
// first page is full; see record_store.hpp for records longer than a page.
//
// The batch file "{path}.dwb" holds one flush's pages while they are being
// written (little-endian): "TVDW" as the u32 0x57445654, the page count
// (u32), per page its number (u32) and its 4096 bytes as written, then the
// CRC-32 of everything before it (u32).  Bytes past the CRC are left over
// from larger batches and mean nothing.  Once the pages are synced its
// first four bytes are zeroed (a large batch is emptied instead); open
// writes a whole batch it finds (a crash cut the flush short) and ignores a
// partial or cleared one (no page of it was written yet, or all of them).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "zovizavav/storage/spare_allocator.hpp"

namespace tarvo::db {

inline constexpr size_t kPageSize = 4096;
inline constexpr uint32_t kPageMagic = 0x54564431;
inline constexpr size_t kPageHeaderSize = 32;
inline constexpr uint8_t kPageTypeCatalog = 0;
inline constexpr uint8_t kPageTypeTable = 1;
inline constexpr uint8_t kPageFlagChecksum = 1;
inline constexpr uint8_t kPageFlagOverflow = 2;
// The largest record an empty page holds (its bytes and one slot entry).
inline constexpr size_t kMaxRecordInPage = kPageSize - kPageHeaderSize - 4;

// The slots a reader looks at: no record fits past them.
inline constexpr uint16_t kMaxSlot = 1015;

inline uint16_t page_u16(const uint8_t* data, size_t at) { return static_cast<uint16_t>(data[at] | (data[at + 1] << 8)); }
inline uint32_t page_u32(const uint8_t* data, size_t at) {
    return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
           (static_cast<uint32_t>(data[at + 2]) << 16) | (static_cast<uint32_t>(data[at + 3]) << 24);
}
// The bytes of slot i of a page image, or nullopt for an empty or
// out-of-range entry.
std::optional<std::string_view> page_record(const uint8_t* data, uint16_t slot);

struct Page {
    uint32_t page_id = 0;
    std::array<uint8_t, kPageSize> data{};
    bool dirty = false;
    // Set by the pool when the page is put there: a flush tells from it
    // whether the page changed after its image was taken.
    uint64_t change = 0;

    uint16_t u16(size_t at) const { return page_u16(data.data(), at); }
    uint32_t u32(size_t at) const { return page_u32(data.data(), at); }
    void put_u16(size_t at, uint16_t v) {
        data[at] = static_cast<uint8_t>(v);
        data[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void put_u32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) data[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }

    uint8_t page_type() const { return data[8]; }
    uint8_t flags() const { return data[9]; }
    uint16_t slot_count() const { return u16(10); }
    uint16_t free_start() const { return u16(12); }
    uint16_t free_end() const { return u16(14); }
    uint32_t next_page() const { return u32(16); }
    void set_next_page(uint32_t n) {
        put_u32(16, n);
        dirty = true;
    }
    // The bytes of slot i, or nullopt for an empty or out-of-range entry.
    std::optional<std::string_view> record(uint16_t slot) const { return page_record(data.data(), slot); }
};

// CRC-32 of a page image with bytes 28-31 taken as zero.  Every page is
// written with it (and flag bit 0); a page read with that bit whose CRC
// differs is damaged ("Halaman {n} rusak: checksum tidak cocok"), and so is
// the file at open.  A page with the bit clear is read unchecked.
uint32_t page_checksum(const std::array<uint8_t, kPageSize>& data);
uint32_t page_checksum(const uint8_t* data);

// The CRC-32 of a batch entry (page number, then an image stamped with
// `checksum`), found without reading the image again.
uint32_t batch_entry_crc(const uint8_t* entry, uint32_t checksum);

// A fresh page image: header only, every other byte zero, dirty.
Page page_init(uint32_t page_id, uint8_t page_type);
// Appends a record; the slot number, or nullopt when it does not fit.
std::optional<uint16_t> page_insert_record(Page& page, std::string_view bytes);

// The bytes a statement's page changes overwrote, kept so that a statement
// that fails can put them back: per change its page, where, how many bytes
// and whether the page was dirty before.  Keeping only the bytes a change
// touches spares copying whole pages for a change of a few dozen bytes.
class PageUndo {
public:
    // Keeps bytes [at, at + length) of `page` as they are now.
    void keep(const Page& page, size_t at, size_t length) {
        entries_.push_back(Entry{page.page_id, static_cast<uint32_t>(at), static_cast<uint32_t>(length), page.dirty,
                                 used_});
        if (length > room_ - used_) grow(length);
        std::memcpy(bytes_.get() + used_, page.data.data() + at, length);
        used_ += length;
    }
    // Keeps the whole image (a fresh page): putting it back puts the page
    // into the pool even if the pool let it go.
    void keep_whole(const Page& page) { keep(page, 0, kPageSize); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        used_ = 0;
    }
    // The room the lists hold, in bytes.
    size_t room() const { return entries_.capacity() * sizeof(Entry) + room_; }
    // The pages changed, in the order of their changes (a page may repeat).
    template <class Visit>
    void each_page(Visit&& visit) const {
        for (const Entry& e : entries_) visit(e.page_id);
    }

private:
    friend class PageFile;
    struct Entry {
        uint32_t page_id;
        uint32_t at, length;
        bool dirty;
        size_t bytes_at;
    };
    // Makes room for `more` bytes past those kept.
    void grow(size_t more) {
        size_t room = std::max(room_ * 2, std::max<size_t>(used_ + more, 1024));
        auto bytes = std::make_unique<uint8_t[]>(room);
        if (used_) std::memcpy(bytes.get(), bytes_.get(), used_);
        bytes_ = std::move(bytes);
        room_ = room;
    }
    std::vector<Entry> entries_;
    std::unique_ptr<uint8_t[]> bytes_;
    size_t used_ = 0, room_ = 0;
};

// page_insert_record keeping the bytes it overwrites on `undo`.
std::optional<uint16_t> page_insert_record(Page& page, std::string_view bytes, PageUndo& undo);

class PageFile {
public:
    // Opens or creates the file (and its missing parent folders); an empty
    // file gets page 0.  Capacity 0 means 256.  The loader's pass over the
    // pages found starts here and ends with finish_open_check, which the
    // owner calls before using the file.
    static Result<std::shared_ptr<PageFile>, std::string> open(const std::string& path, size_t pool_capacity);
    ~PageFile();

    const std::string& path() const { return path_; }
    uint32_t page_count();

    Result<Page, std::string> read(uint32_t page_id);
    Result<Unit, std::string> write(const Page& page);
    // A fresh page past the last one, dirty in the pool: the caller puts it
    // on its statement's page list.
    Page allocate(uint8_t page_type);
    void cache_put(const Page& page);
    // Changes a page where the pool holds it (reading it in first), with no
    // copy out and back: `edit` runs under the pool lock, keeps on `undo`
    // the bytes it is about to overwrite and says whether it changed the
    // page (if not, what it kept is dropped again).  `edit` must not call
    // back into the page file.
    template <class Edit>
    Result<bool, std::string> edit(uint32_t page_id, PageUndo& undo, Edit&& edit);
    // Puts back what `undo` kept, newest change first, and empties it.
    void put_back(PageUndo& undo);
    // Writes every dirty page (their images to the batch file first), then
    // forces them to the disk: a statement's changes are there when its
    // result returns.  An open transaction holds all of it back to its end.
    Result<Unit, std::string> flush_all();
    // The same for the pages `ids` names (one statement's), leaving other
    // dirty pages to their own statements.
    Result<Unit, std::string> flush_pages(const std::vector<uint32_t>& ids);
    void hold_sync(bool held);
    // Ends the loader's pass over the file as open found it, during which
    // pages are read a run at a time past the pool and each checked once:
    // checks the pages the pass did not reach and gives the error of the
    // lowest damaged page, if any.  Nothing may write before this.
    Result<Unit, std::string> finish_open_check();
    // The loader's pass, from any thread on ranges no other thread reads:
    // pages [first, first + count) as open found them, copied to `out` and
    // checked (once each).  `open_pages` is how many there are, and
    // `open_page_sound` tells a page checked and sound.
    Result<Unit, std::string> read_open_pages(uint32_t first, uint32_t count, uint8_t* out);
    uint32_t open_pages() const { return load_pages_; }
    bool open_page_sound(uint32_t page_id) const { return load_state_[page_id] == kSound; }
    // The pass's reads of sound pages take them from `images` (every page
    // as read_open_pages copied it, page n at n × 4096) instead of the file,
    // until set back to null.
    void read_open_images(const uint8_t* images) {
        std::lock_guard file(file_lock_);
        open_images_ = images;
    }
    // Flushes that reached the disk so far (statements that flushed
    // together count once).
    uint64_t sync_count();
    // Lets tests stop a flush at a known step to line statements up in a
    // group.  `queued` runs under the group lock as a request joins the
    // queue; `leading` runs, with no lock held, when a leader has taken its
    // group and is about to write and sync it; `batched` runs under the file
    // lock once the batch file is synced, before any page is written.  Set
    // while no statement runs.
    enum class FlushStep { queued, leading, batched };
    void set_flush_hook(std::function<void(FlushStep)> hook);

private:
    // One statement's wish to see its pages on the disk, queued for the
    // next flush leader, who fills in the outcome.
    struct FlushRequest {
        const std::vector<uint32_t>* only;
        bool done = false;
        std::optional<std::string> error;
    };

    PageFile() = default;
    Result<Unit, std::string> write_locked(const Page& page);
    Result<Page, std::string> read_checked(uint32_t page_id);
    // Makes sure the pool holds the page, reading it if need be.
    Result<Unit, std::string> pool_in(uint32_t page_id);
    // Reads the pages from `first` (at most kRunPages, none past the
    // loader's) into the run buffer and checks those not checked yet.
    Result<Unit, std::string> read_run(uint32_t first);
    const uint8_t* run_page(uint32_t page_id);
    // The file changes from here on: the loader's pass is over (file_lock_).
    void end_load_pass() {
        load_pages_ = 0;
        run_count_ = 0;
        open_images_ = nullptr;
    }
    Result<Unit, std::string> flush(const std::vector<uint32_t>* only);
    Result<Unit, std::string> write_and_sync(const std::vector<uint32_t>* only);
    Result<Unit, std::string> write_batch_pages(size_t count);
    // Room for kChunkPages batch entries (page number and image), made on
    // first use and kept for the handle's life (file_lock_): a few pages, so
    // that every open database does not keep a large buffer resident.
    uint8_t* chunk_buffer();
    Result<Unit, std::string> replay_batch();

    std::string path_;
    std::mutex file_lock_;
    int fd_ = -1;
    int batch_fd_ = -1;  // "{path}.dwb": a flush's page images until its pages are synced
    static constexpr size_t kChunkPages = 8;
    std::unique_ptr<uint8_t[]> chunk_;
    // A batch file up to this size keeps its blocks for the next flush.
    static constexpr size_t kKeptBatchPages = 1024;
    bool unsynced_ = false;   // pages written since the last sync (file_lock_)
    std::atomic<bool> sync_held_{false};  // between BEGIN and COMMIT / ROLLBACK
    uint64_t syncs_ = 0;      // file_lock_
    std::mutex group_lock_;
    std::condition_variable group_done_;
    std::vector<FlushRequest*> group_queue_;  // waiting for the next leader (group_lock_)
    bool group_leading_ = false;               // a flush is running (group_lock_)
    std::function<void(FlushStep)> flush_hook_;
    // While the loader's pass lasts: the pages open found (0 once the pass
    // is over or the file is first written), each page's check and the
    // run buffer the pass reads through (file_lock_).
    static constexpr uint8_t kUnchecked = 0, kSound = 1, kDamaged = 2;
    uint32_t load_pages_ = 0;
    std::vector<uint8_t> load_state_;
    static constexpr uint32_t kRunPages = 16;
    std::unique_ptr<uint8_t[]> run_;
    uint32_t run_first_ = 0;
    uint32_t run_count_ = 0;
    const uint8_t* open_images_ = nullptr;
    std::shared_mutex pool_lock_;
    // The pool's pages wait for the next pool when the file closes.
    using PoolAllocator = SpareAllocator<std::pair<const uint32_t, Page>, 1024>;
    using Pool = std::unordered_map<uint32_t, Page, std::hash<uint32_t>, std::equal_to<uint32_t>, PoolAllocator>;
    Pool pool_;
    // Entries of the pools of files closed before, whose pages mean nothing
    // now: a page put into the pool takes one of them before a fresh one,
    // and a closing file leaves its pool (or these) whole for the next file
    // opened, so that closing does not walk the pool entry by entry
    // (pool_lock_).
    Pool spare_;
    // The pool's entry for `page_id`, now holding `page` (pool_lock_).
    Page& pool_put(uint32_t page_id, const Page& page);
    uint64_t changes_ = 0;  // numbers the pages put into the pool (pool_lock_)
    std::mutex count_lock_;
    uint32_t page_count_ = 0;
    size_t pool_capacity_ = 256;
};

template <class Edit>
Result<bool, std::string> PageFile::edit(uint32_t page_id, PageUndo& undo, Edit&& edit) {
    for (;;) {
        {
            std::unique_lock pool(pool_lock_);
            if (auto it = pool_.find(page_id); it != pool_.end()) {
                Page& page = it->second;
                size_t entries = undo.entries_.size(), bytes = undo.used_;
                if (!edit(page)) {
                    undo.entries_.resize(entries);
                    undo.used_ = bytes;
                    return false;
                }
                page.dirty = true;
                page.change = ++changes_;
                return true;
            }
        }
        TRY(pool_in(page_id));
    }
}

// The operating system's text of the last failed call.
std::string os_error_text(int err);

}  // namespace tarvo::db
