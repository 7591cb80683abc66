// The post-quantum signature block: what is signed, where the block lands, the
// stored record and the signing time in UTC+07:00.
#include <gtest/gtest.h>

#include "kripto/pure_crypto.hpp"
#include "office/pdf_dsl/pdf_signature.hpp"
#include "office/pdf_dsl/pdf_svg.hpp"

namespace tarvo::office {
namespace {

constexpr int64_t kNoonUtc = 1767614400;  // 2026-01-05 12:00:00 UTC

TEST(PdfSignatureBlock, WibTimeText) {
    // WIB is UTC+7. The first time is 07:30 UTC, shown as 14:30. The second, at 20:30 UTC, becomes
    // 03:30 on the next day.
    EXPECT_EQ(pdf_wib_time_text(kNoonUtc + 2 * 3600 + 30 * 60 - 7 * 3600), "05 Jan 2026, 14:30 WIB");
    EXPECT_EQ(pdf_wib_time_text(kNoonUtc + 8 * 3600 + 30 * 60), "06 Jan 2026, 03:30 WIB");  // 20:30 UTC
}

TEST(PdfSignatureBlock, SignsPlainTextAndStampsTheLastPage) {
    PdfDslDocument document = pdf_official_document_new("Surat");
    document.pages.push_back(pdf_dsl_page_new(2, "Dua", ""));
    document.pages.push_back(pdf_dsl_page_new(3, "Tiga", ""));
    // The digest covers the plain text, which leaves out signature elements, so it stays the same
    // after blocks are added.
    const std::string digest = kripto::pure_sha256_hex(pdf_dsl_document_plain_text(document));
    const PqcSignatureMeta first = pdf_pqc_signature_block_at(document, "Budi", "Kepala", kNoonUtc);
    EXPECT_EQ(first.document_digest_sha256, digest);
    EXPECT_TRUE(first.is_valid);
    EXPECT_EQ(first.algorithm, "ML-DSA-87 (Dilithium-5)");
    // Noon UTC plus seven hours gives 19:00 WIB.
    EXPECT_EQ(first.timestamp, "05 Jan 2026, 19:00 WIB");
    EXPECT_TRUE(first.signature_hex.starts_with("mldsa_sig_"));
    // The default page plus the two pushed pages make three, and only the last one receives the
    // block at 380,140.
    EXPECT_TRUE(document.pages[0].elements.empty());
    EXPECT_TRUE(document.pages[1].elements.empty());
    ASSERT_EQ(document.pages[2].elements.size(), 1u);
    const auto& block = std::get<PdfDslPqcSignature>(document.pages[2].elements[0]);
    EXPECT_EQ(block.x, 380.0f);
    EXPECT_EQ(block.y, 140.0f);
    EXPECT_TRUE(document.pqc_signed);

    // Signing again adds a second block instead of replacing the first, and pqc_meta holds the
    // latest result.
    const PqcSignatureMeta second = pdf_pqc_signature_block_at(document, "Budi", "Kepala", kNoonUtc);
    EXPECT_EQ(second.document_digest_sha256, digest);
    EXPECT_EQ(document.pages[2].elements.size(), 2u);
    EXPECT_EQ(document.pqc_meta->signature_hex, second.signature_hex);
    const PqcSignatureMeta other = pdf_pqc_signature_block_at(document, "Ani", "Kepala", kNoonUtc);
    // The signer name feeds the signature, so changing only the signer changes the signature text.
    EXPECT_NE(other.signature_hex, second.signature_hex);

    PdfDslDocument empty = pdf_official_document_new("Kosong");
    empty.pages.clear();
    // With no pages, the digest covers just the title, author and organization, each followed by a
    // newline. The document is still marked signed and keeps its metadata.
    const PqcSignatureMeta bare = pdf_pqc_signature_block_at(empty, "Budi", "Kepala", kNoonUtc);
    EXPECT_EQ(bare.document_digest_sha256,
              kripto::pure_sha256_hex(empty.title + "\n" + empty.author + "\n" + empty.organization + "\n"));
    EXPECT_TRUE(empty.pqc_signed);
    EXPECT_EQ(empty.pqc_meta->signature_hex, bare.signature_hex);
}

}  // namespace
}  // namespace tarvo::office
