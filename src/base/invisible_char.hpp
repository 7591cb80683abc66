// Characters a quoted literal writes as \u{...} so that reading it back gives the
// same text: controls, formats, surrogates, private use, unassigned code points,
// separators other than the plain space, and the grapheme extenders that would
// otherwise fuse with the quote before them.  Shared by the syntax-tree dump and
// the office editor's language writers.
#pragma once

namespace tarvo {

bool needs_code_escape(char32_t c);

}  // namespace tarvo
