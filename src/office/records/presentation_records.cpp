// The field tables of the deck records and the slide constructors.
#include "office/records/presentation_records.hpp"

#include <utility>

namespace tarvo::office {

namespace records {
// Binds MetricKpiCard to metric_kpi_card_from_json_value and metric_kpi_card_write, the pair the
// entries of PptxSlide::kpi_metrics use through Codec.
template <>
struct Codec<MetricKpiCard> : FunctionCodec<MetricKpiCard, metric_kpi_card_from_json_value, metric_kpi_card_write> {};
// Same for PptxSlide, the element type of PptxPresentation::slides.
template <>
struct Codec<PptxSlide> : FunctionCodec<PptxSlide, pptx_slide_from_json_value, pptx_slide_write> {};
}  // namespace records

namespace {

constexpr records::Field<MetricKpiCard> kMetricKpiCardFields[] = {
    records::field<&MetricKpiCard::label>("label"),
    records::field<&MetricKpiCard::value>("value"),
    records::field<&MetricKpiCard::subtext>("subtext"),
    records::field<&MetricKpiCard::is_positive>("is_positive"),
};

// subtitle, right_bullets, kpi_metrics and notes are optional members; bullets is a plain list.
constexpr records::Field<PptxSlide> kPptxSlideFields[] = {
    records::field<&PptxSlide::layout>("layout"),
    records::field<&PptxSlide::title>("title"),
    records::field<&PptxSlide::subtitle>("subtitle"),
    records::field<&PptxSlide::bullets>("bullets"),
    records::field<&PptxSlide::right_bullets>("right_bullets"),
    records::field<&PptxSlide::kpi_metrics>("kpi_metrics"),
    records::field<&PptxSlide::notes>("notes"),
};

constexpr records::Field<PptxPresentation> kPptxPresentationFields[] = {
    records::field<&PptxPresentation::title>("title"),
    records::field<&PptxPresentation::author>("author"),
    records::field<&PptxPresentation::theme>("theme"),
    records::field<&PptxPresentation::slides>("slides"),
};

// Sets only layout and title; every other member keeps its default, so the optional ones stay
// unset and bullets empty.
PptxSlide slide_of(SlideLayout layout, std::string_view title) {
    PptxSlide slide;
    slide.layout = layout;
    slide.title = title;
    return slide;
}

}  // namespace

// subtitle is set even when given empty, so it holds "" rather than being unset.
PptxSlide pptx_slide_title(std::string_view title, std::string_view subtitle) {
    PptxSlide slide = slide_of(SlideLayout::TitleSlide, title);
    slide.subtitle = std::string(subtitle);
    return slide;
}

// TitleAndContent layout; the list is moved in, leaving right_bullets and kpi_metrics unset.
PptxSlide pptx_slide_bullets(std::string_view title, std::vector<std::string> bullets) {
    PptxSlide slide = slide_of(SlideLayout::TitleAndContent, title);
    slide.bullets = std::move(bullets);
    return slide;
}

// TwoColumns layout: left goes to bullets and right to right_bullets, which is set even when the
// list is empty.
PptxSlide pptx_slide_two_columns(std::string_view title, std::vector<std::string> left,
                                 std::vector<std::string> right) {
    PptxSlide slide = slide_of(SlideLayout::TwoColumns, title);
    slide.bullets = std::move(left);
    slide.right_bullets = std::move(right);
    return slide;
}

// KpiDashboard layout with the cards in kpi_metrics, set even for an empty list. None of the four
// constructors makes a SectionHeader or Blank slide or sets notes.
PptxSlide pptx_slide_new_custom(std::string_view title, std::vector<MetricKpiCard> cards) {
    PptxSlide slide = slide_of(SlideLayout::KpiDashboard, title);
    slide.kpi_metrics = std::move(cards);
    return slide;
}

// Reads the deck table; slides come back through pptx_slide_from_json_value.
ReadResult<PptxPresentation> pptx_presentation_from_json_value(const RecordJson& json) {
    return records::read_record<PptxPresentation>(json, "PptxPresentation", kPptxPresentationFields);
}
ReadResult<PptxSlide> pptx_slide_from_json_value(const RecordJson& json) {
    return records::read_record<PptxSlide>(json, "PptxSlide", kPptxSlideFields);
}
ReadResult<MetricKpiCard> metric_kpi_card_from_json_value(const RecordJson& json) {
    return records::read_record<MetricKpiCard>(json, "MetricKpiCard", kMetricKpiCardFields);
}
// Layouts and themes are read through their generic enum Codec, not a field table.
ReadResult<SlideLayout> slide_layout_deserialize(const RecordJson& json) {
    return records::Codec<SlideLayout>::read(json);
}
ReadResult<SlideTheme> slide_theme_deserialize(const RecordJson& json) { return records::Codec<SlideTheme>::read(json); }

// Writes title, author, theme and slides; each slide goes through pptx_slide_write by the Codec
// binding in the source file.
RecordJson pptx_presentation_write(const PptxPresentation& deck) {
    return records::write_record<PptxPresentation>(deck, kPptxPresentationFields);
}
RecordJson pptx_slide_write(const PptxSlide& slide) { return records::write_record<PptxSlide>(slide, kPptxSlideFields); }
RecordJson metric_kpi_card_write(const MetricKpiCard& card) {
    return records::write_record<MetricKpiCard>(card, kMetricKpiCardFields);
}

}  // namespace tarvo::office
