// The MCR page read by python3's html.parser, an independent reader of HTML:
// the studio's values escaped into text (no element or script from them), the
// title, the badge and monitor labels, the transition buttons and the faders.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../child_process.hpp"
#include "../../stdlib/builtin_call.hpp"
#include "web/broadcast/mcr_page.hpp"
#include "web/broadcast/studio_args.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

namespace {

// Reads the page on stdin and prints what it found, one fact a line.
constexpr const char* kReader = R"py(
import sys
from html.parser import HTMLParser

class Reader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.stack = []
        self.tags = []
        self.texts = {}
        self.buttons = []
        self.faders = []
        self.title = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append(tag)
        if tag == "button" and "onclick" in a:
            self.buttons.append(a["onclick"])
        if tag == "input" and a.get("type") == "range":
            self.faders.append((a.get("class"), a.get("min"), a.get("max"), a.get("value")))
        if tag not in ("meta", "input"):
            self.stack.append((tag, a))

    def handle_endtag(self, tag):
        if self.stack and self.stack[-1][0] == tag:
            self.stack.pop()

    def handle_data(self, data):
        if not self.stack:
            return
        tag, a = self.stack[-1]
        if tag == "title":
            self.title = data
        key = tag + "." + a.get("class", "")
        self.texts.setdefault(key, []).append(data)

page = sys.stdin.read()
r = Reader()
r.feed(page)
r.close()
print("title", r.title)
print("script", "script" in r.tags)
print("tags", " ".join(sorted(set(r.tags))))
print("badge", r.texts.get("span.badge-live"))
print("labels", r.texts.get("span.monitor-label"))
print("buttons", r.buttons)
print("faders", r.faders)
print("header", [t for t in r.texts.get("span.", []) if t.startswith("|")])
)py";

// The reader's report on `page`, or nothing when python3 is absent.
std::string read_with_python(const std::string& page) {
    // The directory name carries the process id, so separate test processes running at the same
    // time write to separate directories. It is removed again before returning.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tarvo_mcr_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "page.html";
    const std::filesystem::path script = dir / "reader.py";
    // Each temporary ofstream is destroyed at the end of its statement, which flushes and closes
    // the file before python3 starts.
    std::ofstream(file, std::ios::binary) << page;
    std::ofstream(script, std::ios::binary) << kReader;
    // The script reads the page from stdin, so the page file goes to the child as its input file
    // rather than as an argument.
    testing_support::ChildRun python =
        testing_support::run_child({"/usr/bin/python3", script.string()}, {.input_file = file.string()});
    // EXPECT rather than ASSERT: a failing exit still lets the directory be removed, and the
    // partial output is still returned for the comparison.
    EXPECT_EQ(python.status, 0);
    std::filesystem::remove_all(dir);
    return std::move(python.out);
}

}  // namespace

TEST(McrPage, PythonHtmlParserReadsTheStudioAsText) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 tidak terpasang";
    const std::string name = "Kontrol <Utama> & \"Final\"";
    // The later builtins get the returned studio value itself. The argument reader takes the id
    // from its "studio_id" entry, as BroadcastArguments.ReadingRules shows for a map.
    EvalResult made = call("web_studio_siaran_buat", {Value::text(name)});
    ASSERT_TRUE(made.is_ok());
    const Value studio = made.value();
    ASSERT_TRUE(call("web_studio_tambah_sumber", {studio, Value::text("A")}).is_ok());
    const Value layers = kamus({{"sumber", Value::list({Value::text("A")})}});
    ASSERT_TRUE(call("web_studio_adegan_buat", {studio, Value::text("wide"), layers}).is_ok());
    // This scene has no layers and is named like a script element, and its name must come out only
    // as text.
    ASSERT_TRUE(call("web_studio_adegan_buat", {studio, Value::text("<script>x</script>")}).is_ok());
    ASSERT_TRUE(call("web_studio_pilih_preview", {studio, Value::text("wide")}).is_ok());
    // The transition has to come before the second preview choice. It puts "wide" on program, and
    // the next line leaves the script-named scene on preview, so the badge and the two labels
    // below show different scenes.
    ASSERT_TRUE(call("web_studio_transisi_ke_program", {studio}).is_ok());
    ASSERT_TRUE(call("web_studio_pilih_preview", {studio, Value::text("<script>x</script>")}).is_ok());
    EvalResult page = call("web_studio_render_mcr_html", {studio});
    ASSERT_TRUE(page.is_ok());
    const std::string html(page.value().as_text());
    // rfind at position 0 can only match at the start, so this checks that the page begins with
    // the doctype.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_TRUE(html.ends_with("</html>"));

    const std::string report = read_with_python(html);
    // The parser reports unescaped text, so the title and the header equal the original name
    // exactly. "script False" shows that no script element came from the scene name.
    const std::string expected =
        "title TarvoWeb Live Broadcast Studio - Kontrol <Utama> & \"Final\"\n"
        "script False\n"
        "tags body button div h2 h3 head header html input label meta p span style title\n"
        "badge ['● ON AIR (PROGRAM: wide)']\n"
        "labels ['PREVIEW (STANDBY: <script>x</script>)', 'PROGRAM (LIVE ON AIR: wide)']\n"
        "buttons [\"transisi('CUT')\", \"transisi('CROSS_FADE')\"]\n"
        "faders [('fader-slider', '0', '100', '85'), ('fader-slider', '0', '100', '75')]\n"
        "header ['| Kontrol <Utama> & \"Final\"']\n";
    EXPECT_EQ(report, expected);
}

TEST(McrPage, EscapesTheFiveMarkupCharacters) {
    // Only the five markup characters change, and the non-ASCII ü passes through byte for byte.
    EXPECT_EQ(broadcast_markup_escape("a&b<c>d\"e'f ü"), "a&amp;b&lt;c&gt;d&quot;e&#39;f ü");
    // With every value empty, the fixed text around each insertion is still written intact.
    const std::string page = render_mcr_html("", "", "");
    EXPECT_NE(page.find("<title>TarvoWeb Live Broadcast Studio - </title>"), std::string::npos);
    EXPECT_NE(page.find("PREVIEW (STANDBY: )"), std::string::npos);
}
