// The spreadsheet-language commands through the office bridge's router.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/office_bridge/frame.hpp"
#include "office_bridge_fixture.hpp"

namespace tarvo::desktop {
namespace {

using testing_support::keys_of;

// Adds nothing to the shared office bridge fixture; it only puts these tests under one suite name.
class SheetCommands : public testing_support::OfficeBridgeCommands {};

// The reply shows which source wins. A string `code`, even an empty one, is compiled, and the
// missing `file_path` is not read. A `code` that is not a string falls back to the file. With
// neither usable, the command fails.
TEST_F(SheetCommands, CompileSourcesAndErrors) {
    const OJson empty = call("calc.compile_dsl", OJson{{"code", ""}, {"file_path", "/tidak/ada"}});
    // The reply's keys are checked in order, so any new or reordered field changes this list.
    EXPECT_EQ(keys_of(empty), (std::vector<std::string>{"sukses", "judul", "total_lembar", "total_grafik", "grid_json",
                                                        "chart_svgs", "xlsx_bytes_len", "tarvo_dsl"}));
    EXPECT_EQ(empty["judul"], "BukuKerja_Tarvo");
    EXPECT_EQ(empty["total_lembar"], 1);
    EXPECT_EQ(empty["total_grafik"], 0);
    EXPECT_EQ(empty["chart_svgs"], OJson::array());
    // Even an empty program yields a workbook package of more than 1000 bytes.
    EXPECT_GT(empty["xlsx_bytes_len"].get<uint64_t>(), 1000u);
    // An empty program and the editor's empty grid read back as the same text.
    EXPECT_EQ(empty["tarvo_dsl"], call("calc.export_dsl", OJson::object())["tarvo_dsl"]);

    // The process id in the folder name keeps parallel test runs from sharing files.
    const auto dir = std::filesystem::temp_directory_path() / ("tarvo_calc_cmd_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The unnamed stream is flushed and closed at the end of this statement, before the compile
    // below reads the file.
    std::ofstream((dir / "buku.tcalc").string()) << "buku_kerja {\njudul: \"Dari Berkas\"\n}\n";
    const OJson from_file = call("calc.compile_dsl", OJson{{"code", 5}, {"file_path", (dir / "buku.tcalc").string()}});
    EXPECT_EQ(from_file["judul"], "Dari Berkas");
    // The same folder, but the file name was never written, so the read itself fails and the error
    // keeps the reader's message after the prefix.
    EXPECT_TRUE(error("calc.compile_dsl", OJson{{"file_path", (dir / "tidak.tcalc").string()}}.dump())
                    .starts_with("Gagal membaca berkas DSL Calc: "));
    std::filesystem::remove_all(dir);
    // A numeric `code` with no `file_path` leaves no source at all.
    EXPECT_EQ(error("calc.compile_dsl", R"({"code":1})"), "Parameter 'code' atau 'file_path' harus disediakan");
    // Malformed JSON is reported before any parameter is looked at.
    EXPECT_TRUE(error("calc.compile_dsl", "{").starts_with("Payload tidak valid: "));
}

TEST_F(SheetCommands, CompileDrawsCharts) {
    const OJson reply = call(
        "calc.compile_dsl",
        OJson{{"code",
               "lembar(\"S\") {\nheader(['Bulan', 'Nilai'])\nbaris(['Jan', '100'])\nbaris(['Feb', '120'])\n}\n"
               "grafik(\njenis: \"bar\",\nrentang_label: \"A2:A3\",\nrentang_data: \"B2:B3\"\n)\n"}});
    EXPECT_EQ(reply["total_grafik"], 1);
    ASSERT_EQ(reply["chart_svgs"].size(), 1u);
    EXPECT_TRUE(reply["chart_svgs"][0].get<std::string>().starts_with("<svg"));
    // The exported text is regenerated rather than echoed. Single-quoted source strings come back
    // double-quoted, and rows are indented eight spaces inside their sheet.
    EXPECT_NE(reply["tarvo_dsl"].get<std::string>().find("        baris([\"Jan\", \"100\"])\n"), std::string::npos);

    // A chart whose data range names no cells is counted but not drawn.
    const OJson two = call("calc.compile_dsl",
                           OJson{{"code",
                                  "lembar(\"S\") {\nbaris(['Jan', '100'])\n}\n"
                                  "grafik(\nrentang_label: \"A1:A1\",\nrentang_data: \"B1\"\n)\n"
                                  "grafik(\nrentang_label: \"A1:A1\",\nrentang_data: \"B1:B1\"\n)\n"}});
    // Both `grafik` blocks count towards the total. The SVG list only has an entry for the second,
    // whose range `B1:B1` spans a cell.
    EXPECT_EQ(two["total_grafik"], 2);
    EXPECT_EQ(two["chart_svgs"].size(), 1u);
}

TEST_F(SheetCommands, ExportGrid) {
    // An empty payload exports the default workbook: the default title and author and one empty
    // sheet named "Ringkasan Keuangan".
    const std::string fresh = call("calc.export_dsl", OJson::object())["tarvo_dsl"];
    EXPECT_NE(fresh.find("    judul: \"BukuKerja_Tarvo\",\n    penulis: \"Tarvo Raverazad Calc Engine\",\n\n"
                         "    lembar(\"Ringkasan Keuangan\") {\n    }\n\n}\n"),
              std::string::npos)
        << fresh;
    // `sheets` as an empty object means no sheets at all. As an array it is ignored, giving the
    // same text as the empty payload.
    const std::string none = call("calc.export_dsl", OJson::parse(R"({"sheets":{}})"))["tarvo_dsl"];
    EXPECT_EQ(none.find("lembar("), std::string::npos);
    EXPECT_EQ(call("calc.export_dsl", OJson::parse(R"({"sheets":[]})"))["tarvo_dsl"], fresh);

    // A grid with several cases. A1 holds a number and exports as an empty field. The lowercase
    // key "b2" still lands in row 2, and its quote is escaped. Two rows come out although maxRow
    // is 1. The entry "Sheet1" is not an object yet still becomes an empty sheet called "Sheet".
    const OJson grid = OJson::parse(
        R"({"judul":"Q1","sheets":{"Sheet9":{"name":"Penjualan","cells":{"A1":5,"B1":"5","b2":"x\"y"},"maxRow":1},"Sheet1":3}})");
    const OJson reply = call("calc.export_dsl", grid);
    // Export replies carry three keys, with no chart or package fields.
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"sukses", "judul", "tarvo_dsl"}));
    EXPECT_EQ(reply["judul"], "Q1");
    const std::string text = reply["tarvo_dsl"];
    EXPECT_NE(text.find("    lembar(\"Penjualan\") {\n        baris([\"\", \"5\"])\n        baris([\"\", \"x\\\"y\"])\n"
                        "    }\n\n    lembar(\"Sheet\") {\n    }\n\n}\n"),
              std::string::npos)
        << text;
}

TEST_F(SheetCommands, GenerateChart) {
    EXPECT_TRUE(error("calc.generate_chart", "{").starts_with("Payload tidak valid: "));
    // The chart type and title are passed back unchanged alongside the drawn SVG.
    const OJson reply = call("calc.generate_chart", OJson::parse(R"({"type":"donat","title":"Laba",
        "label_range":"A1:A2","data_range":"B1:B2","cells":{"A1":"x","A2":"y","B1":"3","B2":"4"}})"));
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"sukses", "type", "title", "svg"}));
    EXPECT_EQ(reply["type"], "donat");
    EXPECT_EQ(reply["title"], "Laba");
    EXPECT_TRUE(reply["svg"].get<std::string>().starts_with("<svg"));
    // Cells without text read as empty labels and zero values: the default
    // ranges over no cells draw five flat bars rather than failing.
    const std::string flat = call("calc.generate_chart", OJson::object())["svg"];
    EXPECT_NE(flat.find("height=\"2.0\""), std::string::npos);
    // A data range with no colon does not span cells, so it fails with the renderer's message
    // behind the command's prefix.
    EXPECT_EQ(error("calc.generate_chart", R"({"data_range":"B2"})"),
              "Gagal menghasilkan grafik SVG: Rentang data atau label kosong untuk grafik");
}

TEST_F(SheetCommands, EvaluateSaveAndCsv) {
    // With no formula the command evaluates "=SUM(0)", and `0` is not a cell reference. The error
    // quotes both the formula and the cause.
    EXPECT_EQ(error("calc.evaluasi", "{}"), "Galat evaluasi rumus '=SUM(0)': Format referensi sel salah: 0");
    // "a2" counts as A2 and the key "?" is skipped, so the sum is 2 + 4 = 6. It is shown as "6"
    // for display but kept as 6.0 in the numeric field.
    const OJson sum = call("calc.evaluasi", OJson::parse(R"j({"formula":"=SUM(A1:A2)","cells":{"A1":"2","a2":"4","?":"1"}})j"));
    EXPECT_EQ(sum.dump(), R"j({"sukses":true,"formula":"=SUM(A1:A2)","hasil_display":"6","nilai_numerik":6.0})j");
    // Only B3 is set, so the grid spans 3 rows by 2 columns. Empty cells are empty fields and
    // every row ends in a newline. The text "007" is written as 7.
    EXPECT_EQ(call("calc.ekspor_csv", OJson::parse(R"({"cells":{"B3":"007"}})")).dump(),
              R"({"sukses":true,"csv_text":",\n,\n,7\n","baris":3,"kolom":2})");
    // A formula's text is exported as-is, not evaluated. The non-string B1 still widens the row to
    // two fields but writes nothing.
    EXPECT_EQ(call("calc.ekspor_csv", OJson::parse(R"({"cells":{"A1":"=1+1","B1":true}})"))["csv_text"], "=1+1,\n");
    // Every element of the array is counted as a sheet, even the number 3, and the file gets the
    // default name.
    const OJson saved = call("calc.simpan_xlsx", OJson::parse(R"({"sheets":[{"name":"A"},3,{"cells":{"A1":"1"}}]})"));
    EXPECT_EQ(saved["nama_berkas"], "BukuKerja.xlsx");
    EXPECT_EQ(saved["total_sheets"], 3);
    // The digest is reported as 64 hex characters, i.e. 32 bytes of SHA-256.
    EXPECT_EQ(saved["sha256"].get<std::string>().size(), 64u);
    // The CSV command uses its own error prefix instead of the generic "Payload tidak valid".
    EXPECT_TRUE(error("calc.ekspor_csv", "{").starts_with("Payload ekspor CSV tidak valid: "));
}

}  // namespace
}  // namespace tarvo::desktop
