// The mail merge commands through the office bridge's router, and the
// letters they fill.
#include <gtest/gtest.h>

#include "desktop/office_bridge/frame.hpp"
#include "desktop/office_bridge/mail_merge.hpp"
#include "desktop/runtime/ipc.hpp"

namespace tarvo::desktop {
namespace {

// Each call builds a fresh bridge. Router errors pass through as Err, and a successful reply is
// parsed to JSON.
Result<OJson, std::string> merge_call(std::string_view name, std::string_view payload_text) {
    const auto bridge = office_bridge_build();
    auto reply = bridge->router.dispatch(name, payload_text);
    if (!reply.is_ok()) return Err(std::move(reply).error());
    return OJson::parse(reply.value());
}

TEST(OfficeMailMerge, DataSourceColumnsAndRows) {
    struct Case {
        const char* payload;
        std::vector<std::string> columns;
        uint64_t rows;
    };
    // For csv_raw, the first line is the header, split on plain commas with no quote handling and
    // each name trimmed, Unicode spaces included. Each later line is a row except the empty text
    // after a final LF: "a,b\n1,2\n3,4\n\n" gives 3 rows. For records, the columns are the first
    // element's keys if it is an object, and total_data counts every element. A string csv_raw
    // wins over records, while a non-string one falls back to records.
    const Case cases[] = {
        {R"({"csv_raw":" Nama , Alamat,\tKota \r\nAni,Jl. Mawar,Bogor\r\n"})", {"Nama", "Alamat", "Kota"}, 1},
        {R"({"csv_raw":"a,b\n1,2\n3,4\n\n"})", {"a", "b"}, 3},
        {R"({"csv_raw":""})", {}, 0},
        {R"({"csv_raw":"Nama,Kota"})", {"Nama", "Kota"}, 0},
        {R"({"csv_raw":"Nama,Kota\n"})", {"Nama", "Kota"}, 0},
        {R"({"csv_raw":"Nama,\"Jalan, Nomor\"\n"})", {"Nama", "\"Jalan", "Nomor\""}, 0},
        {R"({"csv_raw":"Nama,\n"})", {"Nama", ""}, 0},
        {R"({"csv_raw":"\nx\n"})", {""}, 1},
        // A carriage return without a line feed ends no line; Unicode spaces trim.
        {R"({"csv_raw":"A\u00a0,B\r"})", {"A", "B"}, 0},
        {R"({"records":[5,{"Nama":"x"}]})", {}, 2},
        {R"({"records":[{"Nama":"x","Kota":1},{"Lain":"y"}]})", {"Nama", "Kota"}, 2},
        {R"({"records":[]})", {}, 0},
        {R"({"csv_raw":"Nama\n1\n","records":[{"X":"1"}]})", {"Nama"}, 1},
        {R"({"csv_raw":7,"records":[{"X":"1"}]})", {"X"}, 1},
        {R"({"records":{"X":"1"}})", {}, 0},
        {"[1,2]", {}, 0},
    };
    for (const Case& c : cases) {
        const auto reply = merge_call("mailmerge.muat_data", c.payload);
        ASSERT_TRUE(reply.is_ok()) << c.payload;
        const OJson expected = {{"sukses", true}, {"kolom", c.columns}, {"total_data", c.rows}};
        EXPECT_EQ(reply.value().dump(), expected.dump()) << c.payload;
    }
    // Only unparseable text is an error; other payload shapes answer with zero data.
    EXPECT_TRUE(merge_call("mailmerge.muat_data", "{").error().starts_with("Payload mailmerge muat data tidak valid: "));
}

TEST(OfficeMailMerge, BatchCountsObjectRecords) {
    // Only object elements of dataset count (2 of 3 here), and a missing dataset counts 0.
    const auto empty = merge_call("mailmerge.ekspor_batch", "{}");
    ASSERT_TRUE(empty.is_ok());
    EXPECT_EQ(empty.value().dump(),
              R"({"sukses":true,"total_dokumen_dihasilkan":0,"pesan":"Berhasil memproduksi 0 dokumen mail merge dalam memori."})");
    const auto mixed = merge_call("mailmerge.ekspor_batch", R"({"dataset":[{"Nama":"A"},"B",{"Umur":7}]})");
    ASSERT_TRUE(mixed.is_ok());
    EXPECT_EQ(mixed.value()["total_dokumen_dihasilkan"], 2);
    EXPECT_EQ(mixed.value()["pesan"], "Berhasil memproduksi 2 dokumen mail merge dalam memori.");
    EXPECT_TRUE(merge_call("mailmerge.ekspor_batch", "x").error().starts_with(
        "Payload mailmerge ekspor batch tidak valid: "));
    // The page reaches the commands through the forwarded prefix.
    EXPECT_EQ(desktop_ipc_dispatch({"mailmerge.*"}, "mailmerge.ekspor_batch", {{"dataset", {OJson::object()}}}).json(),
              R"({"sukses":true,"data":{"sukses":true,"total_dokumen_dihasilkan":1,)"
              R"("pesan":"Berhasil memproduksi 1 dokumen mail merge dalam memori."}})");
}

TEST(OfficeMailMerge, LettersFillTheirOwnRecord) {
    office::DocxDocument letter = office::docx_document_new("Templat Surat Massal");
    office::docx_add_paragraph(letter, "Halo {{Nama}} di {{Kota}}");
    // Each letter is filled from its own record. Keys match case-sensitively, so "nama" leaves
    // {{Nama}} unfilled, an empty record leaves the text as it is, and the template itself is not
    // changed.
    const std::vector<office::DocxDocument> letters = mailmerge_fill_records(
        letter, {{{"Nama", "Ani"}, {"Kota", "Bogor"}}, {{"nama", "Budi"}}, {}});
    ASSERT_EQ(letters.size(), 3u);
    const auto text_of = [](const office::DocxDocument& d) {
        return std::get<office::DocxParagraph>(d.elements.at(0)).runs.at(0).text;
    };
    EXPECT_EQ(text_of(letters[0]), "Halo Ani di Bogor");
    EXPECT_EQ(text_of(letters[1]), "Halo {{Nama}} di {{Kota}}");
    EXPECT_EQ(text_of(letters[2]), "Halo {{Nama}} di {{Kota}}");
    EXPECT_EQ(letters[0].title, "Templat Surat Massal");
    EXPECT_EQ(text_of(letter), "Halo {{Nama}} di {{Kota}}");
}

}  // namespace
}  // namespace tarvo::desktop
