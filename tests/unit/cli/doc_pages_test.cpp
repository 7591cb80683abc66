// The two documentation pages: the module page of `dok` (description from doc
// lines, cards per struct and function) and the searchable page of `doc` (one
// card per comment block); in both, source text reaches the page escaped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "cli/commands/doc_gen.hpp"
#include "cli/commands/doc_site.hpp"

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

// A failed extraction is recorded as a test failure, and an empty ModuleDoc is returned so that
// the caller's checks still run.
ModuleDoc extract(std::string_view source, std::string_view module = "utama.trv") {
    auto doc = extract_module_docs(source, module);
    EXPECT_TRUE(doc.is_ok());
    return doc.is_ok() ? doc.release_value() : ModuleDoc{};
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Each test gets its own fresh temporary folder; mkdtemp rewrites the XXXXXX in place, which is
// why it gets the string's writable buffer, and TearDown deletes everything inside.
class DocFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvo-doc-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The file is written in binary mode so that "\r\n" endings reach the extractor unchanged.
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    fs::path dir_;
};

using ModulePage = DocFolder;
using SitePage = DocFolder;

}  // namespace

// Without any /// or //! lines the description names the module. Otherwise every such line,
// indented or not and anywhere in the file, adds one line. A bare "///" adds an empty line (giving
// "\nb"), "//// empat\r" yields "empat", "//!!dua" keeps one "!", and plain "//" lines are
// skipped.
TEST(ModuleDocs, DescriptionComesFromDocLinesAnywhereInTheFile) {
    struct Case {
        const char* source;
        const char* description;
    };
    const Case cases[] = {
        {"misal a = 1\n", "Dokumentasi otomatis modul `utama.trv`"},
        {"/// Modul hitung\nmisal a = 1\n  //! versi 2\n", "Modul hitung\nversi 2"},
        {"///\n/// b\n", "\nb"},
        {"//// empat\r\n//!!dua\n// biasa\n//\n", "empat\n!dua"},
    };
    for (const Case& c : cases) EXPECT_EQ(extract(c.source).description, c.description) << c.source;
}

// Only top-level declarations count: "bagian" inside jarak and "tersembunyi" inside the jika block
// are not listed. Items without doc lines get a generated description naming the module.
TEST(ModuleDocs, ListsTopLevelFunctionsAndStructsOnly) {
    ModuleDoc doc = extract(
        "struktur Titik { x, y }\n"
        "fungsi jarak(a, b) { fungsi bagian() {} kembalikan 0 }\n"
        "jika benar { fungsi tersembunyi() {} }\n"
        "fungsi nol() {}\n");
    ASSERT_EQ(doc.structs.size(), 1u);
    EXPECT_EQ(doc.structs[0].fields, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(doc.structs[0].description, "Struktur data `Titik` pada modul utama.trv");
    ASSERT_EQ(doc.functions.size(), 2u);
    EXPECT_EQ(doc.functions[0].name, "jarak");
    EXPECT_EQ(doc.functions[0].params, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(doc.functions[0].description, "Fungsi publik `jarak` pada modul utama.trv");
    EXPECT_EQ(doc.functions[1].name, "nol");
}

// The parser's error comes back as is, with its own position and message.
TEST(ModuleDocs, SyntaxErrorIsReturnedUnchanged) {
    auto doc = extract_module_docs("misal = 1\n", "x.trv");
    ASSERT_FALSE(doc.is_ok());
    EXPECT_EQ(control_flow_display_fmt(doc.error()),
              "Galat Sintaks [baris 1, kolom 7]: Harapkan nama variabel setelah 'misal'/'tetap'");
}

// A section heading appears only when there is something to list, and structs come before
// functions; an empty struct renders with two spaces between its braces.
TEST(ModuleDocs, PageHasSectionsOnlyForWhatExists) {
    const std::string empty = render_docs_html(extract("misal a = 1\n"));
    EXPECT_FALSE(contains(empty, "<h2>"));
    EXPECT_TRUE(contains(empty, "    <p class=\"desc\">Dokumentasi otomatis modul `utama.trv`</p>\n"));
    EXPECT_TRUE(empty.ends_with("  </div>\n</body>\n</html>\n"));

    const std::string page = render_docs_html(extract("fungsi f() {}\nstruktur Kosong {}\n"));
    const size_t structs = page.find("    <h2>🏛️ Struktur Data (Structs)</h2>\n");
    const size_t functions = page.find("    <h2>⚡ Fungsi & Prosedur</h2>\n");
    ASSERT_NE(structs, std::string::npos);
    ASSERT_NE(functions, std::string::npos);
    EXPECT_LT(structs, functions);
    EXPECT_TRUE(contains(page, "      <div class=\"fn-sig\">struktur Kosong {  }</div>\n"));
    EXPECT_TRUE(contains(page, "      <div class=\"fn-sig\">fungsi f()</div>\n"));
}

// Both doc text and the module name in the title are entity-escaped, quotes and apostrophes
// included.
TEST(ModuleDocs, SourceTextIsEscaped) {
    const std::string page = render_docs_html(extract("/// <script>alert('x')</script> & \"kutip\"\n", "a<b>.trv"));
    EXPECT_FALSE(contains(page, "<script>"));
    EXPECT_TRUE(contains(page, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;kutip&quot;"));
    EXPECT_TRUE(contains(page, "<title>a&lt;b&gt;.trv - Dokumentasi API</title>"));
}

// The output folder two levels deep does not exist yet; generate_docs creates it, names the page
// after the source's stem and returns that path.
TEST_F(ModulePage, WritesStemNamedPageIntoTheFolder) {
    const fs::path source = write("hitung.trv", "fungsi f() {}\n");
    const fs::path out = dir_ / "a" / "b";
    auto written = generate_docs(source.string(), out.string());
    ASSERT_TRUE(written.is_ok());
    EXPECT_EQ(written.value(), (out / "hitung.html").string());
    EXPECT_TRUE(fs::exists(out / "hitung.html"));

    auto missing = generate_docs((dir_ / "tidak_ada.trv").string(), out.string());
    ASSERT_FALSE(missing.is_ok());
    // Only the prefix is checked, because the system's reason follows it.
    EXPECT_EQ(
        control_flow_display_fmt(missing.error()).rfind("Galat Runtime [baris 1, kolom 1]: Gagal membaca berkas: ", 0),
        0u);
}

// Three entries result: the first four /// lines joined into one text, an entry with empty text,
// and the last line with its "\r" dropped; plain "//" lines do not add an entry. Every entry gets
// the same kind, name and signature whatever code follows it.
TEST_F(SitePage, OneEntryPerCommentBlock) {
    DocSite site;
    ASSERT_TRUE(doc_extract_entries(site, write("lib.rs",
                                                "/// Satu\n"
                                                "   ///   dua  \n"
                                                "///\n"
                                                "/// tiga\n"
                                                "fn a() {}\n"
                                                "/** blok dengan kata */\n"
                                                "// biasa\n"
                                                "//\n"
                                                "/// akhir\r\n"))
                    .is_ok());
    ASSERT_EQ(site.entries.size(), 3u);
    EXPECT_EQ(site.entries[0].doc, "Satu dua  tiga");
    EXPECT_EQ(site.entries[1].doc, "");
    EXPECT_EQ(site.entries[2].doc, "akhir");
    for (const DocEntry& e : site.entries) {
        EXPECT_EQ(e.kind, "Function");
        EXPECT_EQ(e.name, "function_name");
        EXPECT_EQ(e.signatures, std::vector<std::string>{"function_name()"});
    }

    // A file that cannot be opened adds no entries to the site.
    DocSite none;
    auto missing = doc_extract_entries(none, dir_ / "tidak_ada.rs");
    ASSERT_FALSE(missing.is_ok());
    EXPECT_EQ(missing.error().rfind("Failed to open file: ", 0), 0u);
    EXPECT_TRUE(none.entries.empty());
}

TEST_F(SitePage, AFileLongerThanTheLimitIsRefusedUnread) {
    // A link to a device that never ends (a cloned folder can carry one) must
    // end in an error, not in a read that fills memory.
    const fs::path endless = dir_ / "lib.rs";
    fs::create_symlink("/dev/zero", endless);
    DocSite site;
    // The third argument is the byte limit; the device has no end, so only a limit check can stop
    // the read.
    auto refused = doc_extract_entries(site, endless, 1 << 20);
    ASSERT_FALSE(refused.is_ok());
    EXPECT_EQ(refused.error(), "Failed to read file: File too large");
    EXPECT_TRUE(site.entries.empty());

    // This text is 109 bytes: a limit of exactly its size is accepted, one byte less is refused,
    // and the refused call leaves the earlier entry count at 1.
    const std::string text = "/// satu\n" + std::string(100, 'x');
    EXPECT_TRUE(doc_extract_entries(site, write("pas.rs", text), text.size()).is_ok());
    EXPECT_EQ(site.entries.size(), 1u);
    EXPECT_FALSE(doc_extract_entries(site, write("lebih.rs", text), text.size() - 1).is_ok());
    EXPECT_EQ(site.entries.size(), 1u);
}

// With no entries the list holds only an empty line. An entry with no signatures still shows one
// built from its name plus "()", and its name, escaped, also goes into the data-name attribute.
TEST(SitePageHtml, CardsSitBetweenHeadAndTailEscaped) {
    const std::string empty = doc_page_html(DocSite{});
    EXPECT_TRUE(contains(empty, "<div id=\"doc-list\">\n\n        </div>"));
    EXPECT_TRUE(empty.ends_with("</html>"));

    DocSite site;
    site.entries.push_back(DocEntry{"Function", "n<a>", "a & <b>", {}});
    const std::string page = doc_page_html(site);
    EXPECT_TRUE(contains(page,
                         "<div id=\"doc-list\">\n"
                         "<div class=\"doc-card\" data-name=\"n&lt;a&gt;\">\n"
                         "                    <span class=\"badge\">Function</span>\n"
                         "                    <div class=\"item-name\">n&lt;a&gt;</div>\n"
                         "                    <div class=\"description\">a &amp; &lt;b&gt;</div>\n"
                         "                    <div class=\"signature\">n&lt;a&gt;()</div>\n"
                         "                </div>\n        </div>"));
}

// doc_generate_html creates every missing folder and writes exactly what doc_page_html returns to
// index.html.
TEST_F(SitePage, GeneratesIndexInANewDeepFolder) {
    const fs::path out = dir_ / "x" / "y" / "z";
    ASSERT_TRUE(doc_generate_html(DocSite{}, out).is_ok());
    std::ifstream in(out / "index.html", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, doc_page_html(DocSite{}));
}
