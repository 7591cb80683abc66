// The tutor's six chapters and their two printed forms.
#include "tools/tutor.hpp"

#include <fmt/format.h>

#include "base/colour.hpp"
#include "tools/console.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

// An 80-character rule of "=" passed through paint_stdout in bright blue; both printed forms use
// it to frame their sections.
std::string equals_rule() { return paint_stdout(std::string(80, '='), TextStyle{Colour::BrightBlue}); }

}  // namespace

// Builds the whole course anew on every call. Each brace list fills TutorChapter's fields in
// declaration order: number, title, level, concept, code, explanation, exercise, expected. The
// chapters are numbered 1 to 6 in order. Code strings join their lines with line feeds and have
// none at the end, so split_source_lines gives exactly the shown lines.
std::vector<TutorChapter> tutor_chapters() {
    return {
        {1, "Sintaks Natural & Variabel Imutabel/Mutabel", "Dasar (Beginner)",
         "Deklarasi variabel dengan 'misal', nilai yang dapat diubah, dan mencetak hasil dengan 'cetak'.",
         "misal nama_koperasi = \"Koperasi Merah Putih\";\n"
         "misal saldo = 0;\n"
         "saldo = saldo + 50000000;\n"
         "cetak(\"{}: Rp {}\".format(nama_koperasi, saldo));",
         "Variabel dideklarasikan dengan 'misal' dan nilainya dapat diperbarui dengan '='.",
         "Simpan saldo awal koperasi, tambahkan setoran anggota, lalu cetak saldonya.",
         "Koperasi Merah Putih: Rp 50000000"},
        {2, "Fungsi, Parameter Tipe, & Kontrol Alur (jika/lain)", "Dasar (Beginner)",
         "Struktur fungsi dengan tipe data eksplisit, ekspresi 'jika' dan 'kembalikan'.",
         "fungsi cek_kelayakan(skor: Int) -> Bool {\n"
         "    jika skor >= 75 {\n"
         "        kembalikan true;\n"
         "    }\n"
         "    kembalikan false;\n"
         "}",
         "Fungsi didefinisikan dengan 'fungsi' dan tipe kembalian '-> Tipe'.",
         "Buat fungsi kalkulasi diskon belanja koperasi berdasarkan persentase.", "Total Diskon: Rp 15000"},
        {3, "Struktur Data (Struct) & Metode Entitas", "Menengah (Intermediate)",
         "Mengelompokkan data dengan 'struktur' dan menambahkan metode yang bekerja pada entitas tersebut.",
         "struktur Pembayaran {\n"
         "    jumlah,\n"
         "    tujuan\n"
         "}\n"
         "misal bayar = Pembayaran { jumlah: 25000, tujuan: \"Warung Desa\" };\n"
         "cetak(\"QRIS Berhasil: Rp {} ke {}\".format(bayar.jumlah, bayar.tujuan));",
         "Sebuah 'struktur' mendefinisikan bidang-bidang data; nilainya dibuat dengan kurung kurawal.",
         "Buat struktur Pembayaran QRIS beserta metode untuk mencetak bukti transaksi.",
         "QRIS Berhasil: Rp 25000 ke Warung Desa"},
        {4, "Pattern Matching Exhaustif & Algebraic Data Types (ADT)", "Menengah (Intermediate)",
         "Mencocokkan setiap varian 'pilihan' dengan 'cocokkan' sehingga tidak ada kasus yang terlewat.",
         "pilihan HasilCari {\n"
         "    Ditemukan(jumlah),\n"
         "    Kosong\n"
         "}\n"
         "misal hasil = HasilCari::Ditemukan(3);\n"
         "cocokkan hasil {\n"
         "    HasilCari::Ditemukan(n) => cetak(\"Data ditemukan: {} records\".format(n)),\n"
         "    HasilCari::Kosong => cetak(\"Data tidak ditemukan\")\n"
         "}",
         "Setiap varian ditangani oleh satu lengan 'cocokkan'; nilai di dalam varian diikat ke nama baru.",
         "Buat pilihan untuk hasil pencarian data dan tangani setiap variannya dengan 'cocokkan'.",
         "Data ditemukan: 3 records"},
        {5, "Borrow Checker Statis, Zero-Copy & Aliasing Safety", "Mahir (Advanced)",
         "Kepemilikan data dan parameter 'pinjam' agar buffer dipakai bersama tanpa disalin.",
         "fungsi ukur(pinjam data) {\n"
         "    kembalikan panjang(data);\n"
         "}\n"
         "misal buffer = [1, 2, 3, 4];\n"
         "cetak(\"Panjang buffer: {}\".format(ukur(buffer)));\n"
         "cetak(\"Zero-Copy Check: PASSED (0 GC Pauses)\");",
         "Peminjaman memberi akses baca ke data tanpa memindahkan kepemilikan maupun menyalin isinya.",
         "Pinjamkan sebuah buffer ke fungsi pemroses tanpa menyalin datanya.", "Zero-Copy Check: PASSED (0 GC Pauses)"},
        {6, "Actor Model, Raverazad Blockchain & Post-Quantum Cryptography", "Mahir (Advanced)",
         "Aktor menerima pesan pembayaran satu per satu dan mencatatnya ke dalam blok baru.",
         "fungsi aktor_kasir(pesan) {\n"
         "    kembalikan cocokkan pesan {\n"
         "        \"bayar\" => \"Block #1002 Mined\",\n"
         "        _ => \"Pesan diabaikan\"\n"
         "    }\n"
         "}\n"
         "cetak(\"{}: Signature PQC-ML-DSA Verified\".format(aktor_kasir(\"bayar\")));",
         "Setiap aktor memproses pesannya sendiri, sehingga tidak ada data yang dipakai bersama tanpa kendali.",
         "Buat aktor yang menerima pesan pembayaran dan mencetak blok yang ditambang.",
         "Block #1002 Mined: Signature PQC-ML-DSA Verified"},
    };
}

// Finds the chapter by its number field, not by position. An unknown number such as 0 or 7
// therefore prints only the stderr message naming it and builds no screen.
void tutor_print_chapter(uint64_t number) {
    // The vector is held in a named local because chapter points into it; a pointer into a
    // temporary would dangle after this line.
    const std::vector<TutorChapter> chapters = tutor_chapters();
    const TutorChapter* chapter = nullptr;
    for (const TutorChapter& c : chapters)
        if (c.number == number) {
            chapter = &c;
            break;
        }
    if (!chapter) {
        fmt::print(stderr, "❌ Bab #{} tidak ditemukan. Ketik 'tarvo learn' untuk melihat daftar kurikulum.\n", number);
        return;
    }
    // These dashes frame the code block and are left unpainted, unlike the coloured "=" rules
    // around the chapter.
    const std::string dash_rule(80, '-');
    // Every line is gathered in screen and sent out by the write call at the end.
    ScreenText screen;
    screen.line("");
    screen.line(equals_rule());
    // The heading reads "  📘 BAB 1: <title> [<level>]" for chapter 1 and is painted bright cyan,
    // with the style's second field set to true.
    screen.line(paint_stdout(fmt::format("  📘 BAB {}: {} [{}]", chapter->number, chapter->title, chapter->level),
                   TextStyle{Colour::BrightCyan, true}));
    screen.line(equals_rule());
    screen.line("💡 KONSEP DASAR:");
    screen.line("   " + paint_stdout(chapter->concept_text, TextStyle{Colour::BrightWhite}));
    screen.line("");
    screen.line("💻 CONTOH KODE SUMBER TARVO:");
    screen.line(dash_rule);
    // Splitting gives each line of the sample its own three-space indent and bright-yellow paint.
    // The views point into chapter->code, which lives until the function returns.
    for (std::string_view code_line : split_source_lines(chapter->code))
        screen.line("   " + paint_stdout(code_line, TextStyle{Colour::BrightYellow}));
    screen.line(dash_rule);
    screen.line("📖 PENJELASAN:");
    // Of the chapter's texts, only the explanation is printed unpainted.
    screen.line("   " + chapter->explanation);
    screen.line("");
    screen.line("🎯 TANTANGAN LATIHAN:");
    screen.line("   " + paint_stdout(chapter->exercise, TextStyle{Colour::BrightGreen, true}));
    // The label and the expected output are painted as one string here, so the three-space indent
    // is painted with them, unlike the lines above.
    screen.line(paint_stdout("   Hasil yang diharapkan: " + chapter->expected, TextStyle{Colour::BrightYellow}));
    screen.line(equals_rule());
    screen.line(paint_stdout("✅ Ketik kode Anda pada berkas .trv dan uji menggunakan 'tarvo jalankan <berkas.trv>'",
                   TextStyle{Colour::BrightCyan}));
    screen.line("");
    screen.write();
}

// Lists every chapter from a fresh tutor_chapters call. It shows the number, title, level, concept
// and exercise, but not the code, explanation or expected output, which only tutor_print_chapter
// prints.
void tutor_print_curriculum() {
    ScreenText screen;
    screen.line("");
    screen.line(equals_rule());
    screen.line(paint_stdout("       🎓  AKADEMI & KURIKULUM INTERAKTIF TARVO-LANG (TARVO-TUTOR)           ",
                   TextStyle{Colour::BrightCyan, true}));
    screen.line(equals_rule());
    screen.line("  Jalur Belajar Terstruktur (Interactive Chapters):");
    screen.line("");
    for (const TutorChapter& c : tutor_chapters()) {
        // Each piece is painted on its own before fmt joins them, so the brackets, spaces and dash
        // between the pieces stay unpainted. The number is turned into text with std::to_string
        // before painting.
        screen.line(fmt::format("  [{}] {} — {}", paint_stdout(std::to_string(c.number), TextStyle{Colour::BrightYellow, true}),
                         paint_stdout(c.title, TextStyle{Colour::BrightWhite, true}),
                         paint_stdout(c.level, TextStyle{Colour::BrightGreen})));
        screen.line("      Konsep    : " + paint_stdout(c.concept_text, TextStyle{Colour::BrightBlack}));
        screen.line("      Tantangan : " + paint_stdout(c.exercise, TextStyle{Colour::BrightCyan}));
        screen.line("");
    }
    // The closing rule is dashes painted bright blue, unlike the unpainted dash rules inside a
    // single chapter.
    screen.line(paint_stdout(std::string(80, '-'), TextStyle{Colour::BrightBlue}));
    screen.line("  Mulai Pembelajaran:");
    // Two command forms are listed, each taking a chapter number, and each example picks a
    // different chapter.
    screen.line("    tarvo learn <NOMOR_BAB>     (Contoh: tarvo learn 1)");
    screen.line("    tarvo tutor <NOMOR_BAB>     (Contoh: tarvo tutor 5)");
    screen.line(equals_rule());
    screen.line("");
    screen.write();
}

}  // namespace tarvo
