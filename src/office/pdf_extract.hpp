// Text of a PDF file by a light token scan: the literal strings between the
// text-object operators BT and ET, one line per text object.  Made for the
// files pdf_writer produces (uncompressed content, text in literal strings);
// no cross-reference table is read and no stream decompressed.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tarvo::office {

// The text with surrounding white space removed, or "Bukan berkas PDF yang
// valid (magic header %PDF tidak ditemukan)" when "%PDF" occurs nowhere.
Result<std::string, std::string> pdf_extract_text(std::string_view bytes);

}  // namespace tarvo::office
