// The time-travel debugger: what it records (steps, lines, variables) and how
// the walk answers each command.
#include "tools/debugger.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "tool_folder.hpp"

using namespace tarvo;
using tarvo::testing_support::ToolFolder;

namespace {

// The fixture writes the source to p.trv and runs the debugger with commands read from a memory
// stream instead of stdin.
class Debugger : public ToolFolder {
protected:
    // What the debugger printed for `source` walked with `commands`.
    std::string walk(const std::string& source, std::string commands) {
        write("p.trv", source);
        std::FILE* input = fmemopen(commands.data(), commands.size(), "r");
        ::testing::internal::CaptureStdout();
        // The debugger's result is kept in result_ so that each test can check it after the
        // printed output.
        result_ = run_time_travel_debugger("p.trv", input);
        // stdout is flushed before capturing ends, so text still in the buffer is included.
        std::fflush(stdout);
        std::fclose(input);
        return ::testing::internal::GetCapturedStdout();
    }
    // The headline of every view shown, in order.
    static std::vector<std::string> headlines(const std::string& out) {
        std::vector<std::string> found;
        // Each view begins with the marker; the 30 characters skipped are exactly the marker's
        // length, leaving text such as "Langkah [1/3] | Baris Sumber: 1".
        for (size_t at = out.find(" TARVO TIME-TRAVEL DEBUGGER | "); at != std::string::npos;
             at = out.find(" TARVO TIME-TRAVEL DEBUGGER | ", at + 1))
            found.push_back(out.substr(at + 30, out.find('\n', at) - at - 30));
        return found;
    }
    // The result starts as ok, so a test that never calls walk sees success.
    Result<Unit, std::string> result_ = Unit{};
};

}  // namespace

TEST_F(Debugger, RecordsOneStepPerTopLevelStatement) {
    // Two statements are recorded as three steps: a first step with an empty scope, then one after
    // each statement. The program's own output "1" is printed before the session opens, so the
    // program has run in full before the walk begins.
    const std::string out = walk("misal a = 1\ncetak(a)\n", "s\nq\n");
    ASSERT_TRUE(result_.is_ok());
    EXPECT_EQ(out.rfind("1\n=== MEMULAI SESI TARVO REVERSIBLE TIME-TRAVEL DEBUGGER ===\nTotal langkah eksekusi tercatat: 3\n", 0),
              0u)
        << out;
    // The opening view counts as a headline; "s" adds the second and "q" adds none.
    EXPECT_EQ(headlines(out), (std::vector<std::string>{"Langkah [1/3] | Baris Sumber: 1", "Langkah [2/3] | Baris Sumber: 2"}));
    const size_t first_view = out.find("  (Tidak ada variabel dalam scope)\n");
    const size_t second_view = out.find("Langkah [2/3]");
    EXPECT_LT(first_view, second_view);
    const size_t a = out.find("  * a: 1\n", second_view);
    EXPECT_NE(a, std::string::npos);
    // The program's names come before the builtins of the global scope.
    EXPECT_LT(a, out.find("  * cetak: ", second_view));
    // The listing marks the current line with "->" and the other lines with spaces.
    EXPECT_NE(out.find("    1   | misal a = 1\n -> 2   | cetak(a)\n"), std::string::npos);
    EXPECT_TRUE(out.ends_with("tarvo-debug> Keluar dari Time-Travel Debugger.\n")) << out;
}

TEST_F(Debugger, StepLinesFailuresAndTexts) {
    // Three statements in two lines; the failing one still gives its step.
    std::string out = walk("misal s = \"teks\"; misal x = 1 / 0\nmisal y = 2", "e\n");
    ASSERT_TRUE(result_.is_ok());
    EXPECT_EQ(headlines(out), (std::vector<std::string>{"Langkah [1/4] | Baris Sumber: 1", "Langkah [4/4] | Baris Sumber: 2"}));
    EXPECT_NE(out.find("Lompat ke langkah terakhir.\n"), std::string::npos);
    EXPECT_NE(out.find("  * s: teks\n"), std::string::npos);
    EXPECT_NE(out.find("  * y: 2\n"), std::string::npos);
    EXPECT_EQ(out.find("  * x: "), std::string::npos);

    out = walk("", "1\n");
    EXPECT_EQ(headlines(out), (std::vector<std::string>{"Langkah [1/1] | Baris Sumber: 1", "Langkah [1/1] | Baris Sumber: 1"}));
    EXPECT_NE(out.find("--- [ KODE SUMBER ] ---\n\n--- [ KEADAAN"), std::string::npos);
}

// All cases walk a three-statement program, which has four steps. When the input ends without q
// the walk simply stops, and the result is still ok.
TEST_F(Debugger, Commands) {
    const std::string program = "misal a = 1\nmisal b = 2\nmisal c = 3\n";
    const struct {
        const char* input;
        std::vector<std::string> steps;  // the step number of each view
        const char* message;
    } cases[] = {
        {"  STEP \nNext\nKELUAR\n", {"1", "2", "3"}, "Keluar dari Time-Travel Debugger."},
        {"+2\n", {"1", "2"}, nullptr},
        {"0\n", {"1", "1"}, "Nomor langkah tidak valid!"},
        {"5\n", {"1", "1"}, "Nomor langkah tidak valid!"},
        {"-1\n+\n2a\n123456789012345678901234567890\n\n", {"1", "1", "1", "1", "1", "1"},
         "Perintah tidak dikenali. Gunakan: s (step), b (back), r (restart), e (end), q (quit), atau nomor langkah."},
        {"e\ns\n", {"1", "4", "4"}, "Sudah di langkah eksekusi terakhir!"},
        {"b\n", {"1", "1"}, "Sudah di langkah paling awal (mulai)!"},
        {"e\nb\nr\n", {"1", "4", "3", "1"}, "Kembali ke langkah pertama."},
        {"n\np\nprev\n", {"1", "2", "1", "1"}, "Sudah di langkah paling awal (mulai)!"},
    };
    for (const auto& c : cases) {
        const std::string out = walk(program, c.input);
        EXPECT_TRUE(result_.is_ok());
        std::vector<std::string> steps;
        // Character 9 is just past "Langkah [", so the substring is the step number before the
        // slash.
        for (const std::string& h : headlines(out)) steps.push_back(h.substr(9, h.find('/') - 9));
        EXPECT_EQ(steps, c.steps) << c.input;
        if (c.message) EXPECT_NE(out.find(std::string(c.message) + "\n"), std::string::npos) << c.input;
    }
}

TEST_F(Debugger, FailuresBeforeAnythingIsPrinted) {
    // A parse error is returned in the result and nothing is printed, so no session header
    // appears.
    std::string out = walk("misal = 1", "q\n");
    ASSERT_TRUE(result_.is_err());
    EXPECT_EQ(result_.error(),
              "Galat Parser: Sintaks { pesan: \"Harapkan nama variabel setelah 'misal'/'tetap'\", baris: 1, kolom: 7 }");
    EXPECT_EQ(out, "");
    // Through the driver, a file that cannot be read gives exit status 1 and prints only to
    // stderr.
    const Run missing = run({"debug", "hilang.trv"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Gagal membaca berkas sumber 'hilang.trv': No such file or directory\n");
}
