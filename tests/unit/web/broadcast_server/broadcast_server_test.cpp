/*
 * Exercises the broadcast server from request parsing up to live sockets. Pure functions come
 * first: parse_broadcast_request and the upgrade and cross-site checks built on it, then
 * broadcast_http_answer's routing, exact answers and tally switching against a fresh
 * BroadcastShared, then asset loading from the working folder. WsMessageReader is fed frames
 * whole, one byte at a time, fragmented and over a size cap. BroadcastSessionTest runs a
 * background server on a loopback port and drives it through SignalClient, which does the upgrade
 * handshake and then reads small unmasked server frames. The tests lock shared.clients_mutex or
 * tally_mutex before reading state that server threads also change.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <nlohmann/json.hpp>

#include "../../net/loopback_client.hpp"
#include "web/broadcast_server/server.hpp"
#include "web/broadcast_server/session.hpp"
#include "web/ws/frame.hpp"

namespace tarvo {
namespace {

// Marks the test failed if the head is refused, but still returns the partly filled request, so
// each case fits on one line.
BroadcastRequest request(std::string_view head) {
    BroadcastRequest r;
    EXPECT_TRUE(parse_broadcast_request(head, r)) << head;
    return r;
}

// Takes everything after the first blank line, so it relies on each answer having a full header
// block.
std::string body_of(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

TEST(BroadcastRequestTest, ReadsRequestLineAndHeaders) {
    // The extra spaces around the target are dropped, and the query stays in target but not in
    // path. A name followed by a space before its colon, a value with trailing spaces and a line
    // with no colon are all accepted. Lookup ignores case, and the later "x-thing" replaces the
    // earlier one.
    BroadcastRequest r = request("GET  /index.html?x=1   HTTP/1.1\r\nHost: a\r\nX-Thing : one \r\nnoise\r\nx-thing: two\r\n\r\n");
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/index.html?x=1");
    EXPECT_EQ(r.path, "/index.html");
    ASSERT_NE(r.header("x-thing"), nullptr);
    EXPECT_EQ(*r.header("x-thing"), "two");
    BroadcastRequest one_word;
    // With only one word on the request line there is no target, so parsing fails.
    EXPECT_FALSE(parse_broadcast_request("GET\r\n\r\n", one_word));
}

// Any method can upgrade, even POST, and the query is ignored. Only /ws and /broadcast/signaling
// qualify: "/" and "/ws/" with a trailing slash do not. The Upgrade value is compared without
// case, and "h2c" is refused.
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
    // Each case gets the same GET line to the tally endpoint, with its headers and the closing
    // blank line around them.
    for (const auto& c : cases)
        EXPECT_EQ(broadcast_is_cross_site(request(std::string("GET /api/tally HTTP/1.1\r\n") + c.headers + "\r\n")),
                  c.cross)
            << c.headers;
}

TEST(BroadcastHttpTest, RoutesMethodsAndExactAnswers) {
    BroadcastShared shared;
    // The Content-Length of 24 is the byte length of the plain-text body.
    EXPECT_EQ(broadcast_http_answer(shared, request("GET /nope HTTP/1.1\r\n\r\n")),
              "HTTP/1.1 404 NOT FOUND\r\nContent-Type: text/plain\r\nContent-Length: 24\r\n\r\nEndpoint tidak ditemukan");
    // Only exact lowercase paths match. A trailing slash on a page path, PUT on the root and POST
    // on the tally endpoint are all refused.
    for (const char* head : {"POST /api/tally?prog=a&prev=b HTTP/1.1\r\n\r\n", "GET /Index.html HTTP/1.1\r\n\r\n",
                             "GET /kamera/ HTTP/1.1\r\n\r\n", "PUT / HTTP/1.1\r\n\r\n"})
        EXPECT_EQ(broadcast_http_answer(shared, request(head)), kBroadcastNotFound) << head;
    // OPTIONS gets the preflight answer whatever the path.
    for (const char* head : {"OPTIONS / HTTP/1.1\r\n\r\n", "OPTIONS /elsewhere HTTP/1.1\r\n\r\n"})
        EXPECT_EQ(broadcast_http_answer(shared, request(head)), kBroadcastPreflight) << head;
    EXPECT_EQ(shared.tally.program, "cam_a_wide");  // the POST changed nothing

    // The query is ignored when choosing the page.
    const std::string page = broadcast_http_answer(shared, request("GET /index.html?x=1 HTTP/1.1\r\n\r\n"));
    const std::string head = broadcast_http_answer(shared, request("HEAD / HTTP/1.1\r\n\r\n"));
    const std::string console = body_of(page);
    EXPECT_NE(console.find("TARVO-MCR"), std::string::npos);
    // The HEAD answer is exactly the GET answer without its body, so its Content-Length still
    // counts the body.
    EXPECT_EQ(head, page.substr(0, page.size() - console.size()));
    EXPECT_NE(head.find("Content-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(console.size()) +
                        "\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n"),
              std::string::npos);
    const std::string worker = broadcast_http_answer(shared, request("GET /sw.js HTTP/1.1\r\n\r\n"));
    EXPECT_NE(worker.find("Access-Control-Allow-Origin: *\r\nService-Worker-Allowed: /\r\nConnection: close\r\n"),
              std::string::npos);

    // The type comes from the extension. "/kamera" has no extension and is served as HTML.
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

// Both prog and prev must be present, or the default pair stays. Values are not percent- or
// plus-decoded, and they are split at the first '='. Parts without '=' are ignored, and a later
// duplicate wins. Text from a second '?' onwards is not part of the value, so prev becomes "z".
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
        // The success body is the same whether or not the tally changed.
        EXPECT_EQ(body_of(answer), R"({"sukses":true})");
        EXPECT_EQ(shared.tally.program, c.program) << c.target;
        EXPECT_EQ(shared.tally.preview, c.preview) << c.target;
    }
    BroadcastShared shared;
    // A cross-site origin gets a 403 before the query is read, so the tally keeps its default.
    const std::string refused = broadcast_http_answer(
        shared, request("GET /api/tally?prog=a&prev=b HTTP/1.1\r\nHost: localhost:8080\r\nOrigin: http://evil.example\r\n\r\n"));
    EXPECT_EQ(refused, "HTTP/1.1 403 FORBIDDEN\r\nContent-Type: text/plain\r\nContent-Length: 31\r\n\r\n"
                       "Permintaan lintas situs ditolak");
    EXPECT_EQ(shared.tally.program, "cam_a_wide");
}

TEST(BroadcastHttpTest, StatusAndAlertBodies) {
    BroadcastShared shared;
    // The quote in the preview checks that the JSON body escapes values; parsing it back gives the
    // original string.
    shared.tally = {"cam_b_wide", "x\"y"};
    // ordered_json keeps keys in body order, so the list below checks the order the server writes
    // them in.
    const auto status = nlohmann::ordered_json::parse(body_of(broadcast_http_answer(shared, request("GET /api/status HTTP/1.1\r\n\r\n"))));
    std::vector<std::string> keys;
    for (const auto& [key, value] : status.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"studio", "status", "program_aktif", "preview_aktif", "klien_terhubung",
                                              "pwa_service_worker", "timestamp"}));
    EXPECT_EQ(status["preview_aktif"], "x\"y");
    // No signalling client is connected, so the count is 0.
    EXPECT_EQ(status["klien_terhubung"], 0);
    const auto alert = nlohmann::ordered_json::parse(
        body_of(broadcast_http_answer(shared, request("GET /api/push/notify HTTP/1.1\r\n\r\n"))));
    EXPECT_EQ(alert["title"], "📡 Tarvo MCR Broadcast Alert");
    EXPECT_EQ(alert["action"], "open_app");
    EXPECT_GT(alert["timestamp"].get<int64_t>(), status["timestamp"].get<int64_t>());  // milliseconds, not seconds
}

// The folder name carries the process id so that concurrent test processes do not share it. The
// working directory is changed and then put back at the end.
TEST(BroadcastAssetTest, WorkingFolderCopyWinsWhenValid) {
    const auto old = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("broadcast_assets_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "src/web/broadcast_assets");
    std::filesystem::current_path(dir);
    const BroadcastAsset& css = *find_broadcast_asset("style.css");
    // With the asset folder empty, the built-in text is used.
    EXPECT_EQ(load_broadcast_asset(css), css.text);
    std::ofstream(dir / "src/web/broadcast_assets/style.css") << "body{}";
    EXPECT_EQ(load_broadcast_asset(css), "body{}");
    // Bytes that are not valid UTF-8 are rejected, and the built-in text is used again.
    std::ofstream(dir / "src/web/broadcast_assets/style.css") << "\xff\xfe";
    EXPECT_EQ(load_broadcast_asset(css), css.text);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

// Encodes a masked frame using only the low four bits as the opcode, then overwrites the first
// byte so FIN can be set freely. For example, 0x01 is a non-final text frame, 0x00 a middle
// continuation, 0x80 the final continuation and 0x89 a final ping.
std::string client_frame(uint8_t first, std::string_view payload) {
    std::string frame = ws_encode_frame(first & 0x0F, payload, true);
    frame[0] = static_cast<char>(first);
    return frame;
}

// Every event `reader` gives for `input`; what it leaves stays in `input`.
std::vector<WsEvent> events(WsMessageReader& reader, std::string& input) {
    std::vector<WsEvent> out;
    while (true) {
        WsFrameRead read = reader.read(input);
        if (read.event) out.push_back(*read.event);
        // A read of zero bytes means the input is incomplete, so the loop stops. An event that
        // comes with zero bytes read, such as TooBig, is still collected first.
        if (read.consumed == 0) return out;
        input.erase(0, read.consumed);
    }
}

std::vector<std::string> payloads(const std::vector<WsEvent>& list) {
    std::vector<std::string> out;
    for (const WsEvent& e : list) out.push_back(e.payload);
    return out;
}

TEST(WsMessageReaderTest, FramesAcrossAndWithinReads) {
    WsMessageReader reader;
    std::string input = ws_encode_frame(kWsText, "one", true) + ws_encode_frame(kWsText, "two");
    EXPECT_EQ(payloads(events(reader, input)), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(input, "");

    // Byte by byte: nothing until the last; the header is known after 8 bytes
    // (two, an extended length of two, the mask).
    const std::string big = ws_encode_frame(kWsText, std::string(300, 'z'), true);
    for (size_t n = 0; n < big.size(); ++n) {
        // Each prefix is passed fresh. No prefix consumes anything, so the reader can still take
        // the whole frame afterwards.
        const WsFrameRead read = reader.read(std::string_view(big).substr(0, n));
        ASSERT_EQ(read.consumed, 0u);
        ASSERT_FALSE(read.event);
        ASSERT_EQ(read.header_complete, n >= 8) << n;
    }
    const WsFrameRead whole = reader.read(big);
    EXPECT_EQ(whole.consumed, big.size());
    EXPECT_EQ(whole.event->payload, std::string(300, 'z'));

    // A fragmented message with a ping between its pieces.
    input = client_frame(0x01, "frag") + client_frame(0x89, "abc") + client_frame(0x00, "men") + client_frame(0x80, "ted");
    const std::vector<WsEvent> got = events(reader, input);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, WsEvent::Kind::Ping);
    EXPECT_EQ(got[0].payload, "abc");
    EXPECT_EQ(got[1].kind, WsEvent::Kind::Text);
    EXPECT_EQ(got[1].payload, "fragmented");
}

TEST(WsMessageReaderTest, CapsMessagesAndFragmentSums) {
    WsMessageReader reader(10);
    const std::string big = ws_encode_frame(kWsText, std::string(11, 'a'), true);
    // The length alone is enough to refuse it.
    EXPECT_EQ(reader.read(std::string_view(big).substr(0, 4)).event->kind, WsEvent::Kind::TooBig);
    WsMessageReader pieces(10);
    // Each piece is within the cap, but 6 + 5 = 11 is over it, so only one TooBig comes out.
    std::string parts = client_frame(0x01, "123456") + client_frame(0x80, "78901");
    const std::vector<WsEvent> got = events(pieces, parts);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, WsEvent::Kind::TooBig);
}

// A signalling client of a server serving in the background.
struct SignalClient {
    int fd;
    std::string head;
    // Reads the response head one byte at a time, so that no byte of the greeting frame that
    // follows is taken in. It stops at the blank line, or on an empty read when the peer closes.
    explicit SignalClient(uint16_t port) : fd(test::loopback_connect(port)) {
        EXPECT_TRUE(test::send_all(fd, "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"));
        while (!head.ends_with("\r\n\r\n")) {
            const std::string byte = test::read_exactly(fd, 1);
            if (byte.empty()) break;
            head += byte;
        }
    }
    ~SignalClient() { ::close(fd); }
    void send(std::string_view bytes) const { EXPECT_TRUE(test::send_all(fd, bytes)); }
    // The next server frame, its first byte and payload (frames from the
    // server here are small and unmasked).
    std::string frame() const {
        // Only the 7-bit length is used, so payloads must be at most 125 bytes. An empty string
        // means the connection closed.
        const std::string head = test::read_exactly(fd, 2);
        if (head.size() < 2) return {};
        return head.substr(0, 1) + test::read_exactly(fd, static_cast<uint8_t>(head[1]) & 0x7F);
    }
};

size_t client_count(BroadcastShared& shared) {
    // Server threads add and remove clients, so the list is read under its own mutex.
    std::lock_guard<std::mutex> lock(shared.clients_mutex);
    return shared.clients.size();
}

// A server serving in the background, for signalling clients.
class BroadcastSessionTest : public ::testing::Test {
protected:
    // The server is created with port 0, so the system picks a free port. The start call returns
    // the bound port, or 0 with error filled.
    void SetUp() override {
        std::string error;
        port = broadcast_server_start_background(state, error);
        ASSERT_NE(port, 0) << error;
    }
    BroadcastServerState state = broadcast_server_new("127.0.0.1", 0);
    // Declared after state, so it binds to a state that is already built.
    BroadcastShared& shared = *state.shared;
    uint16_t port = 0;
};

TEST_F(BroadcastSessionTest, GreetsAnswersRelaysAndLeaves) {
    SignalClient a(port);
    EXPECT_TRUE(a.head.starts_with("HTTP/1.1 101 Switching Protocols\r\n")) << a.head;
    // Each new client is sent the current tally straight away. The substr(1) drops the opcode
    // byte.
    auto greeting = nlohmann::json::parse(a.frame().substr(1));
    EXPECT_EQ(greeting["type"], "TALLY_UPDATE");
    EXPECT_EQ(greeting["program"], "cam_a_wide");
    SignalClient b(port);
    // Discards b's greeting, so later reads see only relayed frames.
    b.frame();

    // Relayed to every client, the sender too; the tally follows.
    const std::string update = R"({"type":"TALLY_UPDATE","program":"cam_b_wide","preview":"cam_a_close"})";
    a.send(ws_encode_frame(kWsText, update, true));
    // 0x81 is FIN with the text opcode. The text is relayed unchanged, including back to the
    // sender.
    EXPECT_EQ(a.frame(), "\x81" + update);
    EXPECT_EQ(b.frame(), "\x81" + update);
    // A non-string preview is still relayed to both clients. The tally keeps cam_b_wide, as the
    // request below shows.
    a.send(ws_encode_frame(kWsText, R"({"type":"TALLY_UPDATE","program":"x","preview":3})", true));
    a.frame();
    b.frame();
    // Invalid text and binary go nowhere; the asker alone gets the tally.
    a.send(ws_encode_frame(kWsText, "\xff", true) + ws_encode_frame(kWsBinary, "b", true) +
           ws_encode_frame(kWsText, R"({"type":"REQUEST_INITIAL_TALLY"})", true));
    EXPECT_EQ(nlohmann::json::parse(a.frame().substr(1))["program"], "cam_b_wide");
    a.send(ws_encode_frame(kWsPing, "abc", true));
    // The pong (0x8A) echoes the ping payload.
    EXPECT_EQ(a.frame(), "\x8A" "abc");
    b.send(ws_encode_frame(kWsText, "halo", true));
    // Text that is not JSON is still relayed to every client.
    EXPECT_EQ(b.frame(), "\x81" "halo");
    EXPECT_EQ(a.frame(), "\x81" "halo");
    EXPECT_EQ(client_count(shared), 2u);

    // By the time the client sees the end, it has left the list.
    a.send(ws_encode_frame(kWsClose, "\x03\xe8", true));
    EXPECT_EQ(a.frame(), "\x88\x03\xe8");
    EXPECT_EQ(test::read_until_closed(a.fd), "");
    EXPECT_EQ(client_count(shared), 1u);
    {
        std::lock_guard<std::mutex> lock(shared.tally_mutex);
        EXPECT_EQ(shared.tally.program, "cam_b_wide");
    }
}

// A client that reads nothing holds a broadcast up until its write fails;
// meanwhile the list stays free: the client is still counted, and it is
// dropped once that write has failed.
TEST_F(BroadcastSessionTest, ClientThatReadsNothingHoldsUpOnlyTheBroadcast) {
    // reader joins first, so it comes before stuck in the client list.
    SignalClient reader(port);
    reader.frame();
    std::optional<SignalClient> stuck(std::in_place, port);
    stuck->frame();
    ASSERT_EQ(client_count(shared), 2u);

    // More than the socket buffers between the server and `stuck` can hold.
    const std::string frame = ws_encode_frame(kWsText, std::string(size_t{16} << 20, 'x'));
    std::thread sender([&] { broadcast_to_clients(shared, frame); });
    // `reader`, first in the list, has the whole frame: the broadcast now waits on `stuck`.
    EXPECT_TRUE(test::read_exactly(reader.fd, frame.size()) == frame);
    // The count can still be read while the broadcast is blocked, so the list mutex is not held
    // during the write.
    EXPECT_EQ(client_count(shared), 2u);
    stuck.reset();  // closed with unread bytes: the write fails
    sender.join();
    EXPECT_EQ(client_count(shared), 1u);
}

TEST(BroadcastBannerTest, LoopbackBannerRowsAndWarning) {
    // The third flag marks a loopback bind, and that adds the --bind warning.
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
    // Without the loopback flag the warning is left out. The fourth flag adds ANSI escape
    // sequences.
    EXPECT_EQ(broadcast_banner(8080, "10.0.0.5", false, false).find("⚠️"), std::string::npos);
    EXPECT_NE(broadcast_banner(8080, "10.0.0.5", false, true).find("\x1b["), std::string::npos);
}

}  // namespace
}  // namespace tarvo
