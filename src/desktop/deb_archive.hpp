// A Debian binary package written by hand: an ar archive of "debian-binary",
// control.tar.gz and data.tar.gz.  The tar members are ustar entries owned by
// root with the time 0, so that the same files always give the same bytes.
#pragma once

#include <string>
#include <vector>

#include "desktop/project_files.hpp"

namespace tarvo::desktop {

struct DebControl {
    std::string package;  // already a valid package name
    std::string version;
    std::string architecture = "all";
};

// The package bytes; `files` are installed at their paths (relative to the
// file system root).
std::string build_deb(const DebControl& control, const std::vector<ProjectFile>& files);

// The ustar archive of the files, with an entry for every folder above them;
// a path too long for a ustar header is carried by a POSIX extended header.
std::string ustar_archive(const std::vector<ProjectFile>& files);
// Gzip (RFC 1952) of the bytes.
std::string gzip_bytes(std::string_view bytes);

}  // namespace tarvo::desktop
