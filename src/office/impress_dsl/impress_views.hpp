// The deck as the editor's JSON object, and Markdown read into a deck (one
// slide per section between horizontal rules).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "office/impress_dsl/impress_dsl.hpp"

namespace tarvo::office {

// Every key always written; absent optional texts as "", "customBg" as null.
nlohmann::ordered_json impress_deck_to_json_value(const ImpressDeck& deck);
nlohmann::ordered_json impress_slide_to_json_value(const ImpressSlide& slide);
nlohmann::ordered_json impress_kpi_card_to_json_value(const ImpressKpiCard& card);

// Titled "Presentasi Markdown" when no title is given.
ImpressDeck impress_import_markdown(std::string_view markdown, const std::optional<std::string>& title);

}  // namespace tarvo::office
