/*
 * Tests the workspace file endpoints: save, read, delete, folder create, listing and search. Each
 * takes a JSON body and replies with compact JSON. Every name goes through the workspace path
 * rule, so absolute paths, ".." segments and links that leave the root are refused with a fixed
 * reply. The root is process-wide state that all these endpoints read, and the fixture sets it to
 * "workspace" before each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "../tools/tool_folder.hpp"
#include "studio/files.hpp"
#include "studio/state.hpp"

namespace tarvo {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class StudioFiles : public testing_support::ToolFolder {
protected:
    void SetUp() override {
        ToolFolder::SetUp();
        // The root setting persists across calls, so it is reset here so that no earlier test can
        // change where these tests write.
        studio_set_workspace_root("workspace");
    }
};

TEST_F(StudioFiles, SaveReadDeleteAndCreateStayInsideTheWorkspace) {
    // Save creates the parent folders, and the size is counted in bytes: "héé" is five bytes in
    // UTF-8.
    EXPECT_EQ(studio_api_file_save(R"({"nama":"a/b/c.trv","konten":"héé"})"),
              R"({"sukses":true,"pesan":"Berkas berhasil disimpan","path":"workspace/a/b/c.trv","ukuran_byte":5})");
    // Read echoes the name exactly as it was sent, including the "./".
    EXPECT_EQ(studio_api_file_read(R"({"nama":"./a/b/c.trv"})"),
              R"({"sukses":true,"nama":"./a/b/c.trv","konten":"héé","ukuran_byte":5})");
    // A body that is not JSON saves an empty file under a default name.
    EXPECT_EQ(studio_api_file_save("bukan json"),
              R"({"sukses":true,"pesan":"Berkas berhasil disimpan","path":"workspace/tanpa_nama.trv","ukuran_byte":0})");
    // A name that is not text makes a folder with a default name.
    EXPECT_EQ(studio_api_folder_create(R"({"nama": 5})"),
              R"({"sukses":true,"pesan":"Folder berhasil dibuat","path":"workspace/folder_baru"})");
    EXPECT_TRUE(fs::is_directory("workspace/folder_baru"));
    // Creating a folder where a file already exists fails with the OS error text, including its
    // number.
    EXPECT_EQ(studio_api_folder_create(R"({"nama":"a/b/c.trv"})"), R"J({"sukses":false,"galat":"Not a directory (os error 20)"})J");

    constexpr const char* kRefused = R"({"sukses":false,"galat":"Path tidak valid"})";
    // This link points outside the root, so any name that goes through it must be refused.
    fs::create_directory_symlink("/etc", "workspace/etc");
    // Save refuses any ".." segment with its own message, even one that would stay inside the
    // root.
    EXPECT_EQ(studio_api_file_save(R"({"nama":"a/../b.trv"})"),
              R"J({"sukses":false,"galat":"Path tidak valid (path traversal dicegah)"})J");
    EXPECT_EQ(studio_api_file_read(R"({"nama":"/etc/passwd"})"), kRefused);
    EXPECT_EQ(studio_api_file_read(R"({"nama":"etc/passwd"})"), kRefused);
    EXPECT_EQ(studio_api_file_delete(R"({"nama":"../workspace"})"), kRefused);
    // A missing name resolves to the root itself, which delete refuses.
    EXPECT_EQ(studio_api_file_delete("{}"), kRefused);

    write("workspace/biner.bin", std::string("\xff\xfe", 2));
    // Read requires valid UTF-8 and otherwise returns the decoder's message.
    EXPECT_EQ(studio_api_file_read(R"({"nama":"biner.bin"})"),
              R"({"sukses":false,"galat":"stream did not contain valid UTF-8"})");
    // Deleting a missing name reports the OS error text and number.
    EXPECT_EQ(studio_api_file_delete(R"({"nama":"tidak_ada"})"),
              R"J({"sukses":false,"galat":"No such file or directory (os error 2)"})J");
    // A link is removed itself, never what it leads to.
    EXPECT_EQ(json::parse(studio_api_file_delete(R"({"nama":"etc"})"))["sukses"], true);
    EXPECT_TRUE(fs::exists("/etc/passwd"));
    // Deleting a folder removes it with its contents, and the reply gives the resolved path.
    EXPECT_EQ(json::parse(studio_api_file_delete(R"({"nama":"a"})"))["path"], "workspace/a");
    EXPECT_FALSE(fs::exists("workspace/a"));
}

TEST_F(StudioFiles, ListingPutsAFolderBeforeItsContentsAndCountsTheExamples) {
    write("workspace/src/main.trv", "12345");
    write("workspace/.git/HEAD", "x");
    write("contoh/a.trv", "");
    write("contoh/sub/b.trv", "");
    // Workspace files and the "contoh" examples are listed separately, and "total" counts both.
    const json list = json::parse(studio_api_file_list());
    EXPECT_EQ(list["workspace"], "workspace");
    std::vector<std::string> paths;
    for (const json& e : list["berkas"]) paths.push_back(e["path"]);
    // Two folders and two files are listed; the hidden ".git" folder is included.
    ASSERT_EQ(paths.size(), 4u);
    const auto at = [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p) - paths.begin(); };
    EXPECT_LT(at("src"), at("src/main.trv"));
    EXPECT_LT(at(".git"), at(".git/HEAD"));
    EXPECT_EQ(list["berkas"][at("src/main.trv")],
              json::parse(R"({"nama":"main.trv","path":"src/main.trv","tipe":"berkas","ukuran_byte":5,"ext":"trv"})"));
    // Only top-level files of "contoh" are listed, so sub/b.trv is missing, and example entries
    // carry no size.
    EXPECT_EQ(list["contoh"], json::parse(R"([{"nama":"a.trv","path":"contoh/a.trv","tipe":"contoh","ext":"trv"}])"));
    // Five is the four workspace entries plus the one example.
    EXPECT_EQ(list["total"], 5);
}

json search(const std::string& q) { return json::parse(studio_api_search(json{{"q", q}}.dump())); }

TEST_F(StudioFiles, SearchFindsOneHitPerLineIgnoringCase) {
    // An empty query or one that is not text returns no hits.
    EXPECT_EQ(studio_api_search("{}"), R"({"sukses":true,"total":0,"hasil":[]})");
    EXPECT_EQ(studio_api_search(R"({"q": 5})"), R"({"sukses":true,"total":0,"hasil":[]})");
    write("workspace/a.trv", "baris satu\n  Misal HALO = halo halo; \t\r\nhalo\n");
    write("workspace/bom.txt", "\xEF\xBB\xBFhalo");
    const json found = search("HALO");
    EXPECT_EQ(found["workspace"], "workspace");
    std::map<std::string, std::vector<json>> by_file;
    for (const json& hit : found["hasil"]) by_file[hit["path"]].push_back(hit);
    ASSERT_EQ(by_file["a.trv"].size(), 2u);
    EXPECT_EQ(by_file["a.trv"][0],
              json::parse(R"({"path":"a.trv","baris":2,"kolom":9,"teks":"  Misal HALO = halo halo;","ext":"trv"})"));
    EXPECT_EQ(by_file["a.trv"][1]["baris"], 3);
    ASSERT_EQ(by_file["bom.txt"].size(), 1u);
    // Columns are 1-based byte offsets: the 3-byte BOM pushes "halo" to column 4.
    EXPECT_EQ(by_file["bom.txt"][0]["kolom"], 4);
    // Files are searched line by line, so a query that contains a newline never matches.
    EXPECT_EQ(search("halo\nhalo")["total"], 0);
    // Full lower-case mapping: capitals of other scripts find their small letters.
    write("workspace/yunani.txt", "ΟΔΥΣΣΕΥΣ");
    EXPECT_EQ(search("οδυσσευς")["total"], 1);
}

TEST_F(StudioFiles, SearchSkipsBuildAndToolFoldersBinaryEmptyAndLargeFiles) {
    // These folder names are skipped at any depth, but the comparison is case sensitive, so
    // "Target/" and the file "target.txt" are still searched.
    for (const char* folder : {".git", "venv", ".venv", "target", "node_modules", "a/target"})
        write(std::string("workspace/") + folder + "/x.txt", "kunci");
    write("workspace/Target/x.txt", "kunci");
    write("workspace/target.txt", "kunci");
    // A NUL byte marks a file as binary, and it is skipped.
    write("workspace/nol.txt", std::string("kunci\0", 6));
    write("workspace/kosong.txt", "");
    // The size limit is inclusive: a file of exactly 2,000,000 bytes is searched, and one byte
    // more is skipped.
    write("workspace/pas.txt", "kunci" + std::string(2'000'000 - 5, 'x'));
    write("workspace/lebih.txt", "kunci" + std::string(2'000'001 - 5, 'x'));
    const json found = search("KUNCI");
    std::set<std::string> paths;
    for (const json& hit : found["hasil"]) paths.insert(hit["path"]);
    EXPECT_EQ(paths, (std::set<std::string>{"Target/x.txt", "target.txt", "pas.txt"}));
}

TEST_F(StudioFiles, SearchStopsAtFiveHundredHits) {
    std::string many;
    for (int i = 0; i < 300; ++i) many += "cari\n";
    write("workspace/a.txt", many);
    write("workspace/b.txt", many);
    // 600 lines match across the two files, and the search stops at 500, which "total" also
    // reports.
    const json found = search("cari");
    EXPECT_EQ(found["total"], 500);
    EXPECT_EQ(found["hasil"].size(), 500u);
}

}  // namespace
}  // namespace tarvo
