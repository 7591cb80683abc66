// Opening, buckets, uploads, downloads and signed URLs.  Data files and the
// index are written under a temporary name in their own folder and only then
// given their name, so a name never holds half a file; a data file is linked
// into place only while its name is still free.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>

#include "base/file_io.hpp"
#include "base/uuid.hpp"
#include "kripto/pure_crypto.hpp"
#include "zovizavav/object_store/object_store.hpp"

namespace tarvo::db {

namespace {

namespace fs = std::filesystem;

// The index sits directly in data_dir, the same folder save_index writes its temporary file in, so
// the rename that replaces it stays within one folder.
constexpr const char* kIndexFile = "store_index.json";
// A sealed file is the 12-byte nonce, then the ciphertext (as long as the content), then the
// 16-byte tag; seal writes this order, and unseal and data_file_is_sealed rely on it.
constexpr uint64_t kNonceBytes = 12, kTagBytes = 16;
// The cipher's own limit on one content.
constexpr uint64_t kMaxSealedContent = uint64_t{1} << 36;

// Cast to nanoseconds to match StoreTime, so created_at and last_modified keep the clock's full
// resolution until store_time_text prints them.
StoreTime store_now() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

// An empty name yields the subfolder itself: path_in(s, "data", sha) gives
// "{data_dir}/data/{sha}", while path_in(s, kIndexFile) gives the index path.
std::string path_in(const ObjectStore& s, std::string_view sub, std::string_view name = {}) {
    fs::path p = fs::path(s.config.data_dir) / sub;
    if (!name.empty()) p /= name;
    return p.string();
}

// A fresh file in `dir` holding `bytes`; its path, or the system's error.
Result<std::string, std::string> write_temporary(const std::string& dir, std::string_view bytes) {
    // mkstemp fills in the trailing XXXXXX in place and creates the file exclusively, so tmpl
    // becomes the returned path; the leading dot keeps it apart from the hex data names.
    std::string tmpl = (fs::path(dir) / ".tmp-XXXXXX").string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return Err(os_error_text(errno));
    size_t done = 0;
    // Writes may be partial, so the loop advances by what each call took; EINTR retries, and a
    // zero return counts as EIO so the loop cannot spin forever.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(tmpl.c_str());
            return Err(os_error_text(err));
        }
        done += static_cast<size_t>(n);
    }
    // The bytes reach disk before any caller links or renames a real name onto the file; on any
    // failure the temporary is removed.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return Err(os_error_text(err));
    }
    return tmpl;
}

// create_directories also succeeds when the folder already exists, so reopening an existing store
// passes this step.
Result<Unit, std::string> make_folder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return Err(ec.message());
    return Unit{};
}

// A missing index means an empty store. Otherwise the parsed buckets and versions are merged under
// both locks, buckets first; an entry with the same bucket name or ObjectId replaces the one
// already in the map. A read or parse error returns before the maps are touched.
Result<Unit, std::string> object_store_load_index(ObjectStore& store) {
    const std::string path = path_in(store, kIndexFile);
    struct stat st;
    // Only a missing file ends here; any other lstat outcome still goes on to the read, which
    // reports its own error.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return Unit{};
    std::string text;
    int err = 0;
    if (!read_file_bytes(path, text, err)) return Err(os_error_text(err));
    auto index = store_index_from_json(text);
    if (index.is_err()) return Err(index.release_error());
    std::unique_lock buckets(store.buckets->lock);
    std::unique_lock objects(store.objects->lock);
    for (BucketInfo& b : index.value().buckets) store.buckets->map.insert_or_assign(b.name, std::move(b));
    for (ObjectMetadata& o : index.value().objects) {
        ObjectId id{o.bucket, o.key, o.version_id};
        store.objects->map.insert_or_assign(std::move(id), std::move(o));
    }
    return Unit{};
}

// Only lowercase ASCII letters, digits, '-' and '.'; e.g. "My_Bucket" fails on 'M' and '_'.
bool bucket_char_allowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The data file's layout as it lies on disk: a sealed file is 28 bytes
// longer than its content.  None when the length fits neither.
std::optional<bool> data_file_is_sealed(const std::string& path, uint64_t content_size) {
    // Decides by size alone: for 100-byte content a 100-byte file is plain and a 128-byte file
    // sealed; empty content gives 0 or 28. A stat failure or any other size gives none.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size == content_size) return false;
    if (size == content_size + kNonceBytes + kTagBytes) return true;
    return std::nullopt;
}

// A fresh random nonce per call makes two seals of the same content differ. The output is content
// size + 28 bytes. master_key is present whenever encryption is on, since object_store_open
// refuses that setting without a key.
Result<std::string, std::string> seal(const ObjectStore& store, std::string_view plain) {
    if (plain.size() > kMaxSealedContent) return Err(std::string("Enkripsi gagal: galat AEAD"));
    kripto::Nonce12 nonce{};
    kripto::Bytes random = kripto::random_bytes(nonce.size());
    std::copy(random.begin(), random.end(), nonce.begin());
    auto sealed = kripto::aes256_gcm_encrypt(*store.config.master_key, nonce, kripto::as_bytes(plain));
    if (!sealed) return Err(std::string("Enkripsi gagal: galat AEAD"));
    std::string out(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    out.append(reinterpret_cast<const char*>(sealed->ciphertext.data()), sealed->ciphertext.size());
    out.append(reinterpret_cast<const char*>(sealed->tag.data()), sealed->tag.size());
    return out;
}

// Reverses seal: the nonce is the first 12 bytes, the tag the last 16, the ciphertext what lies
// between. A missing key, a file under 28 bytes or a failed tag check gives an error rather than
// plaintext.
Result<std::string, std::string> unseal(const ObjectStore& store, std::string_view file) {
    if (!store.config.master_key) return Err(std::string("Dekripsi gagal: kunci master tidak ada"));
    if (file.size() < kNonceBytes + kTagBytes) return Err(std::string("Dekripsi gagal: galat AEAD"));
    kripto::Nonce12 nonce{};
    kripto::Tag16 tag{};
    std::copy(file.begin(), file.begin() + kNonceBytes, nonce.begin());
    std::copy(file.end() - kTagBytes, file.end(), tag.begin());
    auto plain = kripto::aes256_gcm_decrypt(*store.config.master_key, nonce,
                                            kripto::as_bytes(file.substr(kNonceBytes, file.size() - 28)), tag);
    if (!plain) return Err(std::string("Dekripsi gagal: galat AEAD"));
    return std::string(plain->begin(), plain->end());
}

// Writes the content's data file unless its name is taken; whether the file
// under the name is sealed.
Result<bool, std::string> ensure_data_file(const ObjectStore& store, const std::string& path, std::string_view content) {
    // A file already under the content's SHA-256 name holds this content, so it is reused. Its
    // sealed state is read from its length, falling back to the current setting when the length
    // fits neither layout.
    if (path_exists(path)) {
        if (std::optional<bool> sealed = data_file_is_sealed(path, content.size())) return *sealed;
        return store.config.encryption_enabled;
    }
    std::string bytes;
    // With encryption off, nothing is sealed and the content itself is written.
    if (store.config.encryption_enabled) bytes = TRY(seal(store, content));
    const std::string tmp = TRY(write_temporary(path_in(store, "data"), store.config.encryption_enabled ? bytes : content));
    // link() refuses a taken name: a concurrent upload's whole file stays.
    const bool linked = ::link(tmp.c_str(), path.c_str()) == 0;
    // errno is captured before unlink can overwrite it; the temporary name goes either way, since
    // on success the data name already points at the same file.
    const int err = errno;
    ::unlink(tmp.c_str());
    if (linked) return store.config.encryption_enabled;
    if (err != EEXIST) return Err(os_error_text(err));
    // EEXIST means another upload of the same content linked first; its file is kept and its
    // layout read back from its length.
    return data_file_is_sealed(path, content.size()).value_or(store.config.encryption_enabled);
}

}  // namespace

// Defaults: the folder "./tarvo_store_data", storage class STANDARD, encryption off and no key.
ObjectStoreConfig object_store_new() { return ObjectStoreConfig{}; }

// The key check comes before anything touches disk; then the folders are created, then the index
// is loaded. Only load errors get the index prefix, so they stay distinguishable from folder
// errors.
Result<ObjectStore, std::string> object_store_open(ObjectStoreConfig config) {
    if (config.encryption_enabled && !config.master_key) return Err(std::string("Kunci master enkripsi belum diatur"));
    ObjectStore store;
    store.config = std::move(config);
    TRY(make_folder(store.config.data_dir));
    for (const char* sub : {"buckets", "data", "multipart"}) TRY(make_folder(path_in(store, sub)));
    auto loaded = object_store_load_index(store);
    if (loaded.is_err()) return Err("Indeks penyimpanan objek tidak terbaca: " + loaded.error());
    return store;
}

Result<BucketInfo, std::string> object_store_create_bucket(ObjectStore& store, std::string_view name) {
    // Length is checked before the characters, e.g. "ab" fails on length even though its
    // characters are allowed.
    if (name.size() < 3 || name.size() > 63) return Err(std::string("Nama bucket harus antara 3 hingga 63 karakter"));
    for (char c : name)
        if (!bucket_char_allowed(c))
            return Err(std::string("Nama bucket hanya boleh huruf kecil, angka, tanda hubung (-), dan titik (.)"));
    BucketInfo info;
    {
        // One exclusive lock spans the existence check, the folder creation and the insert, so two
        // creators of one name cannot both succeed.
        std::unique_lock lock(store.buckets->lock);
        if (store.buckets->map.count(std::string(name)))
            return Err(fmt::format("Bucket '{}' sudah ada (BucketAlreadyExists)", name));
        info.name = std::string(name);
        info.created_at = store_now();
        // If the folder cannot be made, the early return leaves the bucket unrecorded.
        TRY(make_folder(path_in(store, "buckets", name)));
        store.buckets->map.emplace(info.name, info);
    }
    (void)object_store_save_index(store);
    return info;
}

// Copies come out sorted by name, the map's order.
std::vector<BucketInfo> object_store_list_buckets(ObjectStore& store) {
    std::shared_lock lock(store.buckets->lock);
    std::vector<BucketInfo> out;
    out.reserve(store.buckets->map.size());
    for (const auto& [name, b] : store.buckets->map) out.push_back(b);
    return out;
}

Result<Unit, std::string> object_store_save_index(ObjectStore& store) {
    // save_lock serialises whole saves so renames cannot interleave. The snapshot is copied under
    // shared locks in bucket-then-object order, and those locks are released before the file is
    // written.
    std::lock_guard serial(*store.save_lock);
    StorePersistedIndex index;
    {
        std::shared_lock buckets(store.buckets->lock);
        std::shared_lock objects(store.objects->lock);
        for (const auto& [name, b] : store.buckets->map) index.buckets.push_back(b);
        for (const auto& [id, o] : store.objects->map) index.objects.push_back(o);
    }
    const std::string tmp = TRY(write_temporary(store.config.data_dir, store_index_to_json(index)));
    // rename swaps the index in one step, so a reader sees either the old file or the new one.
    if (::rename(tmp.c_str(), path_in(store, kIndexFile).c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return Err(os_error_text(err));
    }
    return Unit{};
}

Result<ObjectMetadata, std::string> object_store_put(ObjectStore& store, std::string_view bucket,
                                                     std::string_view key, std::string_view content,
                                                     std::string_view content_type,
                                                     std::map<std::string, std::string> user_metadata) {
    // Flow: read the bucket's versioning, write or reuse the data file, build the metadata, demote
    // and insert under the objects lock, then save. With versioning off the id is "null", so a
    // second upload of the key replaces the earlier null entry.
    bool versioned = false;
    {
        std::shared_lock lock(store.buckets->lock);
        auto it = store.buckets->map.find(std::string(bucket));
        if (it == store.buckets->map.end()) return Err(fmt::format("NoSuchBucket: Bucket '{}' tidak ditemukan", bucket));
        versioned = it->second.versioning == VersioningStatus::Enabled;
    }
    const std::string sha = kripto::pure_sha256_hex(content);
    const bool sealed = TRY(ensure_data_file(store, path_in(store, "data", sha), content));

    ObjectMetadata meta;
    meta.bucket = std::string(bucket);
    meta.key = std::string(key);
    meta.version_id = versioned ? uuid_v4() : "null";
    meta.size_bytes = content.size();
    // The ETag is the first 32 of the 64 hex digits, in double quotes: 34 characters in all.
    meta.etag = "\"" + sha.substr(0, 32) + "\"";
    meta.content_type = std::string(content_type);
    meta.sha256_checksum = sha;
    meta.storage_class = store.config.storage_class;
    meta.is_encrypted = sealed;
    meta.user_metadata = std::move(user_metadata);
    {
        std::unique_lock lock(store.objects->lock);
        // Every stored version of this key stops being latest; after the insert, only the new
        // entry is latest for the key.
        for (auto& [id, o] : store.objects->map)
            if (o.bucket == bucket && o.key == key) o.is_latest = false;
        // The timestamp is taken while the exclusive lock is held, so it follows the order in
        // which uploads reach the map.
        meta.last_modified = store_now();
        store.objects->map.insert_or_assign(ObjectId{meta.bucket, meta.key, meta.version_id}, meta);
    }
    (void)object_store_save_index(store);
    return meta;
}

Result<std::pair<ObjectMetadata, std::string>, std::string> object_store_get(ObjectStore& store,
                                                                             std::string_view bucket,
                                                                             std::string_view key) {
    // Scans the whole map for the first entry of the key that is latest and not a delete marker.
    // The data file named by its checksum is read, and unsealed only when that version was stored
    // sealed.
    std::optional<ObjectMetadata> meta;
    {
        std::shared_lock lock(store.objects->lock);
        for (const auto& [id, o] : store.objects->map)
            if (o.bucket == bucket && o.key == key && o.is_latest && !o.is_delete_marker) {
                meta = o;
                break;
            }
    }
    if (!meta) return Err(fmt::format("NoSuchKey: Objek '{}/{}' tidak ditemukan", bucket, key));
    std::string bytes;
    int err = 0;
    if (!read_file_bytes(path_in(store, "data", meta->sha256_checksum), bytes, err)) return Err(os_error_text(err));
    if (meta->is_encrypted) bytes = TRY(unseal(store, bytes));
    return std::pair<ObjectMetadata, std::string>{std::move(*meta), std::move(bytes)};
}

// The store argument is unused, and the link always names the same local host and port. Expires is
// Unix seconds now plus the lifetime, e.g. 1000 + 3600 = 4600. The signature is the lowercase hex
// HMAC-SHA256 of the newline-joined fields, keyed with the secret.
std::string object_store_presign(const ObjectStore&, std::string_view bucket, std::string_view key,
                                 std::string_view access_key_id, std::string_view secret_key, uint64_t lifetime_secs) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const int64_t expires = now + static_cast<int64_t>(lifetime_secs);
    const std::string to_sign = fmt::format("GET\n{}\n{}\n{}\n{}", bucket, key, access_key_id, expires);
    const auto mac = kripto::hmac_sha256(kripto::as_bytes(secret_key), kripto::as_bytes(to_sign));
    return fmt::format("http://127.0.0.1:9000/{}/{}?AWSAccessKeyId={}&Expires={}&Signature={}", bucket, key,
                       access_key_id, expires, kripto::hex_encode_lower(mac));
}

}  // namespace tarvo::db
