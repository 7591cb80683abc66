// The WebSocket frame encoder, the accept key (checked against python3's
// hashlib and base64 as an independent peer) and the in-memory client queues.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../child_process.hpp"
#include "../stdlib/builtin_call.hpp"
#include "runtime/numeric.hpp"
#include "runtime/runtime.hpp"
#include "web/ws/client_table.hpp"
#include "web/ws/frame.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

namespace {

// Writes the first n bytes, or the whole frame if it is shorter, as upper-case two-digit hex
// joined by spaces, so bytes 0x81, 0x7E become "81 7E". The cast to unsigned char keeps bytes
// above 0x7F at two digits instead of a sign-extended value.
std::string hex_header(const std::string& frame, size_t n) {
    std::string out;
    for (size_t i = 0; i < n && i < frame.size(); ++i) {
        if (i) out += ' ';
        char b[3];
        std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(frame[i]));
        out += b;
    }
    return out;
}

}  // namespace

// Lengths up to 125 sit in the second byte. Lengths 126 to 65535 put 0x7E there, followed by two
// big-endian length bytes. Longer lengths use 0x7F and eight bytes. The first byte is 0x80 ORed
// with the opcode's low four bits, so 0x11 gives 0x81.
TEST(WsFrame, HeadersFollowThePayloadLength) {
    struct Case {
        uint8_t opcode;
        size_t length;
        const char* header;
    };
    const Case cases[] = {
        {kWsText, 0, "81 00"},
        {kWsPong, 0, "8A 00"},
        {kWsText, 125, "81 7D"},
        {kWsText, 126, "81 7E 00 7E"},
        {kWsText, 65535, "81 7E FF FF"},
        {kWsText, 65536, "81 7F 00 00 00 00 00 01 00 00"},
        {0x11, 0, "81 00"},  // only the opcode's low four bits are kept
    };
    for (const Case& c : cases) {
        const std::string payload(c.length, 'x');
        const std::string frame = ws_encode_frame(c.opcode, payload);
        // The expected header size uses the same thresholds: 65536 gives 10, which is 2 bytes plus
        // 8 length bytes.
        const size_t header = c.length <= 125 ? 2 : c.length <= 65535 ? 4 : 10;
        EXPECT_EQ(hex_header(frame, header), c.header) << c.length;
        // This is an ASSERT so that a short frame stops the case before substr is called with a
        // position past the end.
        ASSERT_EQ(frame.size(), header + c.length);
        EXPECT_EQ(frame.substr(header), payload);
    }
    // The explicit length 2 builds the two-byte payload, which must follow its 88 02 header
    // unchanged.
    EXPECT_EQ(hex_header(ws_encode_frame(kWsClose, std::string("\x03\xE8", 2)), 4), "88 02 03 E8");
}

// With the third argument true, the second byte gains 0x80 on top of the length (10 here). Four
// key bytes follow at offsets 2 to 5, and payload byte i sits at offset 6 + i, XORed with key byte
// i % 4.
TEST(WsFrame, MaskedFramesCarryAKeyAndTheXoredPayload) {
    const std::string payload = "halo dunia";
    const std::string a = ws_encode_frame(kWsText, payload, true);
    ASSERT_EQ(a.size(), 2 + 4 + payload.size());
    EXPECT_EQ(static_cast<unsigned char>(a[1]), 0x80 | payload.size());
    std::string unmasked;
    // XORing each byte again with the same key byte cancels the mask and recovers the original
    // text.
    for (size_t i = 0; i < payload.size(); ++i) unmasked += static_cast<char>(a[6 + i] ^ a[2 + i % 4]);
    EXPECT_EQ(unmasked, payload);
    // A fresh key per frame: two frames of the same payload differ.
    EXPECT_NE(ws_encode_frame(kWsText, payload, true).substr(2, 4), a.substr(2, 4));
}

// As the python script below spells out, the accept value is base64 of SHA-1 over the client key
// joined to a fixed GUID.
TEST(WsAcceptKey, MatchesTheRfcExampleAndPython) {
    const char* key = "dGhlIHNhbXBsZSBub25jZQ==";
    EXPECT_EQ(ws_accept_key(key), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // A leading space and a trailing CRLF, as a raw header value may carry, are trimmed before
    // hashing and do not change the result.
    EXPECT_EQ(ws_accept_key(std::string(" ") + key), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(ws_accept_key(std::string(key) + "\r\n"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    // The interpreter path is opened for reading only to see whether it exists; without it the
    // comparison below is skipped.
    if (std::FILE* probe = std::fopen("/usr/bin/python3", "r")) std::fclose(probe);
    else GTEST_SKIP() << "python3 tidak terpasang";
    const std::vector<std::string> keys = {key, "x3JJHMbDL1EzLkh9GBhXDw==", "AQIDBAUGBwgJCgsMDQ4PEA=="};
    for (const std::string& k : keys) {
        // The key travels as argv[1], so it is never spliced into the script text.
        const testing_support::ChildRun python = testing_support::run_child(
            {"/usr/bin/python3", "-c",
             "import base64,hashlib,sys; print(base64.b64encode(hashlib.sha1((sys.argv[1] + "
             "'258EAFA5-E914-47DA-95CA-C5AB0DC85B11').encode()).digest()).decode())",
             k});
        ASSERT_EQ(python.status, 0);
        // Python's print ends its output with a newline, so one is appended before comparing.
        EXPECT_EQ(ws_accept_key(k) + "\n", python.out) << k;
    }
}

// Text comes back as is and binary as lower-case hex ("halo" gives 68616c6f). A lone 0xFF byte
// becomes EF BF BD. Close frames and frames whose length bytes are cut short give an empty,
// non-binary message: "\x81" lacks its length byte, the 0x7F frame has 7 of its 8 length bytes,
// and the 0x7E frame has 1 of 2. The 200-byte text takes the two-byte length form.
TEST(WsQueuedFrame, DecodesTextBinaryAndEverythingElseAsEmpty) {
    const std::string long_text(200, 'a');
    struct Case {
        std::string frame;
        bool binary;
        std::string data;
    };
    const Case cases[] = {
        {ws_encode_frame(kWsText, "halo"), false, "halo"},
        {ws_encode_frame(kWsBinary, "halo"), true, "68616c6f"},
        {ws_encode_frame(kWsText, long_text), false, long_text},
        {ws_encode_frame(kWsText, "\xff"), false, "\xEF\xBF\xBD"},
        {ws_encode_frame(kWsClose, std::string("\x03\xE8", 2)), false, ""},
        {std::string("\x81"), false, ""},
        {std::string("\x81\x7F\x00\x00\x00\x00\x00\x00\x00", 9), false, ""},
        {std::string("\x81\x7E\x00", 3), false, ""},
    };
    for (const Case& c : cases) {
        const WsMessage m = ws_decode_queued_frame(c.frame);
        EXPECT_EQ(m.binary, c.binary);
        EXPECT_EQ(m.data, c.data);
    }
}

// The Sec-WebSocket-Accept header in the returned client map equals the value checked above for
// the sample key.
TEST(WsBuiltins, HandshakeCloseAndReadThroughTheQueue) {
    ValueMap server;
    server.insert_or_assign("_id", num(1));
    EvalResult hs = call("ws_terima", {Value::map(std::move(server))});
    ASSERT_TRUE(hs.is_ok());
    const Value client = hs.value();
    EXPECT_EQ(value_to_display_string(client.as_map().find("header")->second.as_map().find("Sec-WebSocket-Accept")->second),
              "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // The client_id number is turned back into the integer key of the shared client table.
    const uint64_t id = to_address(client.as_map().find("client_id")->second.as_number());

    // Frames a sender would queue come back whole and in order.
    WsClientTable& table = process_runtime().state<WsClientTable>();
    // push returns true only for an id the table knows; the one just made by the handshake counts.
    ASSERT_TRUE(table.push(id, ws_encode_frame(kWsBinary, "halo")));
    // 70000 is clamped to 65535. ws_tutup returns a map describing the close and also queues a
    // close frame behind the binary one.
    EXPECT_EQ(shown(call("ws_tutup", {client, num(70000)})),
              fmt::format("{{\"client_id\": {}, \"code\": 65535, \"tipe\": \"tutup\"}}", id));
    // The binary frame pushed first is read first, shown as hex.
    EXPECT_EQ(value_to_display_string(call("ws_baca", {client, Value()}).value().as_map().find("data")->second),
              "68616c6f");
    // The close frame is consumed, then the queue is empty.
    for (int i = 0; i < 2; ++i) {
        const Value m = call("ws_baca", {client, Value()}).value();
        EXPECT_EQ(value_to_display_string(m.as_map().find("tipe")->second), "teks");
        EXPECT_EQ(value_to_display_string(m.as_map().find("data")->second), "");
    }
    // An id that was never registered is refused.
    EXPECT_FALSE(table.push(UINT64_MAX, ws_encode_frame(kWsText, "x")));
}

// Client 12345 was never registered, yet ws_tutup still answers. Non-numbers default to 1000,
// values above 65535 clamp to it, negatives become 0, and fractions are cut (1001.7 gives 1001).
TEST(WsBuiltins, CloseCodesAndArgumentErrors) {
    ValueMap client;
    client.insert_or_assign("client_id", num(12345));
    const Value c = Value::map(std::move(client));
    struct Case {
        Value code;
        const char* shown;
    };
    const Case codes[] = {{txt("x"), "1000"}, {num(70000), "65535"}, {num(-3), "0"}, {num(1001.7), "1001"}};
    for (const Case& k : codes)
        EXPECT_EQ(value_to_display_string(call("ws_tutup", {c, k.code}).value().as_map().find("code")->second), k.shown);

    constexpr const char* kAt = "Galat Runtime [baris 3, kolom 5]: ";
    ValueMap bad;
    bad.insert_or_assign("client_id", txt("1"));
    // A map whose client_id is text gets a different message from a non-map argument, and
    // ws_terima likewise separates an empty map from a number.
    EXPECT_EQ(error_of(call("ws_baca", {Value::map(std::move(bad)), Value()})), std::string(kAt) + "Invalid client object");
    EXPECT_EQ(error_of(call("ws_tutup", {num(1), num(1000)})), std::string(kAt) + "Argumen pertama harus WebSocket client object");
    EXPECT_EQ(error_of(call("ws_terima", {Value::map()})), std::string(kAt) + "Invalid ServerWebSocket object");
    EXPECT_EQ(error_of(call("ws_terima", {num(1)})), std::string(kAt) + "Argumen pertama harus ServerWebSocket object");
}
