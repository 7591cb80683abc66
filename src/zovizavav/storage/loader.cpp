// The catalog loader: the in-memory database from the page file alone.  One
// pass over the catalog chain and one over each table's chain; every record
// is parsed once, and the key indexes wait for their first use.  Nothing
// here reports damage: an unreadable page ends its chain, a record that does
// not parse is skipped.
#include "zovizavav/exec/engine.hpp"
#include "zovizavav/storage/record_json.hpp"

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

// A table's stored rows, allocated a block at a time: each row's pointer
// shares its block's ownership, so loading and dropping a table costs one
// allocation per block instead of one per row.
struct RowBlock {
    Row rows[VersionList::kChunk];
};

void load_rows(PageFile& pf, uint32_t root, TableData& data) {
    std::shared_ptr<RowBlock> block;
    size_t used = VersionList::kChunk;
    size_t width = 0;  // rows of a table mostly share their width: the next row's list is sized to it
    chain_visit(pf, root, data.tail_page, [&](RecordLoc loc, std::string_view bytes) {
        if (used == VersionList::kChunk) {
            block = std::make_shared<RowBlock>();
            used = 0;
        }
        Row& row = block->rows[used];
        row.fields.reserve(width);
        MvccHeader header;
        if (!row_record_from_json(bytes, header, row)) return;
        ++used;
        width = row.fields.size();
        RowVersion& slot = data.versions.append_unshared();
        slot.xmin = header.xmin;
        slot.xmax.store(header.xmax, std::memory_order_relaxed);
        slot.row = std::shared_ptr<const Row>(block, &row);
        slot.loc = loc;
    });
}

}  // namespace

std::shared_ptr<QueryEngine> db_load_catalog(std::shared_ptr<PageFile> storage) {
    auto e = std::make_shared<QueryEngine>();
    e->storage = std::move(storage);
    e->txn_manager = std::make_shared<TransactionManager>();
    e->cdc = std::make_shared<CdcHub>(10000);
    PageFile& pf = *e->storage;
    for (StoredRecord& rec : chain_read(pf, 0, e->catalog_tail)) {
        auto schema = table_schema_from_json(rec.bytes);
        // Page 0 heads the catalog: a table claiming it would write rows there.
        if (!schema || schema->root_page_id == 0) continue;
        std::string T = upper(schema->name);
        auto data = std::make_shared<TableData>();
        data->catalog_loc = rec.loc;
        data->stored_serial = schema->serial_counter;
        implied_indexes(*e, T, *schema, data);
        load_rows(pf, schema->root_page_id, *data);
        e->tables[T] = std::move(data);
        e->schemas[T] = std::move(*schema);
    }
    return e;
}

}  // namespace tarvo::db
