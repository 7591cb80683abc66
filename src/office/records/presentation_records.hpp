// The slide deck as the presentation builtins, the converters and the office
// bridge pass it on: a deck of slides, each laid out by one layout and
// possibly holding metric cards, with the four slide constructors and the
// JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/records/record_codec.hpp"

namespace tarvo::office {

// The names in EnumNames<SlideLayout> below follow this order, one per value; the four
// constructors in this header make the first four.
enum class SlideLayout : uint8_t { TitleSlide, TitleAndContent, TwoColumns, KpiDashboard, SectionHeader, Blank };
// Likewise listed by name in EnumNames<SlideTheme>; a new deck defaults to DarkModern.
enum class SlideTheme : uint8_t { DarkModern, ExecutiveNavy, EmeraldFintech, RaverazadGold };

// One card of a KpiDashboard slide; value is a string like label and subtext, so any number
// formatting is done before it is stored.
struct MetricKpiCard {
    std::string label;
    std::string value;
    std::string subtext;
    bool is_positive = false;

    bool operator==(const MetricKpiCard&) const = default;
};

struct PptxSlide {
    SlideLayout layout = SlideLayout::TitleSlide;
    std::string title;
    // Unset means no subtitle; only pptx_slide_title sets it.
    std::optional<std::string> subtitle;
    std::vector<std::string> bullets;  // the left column of a two-column slide
    // Set only by pptx_slide_two_columns among the constructors.
    std::optional<std::vector<std::string>> right_bullets;
    // Set only by pptx_slide_new_custom among the constructors.
    std::optional<std::vector<MetricKpiCard>> kpi_metrics;
    // No constructor here sets notes; it comes only from JSON or direct assignment.
    std::optional<std::string> notes;

    bool operator==(const PptxSlide&) const = default;
};

struct PptxPresentation {
    std::string title;
    std::string author;
    SlideTheme theme = SlideTheme::DarkModern;
    std::vector<PptxSlide> slides;

    bool operator==(const PptxPresentation&) const = default;
};

// Each constructor fixes the layout and fills only the members that layout uses.
PptxSlide pptx_slide_title(std::string_view title, std::string_view subtitle);
PptxSlide pptx_slide_bullets(std::string_view title, std::vector<std::string> bullets);
PptxSlide pptx_slide_two_columns(std::string_view title, std::vector<std::string> left,
                                 std::vector<std::string> right);
PptxSlide pptx_slide_new_custom(std::string_view title, std::vector<MetricKpiCard> cards);

// Readers pair with the write functions below, over the same field names.
ReadResult<PptxPresentation> pptx_presentation_from_json_value(const RecordJson& json);
ReadResult<PptxSlide> pptx_slide_from_json_value(const RecordJson& json);
ReadResult<MetricKpiCard> metric_kpi_card_from_json_value(const RecordJson& json);
ReadResult<SlideLayout> slide_layout_deserialize(const RecordJson& json);
ReadResult<SlideTheme> slide_theme_deserialize(const RecordJson& json);

RecordJson pptx_presentation_write(const PptxPresentation& deck);
RecordJson pptx_slide_write(const PptxSlide& slide);
RecordJson metric_kpi_card_write(const MetricKpiCard& card);

namespace records {
// One name per SlideLayout value, in enum order.
template <>
struct EnumNames<SlideLayout> {
    static constexpr std::string_view kName = "SlideLayout";
    static constexpr std::string_view kVariants[] = {"TitleSlide",   "TitleAndContent", "TwoColumns",
                                                     "KpiDashboard", "SectionHeader",   "Blank"};
};
// One name per SlideTheme value, in enum order.
template <>
struct EnumNames<SlideTheme> {
    static constexpr std::string_view kName = "SlideTheme";
    static constexpr std::string_view kVariants[] = {"DarkModern", "ExecutiveNavy", "EmeraldFintech", "RaverazadGold"};
};
}  // namespace records

}  // namespace tarvo::office
