// The saved files as outside readers take them: python-docx, openpyxl, qpdf,
// the poppler tools and the office suite's converter.  A reader that is not
// installed skips its case.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <re2/re2.h>

#include "../child_process.hpp"
#include "desktop/office_bridge/frame.hpp"

namespace tarvo::desktop {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildRun;
using testing_support::program_on_path;
using testing_support::run_child;

// python_reads checks that this fixed path exists before running it.
constexpr const char* kPython = "/usr/bin/python3";
// Stderr is merged into out so a failing reader's message shows in the assertion text.
const testing_support::ChildOptions kMerged{.input_file = "", .cwd = "", .merge_stderr = true};

// True when the interpreter exists and imports the module with exit status 0; a false result skips
// the case.
bool python_reads(const char* module) {
    return fs::exists(kPython) && run_child({kPython, "-c", std::string("import ") + module}).status == 0;
}

class OfficeFileSaveReaders : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test writes under a per-PID folder, which SetUp clears in case a previous run left
        // it behind.
        dir_ = fs::temp_directory_path() / ("tarvo_simpan_baca_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Saves through the bridge command and returns full_path, or an empty string if the reply
    // lacks it. A reply without sukses true also fails the test.
    std::string save(std::string_view name, std::string_view format, std::string_view text) {
        const auto bridge = office_bridge_build();
        const OJson reply = office_bridge_invoke(*bridge, "sistem.simpan_berkas_fisik",
                                                 {{"folder_path", dir_.string()},
                                                  {"file_name", name},
                                                  {"format", format},
                                                  {"content_text", text}})
                                .value();
        EXPECT_EQ(reply["sukses"], true) << reply.dump();
        return reply.value("full_path", "");
    }
    fs::path dir_;
};

TEST_F(OfficeFileSaveReaders, DocxParagraphsReadByPythonDocx) {
    if (!python_reads("docx")) GTEST_SKIP() << "python3-docx tidak terpasang";
    // The format replaces the .txt extension. Trimmed lines with the blank line dropped give
    // exactly two paragraphs.
    const std::string path = save("Laporan.txt", "docx", "  Baris satu \r\n\r\nBaris dua\n");
    EXPECT_TRUE(path.ends_with("/Laporan.docx"));
    const ChildRun run = run_child(
        {kPython, "-c", "import docx, sys\nfor p in docx.Document(sys.argv[1]).paragraphs: print(p.text)", path},
        kMerged);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "Baris satu\nBaris dua\n");
}

TEST_F(OfficeFileSaveReaders, XlsxSheetReadByOpenpyxl) {
    if (!python_reads("openpyxl")) GTEST_SKIP() << "python3-openpyxl tidak terpasang";
    const std::string path = save("Tabel", "xlsx", "a\nb\n");
    const ChildRun run =
        run_child({kPython, "-c", "import openpyxl, sys\nprint(openpyxl.load_workbook(sys.argv[1]).sheetnames)", path},
                  kMerged);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "['Sheet1']\n");
}

TEST_F(OfficeFileSaveReaders, PdfKeepsTheFirstThirtySixLinesOnOnePage) {
    for (const char* tool : {"qpdf", "pdfinfo", "pdftotext"})
        if (!program_on_path(tool)) GTEST_SKIP() << tool << " tidak terpasang";
    std::string text;
    for (int k = 1; k <= 40; ++k) text += "Baris " + std::to_string(k) + "\n";
    const std::string path = save("Empat puluh", "pdf", text);
    const ChildRun check = run_child({"qpdf", "--check", path}, kMerged);
    EXPECT_EQ(check.status, 0) << check.out;
    const ChildRun info = run_child({"pdfinfo", path});
    EXPECT_TRUE(RE2::PartialMatch(info.out, "\nPages: +1\n")) << info.out;
    // -layout keeps each body line on its own output line, padded with spaces.
    const ChildRun shown = run_child({"pdftotext", "-layout", path, "-"});
    ASSERT_EQ(shown.status, 0);
    // The page's title and footer are the writer's own; the body lines are these.
    std::vector<std::string> lines;
    std::istringstream in(shown.out);
    for (std::string line; std::getline(in, line);) {
        // Each body line is cut from "Baris " to its last non-space character, which drops the
        // layout's margin and padding.
        const auto start = line.find("Baris ");
        if (start != std::string::npos) lines.push_back(line.substr(start, line.find_last_not_of(' ') + 1 - start));
    }
    ASSERT_EQ(lines.size(), 36u) << shown.out;
    EXPECT_EQ(lines.front(), "Baris 1");
    EXPECT_EQ(lines.back(), "Baris 36");
}

TEST_F(OfficeFileSaveReaders, PptxConvertsToOnePage) {
    for (const char* tool : {"soffice", "pdfinfo"})
        if (!program_on_path(tool)) GTEST_SKIP() << tool << " tidak terpasang";
    const std::string path = save("Salindia", "pptx", "Poin satu\nPoin dua\n");
    const fs::path out = dir_ / "pdf";
    // The converter runs with a profile directory inside the test folder, which TearDown removes.
    const ChildRun convert = run_child({"soffice", "-env:UserInstallation=file://" + (dir_ / "profil").string(),
                                        "--headless", "--convert-to", "pdf", "--outdir", out.string(), path},
                                       kMerged);
    // The converter names its output after the input's stem, so a missing file means the
    // conversion failed.
    ASSERT_TRUE(fs::exists(out / "Salindia.pdf")) << convert.out;
    const ChildRun info = run_child({"pdfinfo", (out / "Salindia.pdf").string()});
    EXPECT_TRUE(RE2::PartialMatch(info.out, "\nPages: +1\n")) << info.out;
}

}  // namespace
}  // namespace tarvo::desktop
