// Saving the editor's content as a real file: the naming rules, the body
// lines and the written files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/office_bridge/file_save.hpp"
#include "desktop/office_bridge/frame.hpp"
#include "kripto/pure_crypto.hpp"
#include "office/zip.hpp"

namespace tarvo::desktop {
namespace {

namespace fs = std::filesystem;

// The format is trimmed of spaces and dots and lower-cased: " .PDF " becomes "pdf", "..." becomes
// "". Only the last extension is replaced ("arsip.2024.final" → "arsip.2024.pdf"), and a name
// already ending in the format, in any case, is kept ("Laporan.PDF"). A leading-dot name such as
// ".env" counts as having no extension, and an empty format still adds the dot.
TEST(OfficeFileSave, Names) {
    const struct {
        std::string_view name, format, out;
    } cases[] = {
        {"Laporan.PDF", " .PDF ", "Laporan.PDF"},   {"Laporan.txt", "docx", "Laporan.docx"},
        {"arsip.2024.final", "pdf", "arsip.2024.pdf"}, {"Catatan", "xlsx", "Catatan.xlsx"},
        {".env", "txt", ".env.txt"},                  {"", "docx", ".docx"},
        {"Catatan.txt", "", "Catatan."},              {"Catatan.txt", "...", "Catatan."},
        {"Tesis.md", "ODT", "Tesis.odt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(save_file_name(std::string(c.name), save_normalized_format(c.format)), c.out) << c.name;
}

TEST(OfficeFileSave, BodyLines) {
    using Lines = std::vector<std::string>;
    // Lines are split on LF with CR removed, then trimmed, and blank lines are dropped. A limit of
    // 0 means no cap.
    EXPECT_EQ(save_body_lines("  Baris satu \r\n\r\nBaris dua\n", 0), (Lines{"Baris satu", "Baris dua"}));
    EXPECT_EQ(save_body_lines("a\nb", 0), (Lines{"a", "b"}));
    // The limit counts raw lines before blanks are dropped: the first 3 are "", "" and "a", so
    // only "a" survives.
    EXPECT_EQ(save_body_lines("\n\na\nb\nc", 3), (Lines{"a"}));
    EXPECT_EQ(save_body_lines(" \t\n", 0), Lines{});
}

class OfficeFileSaveCalls : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tarvo_simpan_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // folder_path points two levels below dir_, which SetUp removed, so the command must create
    // the missing folders itself.
    OJson save(OJson payload) {
        payload["folder_path"] = (dir_ / "baru" / "dalam").string();
        const auto bridge = office_bridge_build();
        return office_bridge_invoke(*bridge, "sistem.simpan_berkas_fisik", payload).value();
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(OfficeFileSaveCalls, WritesAndDescribesTheFile) {
    const std::string text = "  Baris satu \r\n\r\nBaris dua\n";
    // md is written byte for byte, so the size and digest match the raw text, CR and padding
    // included.
    const OJson md = save({{"file_name", "Catatan"}, {"format", "md"}, {"content_text", text}});
    ASSERT_EQ(md["sukses"], true) << md.dump();
    EXPECT_EQ(md["nama_berkas"], "Catatan.md");
    EXPECT_EQ(md["format"], "md");
    EXPECT_EQ(read(md["full_path"]), text);
    EXPECT_EQ(md["ukuran_bytes"], text.size());
    EXPECT_EQ(md["sha256"], kripto::pure_sha256_hex(text));

    // With no format the file becomes a docx. The name is trimmed before its extension is
    // replaced, and the digest covers the zip package.
    const OJson docx = save({{"file_name", " Laporan.txt "}, {"content_text", text}});
    EXPECT_EQ(docx["nama_berkas"], "Laporan.docx");
    const std::string package = read(docx["full_path"]);
    EXPECT_EQ(docx["sha256"], kripto::pure_sha256_hex(package));
    EXPECT_TRUE(office::zip_list_entries(package).is_ok());

    // For html, content_html is written instead of content_text, even when it is a single space.
    const OJson html = save({{"file_name", "h"}, {"format", "html"}, {"content_text", "abc"}, {"content_html", " "}});
    EXPECT_EQ(read(html["full_path"]), " ");
    // A missing content_text writes an empty file.
    const OJson empty = save({{"file_name", "kosong.txt"}, {"format", "txt"}});
    EXPECT_EQ(empty["ukuran_bytes"], 0);
    EXPECT_EQ(empty["sha256"], kripto::pure_sha256_hex(""));
    // Only the saved files are left in the folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "baru" / "dalam")) ++files;
    // Four entries: the md, docx, html and txt files.
    EXPECT_EQ(files, 4u);
}

TEST_F(OfficeFileSaveCalls, FailedWriteIsAReplyAndLeavesOtherFiles) {
    const OJson first = save({{"file_name", "tetap.txt"}, {"format", "txt"}, {"content_text", "lama"}});
    ASSERT_EQ(first["sukses"], true);
    fs::create_directories(dir_);
    std::ofstream((dir_ / "berkas").string()) << "x";
    const auto bridge = office_bridge_build();
    // The folder path names a regular file, so the write fails with the OS error, reported inside
    // the reply with sukses false rather than as a router error.
    const OJson failed = office_bridge_invoke(*bridge, "sistem.simpan_berkas_fisik",
                                              {{"folder_path", (dir_ / "berkas").string()}, {"file_name", "a.txt"},
                                               {"format", "txt"}})
                             .value();
    const std::string full = (dir_ / "berkas" / "a.txt").string();
    EXPECT_EQ(failed.dump(), OJson({{"sukses", false},
                                    {"pesan", "Gagal menyimpan berkas ke '" + full + "': Not a directory (os error 20)"},
                                    {"full_path", full}})
                                 .dump());
    // The earlier file in the other folder is left as it was.
    EXPECT_EQ(read(first["full_path"]), "lama");
    // Only an unparseable payload becomes a router error, with this command's own prefix.
    EXPECT_TRUE(bridge->router.dispatch("sistem.simpan_berkas_fisik", "x")
                    .error()
                    .starts_with("Payload simpan berkas fisik tidak valid: "));
}

}  // namespace
}  // namespace tarvo::desktop
