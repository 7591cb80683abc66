// The object store: byte contents under text keys in named buckets, kept in
// a data folder of its own with a JSON index ("store_index.json") of every
// bucket and every stored version.  Each distinct content is one file under
// "data/", named by its SHA-256, optionally sealed with AES-256-GCM.  The
// store has no server: a command opens it, runs one operation and drops it.
//
// Lock order: `buckets`, then `objects`.  Saves are serialised and replace
// the index file in one step (a temporary file renamed over it).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tarvo::db {

using StoreTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct ObjectStoreConfig {
    std::string data_dir = "./tarvo_store_data";
    std::string storage_class = "STANDARD";
    bool encryption_enabled = false;
    // The key of the sealed data files: a setting, with no built-in value.
    std::optional<std::array<uint8_t, 32>> master_key;
};

enum class BucketPolicy { Private, PublicRead, PublicReadWrite, AuthenticatedRead };
enum class VersioningStatus { Suspended, Enabled };
const char* bucket_policy_name(BucketPolicy p);
const char* versioning_status_name(VersioningStatus v);

struct BucketInfo {
    std::string name;
    StoreTime created_at;
    BucketPolicy policy = BucketPolicy::Private;
    VersioningStatus versioning = VersioningStatus::Suspended;
    std::optional<uint64_t> max_size_bytes;
    std::map<std::string, std::string> tags;
};

struct ObjectMetadata {
    std::string bucket;
    std::string key;
    std::string version_id;  // a UUID, or "null"
    bool is_latest = true;
    bool is_delete_marker = false;
    uint64_t size_bytes = 0;
    std::string etag;  // with its double quotes
    std::string content_type;
    std::string sha256_checksum;  // also the data file's name
    StoreTime last_modified;
    std::string storage_class;
    bool is_encrypted = false;
    std::map<std::string, std::string> user_metadata;
};

struct StorePersistedIndex {
    std::vector<BucketInfo> buckets;
    std::vector<ObjectMetadata> objects;
};

using ObjectId = std::tuple<std::string, std::string, std::string>;  // bucket, key, version id

struct ObjectStore {
    ObjectStoreConfig config;
    struct Buckets {
        std::shared_mutex lock;
        std::map<std::string, BucketInfo> map;
    };
    struct Objects {
        std::shared_mutex lock;
        std::map<ObjectId, ObjectMetadata> map;
    };
    std::shared_ptr<Buckets> buckets = std::make_shared<Buckets>();
    std::shared_ptr<Objects> objects = std::make_shared<Objects>();
    std::shared_ptr<std::mutex> save_lock = std::make_shared<std::mutex>();
};

ObjectStoreConfig object_store_new();
// Creates the data folder and its "buckets", "data" and "multipart"
// subfolders and loads the index.  Fails with the system's error of a
// folder, "Indeks penyimpanan objek tidak terbaca: {reason}" for an index
// that exists but does not read (it is left untouched), or "Kunci master
// enkripsi belum diatur" when encryption is on without a key.
Result<ObjectStore, std::string> object_store_open(ObjectStoreConfig config);
Result<BucketInfo, std::string> object_store_create_bucket(ObjectStore& store, std::string_view name);
std::vector<BucketInfo> object_store_list_buckets(ObjectStore& store);
Result<Unit, std::string> object_store_save_index(ObjectStore& store);

Result<ObjectMetadata, std::string> object_store_put(ObjectStore& store, std::string_view bucket,
                                                     std::string_view key, std::string_view content,
                                                     std::string_view content_type,
                                                     std::map<std::string, std::string> user_metadata);
// The newest live version and its content.
Result<std::pair<ObjectMetadata, std::string>, std::string> object_store_get(ObjectStore& store,
                                                                             std::string_view bucket,
                                                                             std::string_view key);
// http://127.0.0.1:9000/{bucket}/{key}?AWSAccessKeyId=..&Expires=..&Signature=..
// with an HMAC-SHA256 signature of "GET\n{bucket}\n{key}\n{access}\n{expires}".
std::string object_store_presign(const ObjectStore& store, std::string_view bucket, std::string_view key,
                                 std::string_view access_key_id, std::string_view secret_key, uint64_t lifetime_secs);

// The index file's text and its reader (index.cpp).
std::string store_index_to_json(const StorePersistedIndex& index);
Result<StorePersistedIndex, std::string> store_index_from_json(std::string_view text);
// RFC 3339 in UTC with 0, 3, 6 or 9 fraction digits.
std::string store_time_text(StoreTime t);
std::optional<StoreTime> store_time_parse(std::string_view text);

}  // namespace tarvo::db
