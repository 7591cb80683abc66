// The PDF writer: a finished PdfDocument as the bytes of a PDF 1.7 file, in
// one pass with fixed object numbers (1 catalog, 2 page tree, 3 to 7 the
// standard fonts, 8 + 2i and 9 + 2i page i and its content, then the outline),
// uncompressed content, a classic cross-reference table and the document
// information inline in the trailer.
//
// Text in content streams is WinAnsi, which the fonts declare: ASCII as is,
// every other character it has as an octal escape of its byte, the rest as a
// space.  Information and outline titles with non-ASCII characters are
// UTF-16BE hex strings, which readers show whole.
#pragma once

#include <string>
#include <string_view>

#include "office/pdf_model.hpp"

namespace tarvo::office {

// The file's bytes.  Only the creation date (the clock's UTC time) differs
// between two writes of the same document.
std::string pdf_write_bytes(const PdfDocument& doc);

// A text for a literal string, without its parentheses: backslash and
// parentheses escaped, WinAnsi characters beyond ASCII as octal escapes (the
// bullet is \225), any character WinAnsi lacks as a space.
std::string pdf_escape_string(std::string_view text);

// The shortest plain decimal that reads back as the same float ("595.28",
// "50", "-3.5"); NaN and infinities, which would break the content, as "0".
std::string pdf_format_number(float value);
// Fixed point with exactly `decimals` digits ("12.00"); non-finite values as 0.
std::string pdf_format_fixed(float value, int decimals);

}  // namespace tarvo::office
