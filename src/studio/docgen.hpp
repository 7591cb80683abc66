// POST /api/doc/generate: one pass over a source's lines for the module
// description and the names of its functions, structs and enums, with a
// small HTML page listing them (every inserted text escaped).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvo {

// "<li><b>nama</b> - deskripsi</li>" per entry, both texts HTML-escaped.
std::vector<std::string> docgen_html_list_items(const std::vector<nlohmann::ordered_json>& entries);
std::string studio_api_doc_generate(std::string_view body);

}  // namespace tarvo
