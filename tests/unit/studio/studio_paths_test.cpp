/*
 * Tests studio_resolve_path, which maps a requested name to a path under a workspace root or
 * refuses it with nullopt, and studio_walk_size, which adds up files and bytes under a folder. In
 * the cases shown, resolution refuses absolute paths outside the root, every ".." segment and any
 * link whose target leaves the root. The Delete use accepts a link itself but never the root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../tools/tool_folder.hpp"
#include "studio/paths.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class StudioPathRule : public testing_support::ToolFolder {};

TEST_F(StudioPathRule, ResolvesInsideTheRootAndRefusesEveryWayOut) {
    fs::create_directories("workspace/src");
    fs::create_directories("luar");
    std::ofstream("luar/rahasia.txt") << "x";
    fs::create_directory_symlink(fs::absolute("luar"), "workspace/tautan");
    fs::create_symlink(fs::absolute("luar/rahasia.txt"), "workspace/berkas_tautan");
    struct Case {
        const char* path;
        std::optional<std::string> resolved;
    };
    // "" and "." give the root with a trailing slash, "./" and doubled slashes are removed, and
    // folders that do not exist yet are allowed.
    const Case cases[] = {
        {"", "workspace/"},
        {".", "workspace/"},
        {"./a.trv", "workspace/a.trv"},
        {"src//main.trv", "workspace/src/main.trv"},
        {"baru/dalam/b.trv", "workspace/baru/dalam/b.trv"},
        {"..", std::nullopt},
        {"a/../b.trv", std::nullopt},
        {"../workspace2/a", std::nullopt},
        {"a/../../workspace/b", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"tautan/rahasia.txt", std::nullopt},
        {"tautan", std::nullopt},
        {"berkas_tautan", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(studio_resolve_path("workspace", c.path), c.resolved) << c.path;
    // An absolute path inside the root stands for itself.
    const std::string inside = (fs::absolute("workspace") / "a.trv").string();
    // An absolute path inside the root comes back unchanged rather than being made relative.
    EXPECT_EQ(studio_resolve_path("workspace", inside), inside);
    // A sibling whose name begins with the root's is not inside it.
    fs::create_directories("workspace2");
    // Containment is checked by path component, not by string prefix.
    EXPECT_EQ(studio_resolve_path("workspace", (fs::absolute("workspace2") / "a").string()), std::nullopt);
}

TEST_F(StudioPathRule, DeleteRemovesALinkItselfButNeverTheRoot) {
    fs::create_directories("workspace");
    fs::create_directories("luar");
    fs::create_directory_symlink(fs::absolute("luar"), "workspace/tautan");
    // For deletion, a link as the last component resolves to itself, but a path that goes through
    // it is still refused.
    EXPECT_EQ(studio_resolve_path("workspace", "tautan", StudioPathUse::Delete), "workspace/tautan");
    EXPECT_EQ(studio_resolve_path("workspace", "tautan/x", StudioPathUse::Delete), std::nullopt);
    EXPECT_EQ(studio_resolve_path("workspace", "", StudioPathUse::Delete), std::nullopt);
    EXPECT_EQ(studio_resolve_path("workspace", ".", StudioPathUse::Delete), std::nullopt);
    EXPECT_EQ(studio_resolve_path("workspace", "..", StudioPathUse::Delete), std::nullopt);
}

TEST_F(StudioPathRule, SizeWalkCountsFilesAndBytesAndSurvivesALinkCycle) {
    write("w/a.txt", std::string(10, 'a'));
    write("w/b.txt", std::string(20, 'b'));
    write("w/sub/c.txt", std::string(5, 'c'));
    fs::create_directory_symlink(fs::absolute("w"), "w/sub/balik");
    uint64_t files = 0, bytes = 0;
    // The link back to "w" forms a cycle that adds nothing: 3 files and 10+20+5 = 35 bytes.
    studio_walk_size("w", files, bytes);
    EXPECT_EQ(files, 3u);
    EXPECT_EQ(bytes, 35u);
    fs::create_directories("kosong");
    // The counters accumulate across calls, and an empty or missing folder adds nothing without
    // failing.
    studio_walk_size("kosong", files, bytes);
    studio_walk_size("tidak_ada", files, bytes);
    EXPECT_EQ(files, 3u);
    EXPECT_EQ(bytes, 35u);
}

}  // namespace
}  // namespace tarvo
