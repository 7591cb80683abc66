// Chained pages and overflow records.
#include "zovizavav/storage/record_store.hpp"

#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

namespace tarvo::db {

// Read failures from edit_page and write failures from commit_pages are wrapped in these two
// prefixes before a caller returns them.
std::string storage_read_error(const std::string& e) { return fmt::format("Gagal membaca penyimpanan: {}", e); }
std::string storage_write_error(const std::string& e) { return fmt::format("Gagal menulis ke penyimpanan: {}", e); }

namespace {

// The page numbers a flush is given: a list grown past this is let go.
constexpr size_t kKeptIds = 1024;

}  // namespace

// Restoring is left entirely to the page file's put_back; the undo list is not cleared here.
void undo_pages(PageFile& pf, PageUndo& undo) {
    pf.put_back(undo);
}

Result<Unit, std::string> commit_pages(PageFile& pf, PageUndo& undo) {
    // Only this statement's pages: another statement's may be half done.
    thread_local std::vector<uint32_t> ids;
    ids.clear();
    // Only back-to-back repeats are dropped: ids 7,7,9 become 7,9, but 7,9,7 stays as three
    // entries.
    undo.each_page([](uint32_t id) {
        if (ids.empty() || ids.back() != id) ids.push_back(id);
    });
    auto flushed = pf.flush_pages(ids);
    // A list that grew past kKeptIds is swapped with an empty vector so its buffer is freed. For
    // example, a statement that touched 5000 pages does not leave that buffer held by the thread.
    if (ids.capacity() > kKeptIds) std::vector<uint32_t>().swap(ids);
    // On a failed flush the kept bytes are put back before the error is returned, so the pool does
    // not keep changes the disk never received.
    if (!flushed) {
        undo_pages(pf, undo);
        return Err(storage_write_error(flushed.error()));
    }
    // The list is emptied only after a successful flush, so these bytes cannot later be put back
    // over committed pages.
    undo.clear();
    return Unit{};
}

namespace {

// Turns a PageFile::edit failure into the read-failure text; otherwise it passes on the bool
// PageFile::edit yields.
template <class Edit>
Result<bool, std::string> edit_page(PageFile& pf, uint32_t id, PageUndo& undo, Edit&& edit) {
    auto changed = pf.edit(id, undo, std::forward<Edit>(edit));
    if (!changed) return Err(storage_read_error(changed.error()));
    return changed.value();
}

// Builds the 4 marker bytes, then `first` and then `length`, each least significant byte first:
// first = 0x0102 gives bytes 02 01 00 00. That makes 12 bytes, the size overflow_stub checks for.
std::string make_stub(uint32_t first, uint32_t length) {
    std::string s("\0OVF", 4);
    for (int i = 0; i < 4; ++i) s += static_cast<char>((first >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) s += static_cast<char>((length >> (8 * i)) & 0xFF);
    return s;
}

// For a record that is not a stub, it returns false and leaves first and length untouched. Each
// byte passes through unsigned char so that bytes of 0x80 and above do not sign-extend into the
// high bits.
bool read_stub(std::string_view rec, uint32_t& first, uint32_t& length) {
    if (!overflow_stub(rec)) return false;
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(rec[i])); };
    first = b(4) | (b(5) << 8) | (b(6) << 16) | (b(7) << 24);
    length = b(8) | (b(9) << 8) | (b(10) << 16) | (b(11) << 24);
    return true;
}

// Writes the long record onto fresh overflow pages; the first page's number.
uint32_t write_overflow(PageFile& pf, std::string_view bytes, uint8_t page_type, PageUndo& undo) {
    // Pages are cached only once the whole run is linked, because each page's next-page field is
    // set only when its successor is allocated.
    std::vector<Page> pages;
    // The record takes one page per kMaxRecordInPage chunk: a record of 2.5 × kMaxRecordInPage
    // bytes takes three pages, and the last holds the remainder.
    for (size_t at = 0; at < bytes.size(); at += kMaxRecordInPage) {
        Page p = pf.allocate(page_type);
        undo.keep_whole(p);
        // Byte 9 of the page header holds the flags; this sets the overflow flag on the new page.
        p.data[9] |= kPageFlagOverflow;
        (void)page_insert_record(p, bytes.substr(at, kMaxRecordInPage));
        if (!pages.empty()) pages.back().set_next_page(p.page_id);
        pages.push_back(std::move(p));
    }
    for (const Page& p : pages) pf.cache_put(p);
    return pages.front().page_id;
}

}  // namespace

Result<RecordLoc, std::string> chain_append(PageFile& pf, uint32_t& tail, uint8_t page_type, std::string_view bytes,
                                            PageUndo& undo) {
    std::string stub;
    std::string_view rec = bytes;
    // The stub string must outlive `rec`, which views it.
    if (bytes.size() > kMaxRecordInPage) {
        uint32_t first = write_overflow(pf, bytes, page_type, undo);
        stub = make_stub(first, static_cast<uint32_t>(bytes.size()));
        rec = stub;
    }
    std::optional<uint16_t> slot;
    // The first attempt inserts into the current tail; the lambda returns false when the page had
    // no room.
    TRY(edit_page(pf, tail, undo, [&](Page& page) {
        slot = page_insert_record(page, rec, undo);
        return slot.has_value();
    }));
    if (slot) return RecordLoc{tail, *slot};
    Page fresh = pf.allocate(page_type);
    undo.keep_whole(fresh);
    slot = page_insert_record(fresh, rec);
    pf.cache_put(fresh);
    TRY(edit_page(pf, tail, undo, [&](Page& page) {
        // Only the 4 bytes at offset 16, the next-page field, are kept before set_next_page
        // overwrites them.
        undo.keep(page, 16, 4);
        page.set_next_page(fresh.page_id);
        return true;
    }));
    // `tail` moves only after the link is written; if that edit fails, TRY returns early and the
    // caller's tail still names the old page.
    tail = fresh.page_id;
    return RecordLoc{fresh.page_id, *slot};
}

Result<RecordLoc, std::string> chain_replace(PageFile& pf, uint32_t& tail, uint8_t page_type, RecordLoc loc,
                                             std::string_view bytes, PageUndo& undo) {
    bool in_place = false;
    TRY(edit_page(pf, loc.page_id, undo, [&](Page& page) {
        auto old = page.record(loc.slot);
        // A missing record keeps nothing on undo and leaves in_place false, so the bytes are still
        // appended as a new record.
        if (!old) return false;
        // Each slot entry is 4 bytes after the page header and starts with the record's u16
        // offset. Writing 0 there empties the slot, as chain_remove does.
        size_t at = kPageHeaderSize + 4u * loc.slot;
        uint32_t first, length;
        // A record is rewritten in place only if it is not an overflow stub and is no longer than
        // the old one. For example, old 40 bytes and new 35: 35 bytes are copied and 5 blanks
        // follow, so the stored length stays 40.
        if (!read_stub(*old, first, length) && bytes.size() <= old->size()) {
            uint16_t offset = page.u16(at);
            undo.keep(page, offset, old->size());
            std::memcpy(page.data.data() + offset, bytes.data(), bytes.size());
            std::memset(page.data.data() + offset + bytes.size(), ' ', old->size() - bytes.size());
            in_place = true;
        } else {
            undo.keep(page, at, 2);
            page.put_u16(at, 0);
        }
        return true;
    }));
    if (in_place) return loc;
    return chain_append(pf, tail, page_type, bytes, undo);
}

Result<bool, std::string> chain_patch(PageFile& pf, RecordLoc loc, const std::function<bool(char*, size_t)>& patch,
                                      PageUndo& undo) {
    return edit_page(pf, loc.page_id, undo, [&](Page& page) {
        auto old = page.record(loc.slot);
        uint32_t first, length;
        // It declines for an empty slot or an overflow stub, since only bytes stored in the page
        // can be patched where they stand.
        if (!old || read_stub(*old, first, length)) return false;
        uint16_t offset = page.u16(kPageHeaderSize + 4u * loc.slot);
        // The bytes are kept before `patch` runs because `patch` writes straight into the page
        // buffer.
        undo.keep(page, offset, old->size());
        return patch(reinterpret_cast<char*>(page.data.data()) + offset, old->size());
    });
}

Result<Unit, std::string> chain_remove(PageFile& pf, RecordLoc loc, PageUndo& undo) {
    TRY(edit_page(pf, loc.page_id, undo, [&](Page& page) {
        // A slot with no record still gives Unit, so removing an absent record is not an error.
        if (!page.record(loc.slot)) return false;
        undo.keep(page, kPageHeaderSize + 4u * loc.slot, 2);
        page.put_u16(kPageHeaderSize + 4u * loc.slot, 0);
        return true;
    }));
    return Unit{};
}

void chain_visit(PageFile& pf, uint32_t first, uint32_t& tail,
                 const std::function<void(RecordLoc, std::string_view)>& visit, const TakenPage& taken) {
    // `seen` ends the walk the first time a page id repeats, so a chain whose links loop back
    // stops instead of spinning.
    std::unordered_set<uint32_t> seen;
    tail = first;
    std::string joined;
    for (uint32_t id = first; seen.insert(id).second;) {
        if (taken) {
            // A taken page is not read but still becomes `tail`; its successor comes from `taken`,
            // not from the page.
            if (std::optional<uint32_t> next = taken(id)) {
                tail = id;
                if (*next == 0) break;
                id = *next;
                continue;
            }
        }
        auto page = pf.read(id);
        // An unreadable page ends the walk, and `tail` stays at the last page reached.
        if (!page) break;
        tail = id;
        const Page& p = page.value();
        uint16_t n = p.slot_count();
        for (uint16_t s = 0; s < n && s <= kMaxSlot; ++s) {
            auto rec = p.record(s);
            if (!rec || rec->empty()) continue;
            uint32_t ofirst, length;
            if (!read_stub(*rec, ofirst, length)) {
                visit(RecordLoc{id, s}, *rec);
                continue;
            }
            joined.clear();
            std::unordered_set<uint32_t> oseen;
            // Chunks come from slot 0 of each overflow page. They are joined until `length` bytes
            // are reached, a zero link is found, or a page repeats.
            for (uint32_t o = ofirst; joined.size() < length && o != 0 && oseen.insert(o).second;) {
                auto op = pf.read(o);
                if (!op) break;
                auto chunk = op.value().record(0);
                if (!chunk) break;
                joined.append(*chunk);
                o = op.value().next_page();
            }
            // A record whose chunks do not add up to exactly `length` is skipped rather than
            // passed on cut short. `joined` is reused for the next stub, so `visit` must copy the
            // view to keep it.
            if (joined.size() == length) visit(RecordLoc{id, s}, joined);
        }
        uint32_t next = p.next_page();
        if (next == 0) break;
        id = next;
    }
}

// Each view is copied into a StoredRecord because the views point into pages or into the reused
// join buffer.
std::vector<StoredRecord> chain_read(PageFile& pf, uint32_t first, uint32_t& tail) {
    std::vector<StoredRecord> out;
    chain_visit(pf, first, tail,
                [&](RecordLoc loc, std::string_view bytes) { out.push_back({loc, std::string(bytes)}); });
    return out;
}

}  // namespace tarvo::db
