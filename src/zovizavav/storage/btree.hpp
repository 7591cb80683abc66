// In-memory ordered indexes over one column: key → the positions of the row
// versions that held it, in the table's version list.  Every location of a
// key is kept (a non-unique column, or later versions of a row), positions
// are 32 bits wide, and a caller re-checks the row it finds there, so a
// lookup gives exactly the rows a scan would.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <variant>
#include <vector>

#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

// Integer keys sort before text keys; texts bytewise.
struct IndexKey {
    std::variant<int64_t, std::string> k;
    bool operator<(const IndexKey& o) const { return k < o.k; }
    bool operator==(const IndexKey& o) const { return k == o.k; }
};

// The key of a value: its integer, or its display text.
IndexKey index_key_of(const DbValue& v);

struct RowLocation {
    uint32_t page_id = 0;
    uint32_t row_position = 0;
};

class BTreeIndex {
public:
    explicit BTreeIndex(std::string column) : column_(std::move(column)) {}
    const std::string& column() const { return column_; }
    void insert(IndexKey key, uint32_t page_id, uint32_t row_position);
    // Every location stored under the key, in insertion order.
    std::vector<RowLocation> get(const IndexKey& key) const;

private:
    std::string column_;
    mutable std::shared_mutex lock_;
    std::map<IndexKey, std::vector<RowLocation>> entries_;
};

}  // namespace tarvo::db
