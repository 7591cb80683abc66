/*
 * Keeps JSON document collections in memory behind per-collection change logs. Opening a folder
 * replays each log line into its collection's id map; collections are created on first use under a
 * store-wide lock. An insert checks unique indexes, appends and syncs its log line, and only then
 * updates the indexes, the documents and any change-event queues. Reads scan the id map under a
 * shared lock.
 */
#include "zovizavav/docdb/store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"

namespace tarvo::db {

namespace {

namespace fs = std::filesystem;

// "a.b" and "a_b" both become "a_b_1", so indexing the second returns the first's index.
std::string index_name(const std::string& field) {
    std::string name = field;
    for (char& c : name)
        if (c == '.') c = '_';
    return name + "_1";
}

// A string is its own key; anything else its compact JSON text.
std::string index_key(const JsonValue& v) {
    // The string "1" and the number 1 share the key "1", so a unique index treats them as
    // duplicates.
    return v.is_string() ? v.get<std::string>() : v.dump();
}

bool name_is_safe(const std::string& name) {
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
    return true;
}

// One whole line appended and synced, or the system's error.
Result<Unit, std::string> append_synced(const std::string& path, const std::string& line) {
    // Opened afresh on each call; O_APPEND places every write at the end of the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Err(os_error_text(errno));
    ssize_t n;
    do n = ::write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    // A short write counts as EIO; fsync runs only after a full write, and a close error is
    // reported only when nothing earlier failed.
    int err = n < 0 ? errno : (static_cast<size_t>(n) != line.size() ? EIO : 0);
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) return Err(os_error_text(err));
    return Unit{};
}

void load_log(DocCollection& c, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::string line;
    // Skipped lines: no space, invalid UTF-8, a first word other than INSERT or UPDATE, unparsable
    // or non-object JSON, or a missing or non-string _id. A later line for an id replaces the
    // earlier one.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!utf8_is_valid(line)) continue;
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string_view word = std::string_view(line).substr(0, space);
        if (word != "INSERT" && word != "UPDATE") continue;
        // Parsing without exceptions yields a discarded value instead of throwing on bad JSON.
        JsonValue doc = JsonValue::parse(line.begin() + static_cast<std::ptrdiff_t>(space) + 1, line.end(), nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) continue;
        auto id = doc.find("_id");
        if (id == doc.end() || !id->is_string()) continue;
        std::string key = id->get<std::string>();
        std::unique_lock lock(c.documents_lock);
        c.documents.insert_or_assign(std::move(key), std::move(doc));
    }
}

}  // namespace

// Each receiver gets its own queue and sees only events sent after it subscribed.
std::shared_ptr<DocChangeSender::Queue> DocChangeSender::subscribe() {
    std::lock_guard g(lock_);
    receivers_.push_back(std::make_shared<Queue>());
    return receivers_.back();
}

void DocChangeSender::send(const DocChangeEvent& e) {
    std::lock_guard g(lock_);
    for (const auto& q : receivers_) {
        // A full queue drops its oldest event, so the 1001st event evicts the first.
        if (q->size() >= kCapacity) q->pop_front();
        q->push_back(e);
    }
}

Result<DocumentStore, std::string> cli_docdb_open(const std::string& data_dir) {
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (ec) return Err(ec.message());
    DocumentStore store;
    store.data_dir = data_dir;
    docdb_open(store);
    return store;
}

void docdb_open(DocumentStore& store) {
    std::error_code ec;
    // An unreadable folder leaves the store empty without error.
    fs::directory_iterator it(store.data_dir, ec);
    if (ec) return;
    for (const fs::directory_entry& entry : it) {
        std::error_code type_ec;
        if (!entry.is_regular_file(type_ec)) continue;
        const std::string file = entry.path().filename().string();
        const size_t dot = file.rfind('.');
        if (dot == std::string::npos || file.substr(dot + 1) != "jsonl") continue;
        std::string name = file.substr(0, dot);
        while (name.size() >= 4 && name.compare(name.size() - 4, 4, ".wal") == 0) name.resize(name.size() - 4);
        if (name.empty() || !utf8_is_valid(name)) continue;
        auto c = docdb_collection_open(store, name);
        if (c.is_ok()) load_log(*c.value(), entry.path());
    }
}

Result<std::shared_ptr<DocCollection>, std::string> docdb_collection_open(DocumentStore& store,
                                                                         const std::string& name) {
    if (!name_is_safe(name)) return Err(fmt::format("Nama koleksi tidak valid: '{}'", name));
    // The lock is exclusive even for lookups, so two concurrent opens of a new name create one
    // collection.
    std::unique_lock lock(store.collections->lock);
    auto it = store.collections->map.find(name);
    if (it != store.collections->map.end()) return it->second;
    // The log path is always "{name}.wal.jsonl" in the data folder, whichever file the collection
    // was loaded from.
    auto c = docdb_collection_new(name, (fs::path(store.data_dir) / (name + ".wal.jsonl")).string());
    store.collections->map.emplace(name, c);
    return c;
}

std::shared_ptr<DocCollection> docdb_collection_new(const std::string& name, const std::string& log_path) {
    auto c = std::make_shared<DocCollection>();
    c->name = name;
    c->log_path = log_path;
    (void)docdb_create_index(*c, "_id", true);
    return c;
}

Result<std::string, std::string> docdb_create_index(DocCollection& c, const std::string& field, bool unique) {
    const std::string name = index_name(field);
    std::unique_lock ilock(c.indexes_lock);
    // An existing index of that name is returned unchanged, whatever its field or unique flag.
    if (c.indexes.count(name)) return name;
    DocIndex index{name, field, unique, {}};
    std::shared_lock dlock(c.documents_lock);
    for (const auto& [id, doc] : c.documents) {
        const JsonValue* v = docdb_find_path(doc, field);
        if (!v) continue;
        const std::string key = index_key(*v);
        std::set<std::string>& ids = index.entries[key];
        // A key held by another id fails the build, and the partly built index is discarded.
        if (unique && !ids.empty() && !ids.count(id))
            return Err(fmt::format("DuplicateKeyError: Kunci unik '{}' sudah ada nilainya: {}", field, key));
        ids.insert(id);
    }
    c.indexes.emplace(name, std::move(index));
    return name;
}

Result<std::string, std::string> docdb_insert(DocCollection& c, JsonValue doc) {
    if (!doc.is_object()) return Err(std::string("Dokumen harus berupa JSON Object"));
    std::string id;
    if (auto it = doc.find("_id"); it != doc.end() && it->is_string()) id = it->get<std::string>();
    else doc["_id"] = id = uuid_v4();
    {
        std::unique_lock ilock(c.indexes_lock);
        std::vector<std::pair<DocIndex*, std::string>> concerned;
        for (auto& [name, index] : c.indexes) {
            const JsonValue* v = docdb_find_path(doc, index.field);
            if (!v) continue;
            std::string key = index_key(*v);
            if (index.unique) {
                auto e = index.entries.find(key);
                // Only another id holding the key conflicts; inserting an existing id with the
                // same key passes and replaces that document.
                if (e != index.entries.end() && !e->second.empty() && !e->second.count(id))
                    return Err(fmt::format("DuplicateKeyError: Index '{}' melanggar constraint unik pada nilai: {}",
                                           name, key));
            }
            // Keys are gathered first so that a rejection leaves every index untouched.
            concerned.emplace_back(&index, std::move(key));
        }
        // A failed append returns before any index or document changes.
        TRY(append_synced(c.log_path, "INSERT " + doc.dump() + "\n"));
        for (auto& [index, key] : concerned) index->entries[key].insert(id);
    }
    {
        std::unique_lock dlock(c.documents_lock);
        c.documents.insert_or_assign(id, doc);
    }
    // The event is sent after the document is stored.
    c.change_sender.send(DocChangeEvent{uuid_v4(), DocChangeEvent::Operation::Insert, c.name, id, std::move(doc),
                                        std::chrono::system_clock::now()});
    return id;
}

// Matching documents are sorted, then skipped, then limited, so skip 2 and limit 3 return sorted
// matches three to five; unsorted results follow id byte order.
std::vector<JsonValue> docdb_find(DocCollection& c, const JsonValue& filter, const JsonValue* sort,
                                  std::optional<uint64_t> limit, std::optional<uint64_t> skip) {
    std::vector<JsonValue> out;
    std::shared_lock lock(c.documents_lock);
    for (const auto& [id, doc] : c.documents)
        if (docdb_filter_matches(doc, filter)) out.push_back(doc);
    if (sort && sort->is_object() && out.size() >= 2)
        std::stable_sort(out.begin(), out.end(),
                         [&](const JsonValue& a, const JsonValue& b) { return docdb_sort_less(*sort, a, b); });
    if (skip) out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(*skip, out.size())));
    if (limit && *limit < out.size()) out.resize(static_cast<size_t>(*limit));
    return out;
}

}  // namespace tarvo::db
