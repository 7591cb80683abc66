// The edge server's reading, choice of deployment and serving, on records
// made by hand: redirects before files, one rewrite, tags and 304, the index
// fallback, the not-found and no-deployment pages, and the writer's head.
#include <gtest/gtest.h>

#include "web/cloud/edge.hpp"

using namespace tarvo::cloud;

namespace {

// Marks the test failed if the head is refused, and returns the request either way.
EdgeRequest request(std::string_view head) {
    EdgeRequest r;
    EXPECT_TRUE(cloud_parse_request_head(head, r)) << head;
    return r;
}

// Each file's body is its own path, so a test can tell which file was served. The redirect on
// /app.css hides that file, and the rewrites point at a file and at a redirect source.
std::shared_ptr<Deployment> deployment(bool with_index) {
    auto d = std::make_shared<Deployment>();
    d->id = "dpl_0123456789";
    d->project_name = "toko";
    d->config.redirects = {{"/lama", "/baru", 308}, {"/app.css", "/x", 307}};
    d->config.rewrites = {{"/alias", "/app.css"}, {"/lagi", "/lama"}};
    for (const char* path : {"/app.css", "/index.html"}) {
        if (!with_index && std::string_view(path) == "/index.html") continue;
        // The ETag source is the path's hash, and the size is 0.
        DeploymentFile f{path, cloud_sha256_hex(path), 0, std::string(cloud_mime_type(path)), path};
        d->files.emplace(path, f);
    }
    return d;
}

}  // namespace

TEST(CloudEdge, ReadsTheRequestLineHeadersAndQuery) {
    // "b" has no '=' and is dropped. "c" is split at the first '=', and percent codes are kept as
    // written. The header value is trimmed but keeps its inner colon, and the second Host replaces
    // the first, port included.
    EdgeRequest r = request("GET /a/b?a=1&b&c=3=4&%41=%42 HTTP/1.1\r\nX-Test:  a:b \r\nHost: satu\r\nHost: dua:80\r\n\r\n");
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/a/b");
    EXPECT_EQ(r.query, (std::map<std::string, std::string>{{"a", "1"}, {"c", "3=4"}, {"%41", "%42"}}));
    EXPECT_EQ(*r.header("x-test"), "a:b");
    EXPECT_EQ(r.host, "dua:80");
    EdgeRequest one;
    EXPECT_FALSE(cloud_parse_request_head("GET\r\n\r\n", one));
}

TEST(CloudEdge, ServesRedirectsRewritesTagsAndFallbacks) {
    auto state = cloud_state_new(8088);
    const auto d = deployment(true);
    const auto serve = [&](std::string_view head) { return cloud_edge_serve_deployment(*d, request(head), *state); };
    const std::string tag = cloud_sha256_hex("/index.html");

    EdgeResponse r = serve("GET /app.css HTTP/1.1\r\n\r\n");  // a redirect wins over the file
    EXPECT_EQ(r.status, 307);
    EXPECT_EQ(r.headers["location"], "/x");
    EXPECT_EQ(serve("GET /lama HTTP/1.1\r\n\r\n").status, 308);
    // The rewrite goes to /app.css, which is itself a redirect source, but it is served as the
    // file.
    r = serve("GET /alias HTTP/1.1\r\n\r\n");  // rewritten to the file, not redirected again
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "/app.css");
    // /lama is a redirect source but not a file. After the rewrite it is not redirected, so the
    // index fallback answers.
    EXPECT_EQ(serve("GET /lagi HTTP/1.1\r\n\r\n").body, "/index.html");  // a rewrite to a redirect's source
    r = serve("GET / HTTP/1.1\r\n\r\n");
    // The ETag is the file hash in quotes. A served file is reported as a cache HIT.
    EXPECT_EQ(r.headers["etag"], "\"" + tag + "\"");
    EXPECT_EQ(r.headers["x-tarvo-cache"], "HIT");
    // A weak tag in a comma list matches, giving 304 with an empty body but the deployment
    // headers. "*" does not match, so the next request gets 200.
    r = serve("GET / HTTP/1.1\r\nIf-None-Match: W/\"" + tag + "\", \"x\"\r\n\r\n");
    EXPECT_EQ(r.status, 304);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.headers["x-tarvo-deployment-id"], "dpl_0123456789");
    EXPECT_EQ(serve("GET / HTTP/1.1\r\nIf-None-Match: *\r\n\r\n").status, 200);
    // Any method on a missing path gets the index with 200 but no ETag.
    r = serve("POST /missing.png HTTP/1.1\r\n\r\n");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "/index.html");
    EXPECT_FALSE(r.headers.count("etag"));

    const auto bare = deployment(false);
    r = cloud_edge_serve_deployment(*bare, request("GET /missing.png HTTP/1.1\r\n\r\n"), *state);
    // With no index, the 240-byte not-found page is served with the edge headers.
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body.size(), 240u);
    EXPECT_EQ(r.headers["x-powered-by"], "TarvoWeb Cloud Edge");
    EXPECT_EQ(r.headers["x-tarvo-edge-region"], "jkt1-raverazad");
}

TEST(CloudEdge, ChoosesTheDeploymentAndGuardsItsOwnPages) {
    auto state = cloud_state_new(8088);
    std::optional<std::string> chosen;
    EdgeResponse r = cloud_edge_dispatch(*state, request("GET / HTTP/1.1\r\n\r\n"), chosen);
    EXPECT_EQ(r.body, kNoDeploymentPage);
    EXPECT_EQ(r.body.size(), 396u);
    EXPECT_FALSE(chosen);
    // The named deployment is recorded even though none exists, and the page still answers 200.
    r = cloud_edge_dispatch(*state, request("GET /?_tarvo_deploy=dpl_x HTTP/1.1\r\n\r\n"), chosen);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(chosen, "dpl_x");  // recorded although no such deployment exists
    chosen.reset();
    cloud_edge_dispatch(*state, request("GET /?_tarvo_project=toko HTTP/1.1\r\n\r\n"), chosen);
    EXPECT_FALSE(chosen);

    state->deployments.emplace("dpl_0123456789", deployment(true));
    state->hosts.emplace("toko", "dpl_0123456789");
    // The port is dropped before "toko:3000" is looked up in hosts.
    r = cloud_edge_dispatch(*state, request("GET /app.css HTTP/1.1\r\nHost: toko:3000\r\n\r\n"), chosen);
    EXPECT_EQ(chosen, "dpl_0123456789");
    EXPECT_EQ(r.status, 307);

    // Edge API paths accept the local host names in any case, with or without a port.
    for (std::string_view host : {"localhost:3000", "127.0.0.1", "[::1]:8088", "LOCALHOST"})
        EXPECT_EQ(cloud_edge_dispatch(*state, request("GET /_tarvo/api/x HTTP/1.1\r\nHost: " + std::string(host) +
                                                          "\r\n\r\n"),
                                      chosen)
                      .status,
                  200)
            << host;
    r = cloud_edge_dispatch(*state, request("GET /_tarvo/api/telemetry HTTP/1.1\r\nHost: evil.test\r\n\r\n"), chosen);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, "Host tidak diizinkan");
    // A request with no Host header is also let through. The telemetry count is still 0 after the
    // earlier dispatch calls.
    r = cloud_edge_dispatch(*state, request("POST /_tarvo/api/telemetry?x=1 HTTP/1.1\r\n\r\n"), chosen);
    EXPECT_TRUE(r.body.starts_with("{\"total_requests\":0,")) << r.body;
}

TEST(CloudEdge, WriterHeadCarriesLengthAndClosesOnlyWhenAsked) {
    // Codes without a known phrase get "Response". content-length comes first, and connection:
    // close appears only when the last argument is true.
    EXPECT_EQ(cloud_write_response(302, {{"location", "/x"}}, "", false),
              "HTTP/1.1 302 Response\r\ncontent-length: 0\r\nlocation: /x\r\n\r\n");
    EXPECT_EQ(cloud_write_response(304, {}, "", true), "HTTP/1.1 304 Not Modified\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
    EXPECT_EQ(cloud_write_response(403, {}, "ab", false), "HTTP/1.1 403 Forbidden\r\ncontent-length: 2\r\n\r\nab");
}

TEST(CloudEdge, DashboardEscapesNamesAndShowsBadges) {
    auto state = cloud_state_new(8088);
    EXPECT_NE(cloud_dashboard_html(*state).find("Belum ada deployment."), std::string::npos);
    auto d = deployment(true);
    // The name has both angle brackets and an apostrophe, to test escaping in HTML text and inside
    // the script call.
    d->project_name = "<x>'";
    d->target = DeploymentTarget::Preview;
    d->state = DeploymentState::Canceled;
    state->deployments.emplace(d->id, d);
    const std::string page = cloud_dashboard_html(*state);
    EXPECT_EQ(page.find("<x>"), std::string::npos);
    EXPECT_NE(page.find("<strong>&lt;x&gt;&#39;</strong>"), std::string::npos);
    // Inside the rollback call the apostrophe is escaped with a backslash before being turned into
    // an entity.
    EXPECT_NE(page.find("rollbackDeploy('&lt;x&gt;\\&#39;', 'dpl_0123456789')"), std::string::npos);
    // A Canceled deployment is shown with the Archived badge.
    EXPECT_NE(page.find(R"(<span class="badge">Archived</span>)"), std::string::npos);
    EXPECT_NE(page.find("edge-jkt1.tarvoweb.local:8088"), std::string::npos);
}
