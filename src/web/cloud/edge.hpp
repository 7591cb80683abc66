// The edge server: a loopback HTTP/1.1 server on the connection core that
// serves deployments (redirects, rewrites, serverless functions, static files
// with entity tags, the index fallback), the platform's own pages under
// "/_tarvo/" (dashboard, deployments and telemetry APIs, the live client
// script) and the live WebSocket of reactive components.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.hpp"
#include "net/server.hpp"
#include "web/cloud/deployment.hpp"

namespace tarvo::cloud {

// What one connection may send and how long it may take.
inline constexpr size_t kEdgeMaxHead = 64 * 1024;
inline constexpr size_t kEdgeMaxBody = 8 * 1024 * 1024;
inline constexpr size_t kEdgeMaxLiveMessage = 1024 * 1024;
inline constexpr std::chrono::seconds kLiveIdleTimeout{60};

struct EdgeRequest {
    std::string method;
    std::string path;
    std::unordered_map<std::string, std::string> headers;  // lower-case names
    std::string host = "localhost";
    std::map<std::string, std::string> query;
    std::string raw;  // the request as received: head and body
    bool http10 = false;

    const std::string* header(std::string_view name) const;
};

struct EdgeResponse {
    uint16_t status = 200;
    std::map<std::string, std::string> headers;
    std::string body;
};

struct EdgeServerConfig {
    std::shared_ptr<CloudState> state;
    uint16_t port = 0;
};

EdgeServerConfig cloud_edge_config_new(std::shared_ptr<CloudState> state, uint16_t port);
// Binds 127.0.0.1 on the port and serves on threads of its own until the
// handle goes; the error is "Gagal mengikat port gateway P: " + the system's text.
Result<std::unique_ptr<net::Server>, std::string> cloud_edge_server_start(const EdgeServerConfig& config);

// One complete response; "connection: close" only when the connection closes after it.
std::string cloud_write_response(uint16_t status, const std::map<std::string, std::string>& headers,
                                 std::string_view body, bool closing);

// Parses a request head (request line and header lines); false for a
// request line of fewer than two words.
bool cloud_parse_request_head(std::string_view head, EdgeRequest& request);

// localhost, 127.0.0.1 or [::1], with any port: the only Host values the
// platform's own pages answer, so that a page that renames itself to this
// address (DNS rebinding) cannot read them.
bool cloud_edge_loopback_host(std::string_view host);

// Which deployment a content request goes to.
std::optional<std::string> cloud_edge_choose_deployment(CloudState& state, const EdgeRequest& request);
EdgeResponse cloud_edge_serve_deployment(const Deployment& deployment, const EdgeRequest& request, CloudState& state);
// Answers a request that does not open the live endpoint; `deployment_id` is
// the id under which a content request is recorded.
EdgeResponse cloud_edge_dispatch(CloudState& state, const EdgeRequest& request,
                                 std::optional<std::string>& deployment_id);

// Runs a function's source in a fresh interpreter with "permintaan" and the
// environment as globals, for at most its max_duration_sec.
Result<EdgeResponse, std::string> cloud_run_serverless_function(const ServerlessFunction& function,
                                                                const EdgeRequest& request, const StringMap& env);

std::string cloud_dashboard_html(CloudState& state);
extern const std::string_view kNoDeploymentPage;
extern const std::string_view kNotFoundPage;

std::unique_ptr<net::Session> cloud_edge_session(std::shared_ptr<CloudState> state);

}  // namespace tarvo::cloud
