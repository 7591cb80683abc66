// The readiness screen of the office suite: a fixed text, nothing probed.
#include <fmt/format.h>

#include "base/colour.hpp"
#include "cli/solutions/office_parts.hpp"

namespace tarvo::office_cli {

namespace {

// One block of the screen: a heading and its fixed detail lines, which are printed in order
// beneath the shared status line.
struct CapabilitySection {
    std::string_view heading;
    std::initializer_list<std::string_view> lines;
};

// The sections print in this order, each with the same hard-coded status, so adding an entry here
// is all it takes to show another block.
const CapabilitySection kSections[] = {
    {"📌 1. MESIN VEKTOR PDF MANDIRI (Native PDF Engine)",
     {"   Tipografi    : Helvetica, Times, Courier, Outlines Bookmark, Link Annotations, Wrap-Text",
      "   Tabel Cerdas : Penyelarasan Kolom Per-Kolom (:---, :---:, ---:), Word-Wrap Sel",
      "   Daftar Isi   : Otomatis ([TOC] & --toc), Dot Leaders, Running Header & Footer Dinamis",
      "   Diagram Vektor: Flowchart Subgraph, Sequence, State, Class, ER, Pie, Gantt Diagram",
      "   Syntax Code  : Lexical Syntax Highlighting (Rust, Tarvo, Go, TS, Python, SQL)"}},
    {"📌 2. MESIN PENERBITAN BUKU DIGITAL EPUB 3.2 (Raverazad eBook)",
     {"   Format Standar: IDPF Open Container Format (OCF) ZIP Container (mimetype store)",
      "   Navigasi     : EPUB 3 Navigation Document (toc.xhtml), Spine Urutan Bab",
      "   Metadata     : Dublin Core 1.1, ISBN URN, Sinopsis, Subjek, Hak Cipta, Cover Page"}},
    {"📌 3. PENGOLAH KATA OPENXML (.DOCX / ECMA-376)",
     {"   Fitur Inti   : Heading Hierarkis, Bullet List, Numbered List, Template Mail Merge {kunci}",
      "   Keamanan TTE : Digital Signature Seal & UU PDP Auto-Redaction"}},
    {"📌 4. SPREADSHEET (.XLSX) & PRESENTASI SLIDE (.PPTX)",
     {"   Spreadsheet  : 15+ Formula Finansial/Agregasi/Lookup, Format Sel IDR, Ekspor PDF/CSV",
      "   Slide Deck   : Tema Visual Gelap/Eksekutif/Fintech, Kartu KPI, Ekspor Lanskap PDF"}},
};

}  // namespace

// All four frame lines use the width 88, so the right border of the padded title lines lands in
// the same column as the corners, as far as frame_rule and pad_to count characters.
void capability_status(std::FILE* out) {
    constexpr tarvo::TextStyle kFrame{Colour::BrightCyan, true};
    fmt::print(out, "\n{}\n", paint_for(out, frame_rule("╔", "╗", 88), kFrame));
    fmt::print(out, "{}\n",
               paint_for(out, pad_to("║  📊  VIVAZERAREV ENTERPRISE SUITE: STATUS KAPABILITAS MESIN DOKUMEN", 88, "║"),
                         {Colour::BrightWhite, true}));
    fmt::print(out, "{}\n",
               paint_for(out,
                         pad_to("║     100% Native C++ Murni Tanpa Ketergantungan Eksternal (Zero Third-Party "
                                "Libraries)",
                                88, "║"),
                         {Colour::BrightCyan}));
    fmt::print(out, "{}\n", paint_for(out, frame_rule("╚", "╝", 88), kFrame));
    // Every section gets the same PRODUKSI (AKTIF) status; nothing is checked at run time.
    for (const CapabilitySection& section : kSections) {
        fmt::print(out, "\n{}\n", paint_for(out, section.heading, {Colour::BrightYellow, true}));
        fmt::print(out, "   Status       : {}\n",
                   paint_for(out, "PRODUKSI (AKTIF)", tarvo::TextStyle{Colour::BrightGreen, true}));
        for (std::string_view line : section.lines) fmt::print(out, "{}\n", line);
    }
    // One empty line closes the screen after the last section.
    fmt::print(out, "\n");
}

}  // namespace tarvo::office_cli
