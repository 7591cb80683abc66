// The ZIP layer of the office packages.
//
// Written archives (all integers little-endian):
//
//   per entry   local header (30 bytes), name, [Zip64 extra], data
//   per entry   central directory header (46 bytes), name, [Zip64 extra]
//   [Zip64 end of central directory record (56 bytes) and its locator (20 bytes)]
//   end of central directory record (22 bytes)
//
// Every entry is stored (method 0) with the time 09:25:02 and the date 14 July
// 2026 (MS-DOS words 0x4B21 and 0x5CEE) and external attributes 0x20, so an
// archive depends only on its entries.  The bracketed records appear only
// past the classic field widths: sizes or offsets of 0xFFFFFFFF and more, or
// 65,535 entries and more.
//
// The reader walks the local headers from the front, as a stream reader
// would; the central directory is read only for entries whose sizes follow
// their data (general purpose bit 3), where the local header holds zeros.
#include "office/zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "office/page_prefault.hpp"

namespace tarvo::office {

namespace {

constexpr uint32_t kZipLocalSignature = 0x04034B50;
constexpr uint32_t kZipCentralSignature = 0x02014B50;
constexpr uint32_t kZipEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZipDescriptorSignature = 0x08074B50;
constexpr uint16_t kZipTime = 0x4B21;
constexpr uint16_t kZipDate = 0x5CEE;
constexpr uint16_t kZipUtf8Flag = 0x0800;
constexpr uint16_t kZipDescriptorFlag = 0x0008;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kZip32Max = 0xFFFFFFFF;
constexpr uint16_t kZip16Max = 0xFFFF;
// Deflate cannot expand a byte of input to more than about 1032 bytes of
// output; a header claiming more is damaged, and its size is not allocated.
constexpr uint64_t kZipMaxDeflateRatio = 1032;

void zip_put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void zip_put32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void zip_put64(std::string& out, uint64_t v) {
    for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

uint16_t zip_get16(std::string_view data, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                                 (static_cast<unsigned char>(data[at + 1]) << 8));
}

uint32_t zip_get32(std::string_view data, size_t at) {
    return static_cast<uint32_t>(zip_get16(data, at)) | (static_cast<uint32_t>(zip_get16(data, at + 2)) << 16);
}

uint64_t zip_get64(std::string_view data, size_t at) {
    return static_cast<uint64_t>(zip_get32(data, at)) | (static_cast<uint64_t>(zip_get32(data, at + 4)) << 32);
}

uint32_t zip_crc32(std::string_view bytes) {
    return static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

// A name is at most 65,535 bytes (its length is a 16-bit field, with no Zip64
// form); a longer one is cut at the last whole character that fits.
std::string_view zip_stored_name(std::string_view path) {
    if (path.size() <= kZip16Max) return path;
    size_t end = kZip16Max;
    while (end > 0 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) --end;
    return path.substr(0, end);
}

bool zip_is_ascii(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void zip_writer_add_file(ZipArchiveWriter& writer, std::string_view path, std::string_view bytes) {
    ZipEntry entry{std::string(path), std::string(bytes)};
    std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
    writer.entries.push_back(std::move(entry));
}

std::string zip_write_stored(const ZipArchiveWriter& writer) {
    ZipStreamWriter stream;
    size_t total = 22;
    for (const ZipEntry& e : writer.entries) total += 2 * (e.path.size() + 64) + e.bytes.size();
    stream.reserve(total);
    for (const ZipEntry& e : writer.entries) {
        stream.begin_entry(e.path) += e.bytes;
        stream.end_entry();
    }
    return stream.finish();
}

void ZipStreamWriter::reserve(size_t bytes) {
    out_.reserve(bytes);
    prefault_for_writing(out_.data(), out_.capacity());
}

std::string& ZipStreamWriter::begin_entry(std::string_view path) {
    std::string name(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    name_ = zip_stored_name(name);
    header_ = out_.size();
    // The CRC, the sizes and the version needed are filled in by end_entry.
    zip_put32(out_, kZipLocalSignature);
    zip_put16(out_, 10);
    zip_put16(out_, zip_is_ascii(name_) ? 0 : kZipUtf8Flag);
    zip_put16(out_, 0);
    zip_put16(out_, kZipTime);
    zip_put16(out_, kZipDate);
    out_.append(12, '\0');
    zip_put16(out_, static_cast<uint16_t>(name_.size()));
    zip_put16(out_, 0);
    out_ += name_;
    data_ = out_.size();
    return out_;
}

void ZipStreamWriter::end_entry() {
    const uint64_t offset = header_;
    uint64_t size = out_.size() - data_;
    const uint32_t crc = zip_crc32(std::string_view(out_).substr(data_));
    const bool big = size >= kZip32Max;
    const bool far = offset >= kZip32Max;
    const uint16_t version = big || far ? 45 : 10;
    const uint16_t flags = zip_is_ascii(name_) ? 0 : kZipUtf8Flag;
    const uint32_t size32 = big ? kZip32Max : static_cast<uint32_t>(size);
    if (big) {
        // Only now is it known that the sizes need the Zip64 extra field.
        std::string extra;
        zip_put16(extra, kZip64ExtraId);
        zip_put16(extra, 16);
        zip_put64(extra, size);
        zip_put64(extra, size);
        out_.insert(data_, extra);
        out_[header_ + 28] = static_cast<char>(extra.size());
    }
    std::string fields;
    zip_put16(fields, version);
    out_.replace(header_ + 4, 2, fields);
    fields.clear();
    zip_put32(fields, crc);
    zip_put32(fields, size32);
    zip_put32(fields, size32);
    out_.replace(header_ + 14, 12, fields);

    const uint16_t extra = (big ? 16 : 0) + (far ? 8 : 0);
    zip_put32(central_, kZipCentralSignature);
    zip_put16(central_, big || far ? 45 : 20);
    zip_put16(central_, version);
    zip_put16(central_, flags);
    zip_put16(central_, 0);
    zip_put16(central_, kZipTime);
    zip_put16(central_, kZipDate);
    zip_put32(central_, crc);
    zip_put32(central_, size32);
    zip_put32(central_, size32);
    zip_put16(central_, static_cast<uint16_t>(name_.size()));
    zip_put16(central_, extra == 0 ? 0 : extra + 4);
    zip_put16(central_, 0);
    zip_put16(central_, 0);
    zip_put16(central_, 0);
    zip_put32(central_, 0x20);
    zip_put32(central_, far ? kZip32Max : static_cast<uint32_t>(offset));
    central_ += name_;
    if (extra != 0) {
        zip_put16(central_, kZip64ExtraId);
        zip_put16(central_, extra);
        if (big) {
            zip_put64(central_, size);
            zip_put64(central_, size);
        }
        if (far) zip_put64(central_, offset);
    }
    ++count_;
}

std::string ZipStreamWriter::finish() {
    std::string out = std::move(out_);
    out_.clear();
    const uint64_t central_offset = out.size();
    const uint64_t count = count_;
    out += central_;
    if (count >= kZip16Max || central_.size() >= kZip32Max || central_offset >= kZip32Max) {
        const uint64_t record_offset = out.size();
        zip_put32(out, kZip64EndSignature);
        zip_put64(out, 44);
        zip_put16(out, 45);
        zip_put16(out, 45);
        zip_put32(out, 0);
        zip_put32(out, 0);
        zip_put64(out, count);
        zip_put64(out, count);
        zip_put64(out, central_.size());
        zip_put64(out, central_offset);
        zip_put32(out, kZip64LocatorSignature);
        zip_put32(out, 0);
        zip_put64(out, record_offset);
        zip_put32(out, 1);
    }
    zip_put32(out, kZipEndSignature);
    zip_put16(out, 0);
    zip_put16(out, 0);
    zip_put16(out, static_cast<uint16_t>(std::min<uint64_t>(count, kZip16Max)));
    zip_put16(out, static_cast<uint16_t>(std::min<uint64_t>(count, kZip16Max)));
    zip_put32(out, static_cast<uint32_t>(std::min<uint64_t>(central_.size(), kZip32Max)));
    zip_put32(out, static_cast<uint32_t>(std::min<uint64_t>(central_offset, kZip32Max)));
    zip_put16(out, 0);
    central_.clear();
    count_ = 0;
    return out;
}

namespace {

// What the central directory says of one member.
struct ZipCentralRecord {
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
};

// Reads the Zip64 extra field's values for the fields that hold their
// marker, in the field's fixed order; false when the extra field lacks them.
bool zip_read_zip64_extra(std::string_view extra, bool want_uncompressed, bool want_compressed, bool want_offset,
                          uint64_t& uncompressed, uint64_t& compressed, uint64_t& offset) {
    for (size_t at = 0; at + 4 <= extra.size();) {
        const uint16_t id = zip_get16(extra, at);
        const size_t len = zip_get16(extra, at + 2);
        if (at + 4 + len > extra.size()) return false;
        if (id == kZip64ExtraId) {
            const std::string_view body = extra.substr(at + 4, len);
            size_t pos = 0;
            for (auto [want, field] : {std::pair{want_uncompressed, &uncompressed}, std::pair{want_compressed, &compressed},
                                       std::pair{want_offset, &offset}}) {
                if (!want) continue;
                if (pos + 8 > body.size()) return false;
                *field = zip_get64(body, pos);
                pos += 8;
            }
            return true;
        }
        at += 4 + len;
    }
    return !want_uncompressed && !want_compressed && !want_offset;
}

// The central directory's records by the buffer offset of their local
// header, or nothing when the archive's end records cannot be found.
std::optional<std::unordered_map<uint64_t, ZipCentralRecord>> zip_read_central(std::string_view data) {
    if (data.size() < 22) return std::nullopt;
    size_t end = data.size() - 22;
    const size_t lowest = data.size() > 22 + kZip16Max ? data.size() - 22 - kZip16Max : 0;
    while (zip_get32(data, end) != kZipEndSignature || end + 22 + zip_get16(data, end + 20) > data.size()) {
        if (end == lowest) return std::nullopt;
        --end;
    }
    uint64_t count = zip_get16(data, end + 10);
    uint64_t size = zip_get32(data, end + 12);
    uint64_t offset = zip_get32(data, end + 16);
    size_t directory_end = end;
    if (end >= 20 && zip_get32(data, end - 20) == kZip64LocatorSignature) {
        const uint64_t record = zip_get64(data, end - 12);
        // The record sits right before its locator whatever the stated offset.
        if (end >= 76 && zip_get32(data, end - 76) == kZip64EndSignature) {
            count = zip_get64(data, end - 76 + 32);
            size = zip_get64(data, end - 76 + 40);
            offset = zip_get64(data, end - 76 + 48);
            directory_end = end - 76;
        } else if (record <= data.size() && data.size() - record >= 56 &&
                   zip_get32(data, record) == kZip64EndSignature) {
            count = zip_get64(data, record + 32);
            size = zip_get64(data, record + 40);
            offset = zip_get64(data, record + 48);
            directory_end = record;
        }
    }
    if (size > directory_end) return std::nullopt;
    const uint64_t start = directory_end - size;
    // Bytes in front of the archive (a stub) shift every stated offset alike.
    const uint64_t shift = start - std::min(offset, start);
    std::unordered_map<uint64_t, ZipCentralRecord> records;
    records.reserve(std::min<uint64_t>(count, size / 46));
    for (uint64_t at = start; at + 46 <= directory_end && zip_get32(data, at) == kZipCentralSignature;) {
        ZipCentralRecord r;
        r.crc = zip_get32(data, at + 16);
        r.compressed = zip_get32(data, at + 20);
        r.uncompressed = zip_get32(data, at + 24);
        const size_t n = zip_get16(data, at + 28);
        const size_t x = zip_get16(data, at + 30);
        const size_t comment = zip_get16(data, at + 32);
        uint64_t local = zip_get32(data, at + 42);
        if (at + 46 + n + x + comment > directory_end) break;
        zip_read_zip64_extra(data.substr(at + 46 + n, x), r.uncompressed == kZip32Max, r.compressed == kZip32Max,
                             local == kZip32Max, r.uncompressed, r.compressed, local);
        records.emplace(local + shift, r);
        at += 46 + n + x + comment;
    }
    return records;
}

bool zip_inflate(std::string_view in, uint64_t size, std::string& out) {
    if (size > in.size() * kZipMaxDeflateRatio + 64) return false;
    out.assign(size, '\0');
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    uint64_t in_left = in.size();
    uint64_t out_left = size;
    int rc = Z_OK;
    // zlib counts in 32-bit chunks; feed it at most that much at a time.
    while (rc == Z_OK) {
        const uInt in_chunk = static_cast<uInt>(std::min<uint64_t>(in_left, 1u << 30));
        const uInt out_chunk = static_cast<uInt>(std::min<uint64_t>(out_left, 1u << 30));
        z.avail_in = in_chunk;
        z.avail_out = out_chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        in_left -= in_chunk - z.avail_in;
        out_left -= out_chunk - z.avail_out;
        if (rc == Z_OK && in_chunk == z.avail_in && out_chunk == z.avail_out) break;
    }
    inflateEnd(&z);
    // The stream must end exactly at the stated size; a stream that wants
    // to write more, or stops short, does not match its header.
    return rc == Z_STREAM_END && out_left == 0;
}

// The length of the data descriptor at p that repeats what the directory
// said (with or without its signature, with 32- or 64-bit sizes), or 0 when
// the bytes there are no such descriptor.  Stepping over it keeps its bytes
// from being taken for a header.
size_t zip_descriptor_length(std::string_view data, size_t p, uint32_t crc, uint64_t compressed,
                             uint64_t uncompressed) {
    const size_t at = p + 4 <= data.size() && zip_get32(data, p) == kZipDescriptorSignature ? p + 4 : p;
    if (at + 4 > data.size() || zip_get32(data, at) != crc) return 0;
    if (at + 12 <= data.size() && zip_get32(data, at + 4) == compressed && zip_get32(data, at + 8) == uncompressed)
        return at + 12 - p;
    if (at + 20 <= data.size() && zip_get64(data, at + 4) == compressed && zip_get64(data, at + 12) == uncompressed)
        return at + 20 - p;
    return 0;
}

}  // namespace

Result<std::vector<ZipEntry>, std::string> zip_list_entries(std::string_view data) {
    if (data.size() < 30) return Err(std::string("Ukuran data terlalu pendek untuk arsip ZIP yang sah"));
    std::vector<ZipEntry> entries;
    std::optional<std::optional<std::unordered_map<uint64_t, ZipCentralRecord>>> central;
    const auto truncated = [](size_t p) { return Err(fmt::format("Arsip ZIP terpotong pada offset {}", p)); };
    const auto damaged = [](const std::string& path) { return Err(fmt::format("Entri ZIP '{}' rusak", path)); };
    size_t p = 0;
    while (p + 30 <= data.size()) {
        const uint32_t signature = zip_get32(data, p);
        if (signature == kZipCentralSignature || signature == kZipEndSignature) break;
        if (signature != kZipLocalSignature) {
            ++p;
            continue;
        }
        const uint16_t flags = zip_get16(data, p + 6);
        const uint16_t method = zip_get16(data, p + 8);
        uint32_t crc = zip_get32(data, p + 14);
        uint64_t compressed = zip_get32(data, p + 18);
        uint64_t uncompressed = zip_get32(data, p + 22);
        const size_t n = zip_get16(data, p + 26);
        const size_t x = zip_get16(data, p + 28);
        if (p + 30 + n + x > data.size()) return truncated(p);
        ZipEntry entry;
        entry.path = utf8_lossy(data.substr(p + 30, n));
        std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
        if (flags & kZipDescriptorFlag) {
            if (!central) central = zip_read_central(data);
            if (!*central) return truncated(p);
            const auto found = (*central)->find(p);
            if (found == (*central)->end()) return damaged(entry.path);
            crc = found->second.crc;
            compressed = found->second.compressed;
            uncompressed = found->second.uncompressed;
        } else if (compressed == kZip32Max || uncompressed == kZip32Max) {
            uint64_t unused = 0;
            if (!zip_read_zip64_extra(data.substr(p + 30 + n, x), true, true, false, uncompressed, compressed, unused))
                return damaged(entry.path);
        }
        const size_t start = p + 30 + n + x;
        if (compressed > data.size() - start) return truncated(p);
        const std::string_view stored = data.substr(start, compressed);
        if (method == 0) {
            if (compressed != uncompressed) return damaged(entry.path);
            entry.bytes.assign(stored);
        } else if (method == 8) {
            if (!zip_inflate(stored, uncompressed, entry.bytes)) return damaged(entry.path);
        } else {
            return Err(fmt::format("Metode kompresi ZIP {} pada entri '{}' tidak didukung", method, entry.path));
        }
        if (zip_crc32(entry.bytes) != crc) return damaged(entry.path);
        entries.push_back(std::move(entry));
        p = start + compressed;
        if (flags & kZipDescriptorFlag) p += zip_descriptor_length(data, p, crc, compressed, uncompressed);
    }
    if (entries.empty()) return Err(std::string("Arsip ZIP tidak memuat berkas atau tidak sesuai format PKWARE"));
    return entries;
}

namespace {

std::string_view zip_normalised_path(std::string_view path, std::string& scratch) {
    if (path.find('\\') != std::string_view::npos) {
        scratch.assign(path);
        std::replace(scratch.begin(), scratch.end(), '\\', '/');
        path = scratch;
    }
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return path;
}

}  // namespace

std::optional<std::string_view> zip_find_entry(const std::vector<ZipEntry>& entries, std::string_view path) {
    std::string scratch;
    const std::string_view wanted = zip_normalised_path(path, scratch);
    for (const ZipEntry& e : entries) {
        std::string_view stored = e.path;
        if (!stored.empty() && stored.front() == '/') stored.remove_prefix(1);
        if (stored == wanted) return std::string_view(e.bytes);
    }
    return std::nullopt;
}

std::optional<std::string> zip_entry_text(const std::vector<ZipEntry>& entries, std::string_view path) {
    const auto bytes = zip_find_entry(entries, path);
    if (!bytes || !utf8_is_valid(*bytes)) return std::nullopt;
    return std::string(*bytes);
}

}  // namespace tarvo::office
