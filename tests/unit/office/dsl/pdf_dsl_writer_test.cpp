// The PDF-language writer: layout of header, pages and element lines, the
// quoting rules and the round trip through the parser.
#include <gtest/gtest.h>

#include "office/pdf_dsl/pdf_dsl.hpp"
#include "office/pdf_dsl/pdf_dsl_writer.hpp"

namespace tarvo::office {
namespace {

// Keeps what pdf_official_document_new sets (title, the suite author, A4) but empties the page
// list, so each test chooses every page the writer sees.
PdfDslDocument bare_document() {
    PdfDslDocument document = pdf_official_document_new("Surat");
    document.organization = "Org";
    document.pages.clear();
    return document;
}

// Even with no pages, the writer closes the header with a blank line before the final brace. The
// tanda_air line appears only once a watermark is set. Each page, here number 0 with an empty
// title and heading, becomes an empty halaman block followed by its own blank line.
TEST(PdfDslWriter, HeaderAndEmptyPages) {
    PdfDslDocument document = bare_document();
    EXPECT_EQ(pdf_dsl_document_to_text(document),
              "dokumen_pdf {\n    judul: \"Surat\"\n    penulis: \"Tarvo Office Suite\"\n    organisasi: \"Org\"\n"
              "    ukuran_halaman: \"A4\"\n\n}\n");
    document.watermark = "RAHASIA";
    document.pages.push_back(pdf_dsl_page_new(0, "", ""));
    document.pages.push_back(pdf_dsl_page_new(0, "", ""));
    EXPECT_EQ(pdf_dsl_document_to_text(document),
              "dokumen_pdf {\n    judul: \"Surat\"\n    penulis: \"Tarvo Office Suite\"\n    organisasi: \"Org\"\n"
              "    ukuran_halaman: \"A4\"\n    tanda_air: \"RAHASIA\"\n\n"
              "    halaman(0) {\n    }\n\n    halaman(0) {\n    }\n\n}\n");
}

// The paragraph is written right after the page's tanda_air line, ahead of the stamp that was
// added before it. Numbers get one decimal, so 12.34 becomes 12.3 and 0.04 becomes 0.0. The
// signature line keeps neither its timestamp nor its signature text. The note line keeps neither
// its id nor its date.
TEST(PdfDslWriter, PageLinesElementsAndQuoting) {
    PdfDslDocument document = bare_document();
    PdfDslPage page = pdf_dsl_page_new(3, "Judul \"A\"", "Tajuk");
    page.watermark = "DRAF";
    pdf_dsl_page_add_stamp(page, "FINAL", 12.34f, -5, "Label \"x\"");
    pdf_dsl_page_add_paragraph(page, "Dia berkata \"ya\" \\ lalu");
    pdf_dsl_page_add_redaction_box(page, 50, 200, 0.04f, 20, "NIK");
    pdf_dsl_page_add_pqc_signature(page, "Budi", "Auditor", "ML-DSA-87", "Sekarang", "abcd", 380, 140);
    pdf_dsl_page_add_note(page, "n1", "Ani", "cek \"ini\"", 1, 2, "2026");
    document.pages.push_back(page);
    const std::string text = pdf_dsl_document_to_text(document);
    const std::string expected_page =
        "    halaman(3) {\n"
        "        judul: \"Judul \"A\"\"\n"
        "        tajuk: \"Tajuk\"\n"
        "        tanda_air: \"DRAF\"\n"
        "        paragraf: \"Dia berkata \\\"ya\\\" \\ lalu\"\n"
        "        stempel: [\"FINAL\", 12.3, -5.0, \"Label \"x\"\"]\n"
        "        kotak_redaksi: [50.0, 200.0, 0.0, 20.0, \"NIK\"]\n"
        "        tanda_tangan_pqc: [\"Budi\", \"Auditor\", \"ML-DSA-87\", 380.0, 140.0]\n"
        "        catatan: [\"Ani\", \"cek \\\"ini\\\"\", 1.0, 2.0]\n"
        "    }\n\n}\n";
    // Only the tail is compared, so the header lines need not be repeated here; on failure the
    // whole text is streamed.
    ASSERT_TRUE(text.ends_with(expected_page)) << text;
}

// Writing, parsing and writing again must give the same text. The values chosen print exactly with
// one decimal (467.5), and the timestamp and signature are left empty because the writer does not
// emit them.
TEST(PdfDslWriter, CanonicalTextSurvivesTheParser) {
    PdfDslDocument document = bare_document();
    for (uint64_t n : {1u, 2u}) {
        PdfDslPage page = pdf_dsl_page_new(n, "Halaman " + std::to_string(n), "TAJUK");
        pdf_dsl_page_add_paragraph(page, "Isi paragraf.");
        pdf_dsl_page_add_redaction_box(page, 50, 467.5f, 200, 20, "NIK");
        pdf_dsl_page_add_stamp(page, "APPROVED", 400, 700, "APPROVED");
        pdf_dsl_page_add_pqc_signature(page, "Pejabat", "Auditor", "ML-DSA-87", "", "", 380, 140);
        document.pages.push_back(page);
    }
    const std::string text = pdf_dsl_document_to_text(document);
    auto parsed = pdf_dsl_parse(text);
    ASSERT_TRUE(parsed.is_ok());
    EXPECT_EQ(pdf_dsl_document_to_text(parsed.value()), text);
}

}  // namespace
}  // namespace tarvo::office
