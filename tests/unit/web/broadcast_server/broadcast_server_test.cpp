#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "web/broadcast_server/server.hpp"
#include "web/broadcast_server/session.hpp"
#include "web/ws/frame.hpp"

namespace tarvo {
namespace {

BroadcastRequest request(std::string_view head) {
    BroadcastRequest r;
    EXPECT_TRUE(parse_broadcast_request(head, r)) << head;
    return r;
}

std::string body_of(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

TEST(BroadcastRequestTest, ReadsRequestLineAndHeaders) {
    BroadcastRequest r = request("GET  /index.html?x=1   HTTP/1.1\r\nHost: a\r\nX-Thing : one \r\nnoise\r\nx-thing: two\r\n\r\n");
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/index.html?x=1");
    EXPECT_EQ(r.path, "/index.html");
    ASSERT_NE(r.header("x-thing"), nullptr);
    EXPECT_EQ(*r.header("x-thing"), "two");
    BroadcastRequest one_word;
    EXPECT_FALSE(parse_broadcast_request("GET\r\n\r\n", one_word));
}

TEST(BroadcastRequestTest, UpgradeNeedsTheHeaderAndASignallingPath) {
    const struct {
        const char* head;
        bool upgrade;
    } cases[] = {
        {"POST /ws?x=1 HTTP/1.1\r\nUpgrade: WebSocket\r\n\r\n", true},
        {"GET /broadcast/signaling HTTP/1.1\r\nupgrade: websocket\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\n\r\n", false},
        {"GET /ws/ HTTP/1.1\r\nUpgrade: websocket\r\n\r\n", false},
        {"GET /ws HTTP/1.1\r\nUpgrade: h2c\r\n\r\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(broadcast_is_upgrade(request(c.head)), c.upgrade) << c.head;
}

TEST(BroadcastRequestTest, CrossSiteRequestsAreRecognised) {
    const struct {
        const char* headers;
        bool cross;
    } cases[] = {
        {"", false},
        {"Host: localhost:8080\r\nOrigin: http://localhost:8080\r\n", false},
        {"Host: LOCALHOST\r\nOrigin: http://localhost:80\r\n", false},
        {"Host: localhost:8080\r\nOrigin: http://evil.example\r\n", true},
        {"Host: localhost:8080\r\nOrigin: http://localhost:9090\r\n", true},
        {"Host: localhost:8080\r\nOrigin: null\r\n", true},
        {"Host: localhost:8080\r\nSec-Fetch-Site: same-origin\r\n", false},
        {"Host: localhost:8080\r\nSec-Fetch-Site: none\r\n", false},
        {"Host: localhost:8080\r\nSec-Fetch-Site: cross-site\r\n", true},
        {"Host: localhost:8080\r\nSec-Fetch-Site: same-site\r\n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(broadcast_is_cross_site(request(std::string("GET /api/tally HTTP/1.1\r\n") + c.headers + "\r\n")),
                  c.cross)
            << c.headers;
}

TEST(BroadcastHttpTest, RoutesMethodsAndExactAnswers) {
    BroadcastShared shared;
    EXPECT_EQ(broadcast_http_answer(shared, request("GET /nope HTTP/1.1\r\n\r\n")),
              "HTTP/1.1 404 NOT FOUND\r\nContent-Type: text/plain\r\nContent-Length: 24\r\n\r\nEndpoint tidak ditemukan");
    for (const char* head : {"POST /api/tally?prog=a&prev=b HTTP/1.1\r\n\r\n", "GET /Index.html HTTP/1.1\r\n\r\n",
                             "GET /kamera/ HTTP/1.1\r\n\r\n", "PUT / HTTP/1.1\r\n\r\n"})
        EXPECT_EQ(broadcast_http_answer(shared, request(head)), kBroadcastNotFound) << head;
    for (const char* head : {"OPTIONS / HTTP/1.1\r\n\r\n", "OPTIONS /elsewhere HTTP/1.1\r\n\r\n"})
        EXPECT_EQ(broadcast_http_answer(shared, request(head)), kBroadcastPreflight) << head;
    EXPECT_EQ(shared.tally.program, "cam_a_wide");  // the POST changed nothing

    const std::string page = broadcast_http_answer(shared, request("GET /index.html?x=1 HTTP/1.1\r\n\r\n"));
    const std::string head = broadcast_http_answer(shared, request("HEAD / HTTP/1.1\r\n\r\n"));
    const std::string console = body_of(page);
    EXPECT_NE(console.find("TARVO-MCR"), std::string::npos);
    EXPECT_EQ(head, page.substr(0, page.size() - console.size()));
    EXPECT_NE(head.find("Content-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(console.size()) +
                        "\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n"),
              std::string::npos);
    const std::string worker = broadcast_http_answer(shared, request("GET /sw.js HTTP/1.1\r\n\r\n"));
    EXPECT_NE(worker.find("Access-Control-Allow-Origin: *\r\nService-Worker-Allowed: /\r\nConnection: close\r\n"),
              std::string::npos);

    const struct {
        const char* path;
        const char* type;
    } types[] = {{"/kamera", "text/html; charset=utf-8"},
                 {"/var_dewan_hakim.html", "text/html; charset=utf-8"},
                 {"/app.js", "application/javascript; charset=utf-8"},
                 {"/style.css", "text/css; charset=utf-8"},
                 {"/manifest.json", "application/manifest+json; charset=utf-8"}};
    for (const auto& t : types) {
        const std::string answer = broadcast_http_answer(shared, request(fmt::format("GET {} HTTP/1.1\r\n\r\n", t.path)));
        EXPECT_TRUE(answer.starts_with(fmt::format("HTTP/1.1 200 OK\r\nContent-Type: {}\r\n", t.type))) << t.path;
    }
}

TEST(BroadcastHttpTest, TallySwitchReadsTheQueryAsItStands) {
    const struct {
        const char* target;
        const char* program;
        const char* preview;
    } cases[] = {
        {"/api/tally", "cam_a_wide", "cam_a_close"},
        {"/api/tally?prog=x", "cam_a_wide", "cam_a_close"},
        {"/api/tally?prog=cam_b_close&prev=cam_a_wide", "cam_b_close", "cam_a_wide"},
        {"/api/tally?prog=cam%20a&prev=x+y", "cam%20a", "x+y"},
        {"/api/tally?prog=a=b&prev=x&junk", "a=b", "x"},
        {"/api/tally?prog=x&prog=y&prev=z?prev=ignored", "y", "z"},
    };
    for (const auto& c : cases) {
        BroadcastShared shared;
        const std::string answer =
            broadcast_http_answer(shared, request(fmt::format("GET {} HTTP/1.1\r\n\r\n", c.target)));
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n")) << c.target;
        EXPECT_EQ(body_of(answer), R"({"sukses":true})");
        EXPECT_EQ(shared.tally.program, c.program) << c.target;
        EXPECT_EQ(shared.tally.preview, c.preview) << c.target;
    }
    BroadcastShared shared;
    const std::string refused = broadcast_http_answer(
        shared, request("GET /api/tally?prog=a&prev=b HTTP/1.1\r\nHost: localhost:8080\r\nOrigin: http://evil.example\r\n\r\n"));
    EXPECT_EQ(refused, "HTTP/1.1 403 FORBIDDEN\r\nContent-Type: text/plain\r\nContent-Length: 31\r\n\r\n"
                       "Permintaan lintas situs ditolak");
    EXPECT_EQ(shared.tally.program, "cam_a_wide");
}

TEST(BroadcastHttpTest, StatusAndAlertBodies) {
    BroadcastShared shared;
    shared.tally = {"cam_b_wide", "x\"y"};
    const auto status = nlohmann::ordered_json::parse(body_of(broadcast_http_answer(shared, request("GET /api/status HTTP/1.1\r\n\r\n"))));
    std::vector<std::string> keys;
    for (const auto& [key, value] : status.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"studio", "status", "program_aktif", "preview_aktif", "klien_terhubung",
                                              "pwa_service_worker", "timestamp"}));
    EXPECT_EQ(status["preview_aktif"], "x\"y");
    EXPECT_EQ(status["klien_terhubung"], 0);
    const auto alert = nlohmann::ordered_json::parse(
        body_of(broadcast_http_answer(shared, request("GET /api/push/notify HTTP/1.1\r\n\r\n"))));
    EXPECT_EQ(alert["title"], "📡 Tarvo MCR Broadcast Alert");
    EXPECT_EQ(alert["action"], "open_app");
    EXPECT_GT(alert["timestamp"].get<int64_t>(), status["timestamp"].get<int64_t>());  // milliseconds, not seconds
}

TEST(BroadcastAssetTest, WorkingFolderCopyWinsWhenValid) {
    const auto old = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("broadcast_assets_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "src/web/broadcast_assets");
    std::filesystem::current_path(dir);
    const BroadcastAsset& css = *find_broadcast_asset("style.css");
    EXPECT_EQ(load_broadcast_asset(css), css.text);
    std::ofstream(dir / "src/web/broadcast_assets/style.css") << "body{}";
    EXPECT_EQ(load_broadcast_asset(css), "body{}");
    std::ofstream(dir / "src/web/broadcast_assets/style.css") << "\xff\xfe";
    EXPECT_EQ(load_broadcast_asset(css), css.text);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

std::string client_frame(uint8_t first, std::string_view payload) {
    std::string frame = ws_encode_frame(first & 0x0F, payload, true);
    frame[0] = static_cast<char>(first);
    return frame;
}

TEST(WsMessageReaderTest, FramesAcrossAndWithinReads) {
    WsMessageReader reader;
    const std::string two = ws_encode_frame(kWsText, "one", true) + ws_encode_frame(kWsText, "two");
    reader.feed(two.data(), two.size());
    EXPECT_EQ(reader.next()->payload, "one");
    EXPECT_EQ(reader.next()->payload, "two");
    EXPECT_FALSE(reader.next());

    const std::string big = ws_encode_frame(kWsText, std::string(300, 'z'), true);
    for (char byte : big) {
        EXPECT_FALSE(reader.next());
        reader.feed(&byte, 1);
    }
    EXPECT_EQ(reader.next()->payload, std::string(300, 'z'));

    // A fragmented message with a ping between its pieces.
    const std::string pieces = client_frame(0x01, "frag") + client_frame(0x89, "abc") + client_frame(0x00, "men") +
                               client_frame(0x80, "ted");
    reader.feed(pieces.data(), pieces.size());
    auto ping = reader.next();
    EXPECT_EQ(ping->kind, WsEvent::Kind::Ping);
    EXPECT_EQ(ping->payload, "abc");
    auto text = reader.next();
    EXPECT_EQ(text->kind, WsEvent::Kind::Text);
    EXPECT_EQ(text->payload, "fragmented");
}

TEST(WsMessageReaderTest, CapsMessagesAndFragmentSums) {
    WsMessageReader reader(10);
    const std::string big = ws_encode_frame(kWsText, std::string(11, 'a'), true);
    reader.feed(big.data(), 4);  // the length alone is enough to refuse it
    EXPECT_EQ(reader.next()->kind, WsEvent::Kind::TooBig);
    WsMessageReader pieces(10);
    const std::string parts = client_frame(0x01, "123456") + client_frame(0x80, "78901");
    pieces.feed(parts.data(), parts.size());
    EXPECT_EQ(pieces.next()->kind, WsEvent::Kind::TooBig);
}

// A connected pair: the server side runs a session, the test speaks as the client.
struct SessionPair {
    int client = -1;
    int server = -1;
    SessionPair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        client = fds[0];
        server = fds[1];
    }
    ~SessionPair() {
        ::close(client);
        ::close(server);
    }
    void send(std::string_view bytes) const { ASSERT_EQ(::write(client, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // The next server frame's payload (frames from the server are small and unmasked).
    std::string frame() const {
        unsigned char head[2];
        EXPECT_EQ(::recv(client, head, 2, MSG_WAITALL), 2);
        std::string payload(head[1] & 0x7F, '\0');
        if (!payload.empty()) EXPECT_EQ(::recv(client, payload.data(), payload.size(), MSG_WAITALL), ssize_t(payload.size()));
        return std::string(1, char(head[0])) + payload;
    }
};

TEST(BroadcastSessionTest, GreetsAnswersRelaysAndLeaves) {
    BroadcastShared shared;
    SessionPair a;
    std::thread loop([&] { broadcast_session_run(shared, a.server, ""); });
    auto greeting = nlohmann::json::parse(a.frame().substr(1));
    EXPECT_EQ(greeting["type"], "TALLY_UPDATE");
    EXPECT_EQ(greeting["program"], "cam_a_wide");

    a.send(ws_encode_frame(kWsText, R"({"type":"TALLY_UPDATE","program":"cam_b_wide","preview":"cam_a_close"})", true));
    EXPECT_EQ(a.frame(), "\x81" + std::string(R"({"type":"TALLY_UPDATE","program":"cam_b_wide","preview":"cam_a_close"})"));
    a.send(ws_encode_frame(kWsText, R"({"type":"TALLY_UPDATE","program":"x","preview":3})", true));
    a.frame();
    a.send(ws_encode_frame(kWsText, "\xff", true) + ws_encode_frame(kWsBinary, "b", true) +
           ws_encode_frame(kWsText, R"({"type":"REQUEST_INITIAL_TALLY"})", true));
    EXPECT_EQ(nlohmann::json::parse(a.frame().substr(1))["program"], "cam_b_wide");
    a.send(ws_encode_frame(kWsPing, "abc", true));
    EXPECT_EQ(a.frame(), "\x8A" "abc");
    {
        std::lock_guard<std::mutex> lock(shared.clients_mutex);
        EXPECT_EQ(shared.clients.size(), 1u);
    }
    a.send(ws_encode_frame(kWsClose, "\x03\xe8", true));
    EXPECT_EQ(a.frame(), "\x88\x03\xe8");
    loop.join();
    EXPECT_TRUE(shared.clients.empty());
    EXPECT_EQ(shared.tally.program, "cam_b_wide");
}

TEST(BroadcastBannerTest, LoopbackBannerRowsAndWarning) {
    const std::string banner = broadcast_banner(8080, "127.0.0.1", true, false);
    for (const char* line : {
             "\n╔", "║  📡 TARVO RAVERAZAD BROADCAST STUDIO - OB VAN STANDALONE LAUNCHER                         ║\n",
             "\n\n🚀 KONSOL OPERATOR & ANTARMUKA SIARAN TERHUBUNG:\n",
             "  🖥️  MCR Master Console : http://localhost:8080 (atau http://127.0.0.1:8080)\n",
             "  ⚖️  VAR Dewan Juri Tablet : http://127.0.0.1:8080/var\n",
             "  📡  WebSocket Signaling Hub : ws://127.0.0.1:8080/ws\n",
             "  🎥  Kamera 1 - Gelanggang A Wide  : http://127.0.0.1:8080/kamera?cam=cam_a_wide\n",
             "  🎥  Kamera 3 - Gelanggang B Wasit : http://127.0.0.1:8080/kamera?cam=cam_b_close\n",
             "Tekan Ctrl+C untuk mematikan peladen",
             "┘\n\n⚠️  Peladen hanya terjangkau dari komputer ini; jalankan dengan --bind 0.0.0.0 agar ponsel di "
             "jaringan Wi-Fi dapat terhubung.\n"})
        EXPECT_NE(banner.find(line), std::string::npos) << line;
    EXPECT_EQ(broadcast_banner(8080, "10.0.0.5", false, false).find("⚠️"), std::string::npos);
    EXPECT_NE(broadcast_banner(8080, "10.0.0.5", false, true).find("\x1b["), std::string::npos);
}

}  // namespace
}  // namespace tarvo
