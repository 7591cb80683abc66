// Text extraction, on hand-made files and on the writer's own output.
#include <gtest/gtest.h>

#include "office/pdf_extract.hpp"
#include "office/pdf_writer.hpp"

using namespace tarvo::office;

namespace {

// On an error, records the message as a failure and returns an empty string, so the caller's
// comparison still runs.
std::string extract(std::string_view bytes) {
    auto text = pdf_extract_text(bytes);
    EXPECT_TRUE(text.is_ok()) << text.error();
    return text.is_ok() ? text.value() : "";
}

}  // namespace

// Octal escapes are read as WinAnsi bytes and take at most three digits, so \2258 is a byte then
// '8'; \777 exceeds a byte and comes out as U+01FF. In a TJ array the literal strings are joined
// by a space while the number, hex string and name add nothing. BT and ET count only as whole
// tokens, unclosed strings keep their text, and the magic may follow leading bytes.
TEST(PdfExtract, TokensStringsAndEscapes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"%PDF BT (\\101\\351\\200\\2258) Tj ET", "A\u00e9\u20ac\u20228"},
        {"%PDF BT (\\7) Tj ET", "\a"},
        {"%PDF BT [(Halo) -120 (dunia) <4142> /F1] TJ ET", "Halo dunia"},
        {"%PDF BT (a (b) c) Tj (x\\) y) Tj ET", "a (b) c x) y"},
        {"%PDF BT (x\\n\\t\\q\\\\) Tj ET", "x\n\tq\\"},
        {"%PDF BT () Tj ET\nBT (a) Tj ET\nBT () Tj ET\nBT (b) Tj ET BT () Tj ET", "a \n\nb"},
        {"%PDF /BTX (no) 1BT (no) BT (ya) 1ET (lagi) ET", "ya lagi"},
        {"%PDF BT (tak ditutup", "tak ditutup"},
        {"%PDF BT (akhir\\", "akhir"},
        {"%PDF BT (\\777) Tj ET", "\u01ff"},
        // Strings outside text objects are skipped whole: a "BT" inside them opens nothing.
        {"%PDF << /Title (Uji BT (x)) /Author (ET) >> BT (isi) Tj ET (BT (bocor) ET)", "isi"},
        {"sampah %PDF-1.4 BT (ok) ET", "ok"},
        {"%PDF stream\nx\x9c\xff\xfe BT ET endstream", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extract(c.in), c.out) << c.in;
}

// An empty input, text with no magic and a broken "%PD F" each fail with the same message.
TEST(PdfExtract, RejectsFilesWithoutTheMagic) {
    for (std::string_view bad : {std::string_view(""), std::string_view("BT (x) ET"), std::string_view("%PD F")}) {
        auto text = pdf_extract_text(bad);
        ASSERT_TRUE(text.is_err());
        EXPECT_EQ(text.error(), "Bukan berkas PDF yang valid (magic header %PDF tidak ditemukan)");
    }
}

// The title, watermark and bookmark contain BT and parentheses, so this checks that the writer's
// escaping keeps them from opening text objects.
TEST(PdfExtract, ReadsBackWhatTheWriterWrote) {
    PdfDocument doc = pdf_document_new("Uji BT (x) \u00e9");
    pdf_set_watermark_text(doc, "DRAF");
    pdf_add_bookmark(doc, "Bab BT (1)", 0, 700, 0);
    pdf_page_add_text_default_color(pdf_current_page(doc).elements, "a\\b (c) \u2022 \u20ac \u00c5\u0160 \u2122", 50,
                                    700, 11, false);
    // The watermark comes first, then the title, the automatic header and footer lines and the
    // page text, each of the first four followed by a space and newline.
    EXPECT_EQ(extract(pdf_write_bytes(doc)),
              "DRAF \nUji BT (x) \u00e9 \nDokumen Resmi VivazErarev - Kedaulatan Data Lokal \nHalaman 1 dari 1 \n"
              "a\\b (c) \u2022 \u20ac \u00c5\u0160 \u2122");
}
