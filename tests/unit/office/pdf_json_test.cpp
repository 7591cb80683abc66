// The JSON form of PDF documents.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "office/pdf_json.hpp"

using namespace tarvo::office;
using Json = nlohmann::ordered_json;

TEST(PdfJson, WrittenInFieldOrder) {
    PdfDocument doc = pdf_document_new("Uji");
    doc.page_size = PageSize::custom(300.5f, 400);
    auto& el = pdf_current_page(doc).elements;
    pdf_page_add_text(el, "hai", 50, 700.1f, 11, true, {0.1f, 0.2f, 0.3f});
    pdf_page_add_arrow(el, 0, 0, 10, 0, 1, {0, 0, 0});
    pdf_page_add_link(pdf_current_page(doc), 1, 2, 3, 4, "https://contoh.id");
    pdf_add_bookmark(doc, "Bab", 0, 771.89f, 1);
    EXPECT_EQ(pdf_document_to_json(doc).dump(),
              R"({"title":"Uji","author":"Tarvo Office Suite","organization":"Rurezuvoze Zadazazu Ruriruvud / )"
              R"(Iduduzode Vazavader","page_size":{"Custom":[300.5,400.0]},"pages":[{"elements":[{"Text":{"text":)"
              R"("hai","font_size":11.0,"x":50.0,"y":700.1,"bold":true,"italic":false,"monospace":false,)"
              R"("color_rgb":[0.1,0.2,0.3]}},{"Line":{"x1":0.0,"y1":0.0,"x2":10.0,"y2":0.0,"width":1.0,)"
              R"("color_rgb":[0.0,0.0,0.0]}},{"Polygon":{"points":[[10.0,0.0],[4.0,3.5],[4.0,-3.5]],"fill":true,)"
              R"("color_rgb":[0.0,0.0,0.0]}}],"links":[{"rect":[1.0,2.0,3.0,4.0],"uri":"https://contoh.id"}]}],)"
              R"("enable_auto_header_footer":true,"watermark_text":null,"bookmarks":[{"title":"Bab","page_index":0,)"
              R"("y_pos":771.89,"level":1}]})");
}

TEST(PdfJson, ReadsBackWhatItWrote) {
    PdfDocument doc = pdf_document_new("Uji");
    doc.page_size = {PageSize::Kind::Legal};
    doc.enable_auto_header_footer = false;
    pdf_set_watermark_text(doc, "DRAF");
    auto& el = pdf_add_page(doc).elements;
    pdf_page_add_rect(el, 1, 2, 3, 4, false, {1, 0, 0});
    el.push_back(PdfRoundedRectangle{1, 2, 3, 4, 5, true, {0, 1, 0}});
    pdf_page_add_styled_text(el, "x", NAN, 1, 9, false, true, true, {0, 0, 1});
    pdf_add_bookmark(doc, "B", 7, 1.5f, 255);
    const Json json = pdf_document_to_json(doc);
    auto back = pdf_document_from_json(json);
    ASSERT_TRUE(back.is_ok()) << back.error();
    EXPECT_EQ(pdf_document_to_json(back.value()), json);
    EXPECT_TRUE(std::isnan(std::get<PdfText>(back.value().pages[1].elements[2]).x));
    EXPECT_EQ(back.value().page_size.kind, PageSize::Kind::Legal);
    EXPECT_EQ(back.value().watermark_text, "DRAF");
}

TEST(PdfJson, ReadingErrorsNameTheRecord) {
    Json json = pdf_document_to_json(pdf_document_new("x"));
    json.erase("watermark_text");
    auto absent = pdf_document_from_json(json);
    ASSERT_TRUE(absent.is_ok());
    EXPECT_FALSE(absent.value().watermark_text);
    json["pages"] = Json::array();
    EXPECT_TRUE(pdf_document_from_json(json).value().pages.empty());

    const struct {
        const char* path;
        Json value;
        const char* error;
    } cases[] = {
        {"/title", 3, "JSON dokumen PDF tidak sah: kolom `title` pada struct PdfDocument harus teks"},
        {"/page_size", Json{{"Custom", {1}}},
         "JSON dokumen PDF tidak sah: kolom `Custom` pada tuple variant PageSize::Custom harus larik 2 bilangan"},
        {"/page_size", "A5", "JSON dokumen PDF tidak sah: `page_size` bukan ukuran halaman yang dikenal"},
        {"/pages", Json::array({Json::object()}), "JSON dokumen PDF tidak sah: kolom `elements` tidak ada pada struct PdfPage"},
        {"/bookmarks", Json::array({{{"title", "b"}, {"page_index", 0}, {"y_pos", 1}, {"level", 256}}}),
         "JSON dokumen PDF tidak sah: kolom `level` pada struct PdfBookmark harus bilangan bulat 0 sampai 255"},
        {"/pages", Json::array({{{"elements", Json::array()}, {"links", Json::array({{{"rect", {1, 2, 3, 4}}}})}}}),
         "JSON dokumen PDF tidak sah: kolom `uri` tidak ada pada struct PdfLinkAnnotation"},
        {"/pages", Json::array({{{"elements", Json::array({{{"Circle", Json::object()}}})}, {"links", Json::array()}}}),
         "JSON dokumen PDF tidak sah: varian PdfElement `Circle` tidak dikenal"},
    };
    for (const auto& c : cases) {
        Json broken = pdf_document_to_json(pdf_document_new("x"));
        broken[Json::json_pointer(c.path)] = c.value;
        auto result = pdf_document_from_json(broken);
        ASSERT_TRUE(result.is_err()) << c.path;
        EXPECT_EQ(result.error(), c.error);
    }
    auto not_object = pdf_document_from_json(Json::array());
    ASSERT_TRUE(not_object.is_err());
    EXPECT_EQ(not_object.error(), "JSON dokumen PDF tidak sah: diharapkan struct PdfDocument");
}
