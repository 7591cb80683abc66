/*
 * Writes a Debian package in memory: ustar_archive lays out folder entries and then files in
 * 512-byte tar blocks, gzip_bytes compresses a tar, and build_deb wraps a control tar and a data
 * tar behind the "debian-binary" member in an ar archive. A path that no ustar header can hold is
 * preceded by an extended header record carrying it in full.
 */
#include "desktop/deb_archive.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>

#include <fmt/format.h>

namespace tarvo::desktop {

namespace {

constexpr size_t kBlock = 512;

// A ustar name: up to 100 bytes, or a prefix of up to 155 bytes cut at a '/'
// and a name of up to 100.
bool split_name(const std::string& path, std::string& prefix, std::string& name) {
    if (path.size() <= 100) {
        prefix.clear();
        name = path;
        return true;
    }
    // Cuts are tried from the left, taking the first '/' that leaves a prefix of at most 155 bytes
    // and a non-empty name of at most 100; a folder path's trailing '/' can never be the cut.
    for (size_t cut = path.find('/'); cut != std::string::npos; cut = path.find('/', cut + 1)) {
        if (cut <= 155 && path.size() - cut - 1 <= 100 && cut + 1 < path.size()) {
            prefix = path.substr(0, cut);
            name = path.substr(cut + 1);
            return true;
        }
    }
    return false;
}

void put_octal(char* field, size_t width, uint64_t value) {
    // Zero-padded octal in width-1 digits, the last byte left NUL from the zeroed header; mode
    // 0755 in the 8-byte field becomes "0000755".
    const std::string digits = fmt::format("{:0{}o}", value, width - 1);
    std::memcpy(field, digits.data(), width - 1);
}

void put_header(std::string& out, const std::string& prefix, const std::string& name, char type, uint32_t mode,
                uint64_t size) {
    char h[kBlock] = {};
    std::memcpy(h, name.data(), std::min<size_t>(name.size(), 100));
    put_octal(h + 100, 8, mode);
    put_octal(h + 108, 8, 0);
    put_octal(h + 116, 8, 0);
    put_octal(h + 124, 12, size);
    put_octal(h + 136, 12, 0);
    h[156] = type;
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    std::memcpy(h + 265, "root", 4);
    std::memcpy(h + 297, "root", 4);
    std::memcpy(h + 345, prefix.data(), prefix.size());
    // The checksum is taken with its own field read as spaces.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    const std::string check = fmt::format("{:06o}", sum);
    std::memcpy(h + 148, check.data(), 6);
    h[154] = '\0';
    out.append(h, kBlock);
}

void put_data(std::string& out, std::string_view bytes) {
    out.append(bytes);
    // Pads to the next block: 700 bytes get 324 zeros, while 512 bytes or none get none.
    out.append((kBlock - bytes.size() % kBlock) % kBlock, '\0');
}

// A path that no ustar header holds goes first into a POSIX extended header
// record ("{length} path={path}\n", the length counting itself).
void put_entry(std::string& out, const std::string& path, char type, uint32_t mode, std::string_view bytes) {
    std::string prefix, name;
    if (!split_name(path, prefix, name)) {
        const std::string body = " path=" + path + "\n";
        // The loop finds a length that counts its own digits: for a 200-byte path the body is 207
        // bytes, and starting at 208 it stops at 210, since three digits plus 207 make 210.
        size_t length = body.size() + 1;
        while (std::to_string(length).size() + body.size() != length) ++length;
        const std::string record = std::to_string(length) + body;
        put_header(out, {}, "./PaxHeader", 'x', 0644, record.size());
        put_data(out, record);
        prefix.clear();
        name = path.substr(0, 100);
    }
    put_header(out, prefix, name, type, mode, bytes.size());
    put_data(out, bytes);
}

void put_ar_member(std::string& out, std::string_view name, std::string_view bytes) {
    // The 60-byte ar header holds name, time, owner, group, mode and size in fixed space-padded
    // columns, then a backquote and newline; an odd-sized member gets one newline so the next
    // starts on an even offset.
    out += fmt::format("{:<16}{:<12}{:<6}{:<6}{:<8}{:<10}`\n", name, 0, 0, 0, "100644", bytes.size());
    out.append(bytes);
    if (bytes.size() % 2) out += '\n';
}

}  // namespace

std::string ustar_archive(const std::vector<ProjectFile>& files) {
    // The ordered set dedups and sorts folder entries and holds every prefix up to each '/':
    // "usr/share/app/x" adds "./usr/", "./usr/share/" and "./usr/share/app/".
    std::set<std::string> folders = {"./"};
    for (const ProjectFile& f : files)
        for (size_t cut = f.path.find('/'); cut != std::string::npos; cut = f.path.find('/', cut + 1))
            folders.insert("./" + f.path.substr(0, cut + 1));
    std::string out;
    for (const std::string& folder : folders) put_entry(out, folder, '5', 0755, {});
    for (const ProjectFile& f : files) put_entry(out, "./" + f.path, '0', f.executable ? 0755 : 0644, f.bytes);
    out.append(2 * kBlock, '\0');
    return out;
}

std::string gzip_bytes(std::string_view bytes) {
    z_stream z{};
    // 15 window bits plus 16: a gzip header and trailer around the deflate data.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    char buffer[1 << 16];
    size_t taken = 0;
    int flush = Z_NO_FLUSH;
    // zlib counts in 32 bits: the input goes in slices.
    while (flush != Z_FINISH) {
        // Slices of at most 2^30 bytes keep avail_in within 32 bits; empty input finishes on the
        // first pass, still giving a gzip header and trailer.
        const size_t slice = std::min<size_t>(bytes.size() - taken, size_t{1} << 30);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + taken));
        z.avail_in = static_cast<uInt>(slice);
        taken += slice;
        flush = taken == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
        // Output is drained while the 64 KiB buffer comes back full, since a full buffer may leave
        // output pending.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

std::string build_deb(const DebControl& control, const std::vector<ProjectFile>& files) {
    const std::string control_text = fmt::format("Package: {}\nVersion: {}\nArchitecture: {}\n", control.package,
                                                 control.version, control.architecture);
    const std::string control_tar = ustar_archive({ProjectFile{"control", control_text, false}});
    const std::string data_tar = ustar_archive(files);
    std::string deb = "!<arch>\n";
    put_ar_member(deb, "debian-binary", "2.0\n");
    put_ar_member(deb, "control.tar.gz", gzip_bytes(control_tar));
    put_ar_member(deb, "data.tar.gz", gzip_bytes(data_tar));
    return deb;
}

}  // namespace tarvo::desktop
