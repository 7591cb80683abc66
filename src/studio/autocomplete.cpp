/*
 * Answers an autocomplete request from a fixed table. The body's "prefix" is trimmed, lowercased
 * and matched on its first letters to one of seven suggestion groups. Each row of that group is
 * rendered by filling its templates with the typed text or a stem. Rows are returned in table
 * order, which in every group is highest score first, and are numbered from 1. "konteks" and
 * "baris" are only echoed back and do not affect the choice. Every group has four or five rows, so
 * the minimum-count flag in the reply is always true.
 */
#include "studio/autocomplete.hpp"

#include <span>

#include "base/unicode_case.hpp"
#include "studio/request.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

using nlohmann::ordered_json;

// A text of the table: `before`, then the typed prefix (P) or the stem (S)
// when `insert` says so, then `after`.
enum class Insert { None, Prefix, Stem };
// A template is rendered as `before`, then the typed text, the stem or nothing, then `after`; fill
// is its only reader.
struct Template {
    std::string_view before;
    Insert insert;
    std::string_view after;
};
constexpr Template fixed(std::string_view text) { return {text, Insert::None, {}}; }
// For keywords, the tail completes the word the user started: "mis" plus "al nama_variabel =
// nilai;" gives "misal nama_variabel = nilai;", and "ce" plus "tak(...)" gives "cetak(...)".
constexpr Template after_prefix(std::string_view tail) { return {{}, Insert::Prefix, tail}; }

// `tipe`, `skor` and `detail` are copied out unchanged; `display` is the label shown and `teks` is
// the text inserted.
struct Suggestion {
    std::string_view tipe;
    double skor;
    Template display;
    std::string_view detail;
    Template teks;
};

// Used when nothing was typed; all its templates are fixed, so the request text never appears in
// them.
constexpr Suggestion kEmptyGroup[] = {
    {"snippet_variabel", 0.95, fixed("misal <variabel> = <nilai>;"), "Deklarasi variabel mutable dengan 'misal'",
     fixed("misal variabel_baru = nilai_awal;")},
    {"snippet_fungsi", 0.92, fixed("fungsi <nama>(<params>) { kembalikan <hasil>; }"),
     "Template fungsi dengan return value", fixed("fungsi nama_fungsi(param1, param2) {\n    kembalikan hasil;\n}")},
    {"snippet_kondisional", 0.89, fixed("jika (<kond>) { ... } lainnya { ... }"), "Percabangan if-else standar",
     fixed("jika (kondisi_benar) {\n    // aksi\n} lainnya {\n    // alternatif\n}")},
    {"builtins_cetak", 0.87, fixed("cetak(<fmt>, <arg>...);"), "Fungsi cetak output ke konsol",
     fixed("cetak(\"Halo:\", nilai);")},
    {"snippet_loop", 0.85, fixed("selama (<kond>) { ... }"), "While loop dengan kondisi",
     fixed("selama (belum_selesai) {\n    // badan loop\n}")},
};

// Chosen by "mis" or "va". Its display labels are fixed, while its inserted texts continue the
// typed word.
constexpr Suggestion kDeclarationGroup[] = {
    {"keyword_misal", 0.98, fixed("misal <nama> = <nilai>;"), "Keyword 'misal' - deklarasi variabel mutable",
     after_prefix("al nama_variabel = nilai;")},
    {"keyword_misal_typed", 0.93, fixed("misal <nama>: <tipe> = <nilai>;"),
     "Deklarasi variabel dengan anotasi tipe eksplisit", after_prefix("al <nama>: <tipe> = <nilai>;")},
    {"keyword_tetap", 0.89, fixed("tetap <NAMA> = <nilai>;"), "Keyword 'tetap' - konstanta immutable",
     after_prefix("ap NAMA_KONST = nilai_konstan;")},
    {"contoh_counter", 0.85, fixed("misal counter = 0;"), "Contoh: variabel counter diinisialisasi 0",
     after_prefix("al counter = 0;")},
};

constexpr Suggestion kFunctionGroup[] = {
    {"keyword_fungsi", 0.97, fixed("fungsi <nama>(a, b) { kembalikan a + b; }"), "Keyword 'fungsi' - definisi fungsi",
     after_prefix("ngsi nama_fungsi(a, b) {\n    kembalikan a + b;\n}")},
    {"fungsi_hitung_total", 0.92, fixed("fungsi hitung_total(items) -> angka { ... }"),
     "Template fungsi sum/aggregate array",
     after_prefix("ngsi hitung_total(items: [angka]) -> angka {\n    misal total = 0;\n    untuk (item dalam items) { "
                  "total = total + item; }\n    kembalikan total;\n}")},
    {"fungsi_utama", 0.9, fixed("fungsi utama() { ... } utama();"), "Fungsi main/utama entry point program",
     after_prefix("ngsi utama() {\n    cetak(\"Program dimulai\");\n}\n\nutama();")},
    {"fungsi_fibonacci", 0.88, fixed("fungsi fib(n) { rekursif }"), "Contoh fungsi rekursif Fibonacci",
     after_prefix("ngsi fib(n) {\n    jika (n < 2) kembalikan n;\n    kembalikan fib(n-1) + fib(n-2);\n}")},
};

constexpr Suggestion kConditionGroup[] = {
    {"keyword_jika", 0.97, fixed("jika (x > 0) { ... } lainnya { ... }"), "Keyword 'jika' - conditional if-else",
     after_prefix("ka (x > 0) {\n    cetak(\"positif\");\n} lainnya {\n    cetak(\"negatif atau nol\");\n}")},
    {"jika_elif_chain", 0.93, fixed("jika-else if-lainnya chain"), "Percabangan bertingkat elif/else if",
     after_prefix("ka (x == 1) {\n    cetak(\"satu\");\n} lainnya jika (x == 2) {\n    cetak(\"dua\");\n} lainnya {\n"
                  "    cetak(\"lainnya\");\n}")},
    {"jika_result_check", 0.9, fixed("jika apakah_ok(hasil) { ... }"), "Pengecekan Result/Option dengan apakah_ok",
     after_prefix("ka apakah_ok(hasil) {\n    cetak(buka(hasil));\n}")},
    {"jika_filter", 0.87, fixed("jika (filter) { push }"), "Pola umum filter array",
     after_prefix("ka (arr[i] > batas) {\n    tambah(hasil, arr[i]);\n}")},
};

constexpr Suggestion kOutputGroup[] = {
    {"builtin_cetak", 0.98, fixed("cetak(<label>, <nilai>);"), "Fungsi builtin cetak - print ke konsol",
     after_prefix("tak(\"Nilai:\", x);")},
    {"cetak_format", 0.94, fixed("cetak(\"format {}\", a, b);"), "cetak dengan format string {} placeholder",
     after_prefix("tak(\"Hasil = {} | Waktu = {} ms\", hasil, durasi);")},
    {"builtin_tulis", 0.9, fixed("tulis(<teks>);"), "Fungsi builtin tulis - print tanpa newline",
     after_prefix("tulis(\"loading... \");")},
    {"cetak_debug", 0.86, fixed("cetak debug dengan lokasi"), "Cetak pesan debug info",
     after_prefix("tak(\"DEBUG: {}:{}\", env!(\"FILE\"), env!(\"LINE\"));")},
};

constexpr Suggestion kLoopGroup[] = {
    {"keyword_selama", 0.97, fixed("selama (i < n) { i = i + 1; }"), "Keyword 'selama' - while loop",
     after_prefix("lama (i < n) {\n    i = i + 1;\n}")},
    {"loop_infinite", 0.92, fixed("selama (true) { berhenti; }"), "Infinite loop dengan break berhenti",
     after_prefix("lama (true) {\n    // infinite loop, gunakan berhenti untuk keluar\n    berhenti;\n}")},
    {"loop_while_queue", 0.89, fixed("selama !kosong(q) { proses(q); }"), "Loop memproses antrian sampai habis",
     after_prefix("lama !kosong(antrian) {\n    proses(ambil_depan(antrian));\n}")},
    {"keyword_ulang", 0.87, fixed("ulang <body> (loop tanpa syarat)"), "Keyword 'ulang' / loop - unconditional loop",
     after_prefix("lam <expr> { <body> }")},
};

constexpr Suggestion kGenericGroup[] = {
    {"generic_complete", 0.78, after_prefix(" <lanjutkan>"), "Lengkapi pernyataan saat ini",
     after_prefix(" // auto-complete: lanjutkan pernyataan")},
    {"suggest_misal_hitung", 0.75, fixed("misal hasil = hitung(masukan);"), "Saran: deklarasi variabel hasil komputasi",
     {{}, Insert::Stem, "al hasil = hitung(masukan);"}},
    {"suggest_cetak_val", 0.73, fixed("cetak(\"<nama>\", val);"), "Saran: cetak nilai variabel untuk debug",
     {"cetak(\"", Insert::Prefix, "\", val);"}},
    {"suggest_todo_comment", 0.7, fixed("// TODO: implementasi <...>"), "Sisipkan komentar TODO reminder",
     {"// TODO: implementasi ", Insert::Prefix, " untuk fitur ini"}},
    {"suggest_fungsi_stub", 0.68, fixed("fungsi impl_<nama>(params) { Ok(()) }"), "Stub fungsi untuk implementasi nanti",
     {"fungsi impl_", Insert::Prefix, "(params) {\n    // TODO: implementasi\n    kembalikan Ok(());\n}"}},
};

// Compares lowercased text, with each group accepting two spellings: "Jika" and "IF x" both choose
// the condition group, and "print" chooses the output group. Anything unmatched falls through to
// the generic group.
std::span<const Suggestion> choose_group(std::string_view typed) {
    // Empty means the prefix was empty or all white space, since the caller trims it first.
    if (typed.empty()) return kEmptyGroup;
    const std::string key = utf8_to_lower(typed);
    auto starts = [&](std::string_view a, std::string_view b) { return key.starts_with(a) || key.starts_with(b); };
    if (starts("mis", "va")) return kDeclarationGroup;
    if (starts("fu", "fn")) return kFunctionGroup;
    if (starts("ji", "if")) return kConditionGroup;
    if (starts("ce", "print")) return kOutputGroup;
    if (starts("se", "wh")) return kLoopGroup;
    return kGenericGroup;
}

// A template with Insert::None ignores both strings. At most one of prefix and stem is inserted,
// because `insert` holds a single value.
std::string fill(const Template& t, std::string_view prefix, std::string_view stem) {
    std::string out(t.before);
    if (t.insert == Insert::Prefix) out += prefix;
    if (t.insert == Insert::Stem) out += stem;
    out += t.after;
    return out;
}

}  // namespace

std::string studio_api_ai_autocomplete(std::string_view body) {
    const nlohmann::json request = studio_request_object(body);
    // When these helpers yield nothing, the prefix and context become empty text and the line
    // becomes 1.
    const std::string prefix = studio_text_member(request, "prefix").value_or("");
    const std::string context = studio_text_member(request, "konteks").value_or("");
    const uint64_t line = studio_count_member(request, "baris").value_or(1);
    // A view into `prefix`, so `prefix` must outlive every use of `typed` below.
    const std::string_view typed = trim_unicode_space(prefix);
    // size() counts UTF-8 bytes. With more than two bytes typed the stem is "mis", so "abc" makes
    // suggest_misal_hitung insert "misal hasil = hitung(masukan);"; with two or fewer bytes the
    // typed text itself is the stem.
    const std::string_view stem = typed.size() > 2 ? std::string_view("mis") : typed;
    ordered_json suggestions = ordered_json::array();
    uint64_t id = 0;
    // choose_group runs once; ids start at 1 and follow table order.
    for (const Suggestion& s : choose_group(typed))
        suggestions.push_back({{"id", ++id},
                               {"teks", fill(s.teks, typed, stem)},
                               {"display_text", fill(s.display, typed, stem)},
                               {"tipe", s.tipe},
                               {"skor", s.skor},
                               {"detail", s.detail}});
    // Counted after the loop, so "jumlah_saran" and the three-or-more flag describe exactly the
    // list sent.
    const size_t count = suggestions.size();
    // The raw prefix is echoed, not the trimmed one.
    return studio_reply({{"sukses", true},
                         {"prefix", prefix},
                         {"baris_kursor", line},
                         {"konteks", context},
                         {"jumlah_saran", count},
                         {"minimum_saran_terpenuhi", count >= 3},
                         {"saran", std::move(suggestions)}});
}

}  // namespace tarvo
