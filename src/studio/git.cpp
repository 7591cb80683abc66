/*
 * Answers the source-control panel's status, commit and log requests for a folder by running git
 * as a child process there and turning its text output into JSON replies. The folder comes from
 * the request's "dir" member or the workspace root. git_run starts every child, and git_output and
 * git_branch add UTF-8 checks on top of it. Outside a repository, status and log fall back to
 * display-only sample data, while commit fails instead.
 */
#include "studio/git.hpp"

#include <chrono>
#include <filesystem>
#include <vector>

#include "base/utf8.hpp"
#include "studio/child.hpp"
#include "studio/request.hpp"
#include "studio/state.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

std::string git_folder(const nlohmann::json& request) {
    return studio_text_member(request, "dir").value_or(studio_workspace_root());
}

// Returns nothing only when the child could not be started; a run that exited non-zero is still
// returned, so callers check exit_code themselves.
std::optional<StudioChildRun> git_run(const std::string& folder, const std::vector<std::string>& args) {
    auto run = studio_run_child("git", args, StudioChildOptions{folder, {}, true});
    if (!run.is_ok()) return std::nullopt;
    return run.release_value();
}

// Standard output when git started and wrote valid UTF-8; else empty.
std::string git_output(const std::string& folder, const std::vector<std::string>& args) {
    std::optional<StudioChildRun> run = git_run(folder, args);
    if (!run || !utf8_is_valid(run->out)) return {};
    return run->out;
}

bool git_is_repository(const std::string& folder) {
    std::optional<StudioChildRun> run = git_run(folder, {"rev-parse", "--git-dir"});
    return run && run->exit_code == 0;
}

// Falls back to "utama" only when git could not run or wrote invalid UTF-8; a failing symbolic-ref
// that wrote nothing gives an empty name after trimming.
std::string git_branch(const std::string& folder) {
    std::optional<StudioChildRun> run = git_run(folder, {"symbolic-ref", "--short", "HEAD"});
    if (!run || !utf8_is_valid(run->out)) return "utama";
    return std::string(trim_unicode_space(run->out));
}

// At most `count` pieces; the last keeps any further separator.
std::vector<std::string> split_pieces(std::string_view text, size_t count) {
    // Example with count 3: "h|s|t|x" gives "h", "s" and "t|x". Text with no bar, or a count of 0
    // or 1, gives the whole text as one piece.
    std::vector<std::string> pieces;
    while (pieces.size() + 1 < count) {
        const size_t bar = text.find('|');
        if (bar == std::string_view::npos) break;
        pieces.emplace_back(text.substr(0, bar));
        text.remove_prefix(bar + 1);
    }
    pieces.emplace_back(text);
    return pieces;
}

// The folder's own regular files (links followed), in listing order.
std::vector<std::string> folder_file_names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A missing or unreadable folder ends the loop quietly and yields an empty list rather than a
    // failure.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind_error;
        if (!fs::is_regular_file(it->path(), kind_error)) continue;
        const std::string name = it->path().filename().string();
        // Names that are not valid UTF-8 are kept as empty strings, so the list still has one
        // entry per file.
        names.push_back(utf8_is_valid(name) ? name : std::string());
    }
    return names;
}

ordered_json sample_commit() {
    return {{"hash", "a1b2c3d"}, {"pesan", "Initial commit Tarvo project"}, {"waktu", "2026-09-15 06:00:00 +0700"}};
}

std::string commit_failure(std::string message) {
    return studio_reply({{"sukses", false}, {"galat", std::move(message)}});
}

}  // namespace

std::optional<ordered_json> studio_git_parse_log_line(std::string_view line) {
    std::vector<std::string> pieces = split_pieces(line, 4);
    // Padding to four pieces gives a line with fewer bars empty trailing fields; only the hash is
    // required.
    pieces.resize(4);
    if (pieces[0].empty()) return std::nullopt;
    return ordered_json{{"hash", pieces[0]}, {"pesan", pieces[1]}, {"waktu", pieces[2]}, {"author", pieces[3]}};
}

std::string studio_git_summary_hash(std::string_view output) {
    // Only the first line starting with '[' is used; with no such line the result is empty.
    for (std::string_view line : split_source_lines(output)) {
        if (line.empty() || line.front() != '[') continue;
        const size_t close = line.find(']');
        std::string_view inside = line.substr(1, close == std::string_view::npos ? line.npos : close - 1);
        inside = trim_unicode_space(inside);
        // Example: "[main (root-commit) abc1234] pesan" gives the inside text "main (root-commit)
        // abc1234", whose last word after a space or tab is "abc1234".
        const size_t space = inside.find_last_of(" \t");
        return std::string(space == std::string_view::npos ? inside : inside.substr(space + 1));
    }
    return {};
}

std::string studio_api_git_status(std::string_view body) {
    const std::string folder = git_folder(studio_request_object(body));
    std::error_code error;
    // The .git entry test also accepts a .git file. git is asked only when that entry is missing,
    // which covers folders nested inside a repository.
    const bool has_git_entry = fs::exists(fs::path(folder) / ".git", error);
    ordered_json modified = ordered_json::array(), untracked = ordered_json::array(), staged = ordered_json::array();
    if (!has_git_entry && !git_is_repository(folder)) {
        for (const std::string& name : folder_file_names(folder))
            (name.size() >= 4 && name.ends_with(".trv") ? modified : untracked).push_back(name);
        return studio_reply({{"sukses", true},
                             {"dir", folder},
                             {"branch", "utama"},
                             {"pakai_git_cli", false},
                             {"komit_terakhir", sample_commit()},
                             {"modified", std::move(modified)},
                             {"untracked", std::move(untracked)},
                             {"staged", std::move(staged)}});
    }
    const std::string branch = git_branch(folder);
    // With no commits, or when git fails, the output is empty, so last holds one empty piece: the
    // hash is empty and pesan and waktu take their placeholders.
    const std::vector<std::string> last =
        split_pieces(trim_unicode_space(git_output(folder, {"log", "-1", "--format=%H|%s|%ci"})), 3);
    const ordered_json commit{{"hash", last[0].substr(0, 7)},
                              {"pesan", last.size() > 1 ? last[1] : "Belum ada komit"},
                              {"waktu", last.size() > 2 ? last[2] : "-"}};
    const std::string changes = git_output(folder, {"status", "--porcelain"});
    for (std::string_view line : split_source_lines(changes)) {
        // Porcelain lines read "XY path": two status characters, a space, then the path. Trailing
        // whitespace is stripped, but never the leading code column, where a space is meaningful.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.size() < 3) continue;
        const std::string_view code = line.substr(0, 2);
        const std::string path(line.substr(3));
        if (code == "??") untracked.push_back(path);
        else if (code == "M " || code == "A " || code == "D " || code == "R " || code == "C ") staged.push_back(path);
        else modified.push_back(path);
    }
    return studio_reply({{"sukses", true},
                         {"dir", folder},
                         {"branch", branch},
                         {"pakai_git_cli", true},
                         {"komit_terakhir", commit},
                         {"modified", std::move(modified)},
                         {"untracked", std::move(untracked)},
                         {"staged", std::move(staged)}});
}

std::string studio_api_git_commit(std::string_view body) {
    const nlohmann::json request = studio_request_object(body);
    const std::string message = studio_text_member(request, "pesan").value_or("commit tanpa pesan");
    const std::string folder = git_folder(request);
    auto probe = studio_run_child("git", {"rev-parse", "--git-dir"}, StudioChildOptions{folder, {}, true});
    // A missing git program is reported as such only when the folder exists; otherwise the request
    // falls through to the not-a-repository message.
    if (!probe.is_ok() && probe.error() == "program not found") {
        std::error_code error;
        if (fs::is_directory(folder, error)) return commit_failure("Gagal menjalankan git: program not found");
    }
    if (!probe.is_ok() || probe.value().exit_code != 0) return commit_failure("Bukan repositori git: " + folder);
    (void)studio_run_child("git", {"add", "-A"}, StudioChildOptions{folder, {}, false});
    std::optional<StudioChildRun> commit = git_run(folder, {"commit", "-m", message});
    if (!commit) return commit_failure("Gagal menjalankan git: program not found");
    if (commit->exit_code != 0) {
        // Standard error comes first, then standard output. Both are decoded lossily, so the
        // failure text is always valid UTF-8.
        std::string said = utf8_lossy(commit->err.empty() ? commit->out : commit->err + commit->out);
        return commit_failure("git commit gagal: " + std::string(trim_unicode_space(said)));
    }
    const std::string hash = studio_git_summary_hash(utf8_lossy(commit->out));
    size_t files = 0;
    // Files in the new commit are counted as the non-empty lines of show with an empty format,
    // which lists only file names.
    const std::string committed = utf8_lossy(git_output(folder, {"show", "--name-only", "--format=", "HEAD"}));
    for (std::string_view line : split_source_lines(committed))
        if (!line.empty()) ++files;
    // Seconds since the epoch, clamped to zero so a clock set before the epoch never gives a
    // negative count.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    return studio_reply({{"sukses", true},
                         {"branch", git_branch(folder)},
                         {"hash", hash},
                         {"pesan", message},
                         {"dir", folder},
                         {"jumlah_berkas", files},
                         {"waktu", "Unix epoch " + std::to_string(seconds > 0 ? seconds : 0) + " (2026-09-15)"}});
}

std::string studio_api_git_log(std::string_view body) {
    const std::string folder = git_folder(studio_request_object(body));
    ordered_json entries = ordered_json::array();
    // A real repository gives up to its ten most recent commits; lines whose hash piece is empty
    // are dropped by the parser.
    if (git_is_repository(folder)) {
        const std::string history = git_output(folder, {"log", "-n", "10", "--format=%h|%s|%ci|%an"});
        for (std::string_view line : split_source_lines(history))
            if (std::optional<ordered_json> entry = studio_git_parse_log_line(line)) entries.push_back(std::move(*entry));
    } else {
        constexpr std::string_view kSample[][3] = {
            {"a1b2c3d", "Initial commit Tarvo project", "2026-09-10 08:00:00"},
            {"b2c3d4e", "Tambah modul AI & database", "2026-09-12 14:30:00"},
            {"c3d4e5f", "Implementasi rate limiter dan REPL stateful", "2026-09-14 09:15:00"},
            {"d4e5f6a", "Enam target kompilasi native/llvm/wasm/wgsl/ebpf/rust", "2026-09-15 05:45:00"},
            {"e5f6a7b", "Debug endpoints & AI autocomplete", "2026-09-15 06:30:00"},
        };
        for (const auto& row : kSample)
            entries.push_back({{"hash", row[0]}, {"pesan", row[1]}, {"waktu", row[2]}, {"author", "Tarvo Team"}});
    }
    const size_t total = entries.size();
    return studio_reply({{"sukses", true}, {"total", total}, {"log", std::move(entries)}});
}

}  // namespace tarvo
