// What the office builtins and the document command do to a document beyond
// appending blocks: styled paragraphs, signing, template filling and the
// plain text that signing digests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "office/document_model.hpp"

namespace tarvo::office {

// Placeholder keys and their values, in the order they are applied.
using TemplateMap = std::vector<std::pair<std::string, std::string>>;

// The run that plain appended text gets: Calibri 11, no emphasis, no colour.
TextRun docx_default_run(std::string text);
// A left-aligned paragraph of one default run.
void docx_add_paragraph(DocxDocument& doc, std::string_view text);
// A top-level bullet item of one default run.
void docx_add_bullet_item(DocxDocument& doc, std::string_view text);
// Replaces any earlier watermark: 48 pt, rotated by -45 degrees, confidential.
void docx_set_watermark(DocxDocument& doc, std::string_view text, std::string_view color_hex, float opacity);
// A left-aligned paragraph of one default run with the given emphasis, size
// and colour; no colour leaves the run's colour unset.
void docx_add_styled_paragraph(DocxDocument& doc, std::string_view text, bool bold, bool italic, float font_size_pt,
                               std::optional<std::string> color_hex);

// The text of the body without title, watermark or signatures, so that
// signing twice digests the same text.
std::string docx_to_plain_text(const DocxDocument& doc);

// Signs the plain text with the document's organisation, appends a copy of
// the signature to the document and returns it.
DigitalSignature docx_sign_document(DocxDocument& doc, std::string_view signer_name, std::string_view signer_role,
                                    std::string_view secret);

// Every "{{key}}" replaced by its value, pair after pair in the map's order.
std::string replace_template_placeholders(std::string_view text, const TemplateMap& values);
// The placeholders filled in headings, paragraph and bullet runs, table cells,
// callouts and equations; numbered items, footnotes and diagrams keep theirs.
void docx_apply_template(DocxDocument& doc, const TemplateMap& values);

}  // namespace tarvo::office
