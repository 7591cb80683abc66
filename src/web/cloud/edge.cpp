/*
 * Turns raw request heads into EdgeRequest values, writes HTTP/1.1 responses and starts the edge
 * server, whose sessions are built from the shared CloudState. cloud_edge_dispatch is the routing
 * step. Paths under "/_tarvo/" get the platform's own pages, and only for a loopback Host. Any
 * other path goes to cloud_edge_choose_deployment, which picks a deployment id, and then to
 * cloud_edge_serve_deployment. That applies, in order, redirects, one rewrite, serverless
 * functions, static files with entity tags, the index fallback and finally a 404 page. Reads of
 * the state's host, alias and deployment tables each take that table's own shared lock.
 */
#include "web/cloud/edge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "base/utf8.hpp"
#include "web/reactive/live_client.hpp"

namespace tarvo::cloud {

// Sent with status 200 by cloud_edge_dispatch when no deployment id can be chosen, or when the
// chosen id is not in the deployment table.
const std::string_view kNoDeploymentPage =
    "<!DOCTYPE html>\n<html><body "
    "style=\"background:#0b0f19;color:#fff;font-family:sans-serif;text-align:center;padding:50px;\">\n"
    "<h2>🚀 TarvoWeb Raverazad Edge Gateway</h2>\n"
    "<p>Belum ada deployment yang aktif. Jalankan <code>tarvo web deploy</code> untuk mempublikasikan aplikasi "
    "Anda.</p>\n"
    "<p><a href=\"/_tarvo/dashboard\" style=\"color:#00e599;\">Buka Control Plane Dashboard &rarr;</a></p>\n"
    "</body></html>";

// Body of the 404 answer, reached only when the deployment has neither the requested file nor
// "/index.html".
const std::string_view kNotFoundPage =
    "<!DOCTYPE html><html><body "
    "style=\"background:#0b0f19;color:#fff;font-family:sans-serif;text-align:center;padding:50px;\">"
    "<h1>404 - Halaman Tidak Ditemukan</h1>"
    "<p>Aset statis atau rute serverless tidak terdaftar di TarvoWeb.</p></body></html>";

namespace {

// Byte-wise lower-casing through std::tolower; the cast to unsigned char keeps bytes above 127
// from reaching tolower as negative values.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Returns a view into the caller's text, so it must not outlive it; all-whitespace input gives an
// empty view, and "  a b \r" gives "a b".
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Only the phrase of the status line; a code without a case here, such as 302, still goes out with
// the text "Response".
std::string_view reason_phrase(uint16_t status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Response";
    }
}

// The host part of a Host value, without its port ("[::1]" keeps its brackets).
std::string_view host_name(std::string_view host) {
    // "[::1]:8080" gives "[::1]"; a bracket that is never closed leaves the whole value unchanged.
    if (host.starts_with('[')) {
        const auto end = host.find(']');
        return end == std::string_view::npos ? host : host.substr(0, end + 1);
    }
    // "example.test:80" gives "example.test"; a value without a colon comes back whole.
    return host.substr(0, host.find(':'));
}

}  // namespace

// The comparison ignores case and port, so "LocalHost:3000" passes; an empty Host value fails.
bool cloud_edge_loopback_host(std::string_view host) {
    const std::string name = lower(host_name(host));
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

namespace {

// Every platform page is built here with exactly one header, content-type.
EdgeResponse text_response(uint16_t status, std::string content_type, std::string body) {
    EdgeResponse r;
    r.status = status;
    r.headers["content-type"] = std::move(content_type);
    r.body = std::move(body);
    return r;
}

}  // namespace

// Exact map lookup, and the parser stores names lower-cased, so callers must pass lower-case
// names; the pointer is valid only while the request's headers are left unchanged.
const std::string* EdgeRequest::header(std::string_view name) const {
    auto it = headers.find(std::string(name));
    return it == headers.end() ? nullptr : &it->second;
}

// The head is first made valid UTF-8 in `text`; every view below points into that local string and
// is copied into `request` before it is stored.
bool cloud_parse_request_head(std::string_view head, EdgeRequest& request) {
    const std::string text = utf8_lossy(head);
    size_t at = 0;
    // Lines end at LF with one trailing CR dropped; `at` moves past the LF, and the lambda returns
    // false once it runs off the end.
    auto next_line = [&](std::string_view& line) {
        if (at >= text.size()) return false;
        auto end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        line = std::string_view(text).substr(at, end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        at = end + 1;
        return true;
    };
    std::string_view line;
    if (!next_line(line)) return false;
    std::vector<std::string_view> words;
    // Words of the request line are split on any run of whitespace, so "GET  /a   HTTP/1.1" still
    // yields three words.
    for (size_t i = 0; i < line.size();) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    // Returns before anything is written to `request`, so a rejected head leaves it untouched.
    if (words.size() < 2) return false;
    request.method = std::string(words[0]);
    // True only for an exact third word "HTTP/1.0"; a missing version counts as HTTP/1.1.
    request.http10 = words.size() > 2 && words[2] == "HTTP/1.0";
    const std::string_view target = words[1];
    const auto question = target.find('?');
    // The path keeps its raw form: no percent-decoding and no normalising of "..".
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) {
        std::string_view query = target.substr(question + 1);
        // Pieces are split on '&', and a piece without '=' is dropped; a repeated key keeps its
        // last value, so "a=1&b&a=2" gives only a="2", and "c=" gives c="".
        while (true) {
            const auto amp = query.find('&');
            const std::string_view piece = query.substr(0, amp);
            if (const auto eq = piece.find('='); eq != std::string_view::npos)
                request.query[std::string(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
            if (amp == std::string_view::npos) break;
            query.remove_prefix(amp + 1);
        }
    }
    // Headers end at the first empty line or at the end of the text; lines without a colon are
    // skipped, and a repeated name keeps its last value.
    while (next_line(line) && !line.empty()) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name = lower(trim(line.substr(0, colon)));
        std::string value(trim(line.substr(colon + 1)));
        // Without a Host line, `host` keeps the struct's default "localhost".
        if (name == "host") request.host = value;
        request.headers[std::move(name)] = std::move(value);
    }
    return true;
}

// content-length always reflects the body's size, even for a 304 with an empty body, so callers
// must not also pass it in `headers`; other headers follow in the map's name order.
std::string cloud_write_response(uint16_t status, const std::map<std::string, std::string>& headers,
                                 std::string_view body, bool closing) {
    std::string out = fmt::format("HTTP/1.1 {} {}\r\ncontent-length: {}\r\n", status, reason_phrase(status), body.size());
    if (closing) out += "connection: close\r\n";
    for (const auto& [name, value] : headers) out += fmt::format("{}: {}\r\n", name, value);
    out += "\r\n";
    out += body;
    return out;
}

EdgeServerConfig cloud_edge_config_new(std::shared_ptr<CloudState> state, uint16_t port) {
    return EdgeServerConfig{std::move(state), port};
}

// Each connection gets a session from the factory; every session holds a copy of the same
// CloudState pointer.
Result<std::unique_ptr<net::Server>, std::string> cloud_edge_server_start(const EdgeServerConfig& config) {
    net::ServerLimits limits;
    limits.idle_timeout = std::chrono::seconds(5);
    auto server = net::Server::bind(config.port, limits);
    // The bind error is wrapped into the message the header describes.
    if (!server.is_ok()) return Err(fmt::format("Gagal mengikat port gateway {}: {}", config.port, server.error()));
    auto state = config.state;
    server.value()->start([state] { return cloud_edge_session(state); });
    return std::move(server.value());
}

// ---- choosing and serving a deployment ----------------------------------------

std::optional<std::string> cloud_edge_choose_deployment(CloudState& state, const EdgeRequest& request) {
    // The order of choice is: an explicit _tarvo_deploy id, which is returned unchecked and looked
    // up later; then _tarvo_project, whose missing production alias yields nullopt with no further
    // fallback; then the Host table; then any production alias; then any deployment.
    if (!request.query.empty()) {
        if (auto it = request.query.find("_tarvo_deploy"); it != request.query.end()) return it->second;
        if (auto it = request.query.find("_tarvo_project"); it != request.query.end())
            return cloud_production_deployment_id(state, it->second);
    }
    {
        std::shared_lock guard(state.hosts_lock);
        // The Host is looked up without its port, so "app:8088" finds the entry "app".
        if (auto it = state.hosts.find(std::string(host_name(request.host))); it != state.hosts.end())
            return it->second;
    }
    {
        std::shared_lock guard(state.aliases_lock);
        // The map's first entry, that is, the production alias of the project whose name sorts
        // first.
        if (!state.production_aliases.empty()) return state.production_aliases.begin()->second;
    }
    std::shared_lock guard(state.deployments_lock);
    // Last resort: the deployment with the smallest id in the map's order.
    if (!state.deployments.empty()) return state.deployments.begin()->first;
    return std::nullopt;
}

// `base` is copied before redirects and files add headers, so function responses receive only
// these three platform headers.
EdgeResponse cloud_edge_serve_deployment(const Deployment& d, const EdgeRequest& request, CloudState& state) {
    EdgeResponse r;
    r.headers = {{"x-powered-by", "TarvoWeb Cloud Edge"},
                 {"x-tarvo-deployment-id", d.id},
                 {"x-tarvo-edge-region", "jkt1-raverazad"}};
    const auto base = r.headers;
    // A redirect matches only an exact path; the first matching rule wins and the answer has a
    // location header and no body.
    for (const RedirectRule& rule : d.config.redirects) {
        if (rule.source != request.path) continue;
        r.status = rule.status;
        r.headers["location"] = rule.destination;
        return r;
    }
    std::string path = request.path;
    // At most one rewrite is applied: the first rule whose source equals the path; its destination
    // is used for both the function and the file lookups.
    for (const RewriteRule& rule : d.config.rewrites) {
        if (rule.source != path) continue;
        path = rule.destination;
        break;
    }
    // The function receives a copy of the request with the rewritten path and the environment
    // variables of this deployment's project and target.
    if (auto fn = d.functions.find(path); fn != d.functions.end()) {
        EdgeRequest call = request;
        call.path = path;
        auto run = cloud_run_serverless_function(fn->second, call, cloud_env_for_target(*state.env_vars, d.project_name, d.target));
        // Only a refusal (lexer or parser fault) arrives as an error here; a runtime failure or
        // timeout already comes back as an ok response with status 500.
        if (!run.is_ok()) {
            r.status = 500;
            r.headers["content-type"] = "application/json";
            r.body = cloud_json_dump(Json{{"galat", run.error()}});
            return r;
        }
        EdgeResponse out = std::move(run.value());
        // The platform headers replace any header of the same name that the function set.
        for (const auto& [name, value] : base) out.headers[name] = value;
        return out;
    }
    // "/" becomes "/index.html" only after the function lookup, so a function registered at "/"
    // still takes precedence.
    if (path == "/") path = "/index.html";
    if (auto file = d.files.find(path); file != d.files.end()) {
        const DeploymentFile& f = file->second;
        r.headers["content-type"] = f.mime_type;
        // The entity tag is the file's quoted SHA-256; the If-None-Match check is a substring
        // search for the hash, so lists and weak tags containing it also give 304.
        r.headers["etag"] = "\"" + f.sha256 + "\"";
        r.headers["cache-control"] = "public, max-age=0, must-revalidate";
        r.headers["x-tarvo-cache"] = "HIT";
        const std::string* tag = request.header("if-none-match");
        if (tag && tag->find(f.sha256) != std::string::npos) {
            r.status = 304;
            return r;
        }
        r.body = f.content;
        return r;
    }
    // A path matching nothing falls back to the index page with status 200 and no entity tag.
    if (auto index = d.files.find("/index.html"); index != d.files.end()) {
        r.headers["content-type"] = index->second.mime_type;
        r.body = index->second.content;
        return r;
    }
    r.status = 404;
    r.headers["content-type"] = "text/html; charset=utf-8";
    r.body = std::string(kNotFoundPage);
    return r;
}

EdgeResponse cloud_edge_dispatch(CloudState& state, const EdgeRequest& request,
                                 std::optional<std::string>& deployment_id) {
    // Every "/_tarvo/" path is refused before routing unless the Host is loopback, so none of the
    // pages below answers another Host.
    const std::string& path = request.path;
    if (path.starts_with("/_tarvo/") && !cloud_edge_loopback_host(request.host))
        return text_response(403, "text/plain", "Host tidak diizinkan");
    if (path == "/_tarvo/api/telemetry")
        return text_response(200, "application/json",
                             cloud_telemetry_to_json(cloud_telemetry_snapshot(*state.telemetry, std::nullopt)));
    if (path == "/_tarvo/api/deployments")
        return text_response(200, "application/json",
                             cloud_deployments_to_json(cloud_list_deployments(state, std::nullopt)));
    // Must stay after the two exact API paths: any other "/_tarvo/api" path gets the dashboard
    // HTML.
    if (path == "/_tarvo/dashboard" || path.starts_with("/_tarvo/api"))
        return text_response(200, "text/html; charset=utf-8", cloud_dashboard_html(state));
    // The live client script may be cached for an hour.
    if (path == "/_tarvo/live.js") {
        EdgeResponse r = text_response(200, "application/javascript; charset=utf-8", std::string(kLiveClientScript));
        r.headers["cache-control"] = "public, max-age=3600";
        return r;
    }
    // The out-parameter is only written on this content path; it may hold an id even when no
    // deployment with that id exists.
    deployment_id = cloud_edge_choose_deployment(state, request);
    DeploymentRef d = deployment_id ? cloud_find_deployment(state, *deployment_id) : nullptr;
    if (!d) return text_response(200, "text/html; charset=utf-8", std::string(kNoDeploymentPage));
    return cloud_edge_serve_deployment(*d, request, state);
}

}  // namespace tarvo::cloud
