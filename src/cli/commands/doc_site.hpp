// `doc` / `tvdoc`: the searchable documentation page built from the doc comments
// of one source file, written as `index.html` into an output folder, and the
// small server that hands that page to every request until it is stopped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"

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
Result<Unit, std::string> doc_extract_entries(DocSite& site, const std::filesystem::path& path);

// The page: head, one card per entry, tail.  Entry texts are HTML-escaped.
std::string doc_page_html(const DocSite& site);

// Writes the page as `index.html` into `output`, creating the folder.
Result<Unit, std::string> doc_generate_html(const DocSite& site, const std::filesystem::path& output);

// Serves one fixed page on 127.0.0.1 from a thread of its own, one connection
// after another: whatever the request, the answer is the page.
class DocServer {
public:
    // Binds the port (0: any free port) and starts serving.
    static Result<std::unique_ptr<DocServer>, std::string> start(std::string page, uint16_t port);
    ~DocServer();
    DocServer(const DocServer&) = delete;
    DocServer& operator=(const DocServer&) = delete;

    uint16_t port() const noexcept { return port_; }
    // Stops accepting, finishes the connection in hand and joins the thread.
    void stop();

private:
    DocServer() = default;
    void accept_loop();
    void answer(int connection) const;

    std::string page_;
    uint16_t port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// Writes the page, reads it back and serves it; prints the server's address.
Result<std::unique_ptr<DocServer>, std::string> doc_server_run(const DocSite& site, uint16_t port,
                                                               const std::filesystem::path& output);

// The command: generates the page, or with `serve` serves it until the process
// is interrupted.  Failures are reported on stderr and the status stays 0.
int run_doc_site_command(const std::string& dir, const std::string& output, bool serve, uint16_t port);

}  // namespace tarvo
