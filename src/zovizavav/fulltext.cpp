/*
 * Builds the full-text state for a database handle. A fixed list of Indonesian root words is
 * turned into a hash set, and a fresh index is made that holds that set, with its term tables
 * empty and its ranking constants at their member defaults.
 */
#include "zovizavav/fulltext.hpp"

namespace tarvo::db {

std::unordered_set<std::string> indonesian_root_words() {
    // "tanding" and "siar" stand twice; "olahrag" is the stem as stripped.
    static constexpr const char* kWords[] = {
        "ajar",    "ambil",   "antar",   "atur",     "baca",      "bagi",   "banting", "bantu",   "bayar",
        "beli",    "bentur",  "buat",    "buka",     "cari",      "catat",  "cetak",   "daftar",  "dapat",
        "daya",    "didik",   "ganti",   "guna",     "hambat",    "hantar", "hapus",   "harap",   "hitung",
        "hubung",  "ikat",    "ikut",    "ingat",    "isi",       "jaga",   "jalan",   "jual",    "jatuh",
        "juang",   "kaji",    "kembang", "kenang",   "kerja",     "kirim",  "kunci",   "lapor",   "layat",
        "lepas",   "lihat",   "lompat",  "main",     "makan",     "mampu",  "masuk",   "minum",   "minta",
        "mulai",   "olahrag", "pantau",  "pasang",   "pegang",    "pelihara", "pilih", "pukul",   "putus",
        "rancang", "rawat",   "rebut",   "saji",     "sambung",   "sampai", "sapa",    "sapu",    "satu",
        "sayang",  "sebut",   "sehat",   "selesai",  "serang",    "siap",   "siar",    "simpan",  "siram",
        "tambah",  "tampak",  "tanding", "tanam",    "tangkap",   "tarik",  "tekan",   "tendang", "tentu",
        "terbang", "terima",  "tetap",   "tingkat",  "tolak",     "tonton", "tulis",   "tumbuh",  "tunjuk",
        "turun",   "tutup",   "ubah",    "ukur",     "ulang",     "unduh",  "unggah",  "untung",  "uji",
        "urus",    "waspada", "yakin",   "atlet",    "wasit",     "juri",   "gelanggang", "pesilat", "sudut",
        "merah",   "biru",    "poin",    "skor",     "babak",     "tanding", "seni",   "jurus",   "medali",
        "juara",   "kamera",  "siar",
    };
    // The set keeps one entry for each repeated word.
    return std::unordered_set<std::string>(std::begin(kWords), std::end(kWords));
}

// Only root_words is filled in; every map starts empty, and k1 and b keep the values given in the
// struct.
FullTextIndex fulltext_index_new() {
    FullTextIndex f;
    f.root_words = indonesian_root_words();
    return f;
}

}  // namespace tarvo::db
