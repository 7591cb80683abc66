// ZIP archives in memory: the writer under every office package (entries
// stored uncompressed, with one fixed time stamp, so the same entries always
// give the same bytes) and a reader for the archives other programs write
// (stored or deflated entries, data descriptors, Zip64 sizes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tarvo::office {

struct ZipEntry {
    std::string path;   // always "/" as the separator
    std::string bytes;  // the member's data, uncompressed
};

// The entries in the order they were added; paths are not checked, so
// duplicates and empty paths are written as they are.
struct ZipArchiveWriter {
    std::vector<ZipEntry> entries;
};

// Appends a copy of the bytes under the path, every backslash made "/".
void zip_writer_add_file(ZipArchiveWriter& writer, std::string_view path, std::string_view bytes);

// The whole archive: local headers and data in entry order, the central
// directory, the end record.  Names holding non-ASCII bytes carry the UTF-8
// flag; an entry, offset or count past the classic field widths gets Zip64
// records, so archives within those widths stay byte for byte as before.
std::string zip_write_stored(const ZipArchiveWriter& writer);

// The same archive written as it goes, for a producer whose parts are large:
// each entry's data is appended straight to the archive, so it is never held
// twice.  zip_write_stored is this writer fed from the list.
class ZipStreamWriter {
public:
    void reserve(size_t bytes);
    // Writes the entry's local header (path as in zip_writer_add_file) and
    // returns the archive, to which the caller appends the entry's data.
    std::string& begin_entry(std::string_view path);
    // Completes the entry begun last: CRC, sizes, its directory record.
    void end_entry();
    // The whole archive; the writer is left empty.
    std::string finish();

private:
    std::string out_;
    std::string central_;
    std::string name_;
    size_t header_ = 0;
    size_t data_ = 0;
    uint64_t count_ = 0;
};

// The members of an archive held in memory, in the order of their local
// headers (bytes in front of the archive are skipped).  Deflated data is
// inflated and every member's CRC-32 checked; sizes that a data descriptor
// carries are taken from the central directory.  Errors: "Ukuran data terlalu
// pendek untuk arsip ZIP yang sah", "Arsip ZIP terpotong pada offset {p}",
// "Arsip ZIP tidak memuat berkas atau tidak sesuai format PKWARE", "Metode
// kompresi ZIP {m} pada entri '{path}' tidak didukung", "Entri ZIP '{path}' rusak".
Result<std::vector<ZipEntry>, std::string> zip_list_entries(std::string_view data);

// The bytes of the first entry whose path equals the query, both read with
// backslashes as "/" and without one leading "/"; case-sensitive.
std::optional<std::string_view> zip_find_entry(const std::vector<ZipEntry>& entries, std::string_view path);

// The found entry's bytes as text; absent when missing or not valid UTF-8.
std::optional<std::string> zip_entry_text(const std::vector<ZipEntry>& entries, std::string_view path);

}  // namespace tarvo::office
