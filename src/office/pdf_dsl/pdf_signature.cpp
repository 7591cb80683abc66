/*
 * Builds the post-quantum signature record for a document. It hashes the document's plain text,
 * makes a key pair from the signer name and that digest, and signs the text. It then places a
 * block on the last page and stores the record on the document. Timestamps are written in Western
 * Indonesian Time.
 */
#include "office/pdf_dsl/pdf_signature.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "kripto/pqc.hpp"
#include "office/pdf_dsl/pdf_svg.hpp"

namespace tarvo::office {

std::string pdf_wib_time_text(int64_t unix_seconds) {
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // WIB is UTC+7, so seven hours are added and the result is split as UTC: unix 0 gives 01 Jan
    // 1970, 07:00 WIB.
    const std::time_t local = static_cast<std::time_t>(unix_seconds + 7 * 3600);
    std::tm parts{};
    gmtime_r(&local, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02d %s %04d, %02d:%02d WIB", parts.tm_mday, kMonths[parts.tm_mon],
                  parts.tm_year + 1900, parts.tm_hour, parts.tm_min);
    return buffer;
}

PqcSignatureMeta pdf_pqc_signature_block_at(PdfDslDocument& document, std::string_view signer, std::string_view role,
                                            int64_t unix_seconds) {
    // Text and digest are taken before the block is added, so the signature covers the document as
    // it was on entry.
    const std::string text = pdf_dsl_document_plain_text(document);
    const std::string digest = kripto::pure_sha256_hex(text);
    // The key seed depends only on the signer and the digest joined by an underscore, so the same
    // signer and text give the same seed.
    const std::string seed = std::string(signer) + "_" + digest;
    const kripto::PqcKeyPair keys = kripto::mldsa87_keygen(kripto::as_bytes(seed));
    const kripto::PqcSignature signature = kripto::mldsa87_sign(kripto::as_bytes(text), keys.secret_key);
    // The record names the scheme the key pair was made with, not a standard
    // this model does not implement.
    PqcSignatureMeta meta{.signer_name = std::string(signer),
                          .signer_role = std::string(role),
                          .algorithm = keys.algorithm,
                          .timestamp = pdf_wib_time_text(unix_seconds),
                          .signature_hex = signature.signature,
                          .document_digest_sha256 = digest,
                          .is_valid = true};
    // A document without pages still gets the record and the signed flag, but no visible block.
    if (!document.pages.empty())
        pdf_dsl_page_add_pqc_signature(document.pages.back(), meta.signer_name, meta.signer_role, meta.algorithm,
                                       meta.timestamp, meta.signature_hex, 380.0f, 140.0f);
    document.pqc_signed = true;
    document.pqc_meta = meta;
    return meta;
}

PqcSignatureMeta pdf_pqc_signature_block(PdfDslDocument& document, std::string_view signer, std::string_view role) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return pdf_pqc_signature_block_at(document, signer, role,
                                      std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace tarvo::office
