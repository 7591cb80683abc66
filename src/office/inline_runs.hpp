// Inline markup of document text (Markdown emphasis, code spans, links,
// images and a few HTML tags) as flat runs of uniformly styled text, and the
// XML text escape of every WordprocessingML, Office Math and markup producer.
// Markup that does not complete stays as literal text; nothing here fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/document_model.hpp"

namespace tarvo::office {

// The formatting in force while parsing; callers start with it empty.
struct InlineFormat {
    std::optional<std::string> link_url;
    bool bold = false;
    bool italic = false;
    bool underline = false;  // never set by the parser, only carried down
    bool strikethrough = false;
    bool code = false;
    bool link = false;
};

// The runs of the text in reading order, neighbours of the same look merged
// (links included: the first run's target is kept).
std::vector<TextRun> parse_inline_runs(std::string_view text, const InlineFormat& format);

// "&", "<", ">", the double quote and the apostrophe as entities, the
// ampersand first, so entities already present are escaped again.
std::string docx_xml_escape(std::string_view text);

}  // namespace tarvo::office
