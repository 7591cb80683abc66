// Checks by outside tools: python's HMAC and Base64 recompute a page's token and
// state, node accepts the live client script and runs it against a stand-in
// page and socket.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../child_process.hpp"
#include "web/reactive/live.hpp"
#include "web/reactive/live_client.hpp"
#include "web/reactive/render.hpp"

using namespace tarvo;
using testing_support::run_child;

namespace fs = std::filesystem;

namespace {

// Gives each test its own directory under the system temp directory and removes it, with
// everything in it, at scope exit. If mkdtemp fails, path stays empty and the destructor deletes
// nothing.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern sits in a
        // mutable std::string passed through data().
        std::string pattern = (fs::temp_directory_path() / "tarvo-reaktif-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        // Removal errors go into the error_code and are dropped, so the destructor never throws.
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    // Binary mode keeps the text byte for byte. The temporary ofstream is flushed and closed at
    // the end of the statement, before the path is returned, so a child process started next reads
    // the whole file.
    fs::path write(const std::string& name, std::string_view text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return path / name;
    }
};

// Probes for a tool by running it; any nonzero exit status counts as not installed.
bool tool_runs(const std::vector<std::string>& argv) { return run_child(argv).status == 0; }

// The text between `open` and the next `close` in `text`.
std::string between(const std::string& text, std::string_view open, std::string_view close) {
    const size_t start = text.find(open);
    if (start == std::string::npos) return {};
    const size_t end = text.find(close, start + open.size());
    return end == std::string::npos ? std::string() : text.substr(start + open.size(), end - start - open.size());
}

// A page with a server-rendered component, a socket stand-in that writes every
// frame into #sent and answers the event frame with the server's real reply,
// and the script; then a click before the socket opens, an input, a form
// submission and a dropped connection.
constexpr std::string_view kBrowserPage = R"HTML(<!doctype html>
<html><body>
@COMPONENT@
<pre id="sent"></pre><p id="sockets"></p><p id="url"></p>
<script>
class StandInSocket {
  constructor(url) {
    this.url = url;
    this.readyState = 0;
    StandInSocket.all.push(this);
    document.getElementById("sockets").textContent = String(StandInSocket.all.length);
    document.getElementById("url").textContent = url;
    setTimeout(() => { this.readyState = 1; this.onopen(); }, 10);
  }
  send(text) {
    document.getElementById("sent").textContent += text + "\n";
    const message = JSON.parse(text);
    if (message.tipe === "event" && message.event === "tambah") this.onmessage({ data: @REPLY@ });
  }
}
StandInSocket.OPEN = 1;
StandInSocket.all = [];
window.WebSocket = StandInSocket;
</script>
<script src="live.js"></script>
<script>
// The script starts on DOMContentLoaded; this click comes after it and before
// the socket opens.
document.addEventListener("DOMContentLoaded", () => document.getElementById("tambah").click());
setTimeout(() => {
  const name = document.getElementById("nama");
  name.value = "Budi";
  name.dispatchEvent(new Event("input", { bubbles: true }));
  document.getElementById("formulir").requestSubmit();
  const socket = StandInSocket.all[0];
  socket.readyState = 3;
  socket.onclose();
}, 100);
</script>
</body></html>
)HTML";

// The page's stand-ins: elements with attributes and parents, a document with
// listeners, a socket that records what is sent, timers that run on demand.
constexpr std::string_view kHarness = R"JS(
const assert = require("assert");
const fs = require("fs");
const vm = require("vm");
const source = fs.readFileSync(process.argv[2], "utf8");

class Element {
  constructor(attrs, parent) { this.attrs = attrs; this.parentElement = parent || null; this.innerHTML = ""; this.textContent = ""; }
  getAttribute(name) { return name in this.attrs ? this.attrs[name] : null; }
  matches(sel) {
    if (sel.startsWith(".")) return (this.attrs["class"] || "").split(" ").includes(sel.slice(1));
    if (sel.startsWith("#")) return this.attrs.id === sel.slice(1);
    const m = sel.match(/^\[(.+)\]$/);
    return m !== null && m[1] in this.attrs;
  }
  closest(sel) { for (let e = this; e; e = e.parentElement) if (e.matches(sel)) return e; return null; }
}

function page(protocol) {
  const all = [];
  const add = (attrs, parent, extra) => { const e = Object.assign(new Element(attrs, parent), extra || {}); all.push(e); return e; };
  const listeners = {};
  const logs = [];
  const timers = [];
  const sockets = [];
  const sent = [];
  class WebSocket {
    constructor(url) { this.url = url; this.readyState = 0; sockets.push(this); }
    send(text) { assert.strictEqual(this.readyState, 1); sent.push(JSON.parse(text)); }
  }
  WebSocket.OPEN = 1;
  class FormData {
    constructor(form) { this.fields = form.fields; }
    forEach(fn) { this.fields.forEach(([k, v]) => fn(v, k)); }
  }
  const document = {
    readyState: "complete",
    addEventListener(type, fn) { (listeners[type] = listeners[type] || []).push(fn); },
    querySelectorAll(sel) { return all.filter((e) => e.matches(sel)); },
    querySelector(sel) { return all.find((e) => e.matches(sel)) || null; },
  };
  const log = (kind) => (...args) => logs.push([kind, args.map(String).join(" ")]);
  const context = vm.createContext({
    window: { location: { protocol, host: "127.0.0.1:8080" } },
    document, WebSocket, FormData, Element, JSON, Object, Array, String,
    console: { log: log("log"), warn: log("warn"), error: log("error") },
    setTimeout: (fn, ms) => timers.push({ fn, ms }),
  });
  const fire = (type, target) => {
    const event = { target, prevented: false, preventDefault() { this.prevented = true; } };
    (listeners[type] || []).forEach((fn) => fn(event));
    return event;
  };
  return { add, context, fire, logs, timers, sockets, sent, run: () => vm.runInContext(source, context) };
}

const p = page("http:");
const c1 = p.add({ "class": "tarvo-reactive-component", id: "c1", "data-tarvo-cid": "c1", "data-tarvo-token": "t1" });
const plus = p.add({ "w-click": "tambah", "w-params": "{\"step\":2}" }, c1);
const plusLabel = p.add({}, plus);
const minus = p.add({ "w-click": "kurang", "w-params": "bukan json" }, c1);
const box = p.add({ "w-model": "aktif" }, c1, { type: "checkbox", checked: true });
const field = p.add({ "w-model": "nama" }, c1, { type: "text", value: "Budi" });
const form = p.add({ "w-submit": "kirim" }, c1, { fields: [["a", "1"], ["a", "2"], ["b", "x"]] });
const c2 = p.add({ "class": "tarvo-reactive-component", id: "c2", "data-tarvo-cid": "c2" });
p.add({ "class": "tarvo-reactive-component" });
const out = p.add({ id: "out" }, c2);
const orphan = p.add({ "w-click": "tambah" });
const plainForm = p.add({}, c1, { fields: [] });

p.run();
p.run();  // a page that includes the script twice runs it once
assert.strictEqual(p.sockets.length, 1);
const s = p.sockets[0];
assert.strictEqual(s.url, "ws://127.0.0.1:8080/_tarvo/live");
assert.strictEqual(p.context.window.__tarvo_live_instance.constructor.name, "TarvoLiveSocket");

// Before the socket opens, events wait; on open the mounts go out first.
p.fire("click", plusLabel);
p.fire("click", orphan);
assert.deepStrictEqual(p.sent, []);
s.readyState = 1;
s.onopen();
assert.deepStrictEqual(p.sent, [
  { tipe: "mount", cid: "c1", token: "t1" },
  { tipe: "mount", cid: "c2", token: null },
  { tipe: "event", cid: "c1", event: "tambah", params: { step: 2 } },
]);
p.sent.length = 0;

p.fire("click", minus);
p.fire("input", box);
p.fire("input", field);
const submitted = p.fire("submit", form);
const plain = p.fire("submit", plainForm);
p.context.window.__tarvo_live_time_travel("c1", 3);
assert.deepStrictEqual(p.sent, [
  { tipe: "event", cid: "c1", event: "kurang", params: {} },
  { tipe: "input", cid: "c1", model: "aktif", value: true },
  { tipe: "input", cid: "c1", model: "nama", value: "Budi" },
  { tipe: "event", cid: "c1", event: "kirim", params: { a: "2", b: "x" } },
  { tipe: "time_travel", cid: "c1", params: { target_version: 3 } },
]);
assert.strictEqual(submitted.prevented, true);
assert.strictEqual(plain.prevented, false);

// Patches: diffs in order, the whole html without diffs, unknown ids ignored.
const frame = (m) => s.onmessage({ data: JSON.stringify(m) });
frame({ tipe: "patch", cid: "c1", version: 2, diffs: [{ selector: "#c1", op: "replace_html", value: "<b>1</b>" }], html: "x" });
frame({ tipe: "patch", cid: "c2", version: 2, diffs: [{ selector: "#out", op: "append_text", value: "Ha" }, { selector: "#out", op: "append_text", value: "lo" }, { selector: "#none", op: "replace_html", value: "?" }] });
assert.strictEqual(c1.innerHTML, "<b>1</b>");
assert.strictEqual(out.textContent, "Halo");
frame({ tipe: "patch", cid: "c2", version: 3, diffs: [{ selector: "#out", op: "replace_text", value: "Baru" }] });
assert.strictEqual(out.textContent, "Baru");
frame({ tipe: "patch", cid: "c2", version: 4, diffs: [], html: "<i>semua</i>" });
assert.strictEqual(c2.innerHTML, "<i>semua</i>");
frame({ tipe: "patch", cid: "c2", version: 5 });
frame({ tipe: "patch", cid: "tidak-ada", version: 1, html: "<p>" });
frame({ tipe: "mounted", cid: "c1", version: 2, state: {} });
assert.strictEqual(c2.innerHTML, "<i>semua</i>");
frame({ tipe: "error", cid: "c1", version: 2, error: "Token hidrasi tidak valid (Anti-Tampering)" });
s.onmessage({ data: "{rusak" });
const errors = p.logs.filter(([kind]) => kind === "error").map(([, text]) => text);
assert.strictEqual(errors[0], "\u274c [TarvoWeb LiveView Error]: Token hidrasi tidak valid (Anti-Tampering)");
assert.ok(errors[1].startsWith("\u274c Gagal mengurai frame WebSocket:"));

// A close reconnects after 1.5 s and mounts every component again.
p.sent.length = 0;
s.readyState = 3;
s.onclose();
assert.ok(p.logs.some(([kind, text]) => kind === "warn" && text.includes("Mencoba reconnect dalam 1.5 detik")));
assert.strictEqual(p.timers.length, 1);
assert.strictEqual(p.timers[0].ms, 1500);
p.timers[0].fn();
assert.strictEqual(p.sockets.length, 2);
p.sockets[1].readyState = 1;
p.sockets[1].onopen();
assert.deepStrictEqual(p.sent.map((m) => m.tipe + ":" + m.cid), ["mount:c1", "mount:c2"]);

const secure = page("https:");
secure.run();
assert.strictEqual(secure.sockets[0].url, "wss://127.0.0.1:8080/_tarvo/live");
console.log("OK");
)JS";

}  // namespace

// The substring checks run before the node probe, so they hold even where node is missing. They
// cover the socket path, the attributes the harness and browser page use, and the two window
// globals.
TEST(LiveClientScript, NodeAcceptsItAndItNamesTheProtocol) {
    for (std::string_view name : {"/_tarvo/live", "w-click", "w-params", "w-model", "w-submit",
                                  "window.__tarvo_live_time_travel", "window.__tarvo_live_initialized"})
        EXPECT_NE(kLiveClientScript.find(name), std::string_view::npos) << name;
    if (!tool_runs({"node", "--version"})) GTEST_SKIP() << "node is not installed";
    ScratchDir dir;
    const fs::path script = dir.write("live.js", kLiveClientScript);
    // node --check only parses the file; merging stderr puts any syntax error into the failure
    // message.
    auto check = run_child({"node", "--check", script.string()}, {.merge_stderr = true});
    EXPECT_EQ(check.status, 0) << check.out;
}

// The harness takes the script path from process.argv[2], runs the script in a vm context against
// its own document, socket and timers, asserts the frames and DOM changes, and prints OK. The
// script's console calls land in the harness's log array, so the exact "OK\n" also means nothing
// else was printed.
TEST(LiveClientScript, DrivesAStandInPageAndSocket) {
    if (!tool_runs({"node", "--version"})) GTEST_SKIP() << "node is not installed";
    ScratchDir dir;
    const fs::path script = dir.write("live.js", kLiveClientScript);
    const fs::path harness = dir.write("harness.js", kHarness);
    auto run = run_child({"node", harness.string(), script.string()}, {.merge_stderr = true});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "OK\n");
}

TEST(HydrationToken, PythonRecomputesTheTokenAndTheStateAttribute) {
    // /proc/self/exe resolves to the test binary, so the tarvo executable is looked for in the
    // same directory; the test is skipped where it is absent.
    const fs::path tarvo = fs::read_symlink("/proc/self/exe").parent_path() / "tarvo";
    if (!fs::exists(tarvo)) GTEST_SKIP() << "no tarvo executable beside the tests";
    if (!tool_runs({"/usr/bin/python3", "-c", "import hmac"})) GTEST_SKIP() << "python3 is not installed";
    ScratchDir dir;
    // The program creates a component with hitung 3, renders it on the server and prints four
    // lines: the cid, the mount token, and the data-tarvo-token and data-tarvo-state values cut
    // out of the html.
    const fs::path program = dir.write("token.trv", R"(
misal k = web_komponen_reaktif_buat("Penghitung", {"hitung": 3}, "<b>{{hitung}}</b>")
misal html = web_komponen_render_ssr(k)["html_ssr"]
cetak(k["cid"])
cetak(k["mount_token"])
cetak(html.split("data-tarvo-token=\"")[1].split("\"")[0])
cetak(html.split("data-tarvo-state=\"")[1].split("\"")[0])
)");
    const std::string key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    // env sets the hydration key for the child only, and python receives the same key, so both
    // sides sign with the same bytes.
    auto run = run_child({"env", "TARVO_KUNCI_HIDRASI=" + key, tarvo.string(), program.string()});
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    std::string cid, token, page_token, state;
    std::getline(lines, cid);
    std::getline(lines, token);
    std::getline(lines, page_token);
    std::getline(lines, state);
    // The token written into the page is the one from creation.
    EXPECT_EQ(page_token, token);

    // Recomputes HMAC-SHA256 over the cid, a colon and the state text with the hex-decoded key and
    // compares hex digests, then strictly decodes the state attribute as Base64. Both expect
    // hitung written as 3.0, so the signed and embedded text stores 3 as a double.
    const char* check = R"PY(
import base64, hashlib, hmac, json, sys
key, cid, token, state = sys.argv[1:]
mac = hmac.new(bytes.fromhex(key), (cid + ":" + '{"hitung":3.0}').encode(), hashlib.sha256).hexdigest()
assert mac == token, (mac, token)
text = base64.b64decode(state, validate=True).decode()
assert text == '{"hitung":3.0}', text
assert json.loads(text) == {"hitung": 3.0}
print("OK")
)PY";
    // With -c, sys.argv[0] is "-c", so argv[1:] holds key, cid, token and state in that order.
    auto verified = run_child({"/usr/bin/python3", "-c", check, key, cid, token, state}, {.merge_stderr = true});
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_EQ(verified.out, "OK\n");
}

// Runs the live script in headless Chromium on a page holding the server-rendered component, then
// checks both the DOM it leaves and the frames it sent.
TEST(LiveClientScript, KeepsAServerRenderedComponentLiveInABrowser) {
    std::string chromium;
    for (const char* name : {"chromium", "chromium-browser"})
        if (tool_runs({name, "--version"})) chromium = name;
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";

    ComponentHandle k = reactive_component_new(
        "Penghitung", JsonValue{{"hitung", 3}},
        "<b id=\"nilai\">{{hitung}}</b><button id=\"tambah\" w-click=\"tambah\" w-params='{\"step\":5}'>+</button>"
        "<input id=\"nama\" w-model=\"nama\"><form id=\"formulir\" w-submit=\"kirim\">"
        "<input name=\"a\" value=\"1\"><input name=\"a\" value=\"2\"></form>");
    reactive_install_counter_handlers(*k);
    reactive_register_component(k);
    const std::string component = reactive_render_ssr(*k).html;
    // The frame the button's click should produce, with the w-params step 5; the server's real
    // reply to it is built into the page.
    const std::string event = R"({"tipe":"event","cid":")" + k->cid + R"(","event":"tambah","params":{"step":5}})";
    // dump turns the reply into a quoted JSON string literal in the page, so onmessage gets text
    // in data, just as from a socket.
    std::string reply = JsonValue(reactive_handle_client_message(*k, event)).dump();
    // Turning every "</" into "<\/" keeps a "</b>" inside the reply from ending the inline script;
    // the search resumes at the replacement, whose "<\" no longer matches.
    for (size_t at = reply.find("</"); at != std::string::npos; at = reply.find("</", at)) reply.replace(at, 2, "<\\/");

    std::string page(kBrowserPage);
    // 11 and 7 are the lengths of "@COMPONENT@" and "@REPLY@", so each replace swaps exactly its
    // marker.
    page.replace(page.find("@COMPONENT@"), 11, component);
    page.replace(page.find("@REPLY@"), 7, reply);
    ScratchDir dir;
    dir.write("live.js", kLiveClientScript);
    const fs::path html = dir.write("halaman.html", page);
    // A profile directory inside the scratch directory keeps runs apart. The virtual-time budget
    // of 5000 ms lets the 10 ms open, the 100 ms actions and the 1.5 s reconnect all fire before
    // --dump-dom prints the page.
    auto run = run_child({chromium, "--headless", "--no-sandbox", "--disable-gpu",
                          "--user-data-dir=" + (dir.path / "profil").string(), "--virtual-time-budget=5000",
                          "--dump-dom", "file://" + html.string()});
    ASSERT_EQ(run.status, 0) << run.out;

    // The patch reached the page and the wrapper kept its identity.
    const std::string wrapper = between(run.out, "<div id=\"" + k->cid + "\"", "<pre id=\"sent\">");
    EXPECT_NE(wrapper.find("<b id=\"nilai\">8.0</b>"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("data-tarvo-token=\"" + k->mount_token + "\""), std::string::npos);
    EXPECT_EQ(between(run.out, "<p id=\"url\">", "</p>"), "ws:///_tarvo/live");
    EXPECT_EQ(between(run.out, "<p id=\"sockets\">", "</p>"), "2");  // reconnected after the close

    std::vector<std::string> frames;
    std::istringstream sent(between(run.out, "<pre id=\"sent\">", "</pre>"));
    // StandInSocket.send appends one frame per line to #sent; the empty line after the final
    // newline is skipped.
    for (std::string line; std::getline(sent, line);)
        if (!line.empty()) frames.push_back(line);
    const std::string mount = R"({"tipe":"mount","cid":")" + k->cid + R"(","token":")" + k->mount_token + R"("})";
    // The click made before the socket opened goes out after the mount. The form sends a only
    // once, with its last value "2". The reconnect mounts again with the same creation token.
    const std::vector<std::string> expected = {
        mount,
        event,
        R"({"tipe":"input","cid":")" + k->cid + R"(","model":"nama","value":"Budi"})",
        R"({"tipe":"event","cid":")" + k->cid + R"(","event":"kirim","params":{"a":"2"}})",
        mount,
    };
    EXPECT_EQ(frames, expected);

    // What the browser sent is what the server accepts: the page's token still
    // mounts after the change, the input patches.
    EXPECT_NE(reactive_handle_client_message(*k, frames[0]).find(R"("tipe":"mounted")"), std::string::npos);
    EXPECT_NE(reactive_handle_client_message(*k, frames[2]).find(R"("state":{"hitung":8.0,"nama":"Budi"})"),
              std::string::npos);
}
