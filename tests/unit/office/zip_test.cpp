// The ZIP writer's exact layout and the reader: stored and deflated members,
// sizes from the central directory, damage, and Zip64 past 65,535 entries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

#include "office/zip.hpp"

using namespace tarvo::office;

namespace {

uint32_t le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

void put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string archive_of(std::initializer_list<std::pair<std::string, std::string>> entries) {
    ZipArchiveWriter writer;
    for (const auto& [path, bytes] : entries) zip_writer_add_file(writer, path, bytes);
    return zip_write_stored(writer);
}

std::string raw_deflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// One local header with the given method, sizes and CRC, then the name and
// the data as given; no central directory.
std::string local_member(const std::string& name, const std::string& data, uint16_t method, uint32_t usize,
                         uint32_t crc) {
    std::string b(30, '\0');
    put32(b, 0, 0x04034B50);
    b[8] = static_cast<char>(method);
    put32(b, 14, crc);
    put32(b, 18, static_cast<uint32_t>(data.size()));
    put32(b, 22, usize);
    b[26] = static_cast<char>(name.size());
    return b + name + data;
}

uint32_t crc_of(const std::string& s) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

}  // namespace

TEST(Zip, EmptyArchiveIsTheEndRecordAlone) {
    const std::string empty = zip_write_stored(ZipArchiveWriter{});
    EXPECT_EQ(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    auto read = zip_list_entries(empty);
    ASSERT_TRUE(read.is_err());
    EXPECT_EQ(read.error(), "Ukuran data terlalu pendek untuk arsip ZIP yang sah");
}

TEST(Zip, LayoutOfStoredEntries) {
    const std::string b = archive_of({{"word\\_rels\\document.xml.rels", "abc"}, {"e", ""}});
    const size_t name = 28;
    // Local header of the first entry.
    EXPECT_EQ(le32(b, 0), 0x04034B50u);
    EXPECT_EQ(le16(b, 4), 10);
    EXPECT_EQ(le16(b, 6), 0);
    EXPECT_EQ(le16(b, 8), 0);
    EXPECT_EQ(le16(b, 10), 0x4B21);
    EXPECT_EQ(le16(b, 12), 0x5CEE);
    EXPECT_EQ(le32(b, 14), 0x352441C2u);  // CRC-32 of "abc"
    EXPECT_EQ(le32(b, 18), 3u);
    EXPECT_EQ(le32(b, 22), 3u);
    EXPECT_EQ(le16(b, 26), name);
    EXPECT_EQ(b.substr(30, name), "word/_rels/document.xml.rels");
    EXPECT_EQ(b.substr(30 + name, 3), "abc");
    // The empty entry: CRC 0, sizes 0, its name straight after the header.
    const size_t second = 30 + name + 3;
    EXPECT_EQ(le32(b, second), 0x04034B50u);
    EXPECT_EQ(le32(b, second + 14), 0u);
    EXPECT_EQ(le32(b, second + 18), 0u);
    EXPECT_EQ(b.substr(second + 30, 1), "e");
    // Central directory and end record.
    const size_t central = second + 31;
    EXPECT_EQ(le32(b, central), 0x02014B50u);
    EXPECT_EQ(le16(b, central + 4), 20);
    EXPECT_EQ(le16(b, central + 6), 10);
    EXPECT_EQ(le32(b, central + 16), 0x352441C2u);
    EXPECT_EQ(le32(b, central + 38), 0x20u);
    EXPECT_EQ(le32(b, central + 42), 0u);
    EXPECT_EQ(b.substr(central + 46, name), "word/_rels/document.xml.rels");
    EXPECT_EQ(le32(b, central + 46 + name + 42), second);
    const size_t end = b.size() - 22;
    EXPECT_EQ(end, central + 2 * 46 + name + 1);
    EXPECT_EQ(le32(b, end), 0x06054B50u);
    EXPECT_EQ(le16(b, end + 8), 2);
    EXPECT_EQ(le16(b, end + 10), 2);
    EXPECT_EQ(le32(b, end + 12), end - central);
    EXPECT_EQ(le32(b, end + 16), central);
    EXPECT_EQ(le16(b, end + 20), 0);
    // The same entries always give the same bytes.
    EXPECT_EQ(b, archive_of({{"word\\_rels\\document.xml.rels", "abc"}, {"e", ""}}));
}

TEST(Zip, NonAsciiNamesCarryTheUtf8Flag) {
    const std::string b = archive_of({{"laporan_é.txt", "x"}, {"b.txt", ""}});
    EXPECT_EQ(le16(b, 6), 0x0800);
    const size_t second = 30 + 14 + 1;
    EXPECT_EQ(le16(b, second + 6), 0);
    const size_t central = second + 30 + 5;
    EXPECT_EQ(le16(b, central + 8), 0x0800);
    EXPECT_EQ(le16(b, central + 46 + 14 + 8), 0);
}

TEST(Zip, RoundTripAndLookup) {
    const std::string b = archive_of({{"/word/document.xml", "<w/>"}, {"dup", "1"}, {"dup", "2"}, {"bad", "\xff\xfe"}});
    auto read = zip_list_entries("stub before the archive" + b);
    ASSERT_TRUE(read.is_ok()) << read.error();
    const auto& entries = read.value();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path, "/word/document.xml");
    EXPECT_EQ(entries[2].bytes, "2");
    for (const char* query : {"word/document.xml", "/word/document.xml", "word\\document.xml", "\\word\\document.xml"})
        EXPECT_EQ(zip_find_entry(entries, query), std::optional<std::string_view>("<w/>")) << query;
    EXPECT_EQ(zip_find_entry(entries, "Word/document.xml"), std::nullopt);
    EXPECT_EQ(zip_find_entry(entries, "dup"), std::optional<std::string_view>("1"));
    EXPECT_EQ(zip_entry_text(entries, "word/document.xml"), std::optional<std::string>("<w/>"));
    EXPECT_EQ(zip_entry_text(entries, "bad"), std::nullopt);
    EXPECT_EQ(zip_entry_text(entries, "missing"), std::nullopt);
}

TEST(Zip, ReaderFailures) {
    const std::string abc = local_member("a.txt", "abc", 0, 3, 0x352441C2);
    std::string past_end = std::string(120, 'x') + abc;
    put32(past_end, 120 + 18, 4);
    put32(past_end, 120 + 22, 4);
    std::string bad_crc = abc;
    put32(bad_crc, 14, 1);
    const std::string deflated = raw_deflate("halo halo halo");
    const struct {
        std::string data;
        std::string error;
    } cases[] = {
        {std::string(29, 'x'), "Ukuran data terlalu pendek untuk arsip ZIP yang sah"},
        {std::string(64, 'x'), "Arsip ZIP tidak memuat berkas atau tidak sesuai format PKWARE"},
        {past_end, "Arsip ZIP terpotong pada offset 120"},
        {bad_crc, "Entri ZIP 'a.txt' rusak"},
        {local_member("m.bin", "abc", 12, 3, 0x352441C2), "Metode kompresi ZIP 12 pada entri 'm.bin' tidak didukung"},
        {local_member("s.txt", "abc", 0, 4, 0x352441C2), "Entri ZIP 's.txt' rusak"},
        // A stated size the stream does not fill, one it overruns, and one
        // no deflate stream of that length could reach.
        {local_member("d.txt", deflated, 8, 15, crc_of("halo halo halo")), "Entri ZIP 'd.txt' rusak"},
        {local_member("d.txt", deflated, 8, 13, crc_of("halo halo halo")), "Entri ZIP 'd.txt' rusak"},
        {local_member("d.txt", deflated, 8, 0xFFFFFFF0, 0), "Entri ZIP 'd.txt' rusak"},
    };
    for (const auto& c : cases) {
        auto read = zip_list_entries(c.data);
        ASSERT_TRUE(read.is_err()) << c.error;
        EXPECT_EQ(read.error(), c.error);
    }
}

TEST(Zip, ReadsDeflatedAndMinimalMembers) {
    const std::string text(5000, 'a');
    auto read = zip_list_entries(local_member("d\\x.txt", raw_deflate(text), 8, 5000, crc_of(text)) +
                                 local_member("", "", 0, 0, 0));
    ASSERT_TRUE(read.is_ok()) << read.error();
    ASSERT_EQ(read.value().size(), 2u);
    EXPECT_EQ(read.value()[0].path, "d/x.txt");
    EXPECT_EQ(read.value()[0].bytes, text);
    EXPECT_EQ(read.value()[1].path, "");
    EXPECT_EQ(read.value()[1].bytes, "");
}

TEST(Zip, DescriptorSizesComeFromTheCentralDirectory) {
    // Our own archive, its first entry turned into one whose local header
    // defers CRC and sizes to a descriptor (here absent: the reader steps
    // over nothing it cannot see).
    std::string b = archive_of({{"a.txt", "abcdef"}, {"b.txt", "xyz"}});
    b[6] = 0x08;
    put32(b, 14, 0);
    put32(b, 18, 0);
    put32(b, 22, 0);
    auto read = zip_list_entries(b);
    ASSERT_TRUE(read.is_ok()) << read.error();
    ASSERT_EQ(read.value().size(), 2u);
    EXPECT_EQ(read.value()[0].bytes, "abcdef");
    EXPECT_EQ(read.value()[1].bytes, "xyz");
    // Without the directory the member cannot be measured.
    auto cut = zip_list_entries(b.substr(0, 60));
    ASSERT_TRUE(cut.is_err());
    EXPECT_EQ(cut.error(), "Arsip ZIP terpotong pada offset 0");
    // A Zip64 locator in front of the end record whose record offset lies
    // 56 bytes before the buffer, where adding the record's length wraps
    // around to zero, is not followed, even when the bytes there (outside the
    // archive the reader was given) look like such a record.  The classic end
    // record, counting the locator's 20 bytes in the directory's size, still
    // finds the directory.
    const size_t end = b.size() - 22;
    std::string locator(20, '\0');
    put32(locator, 0, 0x07064B50);
    for (size_t i = 0; i < 8; ++i) locator[8 + i] = static_cast<char>(i == 0 ? 0xC8 : 0xFF);
    std::string record(56, '\0');
    put32(record, 0, 0x06064B50);
    std::string located = b.substr(0, end) + locator + b.substr(end);
    put32(located, end + 20 + 12, le32(b, end + 12) + 20);
    const std::string outer = record + located;
    auto far = zip_list_entries(std::string_view(outer).substr(56));
    ASSERT_TRUE(far.is_ok()) << far.error();
    ASSERT_EQ(far.value().size(), 2u);
    EXPECT_EQ(far.value()[0].bytes, "abcdef");
}

TEST(Zip, Zip64PastTheEntryCountField) {
    ZipArchiveWriter writer;
    for (uint32_t i = 0; i < 65536; ++i) zip_writer_add_file(writer, std::to_string(i), i % 7 == 0 ? "" : "x");
    std::string b = zip_write_stored(writer);
    const size_t end = b.size() - 22;
    EXPECT_EQ(le32(b, end), 0x06054B50u);
    EXPECT_EQ(le16(b, end + 8), 0xFFFF);
    EXPECT_EQ(le16(b, end + 10), 0xFFFF);
    const size_t locator = end - 20;
    EXPECT_EQ(le32(b, locator), 0x07064B50u);
    const size_t record = le32(b, locator + 8);
    EXPECT_EQ(record, locator - 56);
    EXPECT_EQ(le32(b, record), 0x06064B50u);
    EXPECT_EQ(le32(b, record + 24), 65536u);  // entries on this disk (low word)
    EXPECT_EQ(le32(b, record + 32), 65536u);  // entries in all
    EXPECT_EQ(le32(b, record + 48), le32(b, end + 16));
    EXPECT_EQ(le32(b, end + 12), record - le32(b, end + 16));

    // The last entry defers its sizes, so reading it goes through the Zip64
    // end records to the directory.
    const size_t last = le32(b, end + 16) - (30 + 5 + 1);
    ASSERT_EQ(le32(b, last), 0x04034B50u);
    b[last + 6] = 0x08;
    put32(b, last + 18, 0);
    put32(b, last + 22, 0);
    auto read = zip_list_entries(b);
    ASSERT_TRUE(read.is_ok()) << read.error();
    ASSERT_EQ(read.value().size(), 65536u);
    EXPECT_EQ(read.value()[65535].path, "65535");
    EXPECT_EQ(read.value()[65535].bytes, "x");
    EXPECT_EQ(read.value()[7].bytes, "");
}
