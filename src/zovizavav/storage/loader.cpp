// The catalog loader: the in-memory database from the page file alone.  One
// pass reads, checks and parses every page (spread over a few threads when
// the file is large), then each table takes its rows in its chain's order;
// the key indexes wait for their first use.  Nothing here reports damage:
// an unreadable page ends its chain, a record that does not parse is
// skipped.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "zovizavav/exec/engine.hpp"
#include "zovizavav/storage/record_json.hpp"
#include "zovizavav/storage/row_arena.hpp"

namespace tarvo::db {

namespace {

// The indexes a table's schema implies: its primary key, then each unique
// column other than it, each filled from the table's rows when first used.
void implied_indexes(QueryEngine& e, const std::string& T, const TableSchema& s,
                     const std::shared_ptr<TableData>& data) {
    auto add = [&](const std::string& column) {
        auto index = std::make_shared<BTreeIndex>(column);
        index->defer_fill([table = std::weak_ptr<TableData>(data), key = column_key(upper(column)),
                           root = s.root_page_id](const auto& add_entry) {
            auto t = table.lock();
            if (!t) return;
            VersionList::View versions = t->versions.view();
            for (size_t i = 0; i < versions.size; ++i)
                if (const DbValue* v = versions[i].row->find(key))
                    add_entry(index_key_of(*v), root, static_cast<uint32_t>(i));
        });
        e.indexes[T + "_" + column] = index;
    };
    if (s.primary_key) add(*s.primary_key);
    for (const ColumnDef& c : s.column_defs)
        if (c.is_unique && (!s.primary_key || c.name != *s.primary_key)) add(c.name);
}

// The row records of one sound table page, parsed by the page pass, in its
// arena.  Each version's pointer keeps the page alive: a load allocates per
// page, not per row, and rows of different tables never hold each other's
// memory.
struct PageRows {
    struct Entry {
        MvccHeader header;
        uint16_t slot;
    };
    RowArena arena;
    std::pmr::vector<Row> rows{&arena};  // by slot
    std::pmr::vector<Entry> entries{&arena};  // the rows that parsed, in slot order
};

struct ParsedPage {
    std::shared_ptr<PageRows> page;  // null: the chain walk reads the page itself
    uint32_t next = 0;
};

// Pages a thread takes from the pass at a time, and the pass's reach per
// thread: a small file is read on the opening thread alone.
constexpr uint32_t kPassRun = 16;
constexpr uint32_t kPagesPerThread = 96;
constexpr unsigned kMaxPassThreads = 4;

// Rows of a table mostly share their width: a row's list is sized to the
// width of the row before it.
void parse_page(const uint8_t* image, ParsedPage& out, size_t& width) {
    if (page_u32(image, 0) != kPageMagic || image[8] != kPageTypeTable || (image[9] & kPageFlagOverflow)) return;
    uint16_t slots = std::min<uint16_t>(page_u16(image, 10), kMaxSlot + 1);
    auto page = std::make_shared<PageRows>();
    page->rows.reserve(slots);
    for (uint16_t i = 0; i < slots; ++i) page->rows.push_back(Row{Row::Fields(FieldAllocator<Row::Fields::value_type>(&page->arena))});
    page->entries.reserve(slots);
    bool whole = page_image_records(image, [&](uint16_t slot, std::string_view bytes) {
        Row& row = page->rows[slot];
        row.fields.reserve(width);
        MvccHeader header;
        if (!row_record_from_json(bytes, header, row)) return;
        width = row.fields.size();
        page->entries.push_back({header, slot});
    });
    if (!whole) return;
    out.page = std::move(page);
    out.next = page_u32(image, 16);
}

// Processors the last minute's load left idle: on a busy machine a helper
// thread waits for a processor and delays the open instead of shortening it.
unsigned idle_processors() {
    unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    double load = 0;
    if (getloadavg(&load, 1) != 1) return processors;
    return load >= processors ? 0 : static_cast<unsigned>(processors - load);
}

// Every page of the file as open found it: read, checked, and, for sound
// table pages, parsed.  Threads take runs of pages in turn, so a thread the
// system holds back delays no more than its run.
std::vector<ParsedPage> page_pass(PageFile& pf) {
    uint32_t pages = pf.open_pages();
    std::vector<ParsedPage> found(pages);
    std::atomic<uint32_t> next_run{0};
    auto work = [&] {
        std::unique_ptr<uint8_t[]> run(new uint8_t[kPassRun * kPageSize]);
        size_t width = 0;
        for (;;) {
            uint32_t first = next_run.fetch_add(kPassRun, std::memory_order_relaxed);
            if (first >= pages) return;
            uint32_t count = std::min(kPassRun, pages - first);
            // A run that cannot be read is left to the chain walk and the
            // open's final check, which report it.
            if (!pf.read_open_pages(first, count, run.get())) continue;
            for (uint32_t i = 0; i < count; ++i)
                if (pf.open_page_sound(first + i)) parse_page(run.get() + i * kPageSize, found[first + i], width);
        }
    };
    unsigned threads = std::min({kMaxPassThreads, std::max(1u, pages / kPagesPerThread)});
    if (threads > 1) threads = std::min(threads, 1 + idle_processors());
    // A helper's failure (out of memory) goes to the opening thread, which
    // reports it as the open's own would be, once every helper has stopped.
    std::exception_ptr failed;
    std::mutex failed_lock;
    auto helper = [&] {
        try {
            work();
        } catch (...) {
            std::lock_guard<std::mutex> hold(failed_lock);
            if (!failed) failed = std::current_exception();
            next_run.store(pages, std::memory_order_relaxed);
        }
    };
    // Room for every helper before the first starts: a list growing while
    // helpers run could fail and leave them running unjoined.
    std::vector<std::thread> helpers;
    helpers.reserve(threads);
    // Without a thread to spare, the opening thread reads every run itself.
    for (unsigned i = 1; i < threads; ++i) try {
            helpers.emplace_back(helper);
        } catch (const std::system_error&) {
            break;
        }
    helper();
    for (std::thread& t : helpers) t.join();
    if (failed) std::rethrow_exception(failed);
    return found;
}

void add_version(TableData& data, const MvccHeader& header, std::shared_ptr<const Row> row, RecordLoc loc) {
    RowVersion& slot = data.versions.append_unshared();
    slot.xmin = header.xmin;
    slot.xmax.store(header.xmax, std::memory_order_relaxed);
    slot.row = std::move(row);
    slot.loc = loc;
}

void load_rows(PageFile& pf, uint32_t root, TableData& data, std::vector<ParsedPage>& found) {
    auto taken = [&](uint32_t id) -> std::optional<uint32_t> {
        if (id >= found.size() || !found[id].page) return std::nullopt;
        const std::shared_ptr<PageRows>& page = found[id].page;
        for (const PageRows::Entry& e : page->entries)
            add_version(data, e.header, std::shared_ptr<const Row>(page, &page->rows[e.slot]), {id, e.slot});
        return found[id].next;
    };
    // Pages the pass left (records on overflow pages, pages of another
    // type reached by a chain) are read and parsed one record at a time.
    chain_visit(
        pf, root, data.tail_page,
        [&](RecordLoc loc, std::string_view bytes) {
            auto row = std::make_shared<Row>();
            MvccHeader header;
            if (row_record_from_json(bytes, header, *row)) add_version(data, header, std::move(row), loc);
        },
        taken);
}

}  // namespace

std::shared_ptr<QueryEngine> db_load_catalog(std::shared_ptr<PageFile> storage) {
    auto e = std::make_shared<QueryEngine>();
    e->storage = std::move(storage);
    e->txn_manager = std::make_shared<TransactionManager>();
    e->cdc = std::make_shared<CdcHub>(10000);
    PageFile& pf = *e->storage;
    std::vector<ParsedPage> found = page_pass(pf);
    for (StoredRecord& rec : chain_read(pf, 0, e->catalog_tail)) {
        auto schema = table_schema_from_json(rec.bytes);
        // Page 0 heads the catalog: a table claiming it would write rows there.
        if (!schema || schema->root_page_id == 0) continue;
        std::string T = upper(schema->name);
        auto data = std::make_shared<TableData>();
        data->catalog_loc = rec.loc;
        data->stored_serial = schema->serial_counter;
        implied_indexes(*e, T, *schema, data);
        load_rows(pf, schema->root_page_id, *data, found);
        e->tables[T] = std::move(data);
        e->schemas[T] = std::move(*schema);
    }
    return e;
}

}  // namespace tarvo::db
