// The catalog loader: the in-memory database from the page file alone.  One
// pass over the catalog chain and one over each table's chain; every record
// is parsed once.  Nothing here reports damage: an unreadable page ends its
// chain, a record that does not parse is skipped.
#include "zovizavav/exec/engine.hpp"
#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {

namespace {

// The indexes a table's schema implies: its primary key, then each unique
// column other than it; each with the row key it reads.
std::vector<std::pair<std::shared_ptr<BTreeIndex>, Symbol>> implied_indexes(QueryEngine& e, const std::string& T,
                                                                             const TableSchema& s) {
    std::vector<std::pair<std::shared_ptr<BTreeIndex>, Symbol>> out;
    auto add = [&](const std::string& column) {
        auto index = std::make_shared<BTreeIndex>(column);
        e.indexes[T + "_" + column] = index;
        out.emplace_back(index, column_key(upper(column)));
    };
    if (s.primary_key) add(*s.primary_key);
    for (const ColumnDef& c : s.column_defs)
        if (c.is_unique && (!s.primary_key || c.name != *s.primary_key)) add(c.name);
    return out;
}

}  // namespace

std::shared_ptr<QueryEngine> db_load_catalog(std::shared_ptr<PageFile> storage, std::shared_ptr<WalManager> wal) {
    auto e = std::make_shared<QueryEngine>();
    e->storage = std::move(storage);
    e->wal = std::move(wal);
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
        auto indexes = implied_indexes(*e, T, *schema);
        for (StoredRecord& row_rec : chain_read(pf, schema->root_page_id, data->tail_page)) {
            auto parsed = row_record_from_json(row_rec.bytes);
            if (!parsed) continue;
            size_t position = data->versions.view().size;
            for (auto& [index, key] : indexes)
                if (const DbValue* v = parsed->second.find(key))
                    index->insert(index_key_of(*v), schema->root_page_id, static_cast<uint32_t>(position));
            RowVersion& slot = data->versions.next_slot();
            slot.xmin = parsed->first.xmin;
            slot.xmax.store(parsed->first.xmax);
            slot.row = std::make_shared<const Row>(std::move(parsed->second));
            slot.loc = row_rec.loc;
            data->versions.publish();
        }
        e->tables[T] = std::move(data);
        e->schemas[T] = std::move(*schema);
    }
    return e;
}

}  // namespace tarvo::db
