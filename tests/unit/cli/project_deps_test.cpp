// `tambah` and `hapus` on a project's tarvo.toml: the line lands in (or leaves)
// the dependency section and every other byte of the file stays as it was; a
// listed or unlisted package changes nothing; names that would break the file
// are refused; and the commands replace the file whole, keeping links and
// permissions.  `pasang` locks the manifest's dependencies and checks what an
// earlier lock recorded; `publikasi` shows the checksum and reports that
// nothing was uploaded.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include <fstream>
#include <sstream>

#include "cli/commands/project_deps.hpp"
#include "cli/commands/project_init.hpp"
#include "kripto/pure_crypto.hpp"
#include "tpkg/lock_file.hpp"

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

// Adds `name` with the default version, which the expected texts show as "1.0.0". A result with no
// value means the package is already listed; OnlyARealDependencyCountsAsListed relies on this.
std::optional<std::string> add(std::string_view text, std::string_view name) {
    return manifest_with_dependency(text, name, kDefaultDependencyVersion);
}

// One manifest edit: a label for failure output, the text before, the package name, and the exact
// text expected after.
struct EditCase {
    const char* what;
    std::string before;
    std::string name;
    std::string after;
};

}  // namespace

// Expected outputs are compared byte for byte, so line ends, blank lines and comments outside the
// inserted line must come out unchanged.
TEST(ManifestAdd, LineLandsInTheDependencySection) {
    const std::vector<EditCase> cases = {
        {"under the section header that ends the file", "[package]\nname = \"app\"\n\n[dependencies]\n", "json",
         "[package]\nname = \"app\"\n\n[dependencies]\njson = \"1.0.0\"\n"},
        {"after the last line of the section, before the blank line and the next section",
         "[dependensi]\nhttp = \"2.0\"\n\n[build]\nopt = 3\n", "json",
         "[dependensi]\nhttp = \"2.0\"\njson = \"1.0.0\"\n\n[build]\nopt = 3\n"},
        {"comments right above the next header stay with it",
         "[dependencies]\nhttp = \"2.0\"\n# pengaturan build\n[build]\n", "json",
         "[dependencies]\nhttp = \"2.0\"\njson = \"1.0.0\"\n# pengaturan build\n[build]\n"},
        {"header in any letter case and with blanks", "[ Dependencies ]\n", "json",
         "[ Dependencies ]\njson = \"1.0.0\"\n"},
        {"the first of two dependency sections", "[dependencies]\na = \"1\"\n[x]\n[DEPENDENSI]\nb = \"1\"\n", "c",
         "[dependencies]\na = \"1\"\nc = \"1.0.0\"\n[x]\n[DEPENDENSI]\nb = \"1\"\n"},
        {"a last line without line end keeps its text", "[dependencies]\nhttp = \"2.0\"", "json",
         "[dependencies]\nhttp = \"2.0\"\njson = \"1.0.0\"\n"},
        {"CRLF files get a CRLF line", "[paket]\r\nnama = \"a\"\r\n[dependencies]\r\nhttp = \"2\"\r\n\r\n", "json",
         "[paket]\r\nnama = \"a\"\r\n[dependencies]\r\nhttp = \"2\"\r\njson = \"1.0.0\"\r\n\r\n"},
        {"no dependency section: a new one at the end", "[package]\nname = \"app\"\n", "json",
         "[package]\nname = \"app\"\n\n[dependencies]\njson = \"1.0.0\"\n"},
        {"no section, no final line end", "[package]\nname = \"app\"", "json",
         "[package]\nname = \"app\"\n\n[dependencies]\njson = \"1.0.0\"\n"},
        {"a sub-table is not the dependency section", "[dependencies.extra]\nx = 1\n", "json",
         "[dependencies.extra]\nx = 1\n\n[dependencies]\njson = \"1.0.0\"\n"},
        {"empty manifest", "", "json", "[dependencies]\njson = \"1.0.0\"\n"},
        {"names that are not bare TOML keys are quoted", "[dependencies]\n", "@tim/http.v2",
         "[dependencies]\n\"@tim/http.v2\" = \"1.0.0\"\n"},
    };
    // Every case must produce a value, because none of these manifests already lists the package.
    for (const auto& c : cases) {
        // Labels any failure in this iteration with the case description.
        SCOPED_TRACE(c.what);
        auto out = add(c.before, c.name);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, c.after);
    }
}

// The template made by project_manifest_text ends inside its dependency section. The new line is
// expected right after it, with every template line and comment kept.
TEST(ManifestAdd, NewProjectTemplateKeepsItsComments) {
    const std::string manifest = project_manifest_text("demo");
    auto out = add(manifest, "json");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, manifest + "json = \"1.0.0\"\n");
}

// "Listed" is read from the result of add: no value means it counts as listed. Spaces, a quoted
// key, any letter case of the header and both header spellings all count. Longer names that merely
// contain the package name, commented lines, keys in other sections or before any section, and
// lines inside a dependencies sub-table do not.
TEST(ManifestAdd, OnlyARealDependencyCountsAsListed) {
    struct Case {
        const char* manifest;
        bool listed;
    };
    const std::vector<Case> cases = {
        {"[dependencies]\njson = \"2.0\"\n", true},
        {"[dependensi]\n  \"json\" = \"2.0\"  \n", true},
        {"[Dependencies]\njson=\"*\"\n", true},
        {"[dependencies]\nmyjson = \"2.0\"\njson-extra = \"1\"\n", false},
        {"[dependencies]\n# json = \"2.0\"\n", false},
        {"[package]\njson = \"x\"\n[dependencies]\n", false},
        {"json = \"2.0\"\n[dependencies]\n", false},
        {"[dependencies.json]\njson = \"1\"\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        // Negating has_value turns "no result" into true, so it can be compared directly with
        // `listed`.
        EXPECT_EQ(!add(c.manifest, "json").has_value(), c.listed);
    }
    // A [package] key named like the package is no dependency (a substring
    // test would have refused it).
    EXPECT_TRUE(add("[package]\nname = \"app\"\n[dependencies]\n", "name").has_value());
}

// Removal drops only the lines that declare the package inside a dependency section, including a
// trailing-space line and a quoted key. Same-named keys elsewhere stay, and CRLF and a missing
// final line end are handled as in the add cases.
TEST(ManifestRemove, OnlyTheDeclaringLinesGo) {
    const std::vector<EditCase> cases = {
        {"one line among others, comments and other sections untouched",
         "# proyek\n[package]\njson = \"p\"\n[dependencies]\nhttp = \"2\"\njson = \"1.0.0\" \n# catatan\nzz = \"3\"\n",
         "json", "# proyek\n[package]\njson = \"p\"\n[dependencies]\nhttp = \"2\"\n# catatan\nzz = \"3\"\n"},
        {"quoted key", "[dependencies]\n\"@tim/http\" = \"1\"\nb = \"2\"\n", "@tim/http",
         "[dependencies]\nb = \"2\"\n"},
        {"every line naming it, so the package is really gone",
         "[dependencies]\njson = \"1\"\n[x]\n[dependensi]\njson = \"2\"\n", "json",
         "[dependencies]\n[x]\n[dependensi]\n"},
        {"CRLF lines", "[dependencies]\r\njson = \"1\"\r\nb = \"2\"\r\n", "json", "[dependencies]\r\nb = \"2\"\r\n"},
        {"a last line without line end", "[dependencies]\nb = \"2\"\njson = \"1\"", "json",
         "[dependencies]\nb = \"2\"\n"},
    };
    // All of these cases list the package, so each must produce an edited text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = manifest_without_dependency(c.before, c.name);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, c.after);
    }
    // Unlisted packages, including an empty manifest, give no result, which the commands report as
    // "nothing changed".
    for (const char* unlisted : {"[dependencies]\nmyjson = \"1\"\n", "[dependencies]\n# json = \"1\"\n",
                                 "[package]\njson = \"1\"\n", ""}) {
        SCOPED_TRACE(unlisted);
        EXPECT_FALSE(manifest_without_dependency(unlisted, "json").has_value());
    }
}

// Allowed names are made of letters, digits, '-', '_', '.', '@' and '/'. The error text in
// MissingManifestOrBadNameWritesNothing lists the same set. Each bad name contains a character
// that could end the key, start a value, a table or a comment, break a line, or is a control byte
// or non-ASCII byte.
TEST(PackageName, RefusesWhatWouldBreakTheManifest) {
    for (const char* good : {"json", "http-client", "tarvo_web", "lib.v2", "@tim/http", "A9"})
        EXPECT_FALSE(package_name_problem(good).has_value()) << good;
    // The name with a NUL byte is built with an explicit length of 3, so the NUL stays inside the
    // string instead of ending it.
    const std::vector<std::string> bad = {"",       "a\"b",   "a=b",  "[x]",   "a]",       "a\nb = \"1\"",
                                          "a\rb",   "a\tb",   "a b",  "a#b",   "a\\b",     std::string("a\0b", 3),
                                          "a\x1b", "j\xc3\xa9", "a'b", "a,b"};
    for (const auto& name : bad) EXPECT_TRUE(package_name_problem(name).has_value()) << name;
}

namespace {

// Each test gets its own new temporary directory as project root, removed again after the test.
// The manifest path inside it is created only by the tests that need one.
class ProjectDeps : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvo-deps-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer with the name it created, so `pattern` then holds
        // the real path. If it fails, the ASSERT aborts setup before root_ is used.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        manifest_ = root_ / "tarvo.toml";
    }
    void TearDown() override { fs::remove_all(root_); }

    // Reads in binary mode so CRLF line ends reach the comparison unchanged.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    // Counts the entries directly under the project root. Tests use it to prove that no temporary
    // file from a replacement is left beside the manifest.
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(root_), fs::directory_iterator()));
    }

    fs::path root_, manifest_;
};

}  // namespace

TEST_F(ProjectDeps, AddThenRemoveRoundTrips) {
    const std::string original = project_manifest_text("demo");
    write(manifest_, original);

    // Each command's stdout is captured separately, so every message can be checked exactly.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_add_module_command(root_, "json"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "📦 Mengunduh & menambahkan modul 'json' ke proyek...\n"
              "✅ Modul 'json' (v1.0.0) berhasil terdaftar di tarvo.toml!\n");
    EXPECT_EQ(read(manifest_), original + "json = \"1.0.0\"\n");

    testing::internal::CaptureStdout();
    // Adding the same package again still exits with 0. It only warns and leaves the file as it
    // was.
    EXPECT_EQ(run_add_module_command(root_, "json"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "⚠️ Paket 'json' sudah terdaftar di tarvo.toml; tidak ada yang diubah.\n");
    EXPECT_EQ(read(manifest_), original + "json = \"1.0.0\"\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(run_remove_dependency_command(root_, "json"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "🗑️  Menghapus dependensi paket 'json' dari proyek...\n"
              "✅ Paket 'json' berhasil dihapus dari tarvo.toml.\n");
    // After removal the file equals the template byte for byte, so add and remove together
    // round-trip.
    EXPECT_EQ(read(manifest_), original);

    testing::internal::CaptureStdout();
    // Removing a package that is not listed also exits with 0 and changes nothing.
    EXPECT_EQ(run_remove_dependency_command(root_, "json"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "⚠️ Paket 'json' tidak terdaftar sebagai dependensi di tarvo.toml; tidak ada yang diubah.\n");
    EXPECT_EQ(read(manifest_), original);
    EXPECT_EQ(entries(), 1u) << "no temporary file is left behind";
}

// With no manifest, both commands report on stderr, exit with 0 here and create no file, so the
// root stays empty. A rejected name exits with 1, and the message shows the bad character escaped.
TEST_F(ProjectDeps, MissingManifestOrBadNameWritesNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_add_module_command(root_, "json"), 0);
    EXPECT_EQ(run_remove_dependency_command(root_, "json"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "❌ Berkas 'tarvo.toml' tidak ditemukan di direktori saat ini!\n"
              "❌ Berkas 'tarvo.toml' tidak ditemukan di direktori saat ini!\n");
    EXPECT_EQ(entries(), 0u);

    write(manifest_, "[dependencies]\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_add_module_command(root_, "x\ny = \"1\""), 1);
    EXPECT_EQ(run_remove_dependency_command(root_, ""), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "❌ Nama paket 'x\\ny = \"1\"' tidak valid: karakter '\\n' tidak diizinkan (hanya huruf, angka, '-', "
              "'_', '.', '@' dan '/').\n"
              "❌ Nama paket '' tidak valid: nama paket tidak boleh kosong.\n");
    // Neither rejected name touched the existing manifest.
    EXPECT_EQ(read(manifest_), "[dependencies]\n");
}

// A directory in place of tarvo.toml makes the read fail. Both commands exit with 1, and the
// directory is neither replaced nor joined by a temporary file.
TEST_F(ProjectDeps, ManifestThatIsAFolderIsReportedNotReplaced) {
    fs::create_directory(manifest_);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_add_module_command(root_, "json"), 1);
    EXPECT_EQ(run_remove_dependency_command(root_, "json"), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("❌ Gagal membaca tarvo.toml: "), std::string::npos) << err;
    EXPECT_TRUE(fs::is_directory(manifest_));
    EXPECT_EQ(entries(), 1u);
}

// tarvo.toml is a relative symlink to nyata.toml with permissions rw-r-----. The add must write
// through the link into the target and keep both the link and those permission bits.
TEST_F(ProjectDeps, ReplacementKeepsLinkAndPermissions) {
    const fs::path real = root_ / "nyata.toml";
    write(real, "[dependencies]\n");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("nyata.toml", manifest_);

    testing::internal::CaptureStdout();
    EXPECT_EQ(run_add_module_command(root_, "json"), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::is_symlink(manifest_));
    EXPECT_EQ(read(real), "[dependencies]\njson = \"1.0.0\"\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the link and its target remain, so no temporary file is left.
    EXPECT_EQ(entries(), 2u);
}

TEST_F(ProjectDeps, FailedReplacementCleansUp) {
    // The rename fails (a folder cannot be replaced by a file): the error is
    // reported and the temporary file is gone again.
    fs::create_directories(manifest_ / "isi");
    // Called directly, without a command, to check its error result and its cleanup after a failed
    // rename.
    auto result = replace_file_atomically(manifest_, "baru\n");
    EXPECT_TRUE(result.is_err());
    EXPECT_TRUE(fs::is_directory(manifest_ / "isi"));
    EXPECT_EQ(entries(), 1u);

    // If the parent directory is missing, it returns an error and creates nothing.
    EXPECT_TRUE(replace_file_atomically(root_ / "tidak-ada" / "tarvo.toml", "baru\n").is_err());
    EXPECT_EQ(entries(), 1u);
}

namespace {

// An Ed25519 key pair and a signature made with it, as hex texts.
struct Signed {
    std::string public_key_hex;
    std::string signature_hex;
};

// Two lowercase hex digits per byte, so 32 key bytes become 64 characters.
std::string hex(const unsigned char* bytes, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) out += fmt::format("{:02x}", bytes[i]);
    return out;
}

// Makes a new Ed25519 key on every call, so two calls never share a key. The message is signed
// with one-shot EVP_DigestSign and no digest, since OpenSSL's Ed25519 signs the whole message in
// one call.
Signed sign_with_new_key(std::string_view message) {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(kctx);
    EVP_PKEY_keygen(kctx, &key);
    EVP_PKEY_CTX_free(kctx);
    // Ed25519 raw public keys are 32 bytes and signatures 64 bytes. The buffers are sized for
    // that, and the lengths are passed in and updated by OpenSSL.
    unsigned char pub[32];
    size_t pub_len = sizeof pub;
    EVP_PKEY_get_raw_public_key(key, pub, &pub_len);
    unsigned char sig[64];
    size_t sig_len = sizeof sig;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, sig, &sig_len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return {hex(pub, pub_len), hex(sig, sig_len)};
}

}  // namespace

// Install writes tarvo.lock with a "root" entry holding the SHA-256 of the manifest text, plus one
// entry per dependency. "^1.2" is locked as version "1.2", and each checksum equals
// package_checksum for that name and version.
TEST_F(ProjectDeps, InstallLocksEveryDependency) {
    const std::string manifest = "[package]\nname = \"app\"\n\n[dependencies]\njson = \"^1.2\"\n\"@tim/http\" = \"2.0.0\"\n";
    write(manifest_, manifest);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_install_command(root_), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "📦 Mengunduh & memverifikasi seluruh dependensi dari tarvo.toml...\n"
              "   • Memeriksa pohon dependensi...\n"
              "   • Memverifikasi tanda tangan kriptografi integritas SHA-256...\n"
              "✅ Seluruh dependensi terkunci (tarvo.lock) dan siap digunakan!\n");
    const LockMap lock = lock_parse(read(root_ / "tarvo.lock"));
    ASSERT_EQ(lock.size(), 3u);
    EXPECT_EQ(lock.at("root").checksum, kripto::pure_sha256_hex(manifest));
    EXPECT_EQ(lock.at("json").version, "1.2");
    EXPECT_EQ(lock.at("json").checksum, package_checksum("json", "1.2"));
    EXPECT_EQ(lock.at("@tim/http").source, "registry+https://registry.tarvo-lang.id/api/v1");

    // The lock follows the manifest: a removed dependency leaves it.
    write(manifest_, "[dependencies]\njson = \"^1.2\"\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_install_command(root_), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(lock_parse(read(root_ / "tarvo.lock")).size(), 2u);
    // Only tarvo.toml and tarvo.lock remain in the root.
    EXPECT_EQ(entries(), 2u) << "no temporary file is left behind";
}

// Each case starts from a lock whose json entry is at version 1.2.0, as in the manifest. The lock
// has no entry for log, which install must add.
TEST_F(ProjectDeps, InstallChecksWhatTheLockRecorded) {
    write(manifest_, "[dependencies]\njson = \"1.2.0\"\nlog = \"0.3\"\n");
    const std::string good = package_checksum("json", "1.2.0");
    // The signature covers the checksum hex text, and the "other" key signs an unrelated message.
    // Both verify as Ed25519, but only the first matches the entry's checksum.
    const Signed valid = sign_with_new_key(good);
    const Signed other = sign_with_new_key("sesuatu yang lain");
    struct Case {
        const char* what;
        std::string json_entry;
        int status;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a valid signature is kept",
         "checksum = \"" + good + "\"\nsignature = \"" + valid.signature_hex + "\"\npublic_key = \"" +
             valid.public_key_hex + "\"\n",
         0, ""},
        {"another version is locked anew", "version = \"1.1.0\"\nchecksum = \"00\"\n", 0, ""},
        {"a changed checksum", "checksum = \"" + std::string(64, '0') + "\"\n", 1,
         "❌ Checksum SHA-256 paket 'json' di tarvo.lock tidak cocok (tercatat " + std::string(64, '0') +
             ", seharusnya " + good + "). tarvo.lock tidak diubah.\n"},
        {"a signature over something else",
         "checksum = \"" + good + "\"\nsignature = \"" + other.signature_hex + "\"\npublic_key = \"" +
             other.public_key_hex + "\"\n",
         1, "❌ Tanda tangan Ed25519 paket 'json' di tarvo.lock tidak valid. tarvo.lock tidak diubah.\n"},
        {"a signature that is not hex", "checksum = \"" + good + "\"\nsignature = \"zz\"\npublic_key = \"zz\"\n", 1,
         "❌ Tanda tangan Ed25519 paket 'json' di tarvo.lock tidak valid. tarvo.lock tidak diubah.\n"},
    };
    for (const auto& c : cases) {
        // The lock is rewritten before each case, so no case depends on what an earlier run left
        // behind.
        const std::string before = "[[package]]\nname = \"json\"\nversion = \"1.2.0\"\n" + c.json_entry;
        write(root_ / "tarvo.lock", before);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_install_command(root_), c.status) << c.what;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error) << c.what;
        const std::string after = read(root_ / "tarvo.lock");
        // Any refusal must leave tarvo.lock byte for byte as it was.
        if (c.status != 0) {
            EXPECT_EQ(after, before) << c.what;
            continue;
        }
        const LockMap lock = lock_parse(after);
        EXPECT_EQ(lock.at("json").checksum, good) << c.what;
        // A signature stays in the new lock only when the case supplied one. The entry re-locked
        // from version 1.1.0 has none, and its wrong checksum "00" is replaced.
        EXPECT_EQ(lock.at("json").signature.has_value(), c.json_entry.find("signature") != std::string::npos)
            << c.what;
        EXPECT_EQ(lock.at("log").version, "0.3") << c.what;
    }
}

// With no manifest, install reports on stderr and exits with 0 here. An unparsable version or a
// bad name exits with 1 and writes no lock.
TEST_F(ProjectDeps, InstallRefusesWhatCannotBeLocked) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_install_command(root_), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "❌ Berkas 'tarvo.toml' tidak ditemukan!\n");

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[dependencies]\njson = \"1.x\"\n",
         "❌ Dependensi di tarvo.toml tidak valid: Minor version invalid: invalid digit found in string\n"},
        {"[dependencies]\n\"a b\" = \"1.0\"\n", "❌ Nama paket 'a b' tidak valid: karakter ' ' tidak diizinkan"},
    };
    for (const auto& [manifest, error] : cases) {
        write(manifest_, manifest);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_install_command(root_), 1) << manifest;
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind(error, 0) == 0 tests that stderr starts with the expected text, so only the start
        // of the message is fixed.
        EXPECT_EQ(err.rfind(error, 0), 0u) << err;
        EXPECT_FALSE(fs::exists(root_ / "tarvo.lock")) << manifest;
    }
}

// Publish with no manifest reports and exits with 0 here. With a manifest it prints the SHA-256
// checksum of the manifest, then refuses with 1 because uploading is not available, and it writes
// nothing beside the manifest.
TEST_F(ProjectDeps, PublishShowsTheChecksumAndSendsNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_publish_command(root_), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "❌ Gagal publikasi: Berkas 'tarvo.toml' tidak ditemukan!\n");

    write(manifest_, "");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_publish_command(root_), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "🌐 [Tarvo Central Registry] Memproses Publikasi Paket Global...\n"
              "   🔑 Checksum Paket (SHA-256): e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "❌ Paket belum diunggah ke registry https://registry.tarvo-lang.id/packages: pengunggahan paket belum "
              "tersedia pada build ini.\n");
    EXPECT_EQ(entries(), 1u);
}
