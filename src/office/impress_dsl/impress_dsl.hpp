// The slide language of the office editor: a deck header and slide forms
// (title, content, KPI and two-column slides) read into a plain deck.  The
// reader never fails: what it does not know it skips, what is missing takes
// a default.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

struct ImpressKpiCard {
    std::string label;
    std::string value;
    std::string subtext;
    bool positive = true;
};

struct ImpressSlide {
    std::string layout;  // "title", "content", "kpi" or "two-column"
    std::string title;
    std::optional<std::string> subtitle{};
    std::vector<std::string> bullets{};
    std::optional<std::string> left_title{};
    std::vector<std::string> left_bullets{};
    std::optional<std::string> right_title{};
    std::vector<std::string> right_bullets{};
    std::vector<ImpressKpiCard> kpi_cards{};
    std::optional<std::string> notes{};
    bool hidden = false;
    std::optional<std::string> custom_bg{};
};

struct ImpressDeck {
    std::string title = "Presentasi Tarvo";
    std::string author = "Tim Riset Tarvo";
    std::string theme = "theme-executive-navy";  // a theme class name, or any other text
    std::string aspect_ratio = "16:9";
    std::vector<ImpressSlide> slides{};
};

using OptionalText = std::optional<std::string>;

ImpressSlide impress_title_slide_new(std::string title, OptionalText subtitle, OptionalText notes);
ImpressSlide impress_content_slide_new(std::string title, OptionalText subtitle, std::vector<std::string> bullets,
                                       OptionalText notes);
ImpressSlide impress_kpi_slide_new(std::string title, OptionalText subtitle, std::vector<ImpressKpiCard> cards,
                                   OptionalText notes);
ImpressSlide impress_two_column_slide_new(std::string title, OptionalText subtitle, OptionalText left_title,
                                          std::vector<std::string> left_bullets, OptionalText right_title,
                                          std::vector<std::string> right_bullets, OptionalText notes);
// Author "Tarvo Raverazad Presentation Engine" and one opening title slide.
ImpressDeck impress_deck_new(std::string title);

ImpressDeck impress_parse_dsl(std::string_view text);

}  // namespace tarvo::office
