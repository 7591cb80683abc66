// The source-control panel: status, commit and log of a folder's git
// repository, with git run as a child process in that folder.  A folder that
// is no repository gets sample status and log (display only); a commit is
// never pretended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvo {

std::string studio_api_git_status(std::string_view body);
std::string studio_api_git_commit(std::string_view body);
std::string studio_api_git_log(std::string_view body);

// One line of `git log --format=%h|%s|%ci|%an`; nothing when its hash is empty.
std::optional<nlohmann::ordered_json> studio_git_parse_log_line(std::string_view line);
// The hash in git's commit summary line ("[main abc1234] pesan",
// "[main (root-commit) abc1234] pesan", "[detached HEAD abc1234] pesan"):
// the last word inside the brackets.
std::string studio_git_summary_hash(std::string_view output);

}  // namespace tarvo
