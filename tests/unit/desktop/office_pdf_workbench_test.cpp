// The PDF workbench's commands through the office bridge's router.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../child_process.hpp"
#include "desktop/office_bridge/frame.hpp"

namespace tarvo::desktop {
namespace {

class PdfWorkbenchCommands : public ::testing::Test {
protected:
    OJson call(std::string_view name, const OJson& payload) {
        auto reply = office_bridge_invoke(*bridge_, name, payload);
        EXPECT_TRUE(reply.is_ok()) << name << ": " << (reply.is_ok() ? "" : reply.error());
        return reply.is_ok() ? std::move(reply).value() : OJson();
    }

    std::string error(std::string_view name, std::string_view payload_text) {
        auto reply = bridge_->router.dispatch(name, payload_text);
        EXPECT_FALSE(reply.is_ok()) << name << " " << payload_text;
        return reply.is_ok() ? std::string() : reply.error();
    }

    std::unique_ptr<OfficeBridge> bridge_ = office_bridge_build();
};

constexpr std::string_view kTwoPages = R"(dokumen_pdf {
    judul: "Dua Halaman"
    halaman(1) {
        judul: "Pertama"
        paragraf: "Isi."
        kotak_redaksi: [50.0, 350.0, 495.0, 24.0, "NIK"]
    }
    halaman(7) {
        judul: "Kedua"
        stempel: ["FINAL", 400.0, 700.0, "FINAL"]
        tanda_tangan_pqc: ["Pejabat", "Auditor", "ML-DSA-87", 380.0, 140.0]
    }
}
)";

// Whether an independent XML reader accepts `xml`; skipped without it.
void expect_well_formed(const std::string& xml) {
    if (testing_support::run_child({"xmllint", "--version"}).status != 0) GTEST_SKIP() << "xmllint tidak terpasang";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tarvo_pdf_svg_" + std::to_string(getpid()) + ".svg");
    std::ofstream(file, std::ios::binary) << xml;
    const auto run = testing_support::run_child({"xmllint", "--noout", file.string()}, {.merge_stderr = true});
    std::filesystem::remove(file);
    EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(PdfWorkbenchCommands, ExportOfAnEmptyPayload) {
    EXPECT_EQ(call("pdf.export_dsl", OJson::object()).dump(),
              OJson({{"sukses", true},
                     {"judul", "Dokumen_TarvoPDF"},
                     {"total_halaman", 1},
                     {"tarvo_dsl",
                      "dokumen_pdf {\n    judul: \"Dokumen_TarvoPDF\"\n    penulis: \"Tarvo Office Suite\"\n"
                      "    organisasi: \"Dovodaridu Vavovidu Riruvarer\"\n    ukuran_halaman: \"A4\"\n\n"
                      "    halaman(1) {\n        judul: \"Dokumen_TarvoPDF\"\n        tajuk: \"LEMBAR DOKUMEN RESMI\"\n"
                      "    }\n\n}\n"}})
                  .dump());
    auto bad = bridge_->router.dispatch("pdf.export_dsl", "{");
    ASSERT_FALSE(bad.is_ok());
    EXPECT_TRUE(bad.error().starts_with("Payload tidak valid: ")) << bad.error();
}

TEST_F(PdfWorkbenchCommands, ExportOfEditorJson) {
    const OJson editor = OJson::parse(R"({
        "title": "Laporan", "watermark": "DRAF", "comments": [{"text": "x"}],
        "pagesData": [
            {"pageNumber": 1, "title": "Satu \"A\"", "header": "H", "body": ["Ia berkata \"ya\"", 5]},
            {"pageNumber": -2, "title": "Dua", "body": "bukan daftar"},
            {"pageNumber": 1.5}
        ],
        "manualRedactions": {"1": [{}], "2": [{"x": 10, "y": 20.26, "w": 30, "h": 4, "label": "NIK"}]},
        "rubberStamps": {"1": [{"type": "FINAL"}, 7]},
        "digitalSignatures": {"1": [{"signer": "Budi", "x": 12.34}]}
    })");
    const OJson reply = call("pdf.export_dsl", editor);
    EXPECT_EQ(reply["judul"], "Laporan");
    EXPECT_EQ(reply["total_halaman"], 3);
    EXPECT_EQ(reply["tarvo_dsl"].get<std::string>(),
              "dokumen_pdf {\n    judul: \"Laporan\"\n    penulis: \"Tarvo Office Suite\"\n"
              "    organisasi: \"Dovodaridu Vavovidu Riruvarer\"\n    ukuran_halaman: \"A4\"\n    tanda_air: \"DRAF\"\n\n"
              "    halaman(1) {\n        judul: \"Satu \"A\"\"\n        tajuk: \"H\"\n"
              "        paragraf: \"Ia berkata \\\"ya\\\"\"\n"
              "        kotak_redaksi: [50.0, 200.0, 200.0, 20.0, \"SENSOR UU PDP\"]\n"
              "        stempel: [\"FINAL\", 400.0, 700.0, \"FINAL\"]\n"
              "        stempel: [\"APPROVED\", 400.0, 700.0, \"APPROVED\"]\n"
              "        tanda_tangan_pqc: [\"Budi\", \"Auditor\", \"ML-DSA-87\", 12.3, 140.0]\n    }\n\n"
              "    halaman(2) {\n        judul: \"Dua\"\n        kotak_redaksi: [10.0, 20.3, 30.0, 4.0, \"NIK\"]\n    }\n\n"
              "    halaman(3) {\n    }\n\n}\n");
    const OJson listed = OJson::parse(R"({"pagesData": [{}], "manualRedactions": [[{}]]})");
    EXPECT_EQ(call("pdf.export_dsl", listed)["tarvo_dsl"].get<std::string>().find("kotak_redaksi"), std::string::npos);
}

TEST_F(PdfWorkbenchCommands, RenderSvgPage) {
    const OJson defaulted = call("pdf.render_svg_page", OJson::parse(R"({"page_index": "2"})"));
    EXPECT_EQ(defaulted["page_index"], 0);
    const std::string plain = defaulted["svg"].get<std::string>();
    EXPECT_NE(plain.find(">Dokumen Resmi TarvoPDF</text>"), std::string::npos);
    expect_well_formed(plain);

    for (const OJson& index : {OJson(-1), OJson(1.5)})
        EXPECT_EQ(call("pdf.render_svg_page", OJson{{"page_index", index}, {"code", kTwoPages}})["page_index"], 0);
    const OJson first = call("pdf.render_svg_page", OJson{{"code", kTwoPages}});
    const std::string first_svg = first["svg"].get<std::string>();
    EXPECT_NE(first_svg.find(R"(<rect x="50.0" y="467.9")"), std::string::npos);
    EXPECT_NE(first_svg.find(R"(<text x="56.0" y="483.5")"), std::string::npos);
    expect_well_formed(first_svg);

    const OJson last = call("pdf.render_svg_page", OJson{{"page_index", 99}, {"code", kTwoPages}});
    EXPECT_EQ(last["page_index"], 99);
    const std::string last_svg = last["svg"].get<std::string>();
    EXPECT_NE(last_svg.find("Halaman 7 dari 2</text>"), std::string::npos);
    EXPECT_NE(last_svg.find("translate(400.0, 93.9) rotate(-6)"), std::string::npos);
    EXPECT_NE(last_svg.find("translate(380.0, 626.9)"), std::string::npos);
    expect_well_formed(last_svg);

    EXPECT_EQ(error("pdf.render_svg_page", R"({"code": "halaman(1) {}"})"),
              "Sintaks DSL tidak valid: blok utama 'dokumen_pdf { ... }' tidak ditemukan");
    EXPECT_TRUE(error("pdf.render_svg_page", "bukan").starts_with("Payload tidak valid: "));
}

TEST_F(PdfWorkbenchCommands, MergeDocuments) {
    const OJson empty = call("pdf.gabung_dokumen", OJson::object());
    EXPECT_EQ(empty["nama_berkas"], "Dokumen_Gabungan.pdf");
    EXPECT_EQ(empty["total_halaman"], 0);
    EXPECT_EQ(empty["sha256"].get<std::string>().size(), 64u);

    const OJson three = OJson::parse(R"({"nama_output": " Buku ", "dokumen_list": [
        {"judul": "Bab 1", "baris": ["baris satu", 4, "baris dua"]}, {"judul": "Bab 2"}, 5]})");
    const OJson merged = call("pdf.gabung_dokumen", three);
    std::vector<std::string> keys;
    for (const auto& [key, value] : merged.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sukses", "nama_berkas", "total_halaman", "ukuran_pdf_bytes", "sha256"}));
    EXPECT_EQ(merged["nama_berkas"], " Buku ");
    EXPECT_EQ(merged["total_halaman"], 3);
    EXPECT_GT(merged["ukuran_pdf_bytes"].get<uint64_t>(), empty["ukuran_pdf_bytes"].get<uint64_t>());
    EXPECT_EQ(call("pdf.gabung_dokumen", three)["ukuran_pdf_bytes"], merged["ukuran_pdf_bytes"]);
    EXPECT_TRUE(error("pdf.gabung_dokumen", "[").starts_with("Payload gabung PDF tidak valid: "));
}

}  // namespace
}  // namespace tarvo::desktop
