// `tarvo desktop` end to end in a temporary folder: scaffold, audit screens,
// bundles with their launchers, and the Debian package checked by dpkg-deb,
// sha256sum and sh.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../child_process.hpp"
#include "../tools/tool_folder.hpp"
#include "desktop/deb_archive.hpp"
#include "kripto/pure_crypto.hpp"

// The parent's environment, passed to spawned programs unless a test gives its own.
extern char** environ;

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// `started` stays false if the pipe or the spawn failed. `status` stays -1 unless the child exited
// normally.
struct Program {
    bool started = false;
    int status = -1;
    std::string out;
};

// Runs a program found on PATH (or at its path) with the arguments as given,
// no shell, and collects its standard output.
Program run_program(std::vector<std::string> args, char** env = environ) {
    Program p;
    int out[2];
    // Without a pipe nothing is spawned and the result reports that it never started.
    if (::pipe(out) != 0) return p;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the write end becomes standard output and the read end is closed, so only the
    // parent holds it open.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // `env` becomes the child's whole environment, so the child's own PATH lookups use whatever it
    // contains.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc == 0) {
        char buf[4096];
        // Reads until end-of-file or an error, so output of any length is collected.
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) p.out.append(buf, static_cast<size_t>(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
        p.started = true;
        // A child ended by a signal is reported as -1, the same as one that never started.
        p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out[0]);
    return p;
}

bool on_path(const std::string& tool) { return testing_support::program_on_path(tool); }

// Returns just the permission bits, e.g. 0755 for a launcher, or 0 when the path cannot be
// stat'ed.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Regular files only, as relative '/'-separated paths, sorted so that lists compare the same on
// any filesystem order.
std::vector<std::string> files_below(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(e.path().lexically_relative(root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

class DesktopProject : public testing_support::ToolFolder {
protected:
    // Scaffolds the standard project "kasir" in the test folder, the starting point of most tests
    // here.
    void make_kasir() {
        Run r = run({"desktop", "new", "kasir"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(DesktopProject, NewWritesTheProjectOnceAndItsLockMatches) {
    make_kasir();
    // "buat" is another name for "new". Creating over a folder that is not empty fails with status
    // 1 and prints only to standard error.
    Run again = run({"desktop", "buat", "kasir"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err,
              "❌ Gagal membuat proyek desktop: Gagal membuat berkas atau struktur proyek desktop: Direktori target "
              "'./kasir' sudah ada dan tidak kosong.\n");
    const std::vector<std::string> expected = {"src/main.trv",        "tarvo_desktop.json", "tarvo_security.lock",
                                               "ui/assets/app.js",    "ui/assets/style.css", "ui/data/contoh.json",
                                               "ui/index.html"};
    EXPECT_EQ(files_below(dir_ / "kasir"), expected);
    const auto manifest = nlohmann::json::parse(read("kasir/tarvo_desktop.json"));
    EXPECT_EQ(manifest["name"], "kasir");
    EXPECT_EQ(manifest["mode"], "standard");
    // The standard template calls the backend through `panggil` and has no canvas.
    EXPECT_NE(read("kasir/ui/assets/app.js").find("async function panggil(metode, argumen)"), std::string::npos);
    EXPECT_EQ(read("kasir/ui/index.html").find("<canvas"), std::string::npos);

    // The lock covers the backend entry and the frontend files, sorted.
    const auto lock = nlohmann::ordered_json::parse(read("kasir/tarvo_security.lock"));
    EXPECT_EQ(lock["algoritma"], "SHA-256");
    std::vector<std::string> locked;
    for (const auto& [path, digest] : lock["berkas"].items()) {
        locked.push_back(path);
        EXPECT_EQ(digest, kripto::pure_sha256_hex(read("kasir/" + path))) << path;
    }
    EXPECT_EQ(locked, (std::vector<std::string>{"src/main.trv", "ui/assets/app.js", "ui/assets/style.css",
                                                "ui/data/contoh.json", "ui/index.html"}));

    // An empty folder may be used; a GPU template draws on a canvas.
    fs::create_directories(dir_ / "proyek" / "game");
    // "inisialisasi" with `-o` places the project below that folder, and `-t game` picks the GPU
    // canvas template.
    Run gpu = run({"desktop", "inisialisasi", "game", "-o", "proyek", "-t", "game"});
    ASSERT_EQ(gpu.status, 0) << gpu.err;
    EXPECT_NE(gpu.out.find("📂 Direktori Proyek : proyek/game\n"), std::string::npos) << gpu.out;
    EXPECT_EQ(nlohmann::json::parse(read("proyek/game/tarvo_desktop.json"))["mode"], "gpu_canvas");
    EXPECT_NE(read("proyek/game/ui/index.html").find("<canvas"), std::string::npos);
}

TEST_F(DesktopProject, AuditScreens) {
    make_kasir();
    Run valid = run({"desktop", "periksa", "kasir"});
    EXPECT_EQ(valid.status, 0);
    EXPECT_EQ(valid.out, "✅ Proyek Desktop 'kasir' Valid & Siap Dibangun!\n   Versi: 1.0.0\n");

    // A missing lock is only a suggestion: the audit still passes with status 0.
    fs::remove(dir_ / "kasir/tarvo_security.lock");
    Run no_lock = run({"desktop", "periksa", "kasir"});
    EXPECT_EQ(no_lock.status, 0);
    EXPECT_EQ(no_lock.out,
              "✅ Proyek Desktop 'kasir' Valid & Siap Dibangun!\n   Versi: 1.0.0\n\n💡 Saran Peningkatan:\n   - Berkas "
              "'tarvo_security.lock' belum dibuat. Jalankan 'tarvo desktop bangun' untuk mengunci integritas berkas.\n");

    // A manifest with the IPC token turned off and a wildcard permission breaks two rules, so the
    // audit lists both and exits 1.
    write("kasir/tarvo_desktop.json",
          R"({"name": "kasir", "security": {"require_ipc_token": false, "permissions": ["*"]}})");
    Run problems = run({"desktop", "periksa", "kasir"});
    EXPECT_EQ(problems.status, 1);
    EXPECT_EQ(problems.out,
              "⚠️  Ditemukan 2 Masalah pada Proyek Desktop:\n"
              "   ❌ Keamanan Kritis: 'require_ipc_token' dinonaktifkan! Rentan terhadap CSRF lokal.\n"
              "   ❌ Peringatan Izin: Penggunaan wildcard '*' pada izin IPC melanggar prinsip Least Privilege.\n");

    // A project with problems is not bundled.
    Run build = run({"desktop", "bangun", "kasir", "-p", "linux"});
    EXPECT_EQ(build.status, 1);
    EXPECT_EQ(build.err,
              "❌ Gagal mengompilasi aplikasi desktop: Galat kompilasi atau bundel aplikasi desktop: Validasi proyek "
              "gagal: Keamanan Kritis: 'require_ipc_token' dinonaktifkan! Rentan terhadap CSRF lokal.; Peringatan "
              "Izin: Penggunaan wildcard '*' pada izin IPC melanggar prinsip Least Privilege.\n");
    EXPECT_FALSE(fs::exists(dir_ / "dist_desktop"));
}

TEST_F(DesktopProject, BundlesPerPlatform) {
    make_kasir();
    fs::remove(dir_ / "kasir/tarvo_security.lock");
    // The platform is matched without regard to case. The folder name uses the lowercase platform
    // and the message the uppercase one.
    Run linux = run({"desktop", "bangun", "kasir", "-p", "Linux", "-o", "out"});
    ASSERT_EQ(linux.status, 0) << linux.err;
    EXPECT_EQ(linux.out,
              "🖥️  Mengompilasi Aplikasi Desktop untuk Target: LINUX...\n"
              "🎉 Kompilasi & Pemaketan Aplikasi Desktop Sukses!\n"
              "📦 Direktori Distribusi: out/kasir_linux\n"
              "🚀 Paket siap didistribusikan atau dijalankan secara mandiri.\n");
    const std::vector<std::string> bundle = {
        "bundle.json",         "jalankan.sh",      "src/main.trv",        "tarvo_desktop.json", "tarvo_security.lock",
        "ui/assets/app.js",    "ui/assets/style.css", "ui/data/contoh.json", "ui/index.html"};
    EXPECT_EQ(files_below(dir_ / "out/kasir_linux"), bundle);
    // The Linux launcher is written with mode 0755 so it can run directly.
    EXPECT_EQ(mode_of(dir_ / "out/kasir_linux/jalankan.sh"), 0755u);
    EXPECT_EQ(read("out/kasir_linux/bundle.json"),
              "{\n  \"name\": \"kasir\",\n  \"version\": \"1.0.0\",\n  \"platform\": \"linux\"\n}\n");
    // The build wrote the project's lock again, and the bundle carries it.
    EXPECT_EQ(read("kasir/tarvo_security.lock"), read("out/kasir_linux/tarvo_security.lock"));

    // Windows by default, into dist_desktop.
    Run windows = run({"desktop", "build", "kasir"});
    ASSERT_EQ(windows.status, 0) << windows.err;
    EXPECT_TRUE(windows.out.starts_with("🖥️  Mengompilasi Aplikasi Desktop untuk Target: WINDOWS...\n"));
    const std::string bat = read("dist_desktop/kasir_windows/jalankan.bat");
    // The first newline comes right after the first carriage return, so the batch file's first
    // line ends in CRLF.
    EXPECT_EQ(bat.find("\n"), bat.find("\r\n") + 1);
    EXPECT_NE(bat.find("tarvo desktop jalankan \"%~dp0.\"\r\n"), std::string::npos) << bat;
    EXPECT_FALSE(fs::exists(dir_ / "dist_desktop/kasir_windows/jalankan.sh"));

    // "ALL" builds one "universal" bundle carrying all three launchers. The macOS one is the shell
    // script with the same executable mode.
    Run all = run({"desktop", "bangun", "kasir", "-p", "ALL", "-o", "out"});
    ASSERT_EQ(all.status, 0) << all.err;
    for (const char* launcher : {"jalankan.sh", "jalankan.bat", "jalankan.command"})
        EXPECT_TRUE(fs::exists(dir_ / "out/kasir_universal" / launcher)) << launcher;
    EXPECT_EQ(mode_of(dir_ / "out/kasir_universal/jalankan.command"), 0755u);
    EXPECT_EQ(read("out/kasir_universal/jalankan.command"), read("out/kasir_universal/jalankan.sh"));
}

TEST_F(DesktopProject, OutputInsideTheProjectIsNeverCopied) {
    make_kasir();
    // The second build runs with the first bundle already inside the project and must not copy
    // that bundle into itself.
    for (int i = 0; i < 2; ++i) {
        Run r = run({"desktop", "bangun", "kasir", "-p", "macos", "-o", "kasir/ui/keluaran"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    for (const std::string& f : files_below(dir_ / "kasir/ui/keluaran/kasir_macos"))
        EXPECT_FALSE(f.starts_with("ui/keluaran")) << f;
    // The output folder is kept out of the lock as well as out of the bundle.
    EXPECT_EQ(read("kasir/tarvo_security.lock").find("keluaran"), std::string::npos);
    // A file already in the bundle folder is overwritten, another one stays.
    write("kasir/ui/keluaran/kasir_macos/catatan.txt", "milik pengguna");
    write("kasir/ui/keluaran/kasir_macos/bundle.json", "lama");
    // "mac" selects the same folder as "macos". Files the build writes are replaced, while others
    // in the folder are left alone.
    ASSERT_EQ(run({"desktop", "bangun", "kasir", "-p", "mac", "-o", "kasir/ui/keluaran"}).status, 0);
    EXPECT_EQ(read("kasir/ui/keluaran/kasir_macos/catatan.txt"), "milik pengguna");
    EXPECT_NE(read("kasir/ui/keluaran/kasir_macos/bundle.json"), "lama");
}

TEST_F(DesktopProject, LinksAreNeitherReadNorWrittenThrough) {
    make_kasir();
    write("rahasia/kunci.txt", "rahasia");
    // A directory link inside the project stops the build with status 1, naming the link by its
    // path relative to the project.
    fs::create_directory_symlink(dir_ / "rahasia", dir_ / "kasir/ui/tautan");
    Run read_link = run({"desktop", "bangun", "kasir", "-p", "linux", "-o", "out"});
    EXPECT_EQ(read_link.status, 1);
    EXPECT_EQ(read_link.err,
              "❌ Gagal mengompilasi aplikasi desktop: Pelanggaran keamanan desktop / verifikasi integritas gagal: "
              "Tautan simbolik 'ui/tautan' tidak diizinkan di dalam proyek.\n");
    fs::remove(dir_ / "kasir/ui/tautan");

    // A bundle folder that is a link to somewhere else is not written into.
    fs::create_directories(dir_ / "out");
    fs::create_directories(dir_ / "lain");
    // A bundle folder that is itself a link is refused too, so nothing reaches the link's target.
    fs::create_directory_symlink(dir_ / "lain", dir_ / "out/kasir_linux");
    Run write_link = run({"desktop", "bangun", "kasir", "-p", "linux", "-o", "out"});
    EXPECT_EQ(write_link.status, 1);
    EXPECT_EQ(write_link.err,
              "❌ Gagal mengompilasi aplikasi desktop: Pelanggaran keamanan desktop / verifikasi integritas gagal: "
              "Tautan simbolik 'kasir_linux' tidak diizinkan di dalam proyek.\n");
    EXPECT_TRUE(fs::is_empty(dir_ / "lain"));
}

TEST_F(DesktopProject, LauncherPassesTheBundleAsOneArgument) {
    if (!on_path("sh")) GTEST_SKIP() << "sh is not installed";
    make_kasir();
    // The output folder's name holds command-substitution syntax. If the launcher ever let the
    // shell expand it, a file "dibobol" would appear.
    const std::string out = "keluar $(touch dibobol); `touch dibobol`";
    ASSERT_EQ(run({"desktop", "bangun", "kasir", "-p", "linux", "-o", out}).status, 0);
    // A stand-in `tarvo` that prints its arguments, one a line.
    write("alat/tarvo", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    // The script must be executable for the launcher to run it through PATH.
    fs::permissions(dir_ / "alat/tarvo", fs::perms::owner_all);
    // The child gets only this PATH, so the launcher's `tarvo` resolves to the script just
    // written.
    std::string path = "PATH=" + (dir_ / "alat").string() + ":/usr/bin:/bin";
    char* env[] = {path.data(), nullptr};
    const fs::path bundle = fs::canonical(dir_ / out / "kasir_linux");
    Program p = run_program({"sh", (dir_ / out / "kasir_linux/jalankan.sh").string()}, env);
    ASSERT_TRUE(p.started);
    EXPECT_EQ(p.status, 0);
    // Three lines mean three arguments: the bundle path, resolved to its real location, arrives as
    // one argument despite its spaces and quotes.
    EXPECT_EQ(p.out, "desktop\njalankan\n" + bundle.string() + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "dibobol"));
    EXPECT_FALSE(fs::exists(bundle / "dibobol"));
}

TEST_F(DesktopProject, DebianPackageIsReal) {
    if (!on_path("dpkg-deb") || !on_path("sha256sum")) GTEST_SKIP() << "dpkg-deb or sha256sum is not installed";
    make_kasir();
    Run r = run({"desktop", "paket", "kasir", "-f", "deb", "-o", "pk"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The package name is project, version and a format slug joined by underscores.
    const fs::path deb = dir_ / "pk/kasir_1.0.0_deb-debian-ubuntu.deb";
    ASSERT_TRUE(fs::exists(deb));

    Program info = run_program({"dpkg-deb", "--info", deb.string()});
    EXPECT_EQ(info.status, 0);
    // `dpkg-deb --info` prints the control fields indented by one space, so these lines match the
    // package's control data.
    EXPECT_NE(info.out.find(" Package: kasir\n Version: 1.0.0\n Architecture: all\n"), std::string::npos) << info.out;
    Program contents = run_program({"dpkg-deb", "--contents", deb.string()});
    EXPECT_EQ(contents.status, 0);
    for (const char* entry : {"./opt/kasir/jalankan.sh", "./opt/kasir/ui/index.html", "./opt/kasir/src/main.trv",
                              "./opt/kasir/tarvo_security.lock", "./opt/kasir/bundle.json"})
        EXPECT_NE(contents.out.find(entry), std::string::npos) << entry << "\n" << contents.out;
    // At least one entry is executable and owned by root.
    EXPECT_NE(contents.out.find("-rwxr-xr-x root/root"), std::string::npos) << contents.out;

    Program digest = run_program({"sha256sum", deb.string()});
    ASSERT_EQ(digest.status, 0);
    // The size is in MB of 1048576 bytes with two decimals. The digest is the first 16 hex
    // characters of the `sha256sum` output, which begins with the hash.
    const std::string expected =
        "📦 Sukses Membangun Paket Distribusi Produksi!\n"
        "   • Format : DEB (Debian/Ubuntu)\n"
        "     Berkas : pk/kasir_1.0.0_deb-debian-ubuntu.deb\n" +
        fmt::format("     Ukuran : {:.2f} MB (SHA256: {}...)\n", static_cast<double>(fs::file_size(deb)) / 1048576.0,
                    digest.out.substr(0, 16));
    EXPECT_EQ(r.out, expected);

    // Every other format is listed with the DEB one; only the DEB is built.
    Run all = run({"desktop", "package", "kasir"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(all.out.starts_with(
        "📦 Sukses Membangun Paket Distribusi Produksi!\n"
        "   • Format : MSIX (Windows 10/11)\n"
        "     Berkas : kasir/dist/kasir_1.0.0_msix-windows-10-11.msix\n"
        "     Status : tidak dapat dibuat di platform ini\n"
        "   • Format : DMG (macOS Apple Silicon & Intel)\n"
        "     Berkas : kasir/dist/kasir_1.0.0_dmg-macos-apple-silicon-intel.dmg\n"
        "     Status : tidak dapat dibuat di platform ini\n"
        "   • Format : AppImage (Universal Linux)\n"
        "     Berkas : kasir/dist/kasir_1.0.0_appimage-universal-linux.AppImage\n"
        "     Status : tidak dapat dibuat di platform ini\n"
        "   • Format : DEB (Debian/Ubuntu)\n"
        "     Berkas : kasir/dist/kasir_1.0.0_deb-debian-ubuntu.deb\n"
        "     Ukuran : "))
        << all.out;
    EXPECT_EQ(files_below(dir_ / "kasir/dist"), std::vector<std::string>{"kasir_1.0.0_deb-debian-ubuntu.deb"});
    // The same project gives the same bytes.
    EXPECT_EQ(read("kasir/dist/kasir_1.0.0_deb-debian-ubuntu.deb"), read("pk/kasir_1.0.0_deb-debian-ubuntu.deb"));

    // "-f windows" selects MSIX. Asking for an unbuildable format directly fails with status 1
    // instead of a status line.
    Run msix = run({"desktop", "paket", "kasir", "-f", "windows"});
    EXPECT_EQ(msix.status, 1);
    EXPECT_EQ(msix.err,
              "❌ Gagal mengemas aplikasi desktop: Format paket 'MSIX (Windows 10/11)' tidak dapat dibuat di platform "
              "ini\n");
}

TEST_F(DesktopProject, LongPathsInTheArchive) {
    if (!on_path("tar")) GTEST_SKIP() << "tar is not installed";
    // Up to 255 bytes a path is split over the ustar prefix and name; a longer
    // one is carried by an extended header.
    std::vector<desktop::ProjectFile> files;
    // "opt/app" is 7 bytes, and each "/folder_bertingkat" adds 18. Depth 130 stops at 133 and
    // depth 400 at 403. With the 63-byte file name the paths are 196 and 466 bytes, one on each
    // side of the 255 limit.
    for (size_t depth : {130, 400}) {
        std::string deep = "opt/app";
        while (deep.size() < depth) deep += "/folder_bertingkat";
        files.push_back({deep + "/berkas_dengan_nama_yang_cukup_panjang_untuk_melewati_batas.txt", "isi\n", false});
    }
    write("arsip.tar.gz", desktop::gzip_bytes(desktop::ustar_archive(files)));
    Program listing = run_program({"tar", "-tzf", (dir_ / "arsip.tar.gz").string()});
    EXPECT_EQ(listing.status, 0);
    // `tar` lists each entry with a leading "./", so both long paths must come back whole in that
    // form.
    for (const auto& f : files) EXPECT_NE(listing.out.find("./" + f.path + "\n"), std::string::npos) << listing.out;
}

}  // namespace
}  // namespace tarvo
