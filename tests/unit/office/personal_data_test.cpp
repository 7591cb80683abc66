// Masking of personal data and the signature record of signed documents.
#include <gtest/gtest.h>

#include <chrono>

#include "office/document_signature.hpp"
#include "office/personal_data.hpp"

using namespace tarvo::office;

// Each rule keeps a different head and tail. A 12-digit number starting with 08 keeps 4 digits on
// each side with 4 stars between. A 16-digit number keeps 6 and 4 with 6 stars. The account rule
// keeps 4 and 2 with 4 stars whatever the length, so 13 digits become "6281****90". An identifier
// only matches at a boundary and with an exact digit count, so 15- or 17-digit numbers, hyphenated
// numbers and numbers glued to a preceding letter are left alone. An email local part of one
// character stays as it is, while a longer one keeps its first and last characters around three
// stars. Arabic-Indic digits count as digits.
TEST(PersonalData, MasksTheMiddleOfEachKindOfIdentifier) {
    const struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"081234567890", "0812****7890"},
        {"NIK 3171234567890123", "NIK 317123******0123"},
        {"NIK 31712345678901234", "NIK 31712345678901234"},  // 17 digits: no rule
        {"x3171234567890123", "x3171234567890123"},          // glued to a letter: no boundary
        {"+6281234567890", "+6281****90"},                   // no boundary before '+': the account rule
        {"Telp+6281234567890", "Telp+62812****7890"},        // after a letter the mobile rule holds
        {"rek 1234567890", "rek 1234****90"},
        {"123456789012345", "123456789012345"},  // 15 digits
        {"123456789", "123456789"},
        {"0812-3456-7890", "0812-3456-7890"},
        {"a@b.com", "a@b.com"},
        {"kirim ke budi.santoso@contoh.co.id ya", "kirim ke b***o@contoh.co.id ya"},
        {"NIK ١٢٣٤٥٦٧٨٩٠١٢٣٤٥٦", "NIK ١٢٣٤٥٦******٣٤٥٦"},  // Unicode digits
        {"", ""},
        {"tanpa data pribadi", "tanpa data pribadi"},
    };
    // The input is streamed into the failure message so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(mask_personal_data(c.in), c.want) << c.in;
}

// The 0xff byte is not valid UTF-8, and text without any identifier must still come back
// identical.
TEST(PersonalData, LeavesTextWithoutIdentifiersByteForByte) {
    const std::string raw = "bukan \xff utf-8";
    EXPECT_EQ(mask_personal_data(raw), raw);
}

namespace {

// duration_cast truncates if the system clock is coarser than nanoseconds. The +1'000 ns case
// below expects a microsecond fraction, so the clock must resolve at least microseconds.
std::chrono::system_clock::time_point instant(int64_t ns_since_epoch) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ns_since_epoch)));
}

// The seconds are multiplied by 1e9 in int64_t, which holds this product without overflow.
constexpr int64_t kOctober9 = 1'791'534'600LL * 1'000'000'000LL;  // 2026-10-09T08:30:00Z

}  // namespace

// 250 ms after the whole second shows as ".250", and the offset is always written as "+00:00". The
// issuer and algorithm are fixed strings, and the record is marked valid.
TEST(DocumentSignature, SignsWithHmacOverTheJoinedFields) {
    const auto sig =
        create_digital_signature_at("Budi", "Direktur", "PT Maju", "abc", "rahasia", instant(kOctober9 + 250'000'000));
    EXPECT_EQ(sig.timestamp, "2026-10-09T08:30:00.250+00:00");
    EXPECT_EQ(sig.document_digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // openssl dgst -sha256 -hmac rahasia of "Budi:Direktur:PT Maju:<digest>:<timestamp>"
    EXPECT_EQ(sig.signature_hex, "116d16a5ae773bbde85b9f69d25664cee273014432129958300f886a4a123b0e");
    EXPECT_EQ(sig.certificate_issuer, "Tarvo Raverazad Trust Authority (ZErI Compatible)");
    EXPECT_EQ(sig.algorithm, "HMAC-SHA256 / RSA-2048 PKI");
    EXPECT_TRUE(sig.is_valid);
}

// Case a and case b differ only in which field holds the colon, yet the joined strings are
// identical, so their signatures match. A whole second has no fraction, while +1000 ns gives
// ".000001". The digest depends on the text alone, so a different signer and an empty key leave it
// unchanged. Even an empty key yields 64 hex characters.
TEST(DocumentSignature, DigestFollowsTheTextAloneAndTheTimeChangesTheSignature) {
    const auto a = create_digital_signature_at("a:b", "c", "o", "teks", "k", instant(kOctober9));
    const auto b = create_digital_signature_at("a", "b:c", "o", "teks", "k", instant(kOctober9));
    const auto later = create_digital_signature_at("a", "b:c", "o", "teks", "k", instant(kOctober9 + 1'000));
    const auto other = create_digital_signature_at("z", "y", "x", "teks", "", instant(kOctober9));
    EXPECT_EQ(a.timestamp, "2026-10-09T08:30:00+00:00");
    EXPECT_EQ(later.timestamp, "2026-10-09T08:30:00.000001+00:00");
    EXPECT_EQ(a.signature_hex, b.signature_hex);  // colons are not escaped
    EXPECT_NE(b.signature_hex, later.signature_hex);
    EXPECT_EQ(b.document_digest, later.document_digest);
    EXPECT_EQ(a.document_digest, other.document_digest);
    EXPECT_EQ(other.signature_hex.size(), 64u);
}
