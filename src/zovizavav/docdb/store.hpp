// The document store: named collections of JSON documents in memory, each
// made durable by an append-only change log "{name}.wal.jsonl" of one
// "INSERT {json}" line per written document.  Opening a store replays every
// change log of its folder; the later of two lines with one id wins.
//
// An insert is acknowledged only once its line is written whole and synced:
// the uniqueness check, the log append and the index update happen under the
// collection's index lock, and a failed append changes nothing.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "zovizavav/docdb/filter.hpp"

namespace tarvo::db {

struct DocIndex {
    std::string name;   // the path with '.' → '_', then "_1"
    std::string field;  // the dotted path
    bool unique = false;
    std::map<std::string, std::set<std::string>> entries;  // key text → document ids
};

struct DocChangeEvent {
    std::string event_id;
    enum class Operation { Insert } operation = Operation::Insert;
    std::string collection;
    std::string document_id;
    JsonValue document;
    std::chrono::system_clock::time_point timestamp;
};

// A fan-out with room for 1000 events per receiver; without receivers an
// event is dropped.  Nothing in the system subscribes yet.
class DocChangeSender {
public:
    static constexpr size_t kCapacity = 1000;
    using Queue = std::deque<DocChangeEvent>;
    std::shared_ptr<Queue> subscribe();
    void send(const DocChangeEvent& e);

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<Queue>> receivers_;
};

struct DocCollection {
    std::string name;
    std::string log_path;
    DocChangeSender change_sender;
    std::shared_mutex documents_lock;
    std::map<std::string, JsonValue> documents;  // by id, byte order
    std::shared_mutex indexes_lock;
    std::map<std::string, DocIndex> indexes;
};

struct DocumentStore {
    std::string data_dir;
    struct Collections {
        std::shared_mutex lock;
        std::map<std::string, std::shared_ptr<DocCollection>> map;
    };
    std::shared_ptr<Collections> collections = std::make_shared<Collections>();
};

// Creates the data folder and loads its change logs; the system's error when
// the folder cannot be made.
Result<DocumentStore, std::string> cli_docdb_open(const std::string& data_dir);
void docdb_open(DocumentStore& store);
// "Nama koleksi tidak valid: '{name}'" for a name holding '/', '\', ':' or a
// control character.
Result<std::shared_ptr<DocCollection>, std::string> docdb_collection_open(DocumentStore& store,
                                                                         const std::string& name);
std::shared_ptr<DocCollection> docdb_collection_new(const std::string& name, const std::string& log_path);
Result<std::string, std::string> docdb_create_index(DocCollection& c, const std::string& field, bool unique);
// The document's id; "Dokumen harus berupa JSON Object", a duplicate-key
// message, or the system's error of the change-log write.
Result<std::string, std::string> docdb_insert(DocCollection& c, JsonValue doc);
std::vector<JsonValue> docdb_find(DocCollection& c, const JsonValue& filter, const JsonValue* sort = nullptr,
                                  std::optional<uint64_t> limit = std::nullopt,
                                  std::optional<uint64_t> skip = std::nullopt);

// The aggregation pipeline (aggregate.cpp).
Result<std::vector<JsonValue>, std::string> docdb_aggregate(DocumentStore& store, const std::string& collection,
                                                            const std::vector<JsonValue>& stages);
JsonValue docdb_project(const JsonValue& doc, const JsonValue& spec);
void docdb_set_path(JsonValue& target, std::string_view path, JsonValue value);

}  // namespace tarvo::db
