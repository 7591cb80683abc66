// The office command frame (payload rules, typed accessors, reply order), the
// router and bridge, the folder browser's sort, the IPC permission patterns
// and the pieces of the app server that decide what a request may reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/office_bridge/frame.hpp"
#include "desktop/runtime/ipc.hpp"
#include "desktop/runtime/server.hpp"

namespace tarvo::desktop {
namespace {

// Work function that wraps whatever payload the frame hands it as {"sukses":true,"payload":...},
// so each test can read the frame's payload handling straight off the reply.
Result<OJson, std::string> echo(const OJson& payload) {
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["payload"] = payload;
    return reply;
}

// Copies the table row with this name and swaps its work for echo. The row's other fields stay, so
// the frame still applies that command's own payload rules. An unknown name fails the test and
// returns a default row.
OfficeCommandRow row_named(std::string_view name) {
    for (const OfficeCommandRow& row : office_command_table())
        if (row.name == name) {
            OfficeCommandRow echoing = row;
            echoing.work = echo;
            return echoing;
        }
    ADD_FAILURE() << name;
    return {};
}

// Per these cases, some commands put a default payload in place of empty or unparseable text (a
// judul, an empty path, null), while others reject such text with their own error prefix.
// dokumen.buka_berkas also rejects trailing data. A duplicate key keeps the later value at the
// first key's place: {"b":1,"a":2,"b":3} becomes {"b":3,"a":2}.
TEST(OfficeFrame, PayloadCases) {
    struct Case {
        std::string_view command;
        std::string_view text;
        std::string_view reply;  // empty: an error beginning with `error`
        std::string_view error;
    };
    const Case cases[] = {
        {"dokumen.buat_baru", "", R"({"sukses":true,"payload":{"judul":"Dokumen Baru.docx"}})", ""},
        {"dokumen.ekspor_pdf", "{", R"({"sukses":true,"payload":{"judul":"Dokumen.pdf"}})", ""},
        {"crdt.simulasi_konvergensi", "abc", R"({"sukses":true,"payload":{}})", ""},
        {"sistem.jelajahi_folder", "abc", R"({"sukses":true,"payload":{"path":""}})", ""},
        {"dokumen.buka_berkas", "", "", "Payload tidak valid: "},
        {"dokumen.buka_berkas", "{}{}", "", "Payload tidak valid: "},
        {"engine.execute_command", "x", "", "Payload execute_command tidak valid: "},
        {"openxml.validasi_arsip", "[", "", "Payload validasi OpenXML tidak valid: "},
        {"dokumen.buka_berkas", "[1,\"a\"] \t\r\n", R"({"sukses":true,"payload":[1,"a"]})", ""},
        {"dokumen.buka_berkas", R"({"b":1,"a":2,"b":3})", R"({"sukses":true,"payload":{"b":3,"a":2}})", ""},
        {"engine.list_commands", "not json", R"({"sukses":true,"payload":null})", ""},
        {"sistem.status_hsm", "", R"({"sukses":true,"payload":null})", ""},
    };
    for (const Case& c : cases) {
        auto out = office_frame_call(row_named(c.command), c.text);
        if (c.reply.empty()) {
            ASSERT_FALSE(out.is_ok()) << c.command << " " << c.text;
            EXPECT_TRUE(out.error().starts_with(c.error)) << out.error();
            // An error must carry detail after its fixed prefix, not just the prefix itself.
            EXPECT_GT(out.error().size(), c.error.size());
        } else {
            ASSERT_TRUE(out.is_ok()) << c.command << " " << out.error();
            EXPECT_EQ(out.value(), c.reply) << c.command << " " << c.text;
        }
    }
}

TEST(OfficeFrame, TypedAccessorsTreatOtherTypesAsAbsent) {
    const OJson p = OJson::parse(R"({"t":"x","n":5,"f":true,"neg":-1,"frac":1.5,"big":7})");
    EXPECT_EQ(payload_text(p, "t"), "x");
    EXPECT_FALSE(payload_text(p, "n"));
    EXPECT_FALSE(payload_text(OJson::parse("[\"t\"]"), "t"));
    EXPECT_EQ(payload_flag(p, "f"), true);
    EXPECT_FALSE(payload_flag(p, "n"));
    EXPECT_EQ(payload_count(p, "big"), 7u);
    EXPECT_FALSE(payload_count(p, "neg"));
    EXPECT_FALSE(payload_count(p, "frac"));
    EXPECT_FALSE(payload_count(p, "missing"));
}

TEST(OfficeFrame, EngineIntakeRepliesInOrder) {
    const OfficeCommandRow* row = nullptr;
    for (const OfficeCommandRow& r : office_command_table())
        if (r.name == "engine.execute_command") row = &r;
    ASSERT_NE(row, nullptr);
    auto out = office_frame_call(*row, R"({"command":"\u00a0 FILE.NEW\u2003","payload":null})");
    ASSERT_TRUE(out.is_ok()) << out.error();
    const OJson reply = OJson::parse(out.value());
    std::vector<std::string> keys;
    for (const auto& [k, v] : reply.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"sukses", "command", "status", "timestamp_ms", "payload"}));
    EXPECT_EQ(reply["command"], "file.new");
    EXPECT_TRUE(reply["payload"].is_null());
    EXPECT_TRUE(reply["timestamp_ms"].is_number_unsigned());
    // A non-string command, a missing command, a non-object payload and a blank name all give the
    // same error text.
    for (std::string_view text : {R"({"command":5})", R"({})", R"("file.new")", R"({"command":"  "})"}) {
        auto refused = office_frame_call(*row, text);
        ASSERT_FALSE(refused.is_ok()) << text;
        EXPECT_EQ(refused.error(), "Nama perintah 'command' tidak boleh kosong");
    }
    // With no payload key at all, the reply's payload is an empty object rather than null.
    auto without = office_frame_call(*row, R"({"command":"x"})");
    EXPECT_EQ(OJson::parse(without.value())["payload"], OJson::object());
}

TEST(OfficeRouter, RegistersReplacesAndRefusesUnknownNames) {
    OfficeIpcRouter router;
    using Fn = std::function<Result<std::string, std::string>(std::string_view)>;
    // The second registration under "a.b" replaces the first, so dispatch echoes the payload
    // instead of returning "1". Names match whole, so "a.bc" is unknown.
    router.register_command("a.b", std::make_shared<const Fn>([](std::string_view) { return std::string("1"); }));
    router.register_command("a.b", std::make_shared<const Fn>([](std::string_view p) { return std::string(p); }));
    EXPECT_EQ(router.dispatch("a.b", "{\"x\":1}").value(), "{\"x\":1}");
    EXPECT_EQ(router.dispatch("a.bc", "{}").error(), "Metode IPC 'a.bc' tidak terdaftar");

    const auto bridge = office_bridge_build();
    // The listed total counts all 42 table rows, including those without a work function.
    EXPECT_EQ(office_bridge_invoke(*bridge, "engine.list_commands", OJson::object()).value()["total_perintah"], 42);
    // Commands this build lacks are listed but answered as unknown.
    for (const OfficeCommandRow& row : office_command_table()) {
        if (row.work != nullptr) continue;
        EXPECT_EQ(office_bridge_invoke(*bridge, row.name, OJson::object()).error(),
                  "Metode IPC '" + std::string(row.name) + "' tidak terdaftar");
    }
    EXPECT_EQ(office_command_table().size(), 42u);
}

TEST(OfficeRouter, ForwardsAllFourteenPrefixes) {
    // A method is forwarded when the text before its first dot is one of the fourteen prefixes. As
    // the refused cases show, the dot itself is required ("engine"), a near prefix fails
    // ("engin.x", "dokumenx"), and an empty prefix fails (".x").
    for (std::string_view m : {"dokumen.x", "calc.x", "deck.x", "pdf.x", "craft.x", "sistem.x", "mailmerge.x",
                               "engine.x", "crdt.x", "openxml.x", "hsm.x", "equation.x", "dsl.x", "impress.x"})
        EXPECT_TRUE(office_prefix_forwarded(m)) << m;
    for (std::string_view m : {"lain.x", "engine", "engin.x", ".x", "", "dokumenx"})
        EXPECT_FALSE(office_prefix_forwarded(m)) << m;
}

TEST(FolderBrowser, SortsByLowerCaseStably) {
    // The sort compares lower-cased names and keeps ties in input order: Alpha, ALPHA and alpha
    // tie and stay as given. The fold also covers É, so éclair and émile compare at their second
    // letter. Both sort after zeta because é lies above every ASCII letter.
    std::vector<std::string> names = {"beta", "Alpha", "alpha2", "ALPHA", "Émile", "zeta", "alpha", "éclair"};
    sort_folder_names(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "ALPHA", "alpha", "alpha2", "beta", "zeta", "éclair", "Émile"}));
}

TEST(IpcPermissions, Patterns) {
    struct Case {
        std::vector<std::string> permissions;
        std::string_view method;
        bool allowed;
    };
    // A pattern ending in ".*" needs that prefix plus a dot, and any other pattern needs an exact
    // match. A lone "*" allows everything, "sistem*" is not a wildcard, and an empty permission
    // list allows nothing.
    const Case cases[] = {
        {{"engine.*"}, "engine.list_commands", true},
        {{"engine.*"}, "sistem.buat_folder", false},
        {{"engine.*"}, "engine", false},
        {{"engine.*"}, "engineX.list", false},
        {{"sistem.buat_folder"}, "sistem.buat_folder", true},
        {{"sistem.buat_folder"}, "sistem.buat_folder2", false},
        {{"*"}, "apa.saja", true},
        {{}, "engine.list_commands", false},
        {{"sistem*"}, "sistem.x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ipc_permission_allows(c.permissions, c.method), c.allowed) << c.method;
    // A method the permissions refuse gives a failure envelope with galat. A permitted method with
    // no route fails as unregistered instead.
    EXPECT_EQ(desktop_ipc_dispatch({"engine.*"}, "sistem.buat_folder", OJson::object()).json(),
              R"({"sukses":false,"galat":"Metode IPC 'sistem.buat_folder' tidak diizinkan oleh izin manifest"})");
    EXPECT_EQ(desktop_ipc_dispatch({"*"}, "lain.x", OJson::object()).galat, "Metode IPC 'lain.x' tidak terdaftar");
}

TEST(IpcRequest, OnlyAnObjectWithATextMethod) {
    // The body must be an object with a string metode. A missing argumen becomes an empty object,
    // and a present one is kept whatever its type.
    EXPECT_EQ(parse_ipc_request(R"({"metode":"a.b"})")->argumen, OJson::object());
    EXPECT_EQ(parse_ipc_request(R"({"metode":"a.b","argumen":[1]})")->argumen, OJson::parse("[1]"));
    for (std::string_view body : {"", "[]", R"({"metode":5})", R"({"argumen":{}})", "{", R"("x")"})
        EXPECT_FALSE(parse_ipc_request(body)) << body;
}

TEST(AppServer, StaticFilesStayInsideTheFrontendFolder) {
    namespace fs = std::filesystem;
    // The PID suffix keeps concurrent test processes from sharing or deleting each other's
    // folders.
    const fs::path base = fs::temp_directory_path() / ("tarvo-static-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "ui" / "sub");
    std::ofstream(base / "ui" / "index.html") << "<p>";
    std::ofstream(base / "ui" / "sub" / "a.js") << "1";
    std::ofstream(base / "rahasia.txt") << "x";
    // keluar.txt links to a file outside ui, while dalam.js links to a file inside it.
    fs::create_symlink(base / "rahasia.txt", base / "ui" / "keluar.txt");
    fs::create_symlink(base / "ui" / "sub" / "a.js", base / "ui" / "dalam.js");
    // The root is canonical so resolved results compare equal to root-based paths even if the temp
    // directory is itself reached through a link.
    const fs::path root = fs::canonical(base / "ui");
    // "/" maps to index.html, percent escapes decode before lookup, and a link resolves to its
    // target when that target stays inside the root. The refused paths cover escaping after
    // decoding or through a link, a directory, a missing file, NUL, a malformed escape and a
    // leading "//".
    EXPECT_EQ(desktop_static_file(root, "/"), root / "index.html");
    EXPECT_EQ(desktop_static_file(root, "/sub/%61.js"), root / "sub" / "a.js");
    EXPECT_EQ(desktop_static_file(root, "/dalam.js"), root / "sub" / "a.js");
    for (std::string_view path : {"/../rahasia.txt", "/%2e%2e/rahasia.txt", "/keluar.txt", "/sub", "/tidak.html",
                                  "/%00", "/%zz", "//etc/passwd"})
        EXPECT_FALSE(desktop_static_file(root, path)) << path;
    fs::remove_all(base);
}

TEST(AppServer, TokenGoesBeforeTheHeadEndAndHeadersAreFound) {
    // The token meta is inserted before the head end, matched without regard to case. Without a
    // head end it is prepended, and the live script follows it when the flag is true.
    EXPECT_EQ(desktop_prepare_html("<html><HEAD></HEAD></html>", "ab", false),
              "<html><HEAD><meta name=\"tarvo-ipc-token\" content=\"ab\"></HEAD></html>");
    EXPECT_EQ(desktop_prepare_html("<p>", "ab", true),
              "<meta name=\"tarvo-ipc-token\" content=\"ab\"><script src=\"/__tarvo/live.js\"></script><p>");
    // Header names match without regard to case and values are trimmed. The request line is not a
    // header, so a name that spans it finds nothing.
    const std::string head = "GET / HTTP/1.1\r\nhost:  127.0.0.1:80 \r\nX-Tarvo-Token: t\r\n";
    EXPECT_EQ(desktop_header(head, "Host"), "127.0.0.1:80");
    EXPECT_EQ(desktop_header(head, "x-tarvo-token"), "t");
    EXPECT_FALSE(desktop_header(head, "Origin"));
    EXPECT_FALSE(desktop_header(head, "GET / HTTP/1.1\r\nHost"));
}

}  // namespace
}  // namespace tarvo::desktop
