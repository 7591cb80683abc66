// `tarvo store`: each subcommand's screen and failure line on a temporary data
// folder; sha256sum, cmp and openssl recompute digests, copies and signatures.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "../child_process.hpp"
#include "screen_capture.hpp"
#include "cli/commands/store.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing_support::run_child;

using Screen = testing_support::CapturedScreen;

// Each test gets its own temporary folder; data_ names a data folder inside it that is not created
// here, since the listing test shows the store command makes it on first use.
class StoreCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
        // rather than a string literal.
        char tmpl[] = "/tmp/tarvo_store_XXXXXX";
        // ASSERT inside SetUp stops the test before dir_ is used when no folder could be made.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        data_ = (dir_ / "S").string();
    }
    // The presign test puts both key variables into the process environment; clearing them here
    // means the next test starts with the keys unconfigured again.
    void TearDown() override {
        unsetenv("TARVO_STORE_ACCESS_KEY");
        unsetenv("TARVO_STORE_SECRET_KEY");
        fs::remove_all(dir_);
    }
    // capture_screen hands the lambda two streams and records what cli_store_command writes to
    // each, together with its return value, as code, out and err.
    Screen run(const StoreCommand& c) {
        return testing_support::capture_screen([&](FILE* out, FILE* err) { return cli_store_command(c, out, err); });
    }
    // Source and target files for upload and download sit beside the data folder, not inside it.
    std::string p(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
    std::string data_;
};

// Sixty '=' characters frame every report the store prints.
const std::string kRule(60, '=');

TEST_F(StoreCommandTest, StatusNeedsNoFolderAndSaysFilesAreNotSealed) {
    Screen s = run(StoreStatus{});
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.out, kRule + "\n  🪣 STATUS MESIN PENYIMPANAN OBJEK TARVOSTORE (S3 / MINIO)\n" + kRule +
                         "\n  API Compatibility      : 100% Amazon S3 & MinIO REST\n"
                         "  Content-Addressable    : AKTIF (SHA-256 CAS Deduplikasi)\n"
                         "  Server-Side Encryption : NONAKTIF (berkas data tidak dienkripsi)\n"
                         "  Multipart Engine       : AKTIF (High-Throughput Parallel Parts)\n"
                         "  Presigned URL SigV4    : AKTIF (HMAC-SHA256 Token Auth)\n" +
                         kRule + "\n\n");
    // The status report takes no folder argument, and running it must not leave a tarvo_store_data
    // folder in the working directory.
    EXPECT_FALSE(fs::exists("tarvo_store_data"));
}

TEST_F(StoreCommandTest, BucketsAreCreatedAndListed) {
    Screen empty = run(StoreDaftarBucket{data_});
    EXPECT_EQ(empty.out, kRule + "\n  🪣 DAFTAR BUCKET TARVOSTORE (S3 / MINIO COMPATIBLE)\n" + kRule +
                             "\n  (Belum ada bucket yang dibuat)\n" + kRule + "\n\n");
    // Listing alone creates the data folder, including its multipart subfolder.
    EXPECT_TRUE(fs::is_directory(data_ + "/multipart"));

    Screen made = run(StoreBuatBucket{"foto", data_});
    EXPECT_EQ(made.code, 0);
    EXPECT_EQ(made.out, "✅ Bucket S3 'foto' berhasil dibuat (Region: id-central-1)\n");
    struct Case {
        const char* name;
        const char* err;
    };
    // Each refusal returns 1, writes only to err and leaves out empty; the duplicate case depends
    // on the bucket created just above.
    const Case refused[] = {
        {"foto", "❌ Gagal membuat bucket: Bucket 'foto' sudah ada (BucketAlreadyExists)\n"},
        {"Foto", "❌ Gagal membuat bucket: Nama bucket hanya boleh huruf kecil, angka, tanda hubung (-), dan titik "
                 "(.)\n"},
        {"ab", "❌ Gagal membuat bucket: Nama bucket harus antara 3 hingga 63 karakter\n"},
    };
    for (const Case& c : refused) {
        Screen s = run(StoreBuatBucket{c.name, data_});
        EXPECT_EQ(s.code, 1);
        EXPECT_EQ(s.err, c.err);
        EXPECT_EQ(s.out, "");
    }
    Screen list = run(StoreDaftarBucket{data_});
    // The bucket row starts at the box emoji, so the frame above it is skipped.
    const std::string line = list.out.substr(list.out.find("  📦"));
    const std::string head = "  📦 foto | Dibuat: ";
    EXPECT_EQ(line.substr(0, head.size()), head);
    const std::string rest = line.substr(head.size());
    // The creation time is checked by shape only: in a 19-character YYYY-MM-DD HH:MM:SS stamp,
    // offsets 4, 7, 10, 13 and 16 hold '-', '-', ' ', ':', ':', and 19 characters plus " UTC" give
    // the 23-character minimum.
    ASSERT_GE(rest.size(), 23u);
    EXPECT_EQ(rest.substr(4, 1) + rest.substr(7, 1) + rest.substr(10, 1) + rest.substr(13, 1) + rest.substr(16, 1),
              "-- ::");
    EXPECT_EQ(rest.substr(19, rest.find('\n') - 19), " UTC | Status: Suspended");
    // A different data folder has its own empty bucket list, so bucket state lives in the folder
    // passed with each command.
    EXPECT_TRUE(run(StoreDaftarBucket{p("other")}).out.find("Belum ada bucket") != std::string::npos);
}

TEST_F(StoreCommandTest, UploadAndDownloadKeepTheBytes) {
    std::string bytes(100000, '\0');
    // The product is truncated to its low 8 bits, so the 100000 bytes vary and include zero bytes,
    // which a text-mode copy would not keep.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    std::ofstream(p("a.bin"), std::ios::binary) << bytes;
    run(StoreBuatBucket{"foto", data_});

    Screen up = run(StoreUnggah{"foto", "dir/a.bin", p("a.bin"), data_});
    EXPECT_EQ(up.code, 0) << up.err;
    // The ETag must equal the first 32 hex digits of the file's SHA-256; the check is skipped when
    // sha256sum exits nonzero.
    testing_support::ChildRun sum = run_child({"sha256sum", p("a.bin")});
    if (sum.status == 0)
        EXPECT_EQ(up.out, "✅ Objek 'foto/dir/a.bin' (100000 bytes) berhasil diunggah! ETag: \"" + sum.out.substr(0, 32) +
                              "\"\n");
    Screen down = run(StoreUnduh{"foto", "dir/a.bin", p("b.bin"), data_});
    EXPECT_EQ(down.out, "✅ Objek 'foto/dir/a.bin' (100000 bytes) berhasil disimpan ke " + p("b.bin") + "\n");
    testing_support::ChildRun same = run_child({"cmp", p("a.bin"), p("b.bin")});
    // Status 127 is the shell's command-not-found code, so a missing cmp skips the check; any
    // other status must be 0, meaning identical files.
    if (same.status != 127) EXPECT_EQ(same.status, 0) << same.out;

    struct Case {
        StoreCommand command;
        std::string err;
    };
    // Store failures such as a missing bucket or key carry the store's error name, while file
    // failures carry the system error text.
    const Case failures[] = {
        {StoreUnggah{"nope", "x", p("a.bin"), data_},
         "❌ Gagal mengunggah objek: NoSuchBucket: Bucket 'nope' tidak ditemukan\n"},
        {StoreUnggah{"foto", "x", p("hilang.bin"), data_},
         "❌ Gagal membaca berkas sumber: No such file or directory\n"},
        {StoreUnduh{"foto", "tidak", p("c.bin"), data_},
         "❌ Gagal mengunduh objek: NoSuchKey: Objek 'foto/tidak' tidak ditemukan\n"},
        {StoreUnduh{"foto", "dir/a.bin", p("no/such/c.bin"), data_},
         "❌ Gagal menyimpan berkas tujuan: No such file or directory\n"},
    };
    for (const Case& c : failures) {
        Screen s = run(c.command);
        EXPECT_EQ(s.code, 1);
        EXPECT_EQ(s.err, c.err);
    }
    // A failed download leaves no target file behind.
    EXPECT_FALSE(fs::exists(p("c.bin")));
    // A regular file named blocker makes blocker/sub impossible to create, so store setup fails;
    // only the message prefix is compared because the rest is system text.
    std::ofstream(p("blocker")) << "x";
    Screen blocked = run(StoreDaftarBucket{p("blocker/sub")});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_EQ(blocked.err.rfind("❌ Gagal inisialisasi TarvoStore: ", 0), 0u) << blocked.err;
}

TEST_F(StoreCommandTest, PresignNeedsConfiguredKeysAndSignsWithHmac) {
    // Without both key variables, presign returns 1 and prints nothing on out.
    Screen none = run(StorePresign{"foto", "a.png", 60, data_});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, "❌ Kunci presign belum dikonfigurasi (TARVO_STORE_ACCESS_KEY, TARVO_STORE_SECRET_KEY)\n");
    EXPECT_EQ(none.out, "");

    setenv("TARVO_STORE_ACCESS_KEY", "AK", 1);
    setenv("TARVO_STORE_SECRET_KEY", "SK", 1);
    // The time is taken before the run, so the expiry must fall at now + 60, with one second of
    // slack.
    const int64_t before =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    Screen s = run(StorePresign{"foto", "a.png", 60, data_});
    EXPECT_EQ(s.code, 0);
    // The secret key's value must not appear anywhere in the output.
    EXPECT_EQ(s.out.find("SK"), std::string::npos);
    EXPECT_NE(s.out.find("  Target Object  : foto/a.png\n  Kedaluwarsa    : 60 detik\n"), std::string::npos);
    const std::string prefix = "  Presigned URL  : http://127.0.0.1:9000/foto/a.png?AWSAccessKeyId=AK&Expires=";
    const size_t at = s.out.find(prefix);
    ASSERT_NE(at, std::string::npos) << s.out;
    const size_t sig = s.out.find("&Signature=", at);
    // The expiry is the text between the URL prefix and "&Signature=".
    const std::string expires = s.out.substr(at + prefix.size(), sig - at - prefix.size());
    EXPECT_GE(std::stoll(expires), before + 60);
    EXPECT_LE(std::stoll(expires), before + 61);
    // Eleven is the length of "&Signature="; the signature is read as 64 hex digits, the size of a
    // hex HMAC-SHA256.
    const std::string signature = s.out.substr(sig + 11, 64);

    // The test rebuilds the signed message byte for byte: method, bucket, key and access key, each
    // followed by a newline, then the expiry with no trailing newline.
    std::ofstream(p("msg"), std::ios::binary) << "GET\nfoto\na.png\nAK\n" << expires;
    // With -r, openssl prints the digest first, so its first 64 characters are the hex MAC to
    // compare.
    testing_support::ChildRun mac = run_child({"openssl", "dgst", "-sha256", "-hmac", "SK", "-r", p("msg")});
    if (mac.status == 127) GTEST_SKIP() << "openssl tidak terpasang";
    EXPECT_EQ(mac.out.substr(0, 64), signature);
}

}  // namespace
}  // namespace tarvo
