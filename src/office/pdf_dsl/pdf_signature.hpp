// The visible post-quantum signature block of a PDF-language document.  The
// key pair comes from the signer's name and the document's digest, both
// public, so anyone can make the same block: it marks a document, it does not
// prove who signed it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "office/pdf_dsl/pdf_dsl.hpp"

namespace tarvo::office {

// "05 Jan 2026, 14:30 WIB": the time in UTC+07:00.
std::string pdf_wib_time_text(int64_t unix_seconds);

// Signs the document's plain text, appends the block at (380, 140) to the last
// page (none without pages), marks the document signed and stores the record.
PqcSignatureMeta pdf_pqc_signature_block(PdfDslDocument& document, std::string_view signer, std::string_view role);
PqcSignatureMeta pdf_pqc_signature_block_at(PdfDslDocument& document, std::string_view signer, std::string_view role,
                                            int64_t unix_seconds);

}  // namespace tarvo::office
