// The store is opened per run with the defaults of the object store and the
// chosen data folder; its configuration keeps data files unsealed, so the
// status screen says so.  Presign keys are settings of the installation
// (TARVO_STORE_ACCESS_KEY, TARVO_STORE_SECRET_KEY); the secret is never shown.
#include "cli/commands/store.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cstdlib>

#include "base/colour.hpp"
#include "cli/commands/framed_screen.hpp"
#include "cli/solutions/status_screen.hpp"
#include "base/file_io.hpp"
#include "zovizavav/object_store/object_store.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::ValueType;

// Option shared by every subcommand that opens the store (all but `status`); when the user gives
// none, the folder "./tarvo_store_data" is used, relative to the working folder.
constexpr ArgSpec kStoreData{"data", ArgKind::Option, 'd', "DATA", false, args::default_text("./tarvo_store_data"),
                        ValueType::Path};
// Bucket and object key are required positionals shared by `unggah`, `unduh` and `presign`, so in
// each of them the bucket comes first and the key second.
constexpr ArgSpec kStoreBucket{"bucket", ArgKind::Positional, 0, "BUCKET", true, {}, ValueType::Text};
constexpr ArgSpec kStoreKey{"key", ArgKind::Positional, 0, "OBJECT_KEY", true, {}, ValueType::Text};

// `buat-bucket` takes the new bucket's name as its own positional, read back under the id "nama"
// in cli_store_args_from_matches.
constexpr ArgSpec kBuatArgs[] = {{"nama", ArgKind::Positional, 0, "NAMA_BUCKET", true, {}, ValueType::Text}, kStoreData};
constexpr ArgSpec kDaftarArgs[] = {kStoreData};
constexpr ArgSpec kUnggahArgs[] = {kStoreBucket, kStoreKey,
                                   {"berkas", ArgKind::Positional, 0, "BERKAS_SUMBER", true, {}, ValueType::Path},
                                   kStoreData};
constexpr ArgSpec kUnduhArgs[] = {kStoreBucket, kStoreKey,
                                  {"tujuan", ArgKind::Positional, 0, "BERKAS_TUJUAN", true, {}, ValueType::Path},
                                  kStoreData};
// The TTL is in seconds; its default of 3600 matches both StorePresign's member default and the
// starting value set in cli_store_args_from_matches.
constexpr ArgSpec kPresignArgs[] = {kStoreBucket, kStoreKey,
                                    {"ttl", ArgKind::Option, 't', "TTL", false, args::default_unsigned(3600),
                                     ValueType::U64},
                                    kStoreData};

// Each entry pairs a subcommand name with its description and argument list; `status` has no
// arguments because it never opens the store.
constexpr args::CommandSpec kStoreCommands[] = {
    {"buat-bucket", "Membuat bucket baru", kBuatArgs},
    {"daftar-bucket", "Menampilkan daftar bucket", kDaftarArgs},
    {"unggah", "Mengunggah berkas ke dalam bucket", kUnggahArgs},
    {"unduh", "Mengunduh objek dari bucket ke berkas lokal", kUnduhArgs},
    {"presign", "Buat URL Presigned GET dengan otentikasi HMAC-SHA256", kPresignArgs},
    {"status", "Status infrastruktur Object Storage"},
};

constexpr TextStyle kStoreGood{Colour::BrightGreen, true};
constexpr TextStyle kStoreName{Colour::BrightWhite, true};
constexpr TextStyle kStoreUrl{Colour::BrightYellow};

// Fixed text for the status screen, printed as it stands; nothing here is read from the store or
// its configuration.
constexpr StatusRow kStoreStatusRows[] = {
    {"  API Compatibility      : ", "100% Amazon S3 & MinIO REST"},
    {"  Content-Addressable    : ", "AKTIF (SHA-256 CAS Deduplikasi)"},
    {"  Server-Side Encryption : ", "NONAKTIF (berkas data tidak dienkripsi)"},
    {"  Multipart Engine       : ", "AKTIF (High-Throughput Parallel Parts)"},
    {"  Presigned URL SigV4    : ", "AKTIF (HMAC-SHA256 Token Auth)"},
};


// A new store is built on each run: the object store's default configuration with only the data
// folder replaced. On failure the error line is printed here and nothing is returned, so each
// caller only has to return 1.
std::optional<db::ObjectStore> open_store(const std::string& data, std::FILE* out, std::FILE* err) {
    db::ObjectStoreConfig config = db::object_store_new();
    config.data_dir = data;
    auto store = db::object_store_open(std::move(config));
    if (store.is_err()) {
        failure_line(out, err, "Gagal inisialisasi TarvoStore: ", store.error());
        return std::nullopt;
    }
    return store.release_value();
}

// The region in the success message is fixed text; the bucket name printed is the one the store
// returns.
int run_store(const StoreBuatBucket& c, std::FILE* out, std::FILE* err) {
    auto store = open_store(c.data, out, err);
    if (!store) return 1;
    auto bucket = db::object_store_create_bucket(*store, c.nama);
    if (bucket.is_err()) return failure_line(out, err, "Gagal membuat bucket: ", bucket.error());
    fmt::print(out, "{}\n",
               paint_for(out, fmt::format("✅ Bucket S3 '{}' berhasil dibuat (Region: id-central-1)", bucket.value().name),
                         kStoreGood));
    return 0;
}

// Lists every bucket with its creation time and versioning status; an empty store still prints the
// screen frame with a placeholder line.
int run_store(const StoreDaftarBucket& c, std::FILE* out, std::FILE* err) {
    auto store = open_store(c.data, out, err);
    if (!store) return 1;
    print_screen_head(out, "  🪣 DAFTAR BUCKET TARVOSTORE (S3 / MINIO COMPATIBLE)");
    const std::vector<db::BucketInfo> buckets = db::object_store_list_buckets(*store);
    if (buckets.empty()) fmt::print(out, "  (Belum ada bucket yang dibuat)\n");
    // The creation time is floored to whole seconds so the chrono format prints no fractional
    // part; it is labelled UTC.
    for (const db::BucketInfo& b : buckets)
        fmt::print(out, "  📦 {} | Dibuat: {:%Y-%m-%d %H:%M:%S} UTC | Status: {}\n", paint_for(out, b.name, kStoreName),
                   std::chrono::floor<std::chrono::seconds>(b.created_at), db::versioning_status_name(b.versioning));
    print_screen_foot(out);
    return 0;
}

// The whole source file is read into memory and stored with a fixed content type of
// application/octet-stream and no extra metadata.
int run_store(const StoreUnggah& c, std::FILE* out, std::FILE* err) {
    auto store = open_store(c.data, out, err);
    if (!store) return 1;
    std::string content;
    int e = 0;
    if (!read_file_bytes(c.berkas, content, e)) return failure_line(out, err, "Gagal membaca berkas sumber: ", os_error_text(e));
    auto meta = db::object_store_put(*store, c.bucket, c.key, content, "application/octet-stream", {});
    if (meta.is_err()) return failure_line(out, err, "Gagal mengunggah objek: ", meta.error());
    fmt::print(out, "{}\n",
               paint_for(out,
                         fmt::format("✅ Objek '{}/{}' ({} bytes) berhasil diunggah! ETag: {}", c.bucket, c.key,
                                     meta.value().size_bytes, meta.value().etag),
                         kStoreGood));
    return 0;
}

// The get result is a pair whose second element holds the object's bytes, and those bytes are
// written to the target path as they are.
int run_store(const StoreUnduh& c, std::FILE* out, std::FILE* err) {
    auto store = open_store(c.data, out, err);
    if (!store) return 1;
    auto got = db::object_store_get(*store, c.bucket, c.key);
    if (got.is_err()) return failure_line(out, err, "Gagal mengunduh objek: ", got.error());
    const std::string& bytes = got.value().second;
    int e = 0;
    if (!write_file_bytes(c.tujuan, bytes, e)) return failure_line(out, err, "Gagal menyimpan berkas tujuan: ", os_error_text(e));
    fmt::print(out, "{}\n",
               paint_for(out,
                         fmt::format("✅ Objek '{}/{}' ({} bytes) berhasil disimpan ke {}", c.bucket, c.key,
                                     bytes.size(), c.tujuan),
                         kStoreGood));
    return 0;
}

// The store is opened before the keys are checked, so a bad data folder is reported first. A key
// that is set but empty counts as missing, and the secret is only passed to the presign call,
// never printed.
int run_store(const StorePresign& c, std::FILE* out, std::FILE* err) {
    auto store = open_store(c.data, out, err);
    if (!store) return 1;
    const char* access = std::getenv("TARVO_STORE_ACCESS_KEY");
    const char* secret = std::getenv("TARVO_STORE_SECRET_KEY");
    if (!access || !secret || !*access || !*secret)
        return failure_line(out, err, "Kunci presign belum dikonfigurasi (TARVO_STORE_ACCESS_KEY, TARVO_STORE_SECRET_KEY)", "");
    const std::string url = db::object_store_presign(*store, c.bucket, c.key, access, secret, c.ttl);
    print_screen_head(out, "  🔑 TARVOSTORE PRESIGNED URL (S3 V4 AUTHENTICATED)");
    fmt::print(out, "  Target Object  : {}/{}\n", c.bucket, c.key);
    fmt::print(out, "  Kedaluwarsa    : {} detik\n", c.ttl);
    fmt::print(out, "  Presigned URL  : {}\n", paint_for(out, url, kStoreUrl));
    print_screen_foot(out);
    return 0;
}

// Never opens the store, so this works even when no data folder exists.
int run_store(const StoreStatus&, std::FILE* out, std::FILE*) {
    print_status_screen(out, "  🪣 STATUS MESIN PENYIMPANAN OBJEK TARVOSTORE (S3 / MINIO)", kStoreStatusRows);
    return 0;
}

}  // namespace

const args::NestedSpec kStoreSubcommands{true, kStoreCommands};

// Turns the matched subcommand's name and values into the matching variant alternative. The `text`
// helper turns an absent value into a missing-argument error, and TRY returns it at once; a braced
// initializer evaluates its elements left to right, so the first absent argument in that order is
// the one reported.
Result<StoreCommand, args::ParseError> cli_store_args_from_matches(const NestedCommand& nested) {
    const args::Matches& m = nested.matches;
    auto text = [&](std::string_view id) -> Result<std::string, args::ParseError> {
        if (auto v = m.get_string(id)) return *v;
        return Err(missing_argument(id));
    };
    if (nested.name == "buat-bucket") return StoreCommand{StoreBuatBucket{TRY(text("nama")), TRY(text("data"))}};
    if (nested.name == "daftar-bucket") return StoreCommand{StoreDaftarBucket{TRY(text("data"))}};
    if (nested.name == "unggah")
        return StoreCommand{StoreUnggah{TRY(text("bucket")), TRY(text("key")), TRY(text("berkas")), TRY(text("data"))}};
    if (nested.name == "unduh")
        return StoreCommand{StoreUnduh{TRY(text("bucket")), TRY(text("key")), TRY(text("tujuan")), TRY(text("data"))}};
    if (nested.name == "presign") {
        // The TTL starts at the default and is replaced only when an unsigned value was matched.
        StorePresign p{TRY(text("bucket")), TRY(text("key")), 3600, TRY(text("data"))};
        if (auto ttl = m.get_unsigned("ttl")) p.ttl = *ttl;
        return StoreCommand{std::move(p)};
    }
    if (nested.name == "status") return StoreCommand{StoreStatus{}};
    // A name not listed in kStoreCommands ends up here as an unrecognized subcommand.
    return Err(unrecognized_subcommand(nested.name));
}

// std::visit picks the run_store overload for whichever alternative the variant holds.
int cli_store_command(const StoreCommand& command, std::FILE* out, std::FILE* err) {
    return std::visit([&](const auto& c) { return run_store(c, out, err); }, command);
}

// Requires `command.nested` to be set, because it is dereferenced without a check. A parse error
// goes to report_reader_error, and its return value becomes the exit status.
int handle_store(const CliCommand& command, const Cli&) {
    auto sub = cli_store_args_from_matches(*command.nested);
    if (!sub.is_ok()) return report_reader_error(sub.error());
    return cli_store_command(sub.value(), stdout, stderr);
}

}  // namespace tarvo
