// The PDF language: the frame check, header keys, pages and their numbers,
// the placed elements and the number rules.
#include <cmath>

#include <gtest/gtest.h>

#include "office/pdf_dsl/pdf_dsl.hpp"

using namespace tarvo::office;

namespace {

// Takes the success value; used only for inputs the tests expect to parse.
PdfDslDocument parse_pdf(std::string_view text) { return pdf_dsl_parse(text).value(); }

// Empty input fails the frame check.
TEST(PdfDsl, FrameAndHeader) {
    EXPECT_EQ(pdf_dsl_parse("").error(),
              "Sintaks DSL tidak valid: blok utama 'dokumen_pdf { ... }' tidak ditemukan");
    // The dokumen_pdf inside a // comment satisfies the frame check, and header keys are read
    // without a brace.
    const PdfDslDocument doc = parse_pdf(
        "// dokumen_pdf\njudul: \"Surat \"Resmi\"\"\npenulis: Ani\nukuran_halaman: \"Letter\"\ntajuk: \"tanpa halaman\"\n"
        "judul: \"\"\ntanda_air: \"\"\nhalaman(1)\n{\njudul: \"Kedua\"\n");
    EXPECT_EQ(doc.title, "Kedua");  // "halaman" without "{" opens no page
    // The unquoted value Ani gives an empty author.
    EXPECT_EQ(doc.author, "");
    EXPECT_EQ(doc.page_size, "Letter");
    // An empty tanda_air leaves the watermark unset.
    EXPECT_FALSE(doc.watermark);
    // No page is opened, yet one page exists, and its heading is the default rather than the
    // earlier top-level tajuk.
    ASSERT_EQ(doc.pages.size(), 1U);
    EXPECT_EQ(doc.pages[0].heading, "LEMBAR DOKUMEN RESMI");
    // The value runs from the first quote to the last, so the inner quotes stay.
    EXPECT_EQ(parse_pdf("dokumen_pdf\njudul: \"Surat \"Resmi\"\"").title, "Surat \"Resmi\"");

    const PdfDslDocument official = pdf_official_document_new("Nota");
    ASSERT_EQ(official.pages.size(), 1U);
    EXPECT_EQ(official.pages[0].title, "Nota");
    EXPECT_EQ(official.pages[0].heading, "LEMBAR DOKUMEN RESMI NEGARA REPUBLIK INDONESIA");
}

// The page number comes from the parentheses, and each page line adds a field or a placed element.
TEST(PdfDsl, CanonicalTextReadBack) {
    const PdfDslDocument doc = parse_pdf(
        "dokumen_pdf {\n"
        "    judul: \"Surat\"\n"
        "    penulis: \"Ani\"\n"
        "    organisasi: \"Dinas\"\n"
        "    ukuran_halaman: \"Legal\"\n"
        "    tanda_air: \"DRAF\"\n"
        "\n"
        "    halaman(3) {\n"
        "        judul: \"Satu\"\n"
        "        tajuk: \"KOP\"\n"
        "        tanda_air: \"P\"\n"
        "        paragraf: \"Isi \\\"kutip\\\"\"\n"
        "        kotak_redaksi: [50.0, 200.5, 200.0, 20.0, \"NIK\"]\n"
        "        stempel: [\"APPROVED\", 400.0, 700.0, \"SAH\"]\n"
        "        tanda_tangan_pqc: [\"Budi\", \"Kepala\", \"ML-DSA\", 50.0, 100.0]\n"
        "        catatan: [\"Ani\", \"Cek\", 1.0, 2.0]\n"
        "    }\n"
        "\n"
        "}\n");
    EXPECT_EQ(doc.title, "Surat");
    EXPECT_EQ(doc.organization, "Dinas");
    EXPECT_EQ(doc.page_size, "Legal");
    EXPECT_EQ(doc.watermark, "DRAF");
    ASSERT_EQ(doc.pages.size(), 1U);
    const PdfDslPage& page = doc.pages[0];
    EXPECT_EQ(page.number, 3U);
    EXPECT_EQ(page.title, "Satu");
    EXPECT_EQ(page.heading, "KOP");
    EXPECT_EQ(page.watermark, "P");
    EXPECT_EQ(page.paragraphs, (std::vector<std::string>{"Isi \\\"kutip\\\""}));  // escapes are not undone
    ASSERT_EQ(page.elements.size(), 5U);
    EXPECT_EQ(std::get<PdfDslRedactionBox>(page.elements[1]).y, 200.5f);
    EXPECT_EQ(std::get<PdfDslStamp>(page.elements[2]).label, "SAH");
    // Parsing reads no signature, so signature_hex stays empty.
    EXPECT_EQ(std::get<PdfDslPqcSignature>(page.elements[3]).signature_hex, "");
    // In both element tests the note is the fifth stored element and gets id "c5".
    EXPECT_EQ(std::get<PdfDslNote>(page.elements[4]).id, "c5");
}

// A valid number in the parentheses is used as given, even 0. Otherwise, for no number, -1, an
// overflowing value, ")(" or "x", the page takes its 1-based position: 2, 4, 5, 6 and 8. "( +2 )"
// is read as 2. Each opener starts a new page even when the last is unclosed.
TEST(PdfDsl, PageNumbers) {
    const PdfDslDocument doc = parse_pdf(
        "dokumen_pdf\nhalaman(7) {\n}\nhalaman {\n}\nhalaman( +2 ) {\nhalaman(-1) {\nhalaman(99999999999999999999) {\n"
        "halaman)( {\nhalaman(0) { paragraf: \"x\" }\nparagraf: \"dibaca\"\n}\n}\nhalaman(x) {\n");
    std::vector<uint64_t> numbers;
    for (const PdfDslPage& page : doc.pages) numbers.push_back(page.number);
    EXPECT_EQ(numbers, (std::vector<uint64_t>{7, 2, 2, 4, 5, 6, 0, 8}));
    // The paragraph on the halaman(0) opener line is ignored, and the next line's paragraph is
    // read.
    EXPECT_EQ(doc.pages[6].paragraphs, (std::vector<std::string>{"dibaca"}));
}

// Ten element lines keep six. Lines with three numbers, a quoted number, "a, b" in a note, or
// reversed brackets are not kept. An extra sixth item and a trailing comma are accepted.
TEST(PdfDsl, ElementsAndNumbers) {
    const PdfDslDocument doc = parse_pdf(
        "dokumen_pdf\nhalaman(1) {\n"
        "kotak_redaksi: [1e2, .5, -inf, NaN]\n"
        "kotak_redaksi: [1, 2, 3]\n"
        "kotak_redaksi: [1, 2, 3, \"4\"]\n"
        "kotak_redaksi: [1, 2, 3, 4, \"NIK\", 9]\n"
        "stempel: [\"VALID\", 1, 2, \"Sah\"]\n"
        "stempel: [VALID, 1, 2]\n"
        "catatan: [\"Ani\", \"a, b\", 1, 2]\n"
        "catatan: [\"Ani\", \"ok\", 1, 2,]\n"
        "kotak_redaksi: ]1, 2, 3, 4[\n"
        "tanda_tangan_pqc: [\"A\", \"B\", \"C\", 1, 1e39]\n");
    const auto& elements = doc.pages.at(0).elements;
    ASSERT_EQ(elements.size(), 6U);
    const auto& box = std::get<PdfDslRedactionBox>(elements[0]);
    // 1e2, .5, -inf and NaN all parse as floats, and a box without a label gets "SENSOR".
    EXPECT_EQ(box.x, 100.0f);
    EXPECT_EQ(box.y, 0.5f);
    EXPECT_TRUE(std::isinf(box.w) && box.w < 0);
    EXPECT_TRUE(std::isnan(box.h));
    EXPECT_EQ(box.label, "SENSOR");
    EXPECT_EQ(std::get<PdfDslRedactionBox>(elements[1]).label, "NIK");
    EXPECT_EQ(std::get<PdfDslStamp>(elements[2]).label, "Sah");
    EXPECT_EQ(std::get<PdfDslStamp>(elements[3]).label, "VALID");
    const auto& note = std::get<PdfDslNote>(elements[4]);
    EXPECT_EQ(note.id, "c5");
    EXPECT_EQ(note.text, "ok");
    const auto& signature = std::get<PdfDslPqcSignature>(elements[5]);
    // A signature with no timestamp item gets "Terverifikasi".
    EXPECT_EQ(signature.timestamp, "Terverifikasi");
    EXPECT_TRUE(std::isinf(signature.y));  // beyond single precision: infinity
}

}  // namespace
