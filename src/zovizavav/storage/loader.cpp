// The catalog loader: the in-memory database from the page file alone.  One
// pass reads and checks every page (spread over a few threads when the file
// is large) and keeps their images; each table learns its chain's pages and
// tail from them, and builds its rows from them at its first use, in its
// chain's order; the key indexes wait for their first use too.  Nothing
// here reports damage: an unreadable page ends its chain, a record that
// does not parse is skipped.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "zovizavav/exec/engine.hpp"
#include "zovizavav/storage/kept_threads.hpp"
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

// The file's pages as open found them, in one buffer, kept until every
// table that reads its rows from them has done so.  The buffer of a closed
// database waits for the next open: reopening a file reuses memory the
// process holds instead of having the system fault fresh pages in.
class PageImages {
public:
    explicit PageImages(uint32_t pages) : pages_(pages) {
        Spare& s = spare();
        std::lock_guard lock(s.lock);
        if (s.pages >= pages && s.buffer) {
            buffer_ = std::move(s.buffer);
            room_ = s.pages;
            s.pages = 0;
        }
        if (!buffer_) {
            buffer_.reset(new uint8_t[std::max<size_t>(pages, 1) * kPageSize]);
            room_ = pages;
        }
    }
    ~PageImages() {
        if (room_ > kKeptPages) return;
        Spare& s = spare();
        std::lock_guard lock(s.lock);
        if (s.pages >= room_) return;
        s.buffer = std::move(buffer_);
        s.pages = room_;
    }
    PageImages(const PageImages&) = delete;
    PageImages& operator=(const PageImages&) = delete;

    uint32_t pages() const { return pages_; }
    uint8_t* page(uint32_t id) const { return buffer_.get() + static_cast<size_t>(id) * kPageSize; }

private:
    static constexpr size_t kKeptPages = 4096;  // 16 MiB waits for the next open at most
    struct Spare {
        std::mutex lock;
        std::unique_ptr<uint8_t[]> buffer;
        size_t pages = 0;
    };
    // Never destroyed: a database may close while the process exits.
    static Spare& spare() {
        static Spare* s = new Spare;
        return *s;
    }

    std::unique_ptr<uint8_t[]> buffer_;
    size_t room_ = 0;
    uint32_t pages_;
};

// Open reads and checks pages in runs of kCheckedRun (fewer, larger reads),
// a smaller file on the opening thread alone.
constexpr uint32_t kCheckedRun = 64;
constexpr uint32_t kCheckedPagesPerThread = 128;

// Reads every page of the file and checks it, the opening thread doing
// `meanwhile` first.  A run that cannot be read is left unchecked, for the
// open's final check to report.
std::shared_ptr<const PageImages> page_pass(PageFile& pf, const std::function<void()>& meanwhile) {
    auto images = std::make_shared<PageImages>(pf.open_pages());
    spread_runs(
        images->pages(), kCheckedRun, kCheckedPagesPerThread,
        [&](uint32_t first, uint32_t count) { (void)pf.read_open_pages(first, count, images->page(first)); },
        meanwhile);
    return images;
}

// The pages of the chain from `first` that chain_visit would read, in its
// order: sound pages with the page magic, up to the first other one or the
// first page met again.  `tail` receives the last of them (`first` if none).
// `walked` marks the pages met with `mark`, one mark per chain.
std::vector<uint32_t> chain_pages(const PageFile& pf, const PageImages& images, uint32_t first, uint32_t& tail,
                                  std::vector<uint32_t>& walked, uint32_t mark) {
    std::vector<uint32_t> pages;
    tail = first;
    for (uint32_t id = first; id < images.pages() && walked[id] != mark;) {
        walked[id] = mark;
        const uint8_t* image = images.page(id);
        if (!pf.open_page_sound(id) || page_u32(image, 0) != kPageMagic) break;
        pages.push_back(id);
        tail = id;
        id = page_u32(image, 16);
        if (id == 0) break;
    }
    return pages;
}

// The row records of one page, parsed in its arena.  Each version's pointer
// keeps the page alive: a load allocates per page, not per row, and rows of
// different tables never hold each other's memory.
struct PageRows {
    struct Entry {
        MvccHeader header;
        uint16_t slot;
    };
    RowArena arena;
    std::pmr::vector<Row> rows{&arena};  // by slot
    std::pmr::vector<Entry> entries{&arena};  // the rows that parsed, in slot order
};

// Null when the page holds a record on overflow pages: the chain walk reads
// the page itself.  Rows of a table mostly share their width: a row's list
// is sized to the width of the row before it.
std::shared_ptr<PageRows> parse_page(const uint8_t* image, size_t& width) {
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
    if (!whole) return nullptr;
    return page;
}

void add_version(VersionList& versions, const MvccHeader& header, std::shared_ptr<const Row> row, RecordLoc loc) {
    RowVersion& slot = versions.append_unshared();
    slot.xmin = header.xmin;
    slot.xmax.store(header.xmax, std::memory_order_relaxed);
    slot.row = std::move(row);
    slot.loc = loc;
}

// Pages a thread parses at a time, and per thread: a smaller table is built
// on the using thread alone.
constexpr uint32_t kParsedRun = 16;
constexpr uint32_t kParsedPagesPerThread = 96;
// Pages of a visited part, and parts per thread when a visit may take
// several threads.
constexpr uint32_t kVisitedPart = 16;
constexpr uint32_t kVisitedPartsPerThread = 6;

class UnbuiltTable final : public UnbuiltRows {
public:
    UnbuiltTable(std::shared_ptr<PageFile> file, std::shared_ptr<const PageImages> images, uint32_t root,
                 std::vector<uint32_t> pages)
        : file_(std::move(file)), images_(std::move(images)), root_(root), pages_(std::move(pages)) {}

    // The rows as the loader has always built them: the chain's pages are
    // parsed (on several threads for a large table), then every version is
    // appended in chain order.  A page holding an overflow record is read
    // by the chain walk, which joins the record.
    void build(VersionList& into) const override {
        auto count = static_cast<uint32_t>(pages_.size());
        std::vector<std::shared_ptr<PageRows>> parsed(count);
        spread_runs(count, kParsedRun, kParsedPagesPerThread, [&](uint32_t first, uint32_t n) {
            size_t width = 0;
            for (uint32_t i = first; i < first + n; ++i) parsed[i] = parse_page(images_->page(pages_[i]), width);
        });
        auto take = [&](uint32_t i) {
            const std::shared_ptr<PageRows>& page = parsed[i];
            for (const PageRows::Entry& e : page->entries)
                add_version(into, e.header, std::shared_ptr<const Row>(page, &page->rows[e.slot]), {pages_[i], e.slot});
        };
        if (std::all_of(parsed.begin(), parsed.end(), [](const auto& p) { return p != nullptr; })) {
            for (uint32_t i = 0; i < count; ++i) take(i);
            return;
        }
        // The walk meets the pages in the order they were listed, and ends
        // where the chain ended at open: a page taken since (by another
        // table's growth) is not this table's.
        uint32_t next = 0;
        auto taken = [&](uint32_t id) -> std::optional<uint32_t> {
            if (next >= count || pages_[next] != id) return 0;
            uint32_t i = next++;
            if (!parsed[i]) return std::nullopt;
            take(i);
            return page_u32(images_->page(id), 16);
        };
        uint32_t tail = 0;
        chain_visit(
            *file_, root_, tail,
            [&](RecordLoc loc, std::string_view bytes) {
                auto row = std::make_shared<Row>();
                MvccHeader header;
                if (row_record_from_json(bytes, header, *row)) add_version(into, header, std::move(row), loc);
            },
            taken);
    }

    bool visit(const std::function<void(size_t parts)>& parts, const PartRecordVisit& visit,
               bool threads) const override {
        if (overflow_.load(std::memory_order_relaxed)) return false;
        auto count = static_cast<uint32_t>((pages_.size() + kVisitedPart - 1) / kVisitedPart);
        parts(count);
        // A record held on overflow pages is not whole here: the first one
        // met ends the visit, and every later one at once.
        std::atomic<bool> whole{true};
        auto run = [&](uint32_t first, uint32_t n) {
            std::vector<std::string_view> records;
            for (uint32_t part = first; part < first + n && whole.load(std::memory_order_relaxed); ++part) {
                size_t end = std::min<size_t>(pages_.size(), (part + 1) * size_t{kVisitedPart});
                for (size_t i = part * size_t{kVisitedPart}; i < end; ++i) {
                    records.clear();
                    if (!page_image_records(images_->page(pages_[i]),
                                            [&](uint16_t, std::string_view bytes) { records.push_back(bytes); })) {
                        whole.store(false, std::memory_order_relaxed);
                        break;
                    }
                    visit(part, records);
                }
            }
        };
        if (threads) spread_runs(count, 1, kVisitedPartsPerThread, run);
        else run(0, count);
        if (whole.load(std::memory_order_relaxed)) return true;
        overflow_.store(true, std::memory_order_relaxed);
        return false;
    }

private:
    std::shared_ptr<PageFile> file_;
    std::shared_ptr<const PageImages> images_;
    uint32_t root_;
    std::vector<uint32_t> pages_;
    mutable std::atomic<bool> overflow_{false};  // a page of the chain holds an overflow record
};

}  // namespace

std::shared_ptr<QueryEngine> db_load_catalog(std::shared_ptr<PageFile> storage, const std::function<void()>& meanwhile) {
    auto e = std::make_shared<QueryEngine>();
    e->storage = std::move(storage);
    e->txn_manager = std::make_shared<TransactionManager>();
    e->cdc = std::make_shared<CdcHub>(10000);
    PageFile& pf = *e->storage;
    std::shared_ptr<const PageImages> images = page_pass(pf, meanwhile);
    std::vector<uint32_t> walked(images->pages(), 0);
    uint32_t mark = 0;
    pf.read_open_images(images->page(0));
    std::vector<StoredRecord> catalog = chain_read(pf, 0, e->catalog_tail);
    pf.read_open_images(nullptr);
    for (StoredRecord& rec : catalog) {
        auto schema = table_schema_from_json(rec.bytes);
        // Page 0 heads the catalog: a table claiming it would write rows there.
        if (!schema || schema->root_page_id == 0) continue;
        std::string T = upper(schema->name);
        auto data = std::make_shared<TableData>();
        data->catalog_loc = rec.loc;
        data->stored_serial = schema->serial_counter;
        implied_indexes(*e, T, *schema, data);
        uint32_t root = schema->root_page_id;
        std::vector<uint32_t> pages = chain_pages(pf, *images, root, data->tail_page, walked, ++mark);
        data->versions.defer_build(std::make_shared<UnbuiltTable>(e->storage, images, root, std::move(pages)));
        e->tables[T] = std::move(data);
        e->schemas[T] = std::move(*schema);
    }
    return e;
}

}  // namespace tarvo::db
