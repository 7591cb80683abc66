// Records on chains of pages: the catalog (from page 0) and each table (from
// its root page) append to the last page of their chain and continue on a
// freshly allocated page, linked through the header's next-page field, when
// that page is full.
//
// A record longer than a page is stored on overflow pages (flag bit 1), one
// chunk per page, linked the same way; the chain's slot then holds a 12-byte
// stub: the byte 0x00, "OVF", the first overflow page (u32 LE) and the
// record's length (u32 LE).  JSON records never begin with 0x00.
//
// Callers serialise writers of one chain and flush the pool afterwards.  A
// failure is "Gagal membaca penyimpanan: {e}" or "Gagal menulis ke
// penyimpanan: {e}"; the bytes a call overwrites in the pool's pages are
// kept on `undo` first, so that a statement that fails later can put them
// back (`undo_pages`) before anything reaches the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zovizavav/storage/page_file.hpp"
#include "zovizavav/storage/thread_kept.hpp"

namespace tarvo::db {

struct RecordLoc {
    uint32_t page_id = 0;
    uint16_t slot = 0;
};

struct StoredRecord {
    RecordLoc loc;
    std::string bytes;
};

// A statement's kept page bytes, for the functions below.
inline size_t room(const PageUndo& undo) { return undo.room(); }
class UndoPages : public ThreadKept<PageUndo, 16 * kPageSize> {
public:
    operator PageUndo&() { return list(); }
};

// Appends `bytes` to the chain whose last page is `tail` (updated when the
// chain grows); pages taken for growth get `page_type`.
Result<RecordLoc, std::string> chain_append(PageFile& pf, uint32_t& tail, uint8_t page_type, std::string_view bytes,
                                            PageUndo& undo);

// Replaces the record at `loc`: in place (padded with blanks, which JSON
// readers skip) when it fits the old length, else the old slot is emptied and
// the record appended to the chain.  Returns the record's new location.
Result<RecordLoc, std::string> chain_replace(PageFile& pf, uint32_t& tail, uint8_t page_type, RecordLoc loc,
                                             std::string_view bytes, PageUndo& undo);

// Lets `patch` change the bytes of the record at `loc` where they stand
// (its length stays); whether it did.  An overflow record, or a patch that
// declines, leaves the page as it was.
Result<bool, std::string> chain_patch(PageFile& pf, RecordLoc loc, const std::function<bool(char*, size_t)>& patch,
                                      PageUndo& undo);

// Empties the slot at `loc`: a reader of the chain no longer finds the record.
Result<Unit, std::string> chain_remove(PageFile& pf, RecordLoc loc, PageUndo& undo);

// Puts the kept bytes back into the pool's pages, newest change first.
void undo_pages(PageFile& pf, PageUndo& undo);
// Flushes the pool; on failure undoes the saved changes and gives the
// statement's write-failure text.
Result<Unit, std::string> commit_pages(PageFile& pf, PageUndo& undo);

std::string storage_read_error(const std::string& e);
std::string storage_write_error(const std::string& e);

// Every readable record of the chain from `first`, in chain and slot order,
// overflow records joined; unreadable pages end the walk.  `tail` receives
// the last page reached.
std::vector<StoredRecord> chain_read(PageFile& pf, uint32_t first, uint32_t& tail);
// The same records handed to `visit` one by one, without copies.  A page
// whose records the caller holds already is not read: `taken(id)` hands
// them over itself and gives the page's successor (0 for none), or gives
// nullopt and the page is read as usual.
using TakenPage = std::function<std::optional<uint32_t>(uint32_t page_id)>;
void chain_visit(PageFile& pf, uint32_t first, uint32_t& tail,
                 const std::function<void(RecordLoc, std::string_view)>& visit, const TakenPage& taken = {});

// Whether a record is the stub of one held on overflow pages.
inline bool overflow_stub(std::string_view rec) {
    return rec.size() == 12 && rec.substr(0, 4) == std::string_view("\0OVF", 4);
}

// The records of a page image in slot order, as chain_visit finds them;
// false at the first record held on overflow pages (only chain_visit joins
// those), after the records before it.  Inline, as `visit(slot, bytes)` is
// called per record.
template <class Visit>
bool page_image_records(const uint8_t* image, Visit&& visit) {
    uint16_t n = page_u16(image, 10);
    for (uint16_t s = 0; s < n && s <= kMaxSlot; ++s) {
        auto rec = page_record(image, s);
        if (!rec || rec->empty()) continue;
        if (overflow_stub(*rec)) return false;
        visit(s, *rec);
    }
    return true;
}

}  // namespace tarvo::db
