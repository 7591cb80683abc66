// Code listings in printed documents: one source line as coloured tokens, and
// those tokens grouped into lines of a given width.  The colouring knows no
// language; a few character rules and two word lists fit scripts, shell
// commands and SQL alike.  Both functions are pure.
#pragma once

#include <string_view>
#include <vector>

#include "office/pdf_text.hpp"

namespace tarvo::office {

// The tokens of one line, monospace at font_size; their texts joined give the
// line back.  A "#", "//" or "--" comment runs to the end of the line.
std::vector<RichTextSegment> code_highlight_line(std::string_view line, float font_size);

// Whole segments filled greedily into lines no wider than max_width; a segment
// wider than that stands alone, uncut.  Always at least one (maybe empty) line.
std::vector<RichTextLine> code_wrap_segments(std::vector<RichTextSegment> segments, float max_width);

}  // namespace tarvo::office
