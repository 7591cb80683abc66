// The benchmark (what the set-up runs, what the measured bodies share, the
// lines it prints) and the watcher's decision to rerun a file.
#include "cli/commands/bench_watch.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <stdlib.h>

#include <fstream>

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

// Gives each test its own directory created by mkdtemp, which TearDown removes along with
// everything in it.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to sit in a writable
        // buffer, which then holds the path of the created directory.
        std::string pattern = (fs::temp_directory_path() / "tarvo-bench-XXXXXX").string();
        // If the directory cannot be made, the ASSERT stops the test before dir_ is used.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path write(const std::string& name, const std::string& text) {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before its path is returned. Binary mode writes "\n" unchanged.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    // Captures everything written to stdout while the benchmark runs, and also checks that the
    // command returned 0.
    std::string benchmark_output(const fs::path& file) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_benchmark_command(file.string()), 0);
        return testing::internal::GetCapturedStdout();
    }
    fs::path dir_;
};

using Benchmark = TempFolder;
using Watcher = TempFolder;

}  // namespace

TEST_F(Benchmark, MeasuresMarkedFunctionsOnTheSetUpScope) {
    const fs::path file = write("b.trv",
                                "misal hitung = 0\n"
                                "fungsi utama() { cetak(\"utama dipanggil\") }\n"
                                "#[tolak_ukur]\n"
                                "fungsi a() {\n"
                                "    hitung = hitung + 1\n"
                                "    misal dari_a = 7\n"
                                "}\n"
                                "#[bench]\n"
                                "#[tolak_ukur]\n"
                                "fungsi b() {\n"
                                "    jika hitung == 10000 dan dari_a == 7 { cetak(\"b melihat a\"); hitung = -1 }\n"
                                "}\n"
                                "fungsi tidak_diukur() { cetak(\"tidak diukur\") }\n"
                                "utama()\n");
    const std::string out = benchmark_output(file);
    // Neither the top-level call utama() nor the unmarked function may run, so only marked
    // functions are executed.
    EXPECT_EQ(out.find("utama dipanggil"), std::string::npos);
    EXPECT_EQ(out.find("tidak diukur"), std::string::npos);
    // Once per run of b: a's passes reached the shared scope, and b ran once
    // although it carries both marks.
    EXPECT_TRUE(RE2::FullMatch(
        out,
        "\n⏱️  Menjalankan Tarvo Micro-Benchmark Suite\\.\\.\\.\n"
        "📂 Target: .*b\\.trv\n\n"
        "  tolak_ukur a \\(10000 iterasi\\) \\.\\.\\. SELESAI \\([0-9]+\\.[0-9]{2} ns/op \\| [0-9]+ ops/detik\\)\n"
        "  tolak_ukur b \\(10000 iterasi\\) \\.\\.\\. b melihat a\n"
        "SELESAI \\([0-9]+\\.[0-9]{2} ns/op \\| [0-9]+ ops/detik\\)\n"
        "\n={57}\n"))
        << out;
}

// An empty body is the fastest case, and the reported operations per second must still not exceed
// 1e9. The count is read with stod so that a large number cannot overflow the comparison.
TEST_F(Benchmark, EmptyBodyStaysWithinTheOperationsCeiling) {
    const std::string out = benchmark_output(write("k.trv", "#[bench]\nfungsi hampa() {}\n"));
    std::string ops;
    ASSERT_TRUE(RE2::PartialMatch(out, "ns/op \\| ([0-9]+) ops/detik", &ops)) << out;
    EXPECT_LE(std::stod(ops), 1e9);
}

TEST_F(Benchmark, WithoutMarkedFunctionsSaysSo) {
    const std::string out = benchmark_output(write("n.trv", "fungsi f() {}\n"));
    // With no marked function, the notice is printed and the closing rule of "=" still follows.
    EXPECT_NE(out.find("\nℹ️  Tidak ada fungsi bertanda #[tolak_ukur] atau #[bench] ditemukan.\n\n="),
              std::string::npos)
        << out;
}

// changed() is true once for each modification time that differs from the last one seen, whether
// it moved later or earlier. Removing the file is not reported, while a recreated file with a new
// time is.
TEST_F(Watcher, RerunsOnEveryDifferentModificationTime) {
    using namespace std::chrono_literals;
    const fs::path file = write("w.trv", "cetak(1)\n");
    // The baseline time. Setting the file back to it counts as no change.
    const auto t0 = fs::last_write_time(file);
    FileWatcher watcher(file);

    struct Step {
        const char* what;
        std::function<void()> act;
        bool rerun;
    };
    const Step steps[] = {
        {"nothing happened", [] {}, false},
        {"touched back to the same time", [&] { fs::last_write_time(file, t0); }, false},
        {"saved later", [&] { fs::last_write_time(file, t0 + 2s); }, true},
        {"checked again", [] {}, false},
        {"time set backwards", [&] { fs::last_write_time(file, t0 - 5s); }, true},
        {"deleted", [&] { fs::remove(file); }, false},
        {"still deleted", [] {}, false},
        {"recreated",
         [&] {
             write("w.trv", "cetak(2)\n");
             fs::last_write_time(file, t0 + 9s);
         },
         true},
        {"unchanged after recreation", [] {}, false},
    };
    // The steps run in order on one watcher, so each expected answer depends on the state left by
    // the step before it.
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(watcher.changed(), step.rerun) << step.what;
    }
}

// A file missing when the watcher is made reports no change. Its first successful check after the
// file appears reports one, and the next check is quiet again.
TEST_F(Watcher, FileMissingAtStartRerunsOnFirstSuccessfulCheck) {
    const fs::path file = dir_ / "nanti.trv";
    FileWatcher watcher(file);
    EXPECT_FALSE(watcher.changed());
    write("nanti.trv", "cetak(1)\n");
    EXPECT_TRUE(watcher.changed());
    EXPECT_FALSE(watcher.changed());
}
