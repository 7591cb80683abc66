// The slide language writer: the head, each slide form's entries and their
// order, quoting, and text that the reader takes back to the same deck.
#include <gtest/gtest.h>

#include "office/impress_dsl/impress_views.hpp"
#include "office/impress_dsl/impress_writer.hpp"

namespace tarvo::office {
namespace {

// The head the writer emits when a deck sets only title and author, which shows the default theme
// "theme-executive-navy" and ratio "16:9".
constexpr std::string_view kHead =
    "presentasi {\n    judul: \"D\",\n    penulis: \"A\",\n    tema: \"theme-executive-navy\",\n"
    "    rasio: \"16:9\",\n\n";

// Writes a one-slide deck, checks its fixed head and closing, and returns only the slide block.
// The substr drops the head and the last three characters "\n}\n".
std::string one_slide(ImpressSlide slide) {
    ImpressDeck deck{.title = "D", .author = "A"};
    deck.slides.push_back(std::move(slide));
    const std::string text = deck_to_slide_dsl(deck);
    EXPECT_TRUE(text.starts_with(kHead));
    EXPECT_TRUE(text.ends_with("    )\n\n}\n"));
    return text.substr(kHead.size(), text.size() - kHead.size() - 3);  // without the empty line and "}"
}

// In the head only the quotes in judul are escaped. The backslash and newline pass through as they
// are, and tema is written unchanged. An empty slide list leaves just the blank line before "}".
TEST(ImpressWriter, EmptyDeckAndHeadQuoting) {
    ImpressDeck deck{.title = "Kata \"kunci\" \\ \n", .author = "", .theme = "a\"b", .aspect_ratio = "4:3"};
    EXPECT_EQ(deck_to_slide_dsl(deck), "presentasi {\n    judul: \"Kata \\\"kunci\\\" \\ \n\",\n    penulis: \"\",\n"
                                       "    tema: \"a\"b\",\n    rasio: \"4:3\",\n\n}\n");
    // Each item is wrapped in quotes with inner quotes escaped, and an empty item becomes "".
    EXPECT_EQ(dsl_quote_string_list({"a", "\"b\"", ""}), (std::vector<std::string>{"\"a\"", "\"\\\"b\\\"\"", "\"\""}));
}

// Every entry but the last ends in a comma. A nullopt field is left out, but an empty string such
// as subjudul "" is written. The layouts "Title" and "" both fall back to slide_konten, which
// writes bullets and drops cards. An empty card list still takes two lines, and a two-column slide
// always writes both poin lists.
TEST(ImpressWriter, SlideBlocks) {
    struct Case {
        const char* what;
        ImpressSlide slide;
        std::string_view block;
    };
    ImpressSlide capital = impress_title_slide_new("T", std::nullopt, std::nullopt);
    capital.layout = "Title";
    capital.bullets = {"b"};
    ImpressSlide blank = impress_kpi_slide_new("K", std::nullopt, {{"a", "1", "s", true}}, std::nullopt);
    blank.layout = "";
    const Case cases[] = {
        {"title slide", impress_title_slide_new("T", "", "n"),
         "    slide_judul(\n        judul: \"T\",\n        subjudul: \"\",\n        catatan: \"n\"\n    )\n"},
        {"title slide, nothing optional", impress_title_slide_new("T", std::nullopt, std::nullopt),
         "    slide_judul(\n        judul: \"T\"\n    )\n"},
        {"layout with a capital letter", capital,
         "    slide_konten(\n        judul: \"T\",\n        poin: [\"b\"]\n    )\n"},
        {"unknown layout drops its cards", blank, "    slide_konten(\n        judul: \"K\",\n        poin: []\n    )\n"},
        {"content without bullets", impress_content_slide_new("C", std::nullopt, {}, std::nullopt),
         "    slide_konten(\n        judul: \"C\",\n        poin: []\n    )\n"},
        {"two cards", impress_kpi_slide_new("K", "s", {{"a", "1", "x", true}, {"b", "2", "y", false}}, std::nullopt),
         "    slide_kpi(\n        judul: \"K\",\n        subjudul: \"s\",\n        kartu: [\n"
         "            { label: \"a\", nilai: \"1\", subteks: \"x\", positif: benar },\n"
         "            { label: \"b\", nilai: \"2\", subteks: \"y\", positif: salah }\n        ]\n    )\n"},
        {"no cards, with notes", impress_kpi_slide_new("K", std::nullopt, {}, "n"),
         "    slide_kpi(\n        judul: \"K\",\n        kartu: [\n        ],\n        catatan: \"n\"\n    )\n"},
        {"two columns without titles, with notes",
         impress_two_column_slide_new("D", std::nullopt, std::nullopt, {"l"}, std::nullopt, {"r", "s"}, "n"),
         "    slide_dua_kolom(\n        judul: \"D\",\n        kiri_poin: [\"l\"],\n"
         "        kanan_poin: [\"r\", \"s\"],\n        catatan: \"n\"\n    )\n"},
        {"two columns with titles", impress_two_column_slide_new("D", "s", "L", {}, "R", {}, std::nullopt),
         "    slide_dua_kolom(\n        judul: \"D\",\n        subjudul: \"s\",\n        kiri_judul: \"L\",\n"
         "        kiri_poin: [],\n        kanan_judul: \"R\",\n        kanan_poin: []\n    )\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(one_slide(c.slide), c.block) << c.what;
}

// Round trip in both directions: parsing the written text gives the same deck by JSON, and writing
// that parsed deck gives the same text. The bullet with a quote and a comma exercises quoting and
// list splitting.
TEST(ImpressWriter, TextReadsBackToTheSameDeck) {
    ImpressDeck deck{.title = "Deck \"Q\"", .author = "Ani", .theme = "theme-dark-modern", .aspect_ratio = "4:3"};
    deck.slides = {
        impress_title_slide_new("Buka", "Sub (pagi)", "n1"),
        impress_content_slide_new("Isi", std::nullopt, {"a", "b \"c\", d"}, "n2"),
        impress_two_column_slide_new("Banding", std::nullopt, "K", {"x"}, std::nullopt, {}, std::nullopt),
        impress_kpi_slide_new("Angka", "S", {{"Laba", "10", "naik", true}, {"Biaya", "3", "", false}}, std::nullopt),
    };
    const std::string text = deck_to_slide_dsl(deck);
    EXPECT_EQ(impress_deck_to_json_value(impress_parse_dsl(text)), impress_deck_to_json_value(deck));
    EXPECT_EQ(deck_to_slide_dsl(impress_parse_dsl(text)), text);
}

}  // namespace
}  // namespace tarvo::office
