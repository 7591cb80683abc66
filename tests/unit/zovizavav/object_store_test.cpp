// The object store on a temporary folder; python3 reads the index and
// recomputes names, entity tags, signatures and sealed contents.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "db_fixture.hpp"
#include "zovizavav/object_store/object_store.hpp"

namespace tarvo::db {
namespace {

namespace fs = std::filesystem;
using testing_support::run_child;

// The name under which the store keeps the empty upload's data file. Its first 32 characters, in
// quotes, are that upload's entity tag. The python check below confirms that each data file is
// named by the SHA-256 of its bytes.
constexpr const char* kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The fixture works in a temporary folder, so each test starts with no store folder and no index.
class ObjectStoreTest : public testing::TempDirTest {
protected:
    // Points the store at the "store" subfolder. When sealed, it turns on encryption with a fixed
    // 32-byte master key, so every sealed open, and python later, uses the same key.
    ObjectStoreConfig config(bool sealed = false) {
        ObjectStoreConfig c = object_store_new();
        c.data_dir = path("store");
        if (sealed) {
            c.encryption_enabled = true;
            c.master_key = std::array<uint8_t, 32>{};
            // The key bytes run 1 through 32, so byte 0 is 1 and byte 31 is 32, and the key is not
            // all zero.
            for (size_t i = 0; i < 32; ++i) (*c.master_key)[i] = static_cast<uint8_t>(i + 1);
        }
        return c;
    }
    ObjectStore open(bool sealed = false) {
        auto s = object_store_open(config(sealed));
        // A failed open is only a non-fatal expectation carrying the store's message, and
        // execution still reaches release_value. Callers therefore rely on the open succeeding.
        EXPECT_TRUE(s.is_ok()) << s.error();
        return s.release_value();
    }
    // The index is read as raw text so layout and escaping can be compared byte for byte.
    std::string index_text() { return slurp(path("store/store_index.json")); }
    // python3's output for a script given its arguments; skips when python3 is missing.
    std::string python(const std::string& script, std::vector<std::string> args = {}) {
        // With -c the script runs inline, and the extra arguments appear in sys.argv from index 1.
        std::vector<std::string> argv{"python3", "-c", script};
        argv.insert(argv.end(), args.begin(), args.end());
        // Standard error is merged into the output, so a python traceback from a failed assert or
        // a missing module lands in the returned text and makes the equality checks fail visibly.
        testing_support::ChildRun r = run_child(argv, {.input_file = "", .cwd = "", .merge_stderr = true});
        // Exit status 127 is read as python3 not being found. The sentinel string lets each test
        // choose whether to skip or merely drop its python check.
        if (r.status == 127) return "python3-missing";
        return r.out;
    }
};

// A fresh store lays out its three subfolders but writes no index until something changes.
TEST_F(ObjectStoreTest, OpenCreatesTheFoldersAndNoIndex) {
    ObjectStore s = open();
    for (const char* sub : {"buckets", "data", "multipart"}) EXPECT_TRUE(fs::is_directory(path("store") + "/" + sub));
    EXPECT_FALSE(fs::exists(path("store/store_index.json")));
    EXPECT_TRUE(object_store_list_buckets(s).empty());
    // The default data folder comes from object_store_new alone, independent of any opened store.
    EXPECT_EQ(object_store_new().data_dir, "./tarvo_store_data");
}

TEST_F(ObjectStoreTest, BucketNameRules) {
    ObjectStore s = open();
    const std::string len = "Nama bucket harus antara 3 hingga 63 karakter";
    const std::string chars = "Nama bucket hanya boleh huruf kecil, angka, tanda hubung (-), dan titik (.)";
    struct Case {
        std::string name, error;
    };
    // Length is counted in bytes. The two-byte "é" fails the length rule, while three of them (six
    // bytes) pass length and then fail on characters. Names made only of dots, names that start
    // and end with a hyphen, and dotted-quad names are accepted.
    const Case cases[] = {
        {"ab", len},
        {std::string(64, 'a'), len},
        {"", len},
        {"\xc3\xa9", len},
        {"Ab_c", chars},
        {"a b", chars},
        {"abC", chars},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", chars},
        {"abc", ""},
        {std::string(63, 'z'), ""},
        {"...", ""},
        {"-a-", ""},
        {"192.168.0.1", ""},
    };
    for (const Case& c : cases) {
        auto r = object_store_create_bucket(s, c.name);
        // When a call that should fail succeeds instead, "ok" takes the place of the error so the
        // mismatch prints readably.
        if (c.error.empty()) EXPECT_TRUE(r.is_ok()) << c.name;
        else EXPECT_EQ(r.is_err() ? r.error() : "ok", c.error) << c.name;
    }
    auto first = object_store_create_bucket(s, "data-a");
    ASSERT_TRUE(first.is_ok());
    // A duplicate name fails with BucketAlreadyExists. The loop after it checks that the first
    // bucket's creation time was kept.
    auto again = object_store_create_bucket(s, "data-a");
    ASSERT_TRUE(again.is_err());
    EXPECT_EQ(again.error(), "Bucket 'data-a' sudah ada (BucketAlreadyExists)");
    for (const BucketInfo& b : object_store_list_buckets(s))
        if (b.name == "data-a") EXPECT_EQ(b.created_at, first.value().created_at);
    EXPECT_TRUE(fs::is_directory(path("store/buckets/data-a")));
}

TEST_F(ObjectStoreTest, FirstBucketWritesTheIndexLayout) {
    ObjectStore s = open();
    BucketInfo b = object_store_create_bucket(s, "data-a").release_value();
    // The first index write uses two-space indentation, keeps bucket fields in this order, and
    // applies the defaults Private, Suspended, null size and empty tags. created_at goes through
    // store_time_text so any fraction digits from the clock match.
    const std::string want = "{\n"
                             "  \"buckets\": [\n"
                             "    {\n"
                             "      \"name\": \"data-a\",\n"
                             "      \"created_at\": \"" + store_time_text(b.created_at) + "\",\n"
                             "      \"policy\": \"Private\",\n"
                             "      \"versioning\": \"Suspended\",\n"
                             "      \"max_size_bytes\": null,\n"
                             "      \"tags\": {}\n"
                             "    }\n"
                             "  ],\n"
                             "  \"objects\": []\n"
                             "}";
    EXPECT_EQ(index_text(), want);
    // python checks the same file independently: it must parse as JSON with keys in this order,
    // and max_size_bytes must read back as None.
    const std::string keys = python(
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "print(list(d), list(d['buckets'][0]), d['buckets'][0]['max_size_bytes'])",
        {path("store/store_index.json")});
    // The skip comes only after the C++ byte comparison has already run.
    if (keys == "python3-missing") GTEST_SKIP() << "python3 tidak terpasang";
    EXPECT_EQ(keys, "['buckets', 'objects'] ['name', 'created_at', 'policy', 'versioning', 'max_size_bytes', "
                    "'tags'] None\n");
}

TEST_F(ObjectStoreTest, UploadsShareDataFilesByContent) {
    ObjectStore s = open();
    object_store_create_bucket(s, "satu").value();
    object_store_create_bucket(s, "dua").value();
    // The empty body gets the first 32 hex characters of its content hash, quoted, as its entity
    // tag. Its version id is the text "null" because this bucket is not versioned.
    auto empty = object_store_put(s, "satu", "kosong", "", "text/plain", {{"a", "b"}});
    ASSERT_TRUE(empty.is_ok()) << empty.error();
    EXPECT_EQ(empty.value().etag, "\"e3b0c44298fc1c149afbf4c8996fb924\"");
    EXPECT_EQ(empty.value().version_id, "null");
    EXPECT_TRUE(fs::exists(path("store/data/") + kEmptySha));
    EXPECT_EQ(fs::file_size(path("store/data/") + kEmptySha), 0u);
    auto got = object_store_get(s, "satu", "kosong");
    ASSERT_TRUE(got.is_ok());
    EXPECT_EQ(got.value().second, "");

    // "isi" is uploaded three times across two buckets, yet the data folder ends with two files
    // (empty and "isi"), and rewriting key "k" replaces its entry rather than adding one.
    const auto first = object_store_put(s, "satu", "k", "isi", "text/plain", {}).release_value();
    const auto second = object_store_put(s, "satu", "k", "isi", "text/plain", {}).release_value();
    object_store_put(s, "dua", "lain", "isi", "text/plain", {}).value();
    EXPECT_GE(second.last_modified, first.last_modified);
    size_t files = 0;
    // is_regular_file yields a bool, which adds as 0 or 1.
    for (const auto& e : fs::directory_iterator(path("store/data"))) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
    size_t entries = 0;
    // This counts by key across all buckets; "lain" in "dua" never matches.
    for (const auto& [id, o] : s.objects->map) entries += o.key == "k";
    EXPECT_EQ(entries, 1u);

    auto nobucket = object_store_put(s, "nope", "k", "x", "t", {});
    ASSERT_TRUE(nobucket.is_err());
    EXPECT_EQ(nobucket.error(), "NoSuchBucket: Bucket 'nope' tidak ditemukan");
    // A get from the missing bucket "x" reports NoSuchKey with "bucket/key", not NoSuchBucket.
    auto nokey = object_store_get(s, "x", "y");
    ASSERT_TRUE(nokey.is_err());
    EXPECT_EQ(nokey.error(), "NoSuchKey: Objek 'x/y' tidak ditemukan");

    // For every index entry python rereads the data file, rehashes it, and asserts that the file
    // name equals the hash and the entity tag equals its first 32 hex characters in quotes. It
    // then prints the entry count, 3.
    const std::string check = python(
        "import hashlib,json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "for o in d['objects']:\n"
        "    b=open(sys.argv[2]+'/'+o['sha256_checksum'],'rb').read()\n"
        "    h=hashlib.sha256(b).hexdigest()\n"
        "    assert h==o['sha256_checksum'] and o['etag']=='\"'+h[:32]+'\"', o\n"
        "print(len(d['objects']))",
        {path("store/store_index.json"), path("store/data")});
    // Without python only this check is dropped; the rest of the test still runs.
    if (check != "python3-missing") EXPECT_EQ(check, "3\n");

    // Reopened, the store reads back what it wrote.
    ObjectStore again = open();
    EXPECT_EQ(again.objects->map.size(), 3u);
    EXPECT_EQ(object_store_get(again, "dua", "lain").value().second, "isi");
    // Removing the data file leaves its index entry in place, so get passes on the filesystem's
    // own error text.
    fs::remove(path("store/data/") + kEmptySha);
    auto lost = object_store_get(again, "satu", "kosong");
    ASSERT_TRUE(lost.is_err());
    EXPECT_EQ(lost.error(), "No such file or directory");
}

TEST_F(ObjectStoreTest, VersioningKeepsEveryUploadAndServesTheNewest) {
    fs::create_directories(path("store"));
    // The hand-written index lists objects first, repeats tag key "t", carries an unknown "extra"
    // field and omits max_size_bytes, and the open accepts all of these. With versioning Enabled,
    // each put adds a version with a 36-character id, and only the newest is latest.
    spit(path("store/store_index.json"),
         R"({"objects": [], "buckets": [{"name": "ver", "created_at": "2026-12-15T17:41:01.250+07:00",
            "policy": "PublicRead", "versioning": "Enabled", "tags": {"t": "1", "t": "2"}, "extra": [1]}]})");
    ObjectStore s = open();
    for (const char* body : {"v1", "v2", "v3"}) object_store_put(s, "ver", "k", body, "text/plain", {}).value();
    ASSERT_EQ(s.objects->map.size(), 3u);
    int latest = 0;
    for (const auto& [id, o] : s.objects->map) {
        EXPECT_EQ(o.version_id.size(), 36u);
        latest += o.is_latest;
    }
    EXPECT_EQ(latest, 1);
    EXPECT_EQ(object_store_get(s, "ver", "k").value().second, "v3");

    const BucketInfo b = object_store_list_buckets(s).at(0);
    // The +07:00 creation time is kept as UTC: 17:41 minus 7 hours gives 10:41Z, with .250
    // preserved. The later "t" wins with "2". The missing size reads as empty and is written as
    // null once the puts rewrite the index.
    EXPECT_EQ(store_time_text(b.created_at), "2026-12-15T10:41:01.250Z");
    EXPECT_EQ(b.policy, BucketPolicy::PublicRead);
    EXPECT_EQ(b.tags.at("t"), "2");
    EXPECT_FALSE(b.max_size_bytes);
    EXPECT_NE(index_text().find("\"max_size_bytes\": null"), std::string::npos);
}

TEST_F(ObjectStoreTest, AnUnreadableIndexRefusesTheOpenAndStaysAsItWas) {
    fs::create_directories(path("store"));
    // The cases are truncated JSON, missing objects, a repeated top-level key, a repeated bucket
    // field, a wrong-case policy and an unparseable time. Each must fail with the unreadable-index
    // prefix and leave the file byte for byte unchanged.
    const std::string bad[] = {
        "{",
        R"({"buckets": []})",
        R"({"buckets": [], "objects": [], "buckets": []})",
        R"({"buckets": [{"name": "a", "name": "b", "created_at": "2026-01-01T00:00:00Z", "policy": "Private",
            "versioning": "Suspended", "tags": {}}], "objects": []})",
        R"({"buckets": [{"name": "abc", "created_at": "2026-01-01T00:00:00Z", "policy": "private",
            "versioning": "Suspended", "tags": {}}], "objects": []})",
        R"({"buckets": [{"name": "abc", "created_at": "kemarin", "policy": "Private",
            "versioning": "Suspended", "tags": {}}], "objects": []})",
    };
    for (const std::string& text : bad) {
        spit(path("store/store_index.json"), text);
        auto s = object_store_open(config());
        ASSERT_TRUE(s.is_err()) << text;
        EXPECT_EQ(s.error().rfind("Indeks penyimpanan objek tidak terbaca: ", 0), 0u) << s.error();
        EXPECT_EQ(index_text(), text);
    }
}

TEST_F(ObjectStoreTest, AnObjectOfAnUnlistedBucketIsKept) {
    fs::create_directories(path("store"));
    spit(path("store/store_index.json"),
         R"({"buckets": [], "objects": [{"bucket": "hilang", "key": "k", "version_id": "null", "is_latest": true,
            "is_delete_marker": false, "size_bytes": 1, "etag": "\"x\"", "content_type": "t",
            "sha256_checksum": "ab", "last_modified": "2026-12-15T17:41:01.987654300Z",
            "storage_class": "STANDARD", "is_encrypted": false, "user_metadata": {}}]})");
    ObjectStore s = open();
    // Creating a bucket rewrites the index, and the entry for the unlisted bucket "hilang" must
    // survive with its nine-digit time and its escaped quoted entity tag.
    object_store_create_bucket(s, "baru").value();
    const std::string text = index_text();
    EXPECT_NE(text.find("\"bucket\": \"hilang\""), std::string::npos);
    EXPECT_NE(text.find("\"last_modified\": \"2026-12-15T17:41:01.987654300Z\""), std::string::npos);
    EXPECT_NE(text.find("\"etag\": \"\\\"x\\\"\""), std::string::npos);
}

TEST_F(ObjectStoreTest, TimestampsUseThreeSixOrNineFractionDigits) {
    using namespace std::chrono;
    const StoreTime base = StoreTime(sys_days(year(2026) / 12 / 15) + hours(17) + minutes(41) + seconds(1));
    // The text uses the shortest of 0, 3, 6 or 9 fraction digits that shows the value exactly: 250
    // ms gives .250, 987654 µs gives .987654, and 987654300 ns needs all nine.
    EXPECT_EQ(store_time_text(base), "2026-12-15T17:41:01Z");
    EXPECT_EQ(store_time_text(base + milliseconds(250)), "2026-12-15T17:41:01.250Z");
    EXPECT_EQ(store_time_text(base + microseconds(987654)), "2026-12-15T17:41:01.987654Z");
    EXPECT_EQ(store_time_text(base + nanoseconds(987654300)), "2026-12-15T17:41:01.987654300Z");
    EXPECT_EQ(store_time_parse("2026-12-15T17:41:01.987654300Z"), base + nanoseconds(987654300));
    // Offsets are applied when parsing, so 00:41 at +07:00 is 17:41Z the day before. An impossible
    // date, or a time with no zone, gives an empty result.
    EXPECT_EQ(store_time_parse("2026-12-16T00:41:01+07:00"), base);
    EXPECT_FALSE(store_time_parse("2026-02-30T00:00:00Z"));
    EXPECT_FALSE(store_time_parse("2026-12-15T17:41:01"));
}

TEST_F(ObjectStoreTest, SignedUrlsAreHmacSigned) {
    ObjectStore s = open();
    // This is taken before presigning, so the expiry must fall within before+60 and before+61,
    // which allows one clock tick.
    const int64_t before = duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string url = object_store_presign(s, "b", "k", "AK", "s", 60);
    const std::string prefix = "http://127.0.0.1:9000/b/k?AWSAccessKeyId=AK&Expires=";
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    // "&Signature=" is 11 characters long, hence sig_at + 11 and the 11 in the length check below.
    const size_t sig_at = url.find("&Signature=");
    const std::string expires = url.substr(prefix.size(), sig_at - prefix.size());
    EXPECT_GE(std::stoll(expires), before + 60);
    EXPECT_LE(std::stoll(expires), before + 61);
    // The signature is the hex HMAC-SHA256 keyed by the secret over "GET\nbucket\nkey\naccess
    // key\nexpiry".
    const std::string sig = python(
        "import hmac,hashlib,sys\n"
        "print(hmac.new(b's', ('GET\\nb\\nk\\nAK\\n'+sys.argv[1]).encode(), hashlib.sha256).hexdigest())",
        {expires});
    if (sig == "python3-missing") GTEST_SKIP() << "python3 tidak terpasang";
    EXPECT_EQ(url.substr(sig_at + 11) + "\n", sig);
    // Even an empty secret and a zero lifetime give 64 hex signature characters. This assumes the
    // new expiry has as many digits as the first one.
    EXPECT_EQ(object_store_presign(s, "b", "k", "AK", "", 0).size(), prefix.size() + expires.size() + 11 + 64);
}

TEST_F(ObjectStoreTest, SealedDataFilesOpenWithTheKey) {
    // Encryption enabled with no master key refuses the open.
    auto refused = object_store_open([&] {
        ObjectStoreConfig c = config(true);
        c.master_key.reset();
        return c;
    }());
    ASSERT_TRUE(refused.is_err());
    EXPECT_EQ(refused.error(), "Kunci master enkripsi belum diatur");

    ObjectStore s = open(true);
    object_store_create_bucket(s, "rahasia").value();
    const std::string content = "isi rahasia yang panjang";
    auto meta = object_store_put(s, "rahasia", "k", content, "text/plain", {}).release_value();
    EXPECT_TRUE(meta.is_encrypted);
    const std::string file = path("store/data/") + meta.sha256_checksum;
    // A sealed file is 28 bytes longer than its content. python reads the first 12 as the AES-GCM
    // nonce and passes the rest, which holds the tag, to decrypt; an empty body therefore leaves
    // exactly 28 bytes.
    EXPECT_EQ(fs::file_size(file), content.size() + 28);
    EXPECT_EQ(object_store_get(s, "rahasia", "k").value().second, content);
    auto empty = object_store_put(s, "rahasia", "kosong", "", "text/plain", {}).release_value();
    EXPECT_EQ(fs::file_size(path("store/data/") + empty.sha256_checksum), 28u);

    // A plain store cannot read the sealed file.
    ObjectStore plain = open(false);
    // The index marks the entry as encrypted, so a keyless store fails with its own message
    // instead of returning ciphertext.
    auto nokey = object_store_get(plain, "rahasia", "k");
    ASSERT_TRUE(nokey.is_err());
    EXPECT_EQ(nokey.error(), "Dekripsi gagal: kunci master tidak ada");
    // An upload of the same content records the file's real layout.
    auto same = object_store_put(plain, "rahasia", "lagi", content, "text/plain", {}).release_value();
    EXPECT_TRUE(same.is_encrypted);

    // A tampered file is refused.
    std::string bytes = slurp(file);
    // Flipping one bit past the 12-byte nonce must fail authentication. The bit is restored
    // afterwards so python can decrypt the file.
    bytes[14] ^= 1;
    spit(file, bytes);
    auto tampered = object_store_get(s, "rahasia", "k");
    ASSERT_TRUE(tampered.is_err());
    EXPECT_EQ(tampered.error().rfind("Dekripsi gagal: ", 0), 0u);
    bytes[14] ^= 1;
    spit(file, bytes);

    std::string key_hex;
    const auto keyed = config(true);
    // The key becomes 64 lowercase hex characters for bytes.fromhex.
    for (uint8_t b : *keyed.master_key) key_hex += fmt::format("{:02x}", b);
    const std::string opened = python(
        "import sys\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "print(AESGCM(bytes.fromhex(sys.argv[2])).decrypt(b[:12], b[12:], None).decode())",
        {file, key_hex});
    // Because standard error is merged, a missing cryptography module shows up as a
    // ModuleNotFoundError traceback, which skips the test.
    if (opened == "python3-missing" || opened.find("ModuleNotFoundError") != std::string::npos)
        GTEST_SKIP() << "python3-cryptography tidak terpasang";
    EXPECT_EQ(opened, content + "\n");
}

}  // namespace
}  // namespace tarvo::db
