// The JSON form of PDF documents.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "office/pdf_json.hpp"

using namespace tarvo::office;
using Json = nlohmann::ordered_json;

// Floats are written widened to double, so 700.1f appears as 700.0999755859375; variants are
// objects keyed by their name, Custom holding [width, height]. The arrow becomes a Line plus a
// filled three-point Polygon, and an unset watermark is null.
TEST(PdfJson, WrittenInFieldOrderWithExactFloats) {
    PdfDocument doc = pdf_document_new("Uji");
    doc.page_size = PageSize::custom(300.5f, 400);
    auto& el = pdf_current_page(doc).elements;
    pdf_page_add_text(el, "hai", 50, 700.1f, 11, true, {0.1f, 0.2f, 0.3f});
    pdf_page_add_arrow(el, 0, 0, 10, 0, 1, {0, 0, 0});
    pdf_page_add_link(pdf_current_page(doc), 1, 2, 3, 4, "https://contoh.id");
    pdf_add_bookmark(doc, "Bab", 0, 771.89f, 1);
    // Keys must appear in declaration order, which is why the ordered form of nlohmann::json is
    // used.
    EXPECT_EQ(pdf_document_serialize(doc).dump(),
              R"({"title":"Uji","author":"Tarvo Office Suite","organization":"Rurezuvoze Zadazazu Ruriruvud / )"
              R"(Iduduzode Vazavader","page_size":{"Custom":[300.5,400.0]},"pages":[{"elements":[{"Text":{"text":)"
              R"("hai","font_size":11.0,"x":50.0,"y":700.0999755859375,"bold":true,"italic":false,"monospace":false,)"
              R"("color_rgb":[0.10000000149011612,0.20000000298023224,0.30000001192092896]}},{"Line":{"x1":0.0,)"
              R"("y1":0.0,"x2":10.0,"y2":0.0,"width":1.0,)"
              R"("color_rgb":[0.0,0.0,0.0]}},{"Polygon":{"points":[[10.0,0.0],[4.0,3.5],[4.0,-3.5]],"fill":true,)"
              R"("color_rgb":[0.0,0.0,0.0]}}],"links":[{"rect":[1.0,2.0,3.0,4.0],"uri":"https://contoh.id"}]}],)"
              R"("enable_auto_header_footer":true,"watermark_text":null,"bookmarks":[{"title":"Bab","page_index":0,)"
              R"("y_pos":771.8900146484375,"level":1}]})");
}

TEST(PdfJson, ReadsBackWhatItWrote) {
    PdfDocument doc = pdf_document_new("Uji");
    // Legal and disabled header/footer move these fields off their defaults, so the round trip
    // cannot pass just by reproducing a fresh document.
    doc.page_size = {PageSize::Kind::Legal};
    doc.enable_auto_header_footer = false;
    pdf_set_watermark_text(doc, "DRAF");
    auto& el = pdf_add_page(doc).elements;
    pdf_page_add_rect(el, 1, 2, 3, 4, false, {1, 0, 0});
    // Pushed straight into the page so the round trip covers this variant too.
    el.push_back(PdfRoundedRectangle{1, 2, 3, 4, 5, true, {0, 1, 0}});
    pdf_page_add_styled_text(el, "x", 0.1f, 1, 9, false, true, true, {0, 0, 1});
    // Level 255 is the highest the reader accepts (256 is refused below), and page_index 7 lies
    // past the two pages yet is kept.
    pdf_add_bookmark(doc, "B", 7, 1.5f, 255);
    const Json json = pdf_document_serialize(doc);
    auto back = pdf_document_from_json_value(json);
    ASSERT_TRUE(back.is_ok()) << back.error();
    // Comparing the re-serialised JSON covers every field at once, in order.
    EXPECT_EQ(pdf_document_serialize(back.value()), json);
    // 0.1f compares exactly because it is written as its widened double and narrowed back to the
    // same float.
    EXPECT_EQ(std::get<PdfText>(back.value().pages[1].elements[2]).x, 0.1f);
    EXPECT_EQ(back.value().page_size.kind, PageSize::Kind::Legal);
    EXPECT_EQ(back.value().watermark_text, "DRAF");
}

// A float that is not finite is written null, and null is no number: the
// written form of such a document no longer reads.
TEST(PdfJson, NonFiniteLengthIsWrittenNullAndRefused) {
    PdfDocument doc = pdf_document_new("x");
    pdf_page_add_styled_text(pdf_current_page(doc).elements, "x", NAN, 1, 9, false, false, false, {0, 0, 0});
    const Json json = pdf_document_serialize(doc);
    EXPECT_TRUE(json["pages"][0]["elements"][0]["Text"]["x"].is_null());
    auto back = pdf_document_from_json_value(json);
    ASSERT_TRUE(back.is_err());
    // The message names the variant and field, Text.x, where the null was found.
    EXPECT_EQ(back.error(), "Text.x: diharapkan bilangan, didapat null");
}

TEST(PdfJson, ReadingErrorsNameTheField) {
    Json json = pdf_document_serialize(pdf_document_new("x"));
    // A missing watermark_text reads as no watermark, while the cases below show a missing uri or
    // elements is an error.
    json.erase("watermark_text");
    auto absent = pdf_document_from_json_value(json);
    ASSERT_TRUE(absent.is_ok());
    EXPECT_FALSE(absent.value().watermark_text);

    const struct {
        const char* path;
        Json value;
        const char* error;
    } cases[] = {
        {"/title", 3, "PdfDocument.title: diharapkan teks, didapat bilangan bulat 3"},
        {"/page_size", Json{{"Custom", {1}}}, "PageSize::Custom: diharapkan larik 2 bilangan, didapat 1 unsur"},
        {"/page_size", "A5", "PageSize: varian \"A5\" tidak dikenal"},
        {"/page_size", Json{{"A4", 1}}, "PageSize::A4: varian tanpa isi hanya menerima null, didapat bilangan bulat 1"},
        {"/pages", Json::array({Json::object()}), "PdfPage: kolom `elements` tidak ada"},
        {"/bookmarks", Json::array({{{"title", "b"}, {"page_index", 0}, {"y_pos", 1}, {"level", 256}}}),
         "PdfBookmark.level: diharapkan bilangan bulat 0 sampai 255, didapat bilangan bulat 256"},
        {"/bookmarks", Json::array({{{"title", "b"}, {"page_index", 1.5}, {"y_pos", 1}, {"level", 0}}}),
         "PdfBookmark.page_index: diharapkan bilangan bulat 0 sampai 18446744073709551615, didapat bilangan 1.5"},
        {"/pages", Json::array({{{"elements", Json::array()}, {"links", Json::array({{{"rect", {1, 2, 3, 4}}}})}}}),
         "PdfLinkAnnotation: kolom `uri` tidak ada"},
        {"/pages", Json::array({{{"elements", Json::array({{{"Circle", Json::object()}}})}, {"links", Json::array()}}}),
         "PdfElement: varian \"Circle\" tidak dikenal"},
        {"/pages", Json::array({{{"elements", Json::array({"Text"})}, {"links", Json::array()}}}),
         "PdfElement::Text: varian ini memerlukan isi"},
    };
    for (const auto& c : cases) {
        Json broken = pdf_document_serialize(pdf_document_new("x"));
        // Each case overwrites one field of a fresh serialised document by JSON pointer, so
        // exactly one thing is broken.
        broken[Json::json_pointer(c.path)] = c.value;
        auto result = pdf_document_from_json_value(broken);
        ASSERT_TRUE(result.is_err()) << c.path;
        EXPECT_EQ(result.error(), c.error);
    }
    // The reader also accepts a positional array form, which must hold exactly 8 elements; the
    // message reports the count it got.
    auto seven = pdf_document_from_json_value(Json::array({"t", "a", "o", "A4", Json::array(), true, nullptr}));
    ASSERT_TRUE(seven.is_err());
    EXPECT_EQ(seven.error(), "PdfDocument: larik harus berisi 8 unsur, didapat 7");
}
