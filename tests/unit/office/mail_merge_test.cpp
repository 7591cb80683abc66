// CSV records and the mail merge: the records a CSV text gives, and the
// archive of one PDF per record with its placeholders filled and its QR stamp.
#include <gtest/gtest.h>

#include "office/mail_merge.hpp"
#include "office/pdf_extract.hpp"
#include "office/zip.hpp"

using namespace tarvo::office;

// Header cells are trimmed and unquoted, and blank or whitespace-only lines are skipped, including
// with CRLF endings. A short row is padded with "", and extra cells are dropped. With a repeated
// header name the later column's value wins ("a,a" gives a=2). Empty or header-only input yields
// no records.
TEST(CsvRecords, HeaderNamesTheColumnsOfEveryDataLine) {
    const struct {
        const char* text;
        std::vector<CsvRecord> records;
    } cases[] = {
        {"Nama, \"Kota\"\r\n\r\nBudi,Bandung\r\n  \r\nSari\r\n",
         {{{"Nama", "Budi"}, {"Kota", "Bandung"}}, {{"Nama", "Sari"}, {"Kota", ""}}}},
        {"Nama,Kota\n\"Ani, S.Kom\",Solo\n", {{{"Nama", "Ani"}, {"Kota", "S.Kom"}}}},
        {"a,b\n1,2,3\n", {{{"a", "1"}, {"b", "2"}}}},
        {"a,a\n1,2\n", {{{"a", "2"}}}},
        {"", {}},
        {"\n  \n", {}},
        {"Nama,Kota\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_csv_records(c.text), c.records) << c.text;
}

namespace {

// A failed listing records a failure and returns no entries, so the callers' size checks fail
// instead of reading a bad value.
std::vector<ZipEntry> entries_of(const BatchPrintResult& result) {
    auto entries = zip_list_entries(result.zip_bytes);
    EXPECT_TRUE(entries.is_ok());
    return entries.is_ok() ? entries.value() : std::vector<ZipEntry>{};
}

// Returns "" when the entry is absent or its text cannot be extracted, after recording the
// failure.
std::string pdf_text(const std::vector<ZipEntry>& entries, std::string_view name) {
    const auto bytes = zip_find_entry(entries, name);
    EXPECT_TRUE(bytes) << name;
    if (!bytes) return {};
    auto text = pdf_extract_text(*bytes);
    EXPECT_TRUE(text.is_ok());
    return text.is_ok() ? text.value() : std::string{};
}

}  // namespace

// The "kode" column supplies the QR value. Sari's empty code leaves her PDF without the "Pindai
// Verifikasi" stamp, while the other two records get it. Entries are numbered from 0001 in record
// order. The "dokumen_000" prefix in the loop matches only while there are at most nine records.
TEST(MailMerge, OnePdfPerRecordWithItsPlaceholdersFilled) {
    const auto records = parse_csv_records("nama,kode\nBudi,A-1\nSari,\nAni,A-3\n");
    const BatchPrintResult result =
        mail_merge_batch_print("# Surat {{nama}}\n\nKode {{kode}}, kota {{kota}}.\n", records, "dokumen", "kode");
    EXPECT_EQ(result.document_count, 3u);
    const auto entries = entries_of(result);
    ASSERT_EQ(entries.size(), 3u);
    uint64_t pdf_bytes = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].path, "dokumen_000" + std::to_string(i + 1) + ".pdf");
        pdf_bytes += entries[i].bytes.size();
    }
    EXPECT_EQ(result.total_pdf_bytes, pdf_bytes);
    const std::string budi = pdf_text(entries, "dokumen_0001.pdf");
    EXPECT_NE(budi.find("Surat Budi"), std::string::npos) << budi;
    EXPECT_NE(budi.find("{{kota}}"), std::string::npos) << "a placeholder without a column stays";
    EXPECT_NE(budi.find("Pindai Verifikasi"), std::string::npos);
    EXPECT_EQ(pdf_text(entries, "dokumen_0002.pdf").find("Pindai Verifikasi"), std::string::npos)
        << "an empty QR value gets no stamp";
    EXPECT_GT(result.documents_per_second, 0);
}

// A 200-character QR value still produces the document, just without the stamp text.
TEST(MailMerge, TooLongQrValueLeavesTheDocumentUnstamped) {
    const auto records = parse_csv_records("kode\n" + std::string(200, 'x') + "\n");
    const auto entries = entries_of(mail_merge_batch_print("isi {{kode}}", records, "surat", "kode"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, "surat_0001.pdf");
    EXPECT_EQ(pdf_text(entries, "surat_0001.pdf").find("Pindai Verifikasi"), std::string::npos);
}

// With no records, both the rate and the byte total are 0. The archive is the bare 22-byte
// end-of-central-directory record of the ZIP format.
TEST(MailMerge, NoRecordsGiveAnEmptyArchive) {
    const BatchPrintResult result = mail_merge_batch_print("isi", {}, "dokumen", std::nullopt);
    EXPECT_EQ(result.document_count, 0u);
    EXPECT_EQ(result.documents_per_second, 0);
    EXPECT_EQ(result.total_pdf_bytes, 0u);
    EXPECT_EQ(result.zip_bytes.size(), 22u) << "only the end of the central directory";
}
