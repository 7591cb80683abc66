// The Studio's panels that report rather than edit: the test runner, the
// snippet and example catalogues, the dashboard and new-project scaffolding.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvo {

// Runs `cargo test --all -- --nocapture` in the working folder.
std::string studio_api_cargo_test(std::string_view body);
// The reply for a finished run's log and exit status.
nlohmann::ordered_json studio_test_report(std::string_view log, int exit_code);

struct StudioSnippet {
    std::string_view id, nama, kategori, prefix, kode;
};
// The built-in snippet rows.
const std::vector<StudioSnippet>& studio_builtin_snippets();
std::vector<nlohmann::ordered_json> studio_snippet_catalog(const std::vector<StudioSnippet>& rows);
// The editor snippets file (VS Code format) as records, or nothing when it is
// not one JSON object.
std::optional<std::vector<nlohmann::ordered_json>> studio_snippets_from_file(std::string_view text);
std::string studio_api_snippets();

std::string studio_api_contoh();
std::string studio_api_dashboard();
std::string studio_api_proyek_init(std::string_view body);

}  // namespace tarvo
