// `doc` / `tvdoc`: the searchable documentation page built from the doc comments
// of one source file, written as `index.html` into an output folder, and the
// small server that hands that page to every request until it is stopped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/file_io.hpp"
#include "base/result.hpp"
#include "net/server.hpp"

namespace tarvo {

// The extraction looks only at comment lines, not at the declaration that
// follows them, so kind, name and signature are placeholders.
struct DocEntry {
    std::string kind;
    std::string name;
    std::string doc;
    std::vector<std::string> signatures;
};

struct DocSite {
    std::vector<DocEntry> entries;
};

// Appends one entry per block of "///" lines (or per "/**" line) of the file.
// The file is read whole, so one longer than `max_bytes` (or a link to a device
// that never ends) is refused rather than read into memory.
Result<Unit, std::string> doc_extract_entries(DocSite& site, const std::filesystem::path& path,
                                              size_t max_bytes = kMaxTextFileBytes);

// The page: head, one card per entry, tail.  Entry texts are HTML-escaped.
std::string doc_page_html(const DocSite& site);

// Writes the page as `index.html` into `output`, creating the folder.
Result<Unit, std::string> doc_generate_html(const DocSite& site, const std::filesystem::path& output);

// What one client may cost the server.  The whole request head must arrive
// within `timeout` (a client that sends nothing, or one byte at a time, gets
// 408); the answer is dropped once the client has read nothing for `timeout`;
// lingering after the answer ends after `timeout` too.
struct DocServerLimits {
    size_t max_request_head = 64 * 1024;
    std::chrono::milliseconds timeout{5000};
    // Connections beyond this wait in the listen queue until one ends.
    size_t max_connections = 512;
    // Input drained after the answer (a request body, say) before closing:
    // closing with unread input would reset the connection and could destroy
    // the answer before the client reads it.
    size_t max_drain = 1024 * 1024;
};

// Serves one fixed page on 127.0.0.1 on the connection core (net/server.hpp).
// Whatever the method and path, a complete request head gets the page; an
// oversized head gets 414 or 431 and a head that does not arrive in time gets
// 408.  Connections are multiplexed, so a slow client delays nobody.
class DocServer {
public:
    // Binds the port (0: any free port) and starts serving.
    static Result<std::unique_ptr<DocServer>, std::string> start(std::string page, uint16_t port,
                                                                 DocServerLimits limits = {});
    DocServer(const DocServer&) = delete;
    DocServer& operator=(const DocServer&) = delete;

    uint16_t port() const noexcept;
    // Stops accepting, drops the open connections and waits for the server's threads.
    void stop();

private:
    DocServer() = default;
    std::unique_ptr<net::Server> server_;
};

// Writes the page, reads it back and serves it; prints the server's address.
Result<std::unique_ptr<DocServer>, std::string> doc_server_run(const DocSite& site, uint16_t port,
                                                               const std::filesystem::path& output);

// The command: generates the page, or with `serve` serves it until the process
// is interrupted.  Failures are reported on stderr and the status stays 0.
int run_doc_site_command(const std::string& dir, const std::string& output, bool serve, uint16_t port);

}  // namespace tarvo
