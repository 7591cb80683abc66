/*
 * Serves the workspace file endpoints and the workspace search. A path named in a request is
 * resolved against the workspace root by studio_resolve_path, and a rejected path ends in a reply
 * with "sukses" false. Listing and search walk the tree with studio_walk, whose callback answers
 * Go, Skip or Stop for each entry. Search reads each small file that is valid UTF-8 and matches
 * the lower-cased query against each lower-cased line. One hit array is shared across files, and
 * its cap stops both the per-file loop and the walk.
 */
#include "studio/files.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "studio/paths.hpp"
#include "studio/request.hpp"
#include "studio/state.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Cap on hits for the whole search, checked per line in search_file and per entry in the walk.
constexpr size_t kMaxSearchHits = 500;
// Files larger than this are not read by the search.
constexpr uint64_t kMaxSearchedBytes = 2'000'000;
// Matched by exact folder name at any depth, not only at the root.
constexpr std::string_view kUnsearchedFolders[] = {".git", "venv", ".venv", "target", "node_modules"};

std::string file_failure(std::string message) {
    return studio_reply({{"sukses", false}, {"galat", std::move(message)}});
}

// The std::error_code form of the "(os error N)" text the other failures use.
std::string error_text(const std::error_code& error) {
    return fmt::format("{} (os error {})", error.message(), error.value());
}

// Errors are ignored; a root that cannot be created shows up as a failure in the later step.
void create_root(const std::string& root) {
    std::error_code ignored;
    fs::create_directories(root, ignored);
}

// The length of the file, links followed; 0 when it cannot be read.
uint64_t file_length(const fs::path& path) {
    struct stat info {};
    // stat follows links, so a link reports its target's size.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// The text lower-cased by the full mapping; plain ASCII takes the short road.
std::string lower_case(std::string_view text) {
    // Text with only ASCII bytes is lowered byte by byte; any byte of 0x80 or more sends the whole
    // text to utf8_to_lower.
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) return utf8_to_lower(text);
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

// Appends the file's hits; false once the list is full.
bool search_file(const fs::path& path, const fs::path& base, const std::string& query, ordered_json& hits) {
    struct stat info {};
    // Empty, oversized and unreadable files return true so the walk goes on; only a full hit list
    // returns false.
    if (::stat(path.c_str(), &info) != 0 || info.st_size == 0 || static_cast<uint64_t>(info.st_size) > kMaxSearchedBytes)
        return true;
    std::string text;
    int err = 0;
    // The same limit bounds the read itself, not only the stat check above.
    if (!read_file_bytes(path.string(), text, err, kMaxSearchedBytes)) return true;
    // A NUL byte or invalid UTF-8 marks the file as not text, and it is skipped.
    if (text.find('\0') != std::string::npos || !utf8_is_valid(text)) return true;
    const std::string relative = studio_relative_text(path, base);
    const std::string extension = studio_extension(studio_entry_name(path));
    uint64_t number = 0;
    for (std::string_view line : split_source_lines(text)) {
        if (hits.size() >= kMaxSearchHits) return false;
        ++number;
        // The column is a 1-based byte offset into the lower-cased line.
        const size_t at = lower_case(line).find(query);
        if (at == std::string::npos) continue;
        // White space goes from the end only.
        const std::string_view trimmed = trim_unicode_space(line);
        // Leading white space is kept and the line is cut where the trimmed text ends, so "  x = 1
        // " is shown as "  x = 1".
        const std::string_view shown =
            trimmed.empty() ? std::string_view() : line.substr(0, static_cast<size_t>(trimmed.end() - line.begin()));
        hits.push_back(
            {{"path", relative}, {"baris", number}, {"kolom", at + 1}, {"teks", shown}, {"ext", extension}});
    }
    // Also reports a list that became full on the file's last line, so the walk stops at once.
    return hits.size() < kMaxSearchHits;
}

}  // namespace

std::string studio_api_file_list() {
    const std::string root = studio_workspace_root();
    create_root(root);
    ordered_json entries = ordered_json::array();
    // Every folder is descended into and every entry listed; unlike search, no folder is skipped.
    studio_walk(root, [&](const fs::path& entry, bool is_folder) {
        const std::string name = studio_entry_name(entry);
        const std::string relative = studio_relative_text(entry, root);
        if (is_folder)
            entries.push_back({{"nama", name}, {"path", relative}, {"tipe", "folder"}});
        else
            entries.push_back({{"nama", name},
                               {"path", relative},
                               {"tipe", "berkas"},
                               {"ukuran_byte", file_length(entry)},
                               {"ext", studio_extension(name)}});
        return StudioWalkStep::Go;
    });
    ordered_json examples = ordered_json::array();
    std::error_code error;
    // "contoh" is read one level deep, relative to the working folder; any error ends the loop, so
    // a missing folder gives an empty list.
    for (fs::directory_iterator it("contoh", error), end; !error && it != end; it.increment(error)) {
        std::error_code kind_error;
        if (!fs::is_regular_file(it->path(), kind_error)) continue;
        const std::string name = studio_entry_name(it->path());
        examples.push_back({{"nama", name}, {"path", "contoh/" + name}, {"tipe", "contoh"}, {"ext", studio_extension(name)}});
    }
    const size_t total = entries.size() + examples.size();
    return studio_reply({{"sukses", true},
                         {"workspace", root},
                         {"total", total},
                         {"berkas", std::move(entries)},
                         {"contoh", std::move(examples)}});
}

std::string studio_api_file_read(std::string_view body) {
    const std::string name = studio_text_member(studio_request_object(body), "nama").value_or("");
    const std::optional<std::string> path = studio_resolve_path(studio_workspace_root(), name);
    if (!path) return file_failure("Path tidak valid");
    std::string text;
    int err = 0;
    // kMaxTextFileBytes bounds the read; a failure reports the system's text and number.
    if (!read_file_bytes(*path, text, err, kMaxTextFileBytes))
        return file_failure(fmt::format("{} (os error {})", os_error_text(err), err));
    // Contents go into a JSON string, so anything that is not valid UTF-8 is refused.
    if (!utf8_is_valid(text)) return file_failure("stream did not contain valid UTF-8");
    const size_t size = text.size();
    return studio_reply({{"sukses", true}, {"nama", name}, {"konten", std::move(text)}, {"ukuran_byte", size}});
}

std::string studio_api_file_save(std::string_view body) {
    const nlohmann::json request = studio_request_object(body);
    const std::string name = studio_text_member(request, "nama").value_or("tanpa_nama.trv");
    const std::string content = studio_text_member(request, "konten").value_or("");
    const std::string root = studio_workspace_root();
    create_root(root);
    const std::optional<std::string> path = studio_resolve_path(root, name);
    if (!path) return file_failure("Path tidak valid (path traversal dicegah)");
    std::error_code ignored;
    // Missing parent folders are created first, so a name such as "a/b/c.trv" can be saved in one
    // request.
    if (const fs::path parent = fs::path(*path).parent_path(); !parent.empty()) fs::create_directories(parent, ignored);
    int err = 0;
    if (!write_file_bytes(*path, content, err))
        return file_failure(fmt::format("{} (os error {})", os_error_text(err), err));
    return studio_reply({{"sukses", true},
                         {"pesan", "Berkas berhasil disimpan"},
                         {"path", utf8_lossy(*path)},
                         {"ukuran_byte", content.size()}});
}

std::string studio_api_file_delete(std::string_view body) {
    const std::string name = studio_text_member(studio_request_object(body), "nama").value_or("");
    const std::optional<std::string> path =
        studio_resolve_path(studio_workspace_root(), name, StudioPathUse::Delete);
    if (!path) return file_failure("Path tidak valid");
    std::error_code error;
    // symlink_status looks at a link itself, so deleting a link removes the link, not its target.
    const fs::file_status status = fs::symlink_status(*path, error);
    // symlink_status reports a missing path as not_found without setting error, so that case is
    // turned into an error here.
    if (!error && status.type() == fs::file_type::not_found) error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (error) return file_failure(error_text(error));
    // A folder is removed with everything in it; anything else is removed on its own.
    if (fs::is_directory(status)) fs::remove_all(*path, error);
    else fs::remove(*path, error);
    if (error) return file_failure(error_text(error));
    return studio_reply(
        {{"sukses", true}, {"pesan", "Berkas/direktori berhasil dihapus"}, {"path", utf8_lossy(*path)}});
}

std::string studio_api_folder_create(std::string_view body) {
    const std::string name = studio_text_member(studio_request_object(body), "nama").value_or("folder_baru");
    const std::optional<std::string> path = studio_resolve_path(studio_workspace_root(), name);
    if (!path) return file_failure("Path tidak valid");
    std::error_code error;
    // An existing folder is not an error; an existing file at the path is.
    fs::create_directories(*path, error);
    if (error) return file_failure(error_text(error));
    return studio_reply({{"sukses", true}, {"pesan", "Folder berhasil dibuat"}, {"path", utf8_lossy(*path)}});
}

std::string studio_api_search(std::string_view body) {
    const std::string query =
        lower_case(studio_text_member(studio_request_object(body), "q").value_or(""));
    // An empty query answers with zero hits and does not walk the workspace.
    if (query.empty()) return studio_reply({{"sukses", true}, {"total", 0}, {"hasil", ordered_json::array()}});
    const std::string root = studio_workspace_root();
    create_root(root);
    ordered_json hits = ordered_json::array();
    studio_walk(root, [&](const fs::path& entry, bool is_folder) {
        // Checked before anything else, so the walk stops at the first entry after the cap is
        // reached.
        if (hits.size() >= kMaxSearchHits) return StudioWalkStep::Stop;
        if (is_folder) {
            const std::string name = entry.filename().string();
            for (std::string_view skipped : kUnsearchedFolders)
                if (name == skipped) return StudioWalkStep::Skip;
            return StudioWalkStep::Go;
        }
        return search_file(entry, root, query, hits) ? StudioWalkStep::Go : StudioWalkStep::Stop;
    });
    const size_t total = hits.size();
    return studio_reply({{"sukses", true}, {"total", total}, {"workspace", root}, {"hasil", std::move(hits)}});
}

}  // namespace tarvo
