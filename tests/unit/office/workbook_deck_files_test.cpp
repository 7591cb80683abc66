// Workbooks and decks saved by the office builtins of a running program, read
// back by outside tools: openpyxl loads the XLSX, python's zipfile lists the
// PPTX, qpdf checks the PDFs, pdfinfo and pdftotext read their pages.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../child_process.hpp"
#include "../loaded_program.hpp"

namespace tarvo::office {
namespace {

namespace fs = std::filesystem;
using testing_support::LoadedProgram;
using testing_support::program_on_path;
using testing_support::run_child;

class SavedOfficeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing six X characters in place, so the template must be a
        // writable array ending in exactly "XXXXXX". After the call, tmpl holds the name of the
        // folder it created.
        char tmpl[] = "/tmp/tarvo_office_files_XXXXXX";
        // A fatal failure in SetUp keeps the test body from running, so no test writes files
        // without a folder of its own.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Everything the program and the outside tools wrote goes with the folder, so tests never see
    // each other's files.
    void TearDown() override { fs::remove_all(dir_); }

    // Valid only after SetUp has filled dir_. Names are joined under the temporary folder, and the
    // string form is passed both to the program text and to child processes.
    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Runs the program with {dir} standing for the temporary folder.
    void run_program(std::string source) {
        // 5 is the length of "{dir}". Every occurrence is replaced before the program is loaded,
        // so each save call in the program writes inside the temporary folder.
        for (size_t at = source.find("{dir}"); at != std::string::npos; at = source.find("{dir}", at))
            source.replace(at, 5, dir_.string());
        LoadedProgram program(process_runtime(), source);
        // If the program's last result is an error, the test stops here instead of failing later
        // on files that were never written.
        ASSERT_TRUE(program.last.is_ok());
    }

    static std::string page_text(const std::string& pdf, int page) {
        // Giving -f and -l the same number extracts just that page. "-" sends the text to stdout,
        // which lands in run.out.
        const auto run = run_child({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"});
        // A bad exit is recorded but the text is still returned, so the caller's find checks also
        // report what was read.
        EXPECT_EQ(run.status, 0) << pdf;
        return run.out;
    }

    static void expect_pdf_checks(const std::string& pdf) {
        // stderr is merged so that a failed check prints qpdf's own complaints next to the status.
        const auto check = run_child({"qpdf", "--check", pdf}, {.merge_stderr = true});
        EXPECT_EQ(check.status, 0) << check.out;
    }

    fs::path dir_;
};

// Tests that need any of the three tools skip as a group rather than fail on a machine without
// them.
bool pdf_tools_missing() { return !program_on_path("qpdf") || !program_on_path("pdfinfo") || !program_on_path("pdftotext"); }

TEST_F(SavedOfficeFiles, WorkbookLoadsInOpenpyxlAndPrintsAsACheckedReport) {
    // Only the import is attempted, so a missing module skips the test instead of failing it.
    if (run_child({"/usr/bin/python3", "-c", "import openpyxl"}).status != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    if (pdf_tools_missing()) GTEST_SKIP() << "qpdf or poppler-utils is not installed";
    // Cells are keyed "row,col" and tagged by kind. One percentage format sits on the 0.5 cell.
    // Besides the two-sheet workbook, the program saves a fresh default workbook and prints a
    // plain string to exercise the fallback.
    run_program(R"trv(
misal b = office_buat_xlsx("Penjualan")
b["sheets"] = [{"name": "Data", "cells": {"1,1": {"Text": "Kota"}, "1,2": {"Text": "Nilai"},
    "2,1": {"Text": "Bandung"}, "2,2": {"Number": 0.5}, "3,1": {"Bool": benar}, "3,2": {"Formula": "SUM(B2:B2)"}},
    "formats": {"2,2": {"percentage": benar, "bold": salah, "italic": salah}}, "max_row": 3, "max_col": 2},
    {"name": "Kedua", "cells": {}, "formats": {}, "max_row": 0, "max_col": 0}]
office_xlsx_simpan(b, "{dir}/laporan.xlsx")
office_xlsx_ke_pdf(b, "{dir}/laporan.pdf")
office_xlsx_simpan(office_buat_xlsx("Baru"), "{dir}/baru.xlsx")
office_xlsx_ke_pdf("bukan buku kerja", "{dir}/cadangan.pdf")
)trv");
    // Each workbook path given prints its sheet names, then the values of its first worksheet row
    // by row. openpyxl shows booleans as True and formulas as text starting with "=".
    const std::string script =
        "import sys, openpyxl\n"
        "for p in sys.argv[1:]:\n"
        "    wb = openpyxl.load_workbook(p)\n"
        "    print(wb.sheetnames, [[c.value for c in r] for r in wb.worksheets[0].iter_rows()])\n";
    const auto read = run_child({"/usr/bin/python3", "-c", script, path("laporan.xlsx"), path("baru.xlsx")},
                                {.merge_stderr = true});
    ASSERT_EQ(read.status, 0) << read.out;
    // Only worksheets[0] is dumped, so "Kedua" shows up in the name list alone. The fresh workbook
    // has one sheet, "Sheet1", and no rows.
    EXPECT_EQ(read.out,
              "['Data', 'Kedua'] [['Kota', 'Nilai'], ['Bandung', 0.5], [True, '=SUM(B2:B2)']]\n"
              "['Sheet1'] []\n");

    const std::string pdf = path("laporan.pdf");
    expect_pdf_checks(pdf);
    const auto info = run_child({"pdfinfo", pdf});
    // One page per sheet here: the empty second sheet still gets its own page, and the title comes
    // from the name given to office_buat_xlsx.
    EXPECT_NE(info.out.find("Pages:           2\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Title:           Penjualan\n"), std::string::npos) << info.out;
    const std::string first = page_text(pdf, 1);
    // The percentage format shows 0.5 as "50.0%", the bool prints in lower case, and the formula
    // keeps its leading "=".
    for (std::string_view want : {"Laporan Lembar Kerja: Data", "Kota", "Bandung", "50.0%", "true", "=SUM(B2:B2)"})
        EXPECT_NE(first.find(want), std::string::npos) << want << "\n" << first;
    EXPECT_NE(page_text(pdf, 2).find("Laporan Lembar Kerja: Kedua"), std::string::npos);

    // A value that is no workbook prints the fallback workbook.
    const auto fallback = run_child({"pdfinfo", path("cadangan.pdf")});
    EXPECT_NE(fallback.out.find("Title:           Workbook\n"), std::string::npos) << fallback.out;
    EXPECT_NE(fallback.out.find("Author:          Tarvo Office Suite\n"), std::string::npos) << fallback.out;
    // The fallback workbook has a single sheet named Sheet1, and its heading is printed like any
    // other sheet's.
    EXPECT_NE(page_text(path("cadangan.pdf"), 1).find("Laporan Lembar Kerja: Sheet1"), std::string::npos);
}

TEST_F(SavedOfficeFiles, DeckSavesAsPackageAndThreeLandscapeSlides) {
    if (pdf_tools_missing()) GTEST_SKIP() << "qpdf or poppler-utils is not installed";
    if (run_child({"/usr/bin/python3", "-c", "import zipfile"}).status != 0) GTEST_SKIP() << "python3 is not installed";
    // office_buat_pptx gives a deck whose slides list already holds one slide, and the two
    // appended slides follow it. The same deck is also printed from a bare string and from the
    // number 42.
    run_program(R"trv(
misal p = office_buat_pptx("Rapat Kuartal")
p["slides"] = p["slides"] + [
    {"layout": "TwoColumns", "title": "Rencana", "bullets": ["Kiri"], "right_bullets": ["Kanan"]},
    {"layout": "KpiDashboard", "title": "Angka", "bullets": [],
     "kpi_metrics": [{"label": "Omzet", "value": "Rp 5 M", "subtext": "naik 12%", "is_positive": benar}]}]
office_pptx_simpan(p, "{dir}/rapat.pptx")
office_pptx_ke_pdf(p, "{dir}/rapat.pdf")
office_pptx_ke_pdf("Judul Saja", "{dir}/judul.pdf")
office_pptx_ke_pdf(42, "{dir}/cadangan.pdf")
)trv");
    // testzip returns None only when every member reads back with a matching CRC. A failed assert
    // exits non-zero, and its traceback is merged into out.
    const auto listing = run_child({"/usr/bin/python3", "-c",
                                    "import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                                    "print(sorted(n for n in z.namelist() if n.startswith('ppt/slides/slide')))\n",
                                    path("rapat.pptx")},
                                   {.merge_stderr = true});
    // One slideN.xml per slide, numbered from 1: the starting slide plus the two that were
    // appended.
    EXPECT_EQ(listing.out, "['ppt/slides/slide1.xml', 'ppt/slides/slide2.xml', 'ppt/slides/slide3.xml']\n");

    const std::string pdf = path("rapat.pdf");
    expect_pdf_checks(pdf);
    const auto info = run_child({"pdfinfo", pdf});
    EXPECT_NE(info.out.find("Pages:           3\n"), std::string::npos) << info.out;
    // 842 x 595 points is A4 turned on its side, so slides print landscape.
    EXPECT_NE(info.out.find("Page size:       842 x 595 pts"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Author:          Tarvo Office Deck Engine\n"), std::string::npos) << info.out;
    // The footer on every page counts all three slides. The first page is the starting slide,
    // carrying the deck's name and a credit line.
    const std::vector<std::vector<std::string_view>> pages = {
        {"Rapat Kuartal", "Dibuat dengan Tarvo Office", "Slide 1 dari 3"},
        {"Rencana", "Kiri", "Kanan", "Slide 2 dari 3"},
        {"Angka", "Omzet", "Rp 5 M", "naik 12%", "Slide 3 dari 3"},
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string text = page_text(pdf, static_cast<int>(i + 1));
        for (std::string_view want : pages[i]) EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    }

    // A title alone, and a value that is no deck, give decks without slides.
    for (const char* name : {"judul.pdf", "cadangan.pdf"}) {
        // Both decks print as one valid page with no "Slide" footer, the sign of a deck without
        // slides.
        expect_pdf_checks(path(name));
        const std::string about = run_child({"pdfinfo", path(name)}).out;
        EXPECT_NE(about.find("Pages:           1\n"), std::string::npos) << about;
        EXPECT_EQ(page_text(path(name), 1).find("Slide"), std::string::npos);
    }
    EXPECT_NE(run_child({"pdfinfo", path("judul.pdf")}).out.find("Title:           Judul Saja\n"), std::string::npos);
    // A string argument becomes the deck's title, while a value that is neither string nor deck
    // gets "Presentasi".
    EXPECT_NE(run_child({"pdfinfo", path("cadangan.pdf")}).out.find("Title:           Presentasi\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tarvo::office
