// The deck and slide-language commands through the office bridge's router,
// and the slide-language deck carried into the deck record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/office_bridge/deck_assembly.hpp"
#include "desktop/office_bridge/frame.hpp"
#include "kripto/pure_crypto.hpp"
#include "office_bridge_fixture.hpp"

namespace tarvo::desktop {
namespace {

using testing_support::keys_of;

using office::ImpressDeck;
using office::SlideLayout;
using office::SlideTheme;

// Adds nothing to the shared fixture; it only names this suite.
class PresentationCommands : public testing_support::OfficeBridgeCommands {};

TEST_F(PresentationCommands, DeckCommands) {
    // An empty object and text that is not JSON both give a one-slide deck, but under different
    // default titles.
    EXPECT_EQ(call("deck.buat_presentasi", OJson::object()).dump(),
              R"({"sukses":true,"judul":"Presentasi Baru","total_slide":1})");
    EXPECT_EQ(bridge_->router.dispatch("deck.buat_presentasi", "bukan json").value(),
              R"({"sukses":true,"judul":"Presentasi Eksekutif","total_slide":1})");
    // A title that is not a string falls back to the default. Two slide entries give three slides,
    // one more than listed, matching the single slide an empty payload gets, and the "x" entry
    // still counts.
    const OJson slides = OJson::parse(R"({"judul":7,"slides":[{"title":3,"bullets":["a",2,"b"]},"x"]})");
    EXPECT_EQ(call("deck.buat_presentasi", slides).dump(), R"({"sukses":true,"judul":"Presentasi Baru","total_slide":3})");

    const OJson saved = call("deck.simpan_pptx", OJson::object());
    EXPECT_EQ(keys_of(saved),
              (std::vector<std::string>{"sukses", "nama_berkas", "total_slide", "ukuran_bytes", "sha256"}));
    EXPECT_EQ(saved["nama_berkas"], "Presentasi.pptx");
    EXPECT_EQ(saved["total_slide"], 1);
    // The saved file is checked only for a plausible size and a lowercase hex digest, not for its
    // exact bytes.
    EXPECT_GT(saved["ukuran_bytes"].get<uint64_t>(), 3000u);
    const std::string digest = saved["sha256"].get<std::string>();
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(call("deck.simpan_pptx", slides)["total_slide"], 3);
    EXPECT_TRUE(error("deck.simpan_pptx", "{").starts_with("Payload simpan pptx tidak valid: "));
}

TEST_F(PresentationCommands, ImpressErrors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"impress.compile_dsl", "Parameter 'code' atau 'file_path' harus disediakan"},
        {"impress.import_markdown", "Parameter 'markdown' harus disediakan"},
    };
    // A payload that names neither source is refused with a message that names what is missing.
    for (const auto& [name, message] : cases) EXPECT_EQ(error(name, "{}"), message);
    for (std::string_view name : {"impress.compile_dsl", "impress.import_markdown", "impress.export_dsl",
                                  "impress.render_slide_svg"})
        EXPECT_TRUE(error(name, "{x").starts_with("Payload tidak valid: ")) << name;
    // The default deck has no slide at index 1.
    EXPECT_EQ(error("impress.render_slide_svg", R"({"slide_index":1})"),
              "Gagal me-render SVG slide: Slide indeks 1 tidak ditemukan");
    EXPECT_TRUE(error("impress.compile_dsl", R"({"file_path":"/nonexistent/deck.trvdsl"})")
                    .starts_with("Gagal membaca berkas DSL Impress: "));
}

TEST_F(PresentationCommands, CompileAndExport) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "impress_compile";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "deck.txt").string();
    // Fields in the slide language are separated by commas, and each slide is a call-like block.
    std::ofstream(path) << "presentasi {\n    judul: \"Dari Berkas\",\n    slide_konten(\n        judul: \"S\",\n"
                           "        poin: [\"a\"]\n    )\n}\n";
    // Code that is not a string is ignored, so the file is read in its place.
    const OJson from_file = call("impress.compile_dsl", {{"code", 5}, {"file_path", path}});
    EXPECT_EQ(keys_of(from_file), (std::vector<std::string>{"sukses", "judul", "total_slide", "slides_json",
                                                            "pptx_bytes_len", "tarvo_dsl", "preview_svg"}));
    EXPECT_EQ(from_file["judul"], "Dari Berkas");
    EXPECT_EQ(from_file["total_slide"], 1);
    EXPECT_TRUE(from_file["slides_json"].is_object());
    EXPECT_GT(from_file["pptx_bytes_len"].get<uint64_t>(), 3000u);
    EXPECT_TRUE(from_file["preview_svg"].get<std::string>().starts_with("<svg "));

    // An empty code text is compiled (the reader's default deck); the file is not read.
    const OJson empty = call("impress.compile_dsl", {{"code", ""}, {"file_path", "/nonexistent"}});
    EXPECT_EQ(empty["judul"], "Presentasi Tarvo");
    EXPECT_EQ(empty["total_slide"], 1);

    // The compile reply's slide JSON handed back gives empty optional entries.
    const OJson exported = call("impress.export_dsl", {{"presentasi", from_file["slides_json"]}});
    EXPECT_EQ(exported["judul"], "Dari Berkas");
    EXPECT_NE(exported["tarvo_dsl"].get<std::string>().find(
                  "    slide_konten(\n        judul: \"S\",\n        subjudul: \"\",\n        poin: [\"a\"],\n"
                  "        catatan: \"\"\n    )\n"),
              std::string::npos);

    // With no slides given, the text has the header fields and a blank line, then the closing
    // brace.
    const std::string defaults =
        "presentasi {\n    judul: \"Presentasi_Tarvo\",\n    penulis: \"Tarvo Raverazad Presentation Engine\",\n"
        "    tema: \"theme-executive-navy\",\n    rasio: \"16:9\",\n\n}\n";
    EXPECT_EQ(call("impress.export_dsl", OJson::object()).dump(),
              OJson({{"sukses", true}, {"judul", "Presentasi_Tarvo"}, {"tarvo_dsl", defaults}}).dump());
    // When "presentasi" is present but not an object, the defaults are exported and the top-level
    // title goes unused.
    EXPECT_EQ(call("impress.export_dsl", {{"presentasi", "teks"}, {"title", "X"}})["tarvo_dsl"], defaults);

    // A top-level payload with no "presentasi" key is read directly. The author goes unused, and
    // the number 7 still becomes a slide.
    const OJson slides = OJson::parse(R"({"title":"E","author":"lain","slides":[
        {"layout":"Title","title":"a","bullets":["p",1]},
        {"layout":"kpi","title":"k","kpiCards":[{"label":"L","value":"1"}]},
        {"layout":"two-column","leftBullets":["x"],"rightTitle":"R"},
        7]})");
    // "Title" with a capital letter maps to a content slide, and non-string bullets are dropped. A
    // KPI card gets an empty subteks and positif benar by default. A missing title becomes "",
    // missing right bullets become [], and a non-object entry becomes an empty content slide.
    EXPECT_EQ(call("impress.export_dsl", slides)["tarvo_dsl"].get<std::string>(),
              "presentasi {\n    judul: \"E\",\n    penulis: \"Tarvo Raverazad Presentation Engine\",\n"
              "    tema: \"theme-executive-navy\",\n    rasio: \"16:9\",\n\n"
              "    slide_konten(\n        judul: \"a\",\n        poin: [\"p\"]\n    )\n\n"
              "    slide_kpi(\n        judul: \"k\",\n        kartu: [\n"
              "            { label: \"L\", nilai: \"1\", subteks: \"\", positif: benar }\n        ]\n    )\n\n"
              "    slide_dua_kolom(\n        judul: \"\",\n        kiri_poin: [\"x\"],\n        kanan_judul: \"R\",\n"
              "        kanan_poin: []\n    )\n\n"
              "    slide_konten(\n        judul: \"\",\n        poin: []\n    )\n\n}\n");
}

TEST_F(PresentationCommands, MarkdownAndSvg) {
    const OJson imported = call("impress.import_markdown", {{"markdown", "# Satu\n- a\n---\n# Dua\n"}, {"judul", "M"}});
    EXPECT_EQ(imported["judul"], "M");
    // The reported slide count matches the slides actually carried in slides_json.
    EXPECT_EQ(imported["total_slide"], imported["slides_json"]["slides"].size());
    EXPECT_GT(imported["pptx_bytes_len"].get<uint64_t>(), 3000u);

    // With no code or markdown, the built-in deck is rendered; its first slide shows the deck
    // title and a heading.
    const OJson first = call("impress.render_slide_svg", OJson::object());
    EXPECT_EQ(first["slide_index"], 0);
    const std::string svg = first["svg"].get<std::string>();
    EXPECT_NE(svg.find(">Presentasi_TarvoImpress</text>"), std::string::npos);
    EXPECT_NE(svg.find(">Peta Jalan Transformasi Sistem Komputasi Berdaulat</text>"), std::string::npos);
    EXPECT_EQ(call("impress.render_slide_svg", {{"slide_index", -1}})["slide_index"], 0);
    // Code takes precedence over markdown, and index 1 picks the second slide, "B".
    const OJson from_code = call("impress.render_slide_svg",
                                 {{"code", "presentasi {\n slide_konten(judul: \"A\")\n slide_konten(judul: \"B\")\n}"},
                                  {"markdown", "# X"},
                                  {"slide_index", 1}});
    EXPECT_NE(from_code["svg"].get<std::string>().find(">B</text>"), std::string::npos);
}

TEST(DeckAssembly, Mapping) {
    ImpressDeck deck{.title = "T", .author = "Penulis", .theme = "theme-raverazad-gold"};
    // A title slide without a subtitle maps to an empty subtitle rather than none.
    office::ImpressSlide title_without_subtitle = office::impress_title_slide_new("a", std::nullopt, "n");
    office::ImpressSlide capital_kpi = office::impress_kpi_slide_new("k", std::nullopt, {}, std::nullopt);
    // An upper-case "KPI" layout is not recognised, so the slide maps to title-and-content and
    // keeps its bullets.
    capital_kpi.layout = "KPI";
    capital_kpi.bullets = {"b"};
    office::ImpressSlide kpi = office::impress_kpi_slide_new("k", "sub", {{"L", "1", "s", false}}, std::nullopt);
    // A recognised KPI slide drops any bullets it carries.
    kpi.bullets = {"dropped"};
    deck.slides = {
        title_without_subtitle,
        capital_kpi,
        office::impress_two_column_slide_new("d", "sub", "LT", {"l"}, "RT", {"r"}, std::nullopt),
        kpi,
        office::impress_kpi_slide_new("k0", std::nullopt, {}, std::nullopt),
        office::impress_content_slide_new("c", "sub", {"x"}, std::nullopt),
    };
    // A hidden slide is still carried over, so the output keeps all six slides.
    deck.slides[5].hidden = true;
    const office::PptxPresentation out = impress_deck_from_dsl(deck);
    EXPECT_EQ(out.title, "T");
    EXPECT_EQ(out.author, "Penulis");
    EXPECT_EQ(out.theme, SlideTheme::RaverazadGold);
    ASSERT_EQ(out.slides.size(), 6u);
    struct Row {
        SlideLayout layout;
        std::optional<std::string> subtitle;
        std::vector<std::string> bullets;
        std::optional<std::vector<std::string>> right;
        std::optional<size_t> cards;
        std::optional<std::string> notes;
    };
    // Only the title slide keeps a subtitle and notes. The two-column slide splits its left and
    // right bullets, and KPI slides carry a card list, which is empty rather than absent when
    // there are no cards.
    const Row rows[] = {
        {SlideLayout::TitleSlide, "", {}, std::nullopt, std::nullopt, "n"},
        {SlideLayout::TitleAndContent, std::nullopt, {"b"}, std::nullopt, std::nullopt, std::nullopt},
        {SlideLayout::TwoColumns, std::nullopt, {"l"}, std::vector<std::string>{"r"}, std::nullopt, std::nullopt},
        {SlideLayout::KpiDashboard, std::nullopt, {}, std::nullopt, 1, std::nullopt},
        {SlideLayout::KpiDashboard, std::nullopt, {}, std::nullopt, 0, std::nullopt},
        {SlideLayout::TitleAndContent, std::nullopt, {"x"}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (size_t i = 0; i < out.slides.size(); ++i) {
        const office::PptxSlide& slide = out.slides[i];
        EXPECT_EQ(slide.layout, rows[i].layout) << i;
        EXPECT_EQ(slide.subtitle, rows[i].subtitle) << i;
        EXPECT_EQ(slide.bullets, rows[i].bullets) << i;
        EXPECT_EQ(slide.right_bullets, rows[i].right) << i;
        EXPECT_EQ(slide.kpi_metrics ? std::optional<size_t>(slide.kpi_metrics->size()) : std::nullopt, rows[i].cards)
            << i;
        EXPECT_EQ(slide.notes, rows[i].notes) << i;
    }
    // The card's label, value, subtext and flag are copied field for field.
    EXPECT_EQ((*out.slides[3].kpi_metrics)[0], (office::MetricKpiCard{"L", "1", "s", false}));

    // Theme names match only in exact lower case; any other case, or an empty name, falls back to
    // ExecutiveNavy.
    for (const auto& [name, theme] : std::vector<std::pair<std::string, SlideTheme>>{
             {"theme-dark-modern", SlideTheme::DarkModern},
             {"theme-emerald-fintech", SlideTheme::EmeraldFintech},
             {"theme-executive-navy", SlideTheme::ExecutiveNavy},
             {"Theme-Dark-Modern", SlideTheme::ExecutiveNavy},
             {"", SlideTheme::ExecutiveNavy}}) {
        const office::PptxPresentation empty = impress_deck_from_dsl(ImpressDeck{.title = "E", .theme = name});
        EXPECT_EQ(empty.theme, theme) << name;
        EXPECT_TRUE(empty.slides.empty());
    }
}

}  // namespace
}  // namespace tarvo::desktop
