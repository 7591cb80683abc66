// The slide language: frame and header, slide forms and their keys, lists
// and cards, and the Markdown deck import.
#include <gtest/gtest.h>

#include "office/impress_dsl/impress_views.hpp"

using namespace tarvo::office;

namespace {

using Texts = std::vector<std::string>;

// Feeds one input with text before the presentasi frame, two judul lines in the header, an
// unquoted value, escaped quotes, a form that never closes and text after the frame, then checks
// which parts reach the deck.
TEST(ImpressDsl, FrameHeaderAndForms) {
    const ImpressDeck deck = impress_parse_dsl(
        "sebelum slide_judul( judul: \"hilang\" )\npresentasi {\n judul: \"A\"\n judul: \"B\"\n tema: \"Ungu\"\n"
        " slide_konten(\n  judul: tanpa kutip\n  judul: \"kedua\"\n  poin: [\"x (y\", \"\", \"z\\\"q\"]\n)\n"
        " slide_judul(judul: \"Dua \\\"kata\\\"\", subjudul: \"s\")\n slide_judul(\n  judul: \"tutup\"\n"
        "}\nsesudah slide_kpi()");
    // When a header key repeats, the later line wins, so "B" replaces "A".
    EXPECT_EQ(deck.title, "B");
    // The tema value is stored in lower case, so "Ungu" becomes "ungu".
    EXPECT_EQ(deck.theme, "ungu");
    ASSERT_EQ(deck.slides.size(), 2U);  // the unclosed form and the text after the frame are dropped
    const ImpressSlide& content = deck.slides[0];
    EXPECT_EQ(content.title, "Judul Konten");  // the first key line decides, quoted or not
    // Inside quotes an opening parenthesis stays text, an empty string stays as an empty bullet,
    // and the escaped quote in z\"q is unescaped to a plain quote.
    EXPECT_EQ(content.bullets, (Texts{"x (y", "", "z\"q"}));
    // Escaped quotes in a title are unescaped too, giving Dua "kata".
    EXPECT_EQ(deck.slides[1].title, "Dua \"kata\"");
    EXPECT_FALSE(deck.slides[1].subtitle);  // one key a line

    // Without a presentasi frame, header keys and slide forms are still read at the top level, and
    // a kpi form with no keys gets layout "kpi" and its default title.
    const ImpressDeck bare = impress_parse_dsl("judul: \"Tanpa bingkai\"\nslide_kpi()");
    EXPECT_EQ(bare.title, "Tanpa bingkai");
    EXPECT_EQ(bare.slides.at(0).layout, "kpi");
    EXPECT_EQ(bare.slides.at(0).title, "Dashboard Metrik");

    // The slide_judul( text inside the quoted judul value is taken as a slide form, so the deck
    // keeps its default title and a title slide with its default title appears.
    const ImpressDeck opener_in_header = impress_parse_dsl("presentasi {\n judul: \"Rapat slide_judul() x\"\n}");
    EXPECT_EQ(opener_in_header.title, "Presentasi Tarvo");
    EXPECT_EQ(opener_in_header.slides.at(0).title, "Judul Slide");
}

// List values can span lines, a closing bracket inside quotes is text, and lists or strings that
// never close give fewer items.
TEST(ImpressDsl, ListsAndCards) {
    const ImpressDeck deck = impress_parse_dsl(
        "slide_dua_kolom(\n kiri_poin: [\"a\",\n  \"b]c\"]\n kanan_poin: [\"tanpa tutup\"\n)\n"
        "slide_kpi(\n kartu: [ { nilai: \"hilang\" } ]\n)\n"
        "slide_konten(\n poin: [\"x\", \"terbuka]\n catatan: \"\n)\n");
    ASSERT_EQ(deck.slides.size(), 3U);
    EXPECT_EQ(deck.slides[0].left_bullets, (Texts{"a", "b]c"}));
    // kanan_poin never closes before ")", so no right bullets are kept.
    EXPECT_TRUE(deck.slides[0].right_bullets.empty());
    // A card that gives only nilai is not kept, so the kpi slide has no cards.
    EXPECT_TRUE(deck.slides[1].kpi_cards.empty());
    // The second string is not closed on its line, so only the complete "x" is kept.
    EXPECT_EQ(deck.slides[2].bullets, (Texts{"x"}));
}

// Parses the layout the writer produces, with trailing commas, blank lines and benar/salah
// booleans, and expects the same deck that the slide constructors build.
TEST(ImpressDsl, CanonicalTextReadsBackToTheSameDeck) {
    ImpressDeck expected{.title = "Deck \"Q\"", .author = "Ani", .theme = "theme-dark-modern", .aspect_ratio = "4:3"};
    expected.slides = {
        impress_title_slide_new("Buka", "Sub (pagi)", "n1"),
        impress_content_slide_new("Isi", std::nullopt, {"a", "b \"c\""}, "n2"),
        impress_two_column_slide_new("Banding", std::nullopt, "K", {"x"}, std::nullopt, {}, std::nullopt),
        impress_kpi_slide_new("Angka", "S", {{"Laba", "10", "naik", true}, {"Biaya", "3", "", false}}, std::nullopt),
    };
    const ImpressDeck deck = impress_parse_dsl(
        "presentasi {\n"
        "    judul: \"Deck \\\"Q\\\"\",\n"
        "    penulis: \"Ani\",\n"
        "    tema: \"theme-dark-modern\",\n"
        "    rasio: \"4:3\",\n"
        "\n"
        "    slide_judul(\n"
        "        judul: \"Buka\",\n"
        "        subjudul: \"Sub (pagi)\",\n"
        "        catatan: \"n1\"\n"
        "    )\n"
        "\n"
        "    slide_konten(\n"
        "        judul: \"Isi\",\n"
        "        poin: [\"a\", \"b \\\"c\\\"\"],\n"
        "        catatan: \"n2\"\n"
        "    )\n"
        "\n"
        "    slide_dua_kolom(\n"
        "        judul: \"Banding\",\n"
        "        kiri_judul: \"K\",\n"
        "        kiri_poin: [\"x\"],\n"
        "        kanan_poin: []\n"
        "    )\n"
        "\n"
        "    slide_kpi(\n"
        "        judul: \"Angka\",\n"
        "        subjudul: \"S\",\n"
        "        kartu: [\n"
        "            { label: \"Laba\", nilai: \"10\", subteks: \"naik\", positif: benar },\n"
        "            { label: \"Biaya\", nilai: \"3\", subteks: \"\", positif: salah }\n"
        "        ]\n"
        "    )\n"
        "\n"
        "}\n");
    EXPECT_EQ(impress_deck_to_json_value(deck), impress_deck_to_json_value(expected));
}

// impress_deck_new fills in the author and one opening slide with a default subtitle and notes.
TEST(ImpressDsl, ConstructorsAndDeckNew) {
    const ImpressDeck deck = impress_deck_new("Rapat");
    EXPECT_EQ(deck.author, "Tarvo Raverazad Presentation Engine");
    ASSERT_EQ(deck.slides.size(), 1U);
    EXPECT_EQ(deck.slides[0].subtitle, "Peta Jalan Transformasi Sistem Komputasi Berdaulat");
    EXPECT_EQ(deck.slides[0].notes, "Slide pembuka eksekutif.");

    // In the JSON form, an absent subtitle or column title becomes "", unused lists stay [],
    // hidden is false and customBg is null, and the keys keep the order shown.
    const auto json = impress_slide_to_json_value(
        impress_two_column_slide_new("t", std::nullopt, "L", {"a"}, std::nullopt, {}, "n"));
    EXPECT_EQ(json.dump(), "{\"layout\":\"two-column\",\"title\":\"t\",\"subtitle\":\"\",\"bullets\":[],"
                           "\"leftTitle\":\"L\",\"leftBullets\":[\"a\"],\"rightTitle\":\"\",\"rightBullets\":[],"
                           "\"kpiCards\":[],\"notes\":\"n\",\"hidden\":false,\"customBg\":null}");
    // A default-constructed deck still gives a "slides" array, empty.
    ImpressDeck none;
    EXPECT_EQ(impress_deck_to_json_value(none)["slides"].dump(), "[]");
}

// The Markdown import splits sections on lines of hyphens and turns each section into one slide.
TEST(ImpressMarkdown, Sections) {
    // The second argument becomes the deck title.
    const ImpressDeck deck = impress_import_markdown(
        "---\n# Awal\n\nTeks sub\n  - menjorok\n---\n#    \n- a\n---- ekor\n<!-- notes: satu\ndua -->\n"
        "> Note: tiga\n",
        "Judul");
    EXPECT_EQ(deck.title, "Judul");
    // The leading "---" makes no empty slide, so three sections give three slides.
    ASSERT_EQ(deck.slides.size(), 3U);
    const ImpressSlide& first = deck.slides[0];
    // A heading followed by a plain text line gives a title slide, with that line as its subtitle.
    EXPECT_EQ(first.layout, "title");
    EXPECT_EQ(first.title, "Awal");
    EXPECT_EQ(first.subtitle, "Teks sub");  // the blank line after the heading is no subtitle
    const ImpressSlide& second = deck.slides[1];
    EXPECT_EQ(second.layout, "content");
    // The heading "#    " holds only spaces, so the slide is named from its position, and the "-
    // a" line makes it a content slide.
    EXPECT_EQ(second.title, "Slide 2");
    EXPECT_EQ(second.bullets, (Texts{"a"}));
    // The notes comment comes after "----", so it belongs to the third section, not this one.
    EXPECT_FALSE(second.notes);
    // The fourth hyphen of "----" starts the next section's first line.
    EXPECT_EQ(deck.slides[2].title, "Slide 3");
    EXPECT_EQ(deck.slides[2].bullets, (Texts{"ekor"}));
    // Only the first line of the notes comment is kept ("dua" is dropped), and the "> Note:" line
    // adds "tiga" after a newline.
    EXPECT_EQ(deck.slides[2].notes, "satu\ntiga");
}

}  // namespace
