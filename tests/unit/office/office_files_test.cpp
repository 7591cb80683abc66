// The office command's small operations: slides appended in order, sheets
// found by exact name, the text of a PDF file and the two folder listings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "office/office_files.hpp"
#include "office/pdf_writer.hpp"
#include "office/pptx/pptx_writer.hpp"

using namespace tarvo::office;
namespace fs = std::filesystem;

// Slides are appended in call order. A new workbook starts with "Sheet1", and lookup is
// case-sensitive. With two sheets named "Data" the first, at index 1, is returned. An empty
// workbook gives nullptr.
TEST(OfficeFileUtilities, SlidesKeepTheirOrderAndSheetsAreFoundByExactName) {
    PptxPresentation deck = pptx_presentation_new("Dek");
    for (const char* title : {"satu", "dua", "tiga"}) pptx_presentation_add_slide(deck, pptx_slide_title(title, ""));
    ASSERT_EQ(deck.slides.size(), 3u);
    EXPECT_EQ(deck.slides[0].title, "satu");
    EXPECT_EQ(deck.slides[2].title, "tiga");

    XlsxWorkbook workbook = xlsx_workbook_new("Buku");
    EXPECT_EQ(xlsx_workbook_sheet_by_name(workbook, "sheet1"), nullptr);
    EXPECT_EQ(xlsx_workbook_sheet_by_name(workbook, "Sheet1"), &workbook.sheets[0]);
    xlsx_workbook_add_sheet(workbook, "Data");
    xlsx_workbook_add_sheet(workbook, "Data");
    EXPECT_EQ(xlsx_workbook_sheet_by_name(workbook, "Data"), &workbook.sheets[1]);
    workbook.sheets.clear();
    EXPECT_EQ(xlsx_workbook_sheet_by_name(workbook, "Sheet1"), nullptr);
}

namespace {

// Each test gets its own fresh temporary directory, removed with its contents in TearDown.
class OfficeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvo-office-files-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so after success the buffer holds the created
        // path. ASSERT in SetUp stops the test when creation fails.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    // The file is written in binary mode, so no newline translation happens. The temporary stream
    // closes at the end of the statement, so the file is complete before the next call.
    void write(const char* name, std::string_view text) const { std::ofstream(dir / name, std::ios::binary) << text; }
    // Names are sorted because directory_iterator yields entries in no specified order.
    static std::vector<std::string> names(std::vector<fs::path> paths) {
        std::vector<std::string> out;
        for (const fs::path& p : paths) out.push_back(p.filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir;
};

}  // namespace

// The subfolder listing includes a symlink to a directory and a directory named "arsip.md". The
// Markdown listing expects only a lower-case ".md" suffix with a non-empty stem, so "B.MD" and
// ".md" are left out. The directory "arsip.md" is expected in the Markdown listing too.
TEST_F(OfficeFolder, ListingsKeepFoldersAndLowerCaseMarkdownNames) {
    write("a.md", "# a");
    write("B.MD", "# b");
    write("notes.txt", "n");
    write(".md", "tanpa ekstensi");
    fs::create_directory(dir / "bab1");
    fs::create_directory(dir / "arsip.md");
    fs::create_directory_symlink(dir / "bab1", dir / "tautan");
    EXPECT_EQ(names(list_subfolders(fs::directory_iterator(dir))),
              (std::vector<std::string>{"arsip.md", "bab1", "tautan"}));
    EXPECT_EQ(names(list_markdown_files(fs::directory_iterator(dir))), (std::vector<std::string>{"a.md", "arsip.md"}));
}

// A page written by pdf_write_bytes must read back with its text. A missing file reports the
// system's message, and a file without the %PDF header is rejected by its magic bytes.
TEST_F(OfficeFolder, PdfTextOrTheReasonThereIsNone) {
    PdfDocument pdf = pdf_document_new("Uji");
    pdf_page_add_text(pdf_current_page(pdf).elements, "Halo dari halaman", 50, 700, 12, false, {0, 0, 0});
    write("a.pdf", pdf_write_bytes(pdf));
    auto text = read_pdf_text_file((dir / "a.pdf").string());
    ASSERT_TRUE(text.is_ok()) << text.error();
    EXPECT_NE(text.value().find("Halo dari halaman"), std::string::npos);

    EXPECT_EQ(read_pdf_text_file((dir / "tidak.pdf").string()).error(),
              "Gagal membaca berkas PDF: No such file or directory");
    write("teks.txt", "bukan pdf");
    EXPECT_EQ(read_pdf_text_file((dir / "teks.txt").string()).error(),
              "Bukan berkas PDF yang valid (magic header %PDF tidak ditemukan)");
}
