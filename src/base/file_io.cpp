/*
 * Reads and writes whole files straight through open, read, write and close, each reporting
 * failure as false plus an errno value. read_utf8_file builds on read_file_bytes, turning the
 * number into the system's text and then checking the bytes as UTF-8. Both loops retry a call cut
 * short by a signal (EINTR).
 */
#include "base/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/utf8.hpp"

namespace tarvo {

std::string os_error_text(int err) {
    char buf[256];
    // The string is built from the returned pointer, as the GNU strerror_r returns; that pointer
    // may be a static message rather than buf.
    return std::string(strerror_r(err, buf, sizeof buf));
}

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool read_file_bytes(const std::string& path, std::string& out, int& err, size_t max_bytes) {
    out.clear();
    if (path.find('\0') != std::string::npos) {
        err = EINVAL;
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    // A failed fstat is not an error: the read goes on without the folder check, the early size
    // check or the reservation.
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            err = EISDIR;
            return false;
        }
        // Only regular files have a meaningful st_size; pipes and devices are held to max_bytes by
        // the check inside the read loop.
        if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_bytes) {
            ::close(fd);
            err = EFBIG;
            return false;
        }
        if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            ::close(fd);
            return false;
        }
        // Written as a subtraction so that out.size() + n cannot overflow when max_bytes is
        // SIZE_MAX; out is cleared so no partial content is returned.
        if (static_cast<size_t>(n) > max_bytes - out.size()) {
            ::close(fd);
            out.clear();
            err = EFBIG;
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool read_utf8_file(const std::string& path, std::string& out, std::string& error) {
    int err = 0;
    if (!read_file_bytes(path, out, err, kMaxTextFileBytes)) {
        error = os_error_text(err);
        return false;
    }
    if (!utf8_is_valid(out)) {
        error = "isi berkas bukan teks UTF-8 yang valid";
        return false;
    }
    return true;
}

bool write_file_bytes(const std::string& path, std::string_view bytes, int& err, bool follow_link, unsigned mode) {
    if (path.find('\0') != std::string::npos) {
        err = EINVAL;
        return false;
    }
    // With O_TRUNC an existing file keeps its permissions, and mode applies only on creation;
    // O_NOFOLLOW makes open fail with ELOOP on a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW), mode);
    if (fd < 0) {
        err = errno;
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop resumes from done until every byte is
        // out.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // A delayed write error can first show up at close, so its failure counts as a failed write.
    if (::close(fd) != 0) {
        err = errno;
        return false;
    }
    return true;
}

}  // namespace tarvo
