// One pass over the characters; a word's keyword is one hash lookup on its
// upper-case form.
#include "zovizavav/sql/lexer.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "base/fnv.hpp"
#include "base/utf8.hpp"
#include "zovizavav/sql/ast.hpp"
#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

namespace {

// One name per token kind, stringized from the TARVO_SQL_TOKENS list. token_kind_name indexes it
// by a Tok's underlying value.
constexpr const char* kTokenNames[] = {
#define TARVO_SQL_TOKEN_NAME(name) #name,
    TARVO_SQL_TOKENS(TARVO_SQL_TOKEN_NAME)
#undef TARVO_SQL_TOKEN_NAME
};

// What a keyword word becomes.
struct WordMeaning {
    // Keyword gives the token that kind. UpperIdent keeps it an identifier but uses the table's
    // upper-case spelling as its text. True and False make a BooleanLit.
    enum { Keyword, UpperIdent, True, False } what;
    Tok kind;
};

// The keywords in an open-addressed table of their upper-case words, by
// their fnv1a hash, which the reader takes a letter at a time: a lookup
// hashes the word once and mostly compares it with one entry.
class KeywordTable {
public:
    // The first meaning given to a word stays.
    void add(std::string_view word, WordMeaning meaning) {
        // Linear probing starts from the hash's low bits, which needs kSlots to be a power of two.
        // With far fewer words than slots an empty slot is always reached, and a word already
        // present keeps its first meaning.
        size_t i = fnv1a(word) & (kSlots - 1);
        while (!slots_[i].word.empty()) {
            if (slots_[i].word == word) return;
            i = (i + 1) & (kSlots - 1);
        }
        slots_[i] = {word, meaning};
    }
    // An empty word marks a free slot. Stored words are views of the string literals in
    // keyword_table, which live for the whole program.
    struct Slot {
        std::string_view word;
        WordMeaning meaning{};
    };
    // The caller passes the hash it already has, so the word is not rehashed. The probe stops at
    // the first empty slot, which is how an absent word is reported.
    const Slot* find(std::string_view word, uint32_t hash) const {
        for (size_t i = hash & (kSlots - 1); !slots_[i].word.empty(); i = (i + 1) & (kSlots - 1))
            if (slots_[i].word == word) return &slots_[i];
        return nullptr;
    }

private:
    // A power of two, about three times the number of words.
    static constexpr size_t kSlots = 1024;
    Slot slots_[kSlots];
};

// Built once on the first call, since a function-local static initialises once even with
// concurrent callers. It is never freed, so the Slot pointers that find returns stay valid.
const KeywordTable& keyword_table() {
    static const auto* table = [] {
        auto* m = new KeywordTable();
        struct Group {
            Tok kind;
            std::initializer_list<std::string_view> words;
        };
        // Each group maps every spelling in it to one token kind. A spelling with underscores is
        // read as one word because '_' continues words, so ORDER_BY is a single Order token.
        const Group groups[] = {
            {Tok::Select, {"PILIH", "SELECT"}},
            {Tok::From, {"DARI", "FROM"}},
            {Tok::Where, {"WHERE", "DIMANA", "DI_MANA"}},
            {Tok::Insert, {"SISIP", "INSERT", "MASUKKAN", "SISIP_KE", "INSERT_INTO", "MASUKKAN_KE"}},
            {Tok::InsertOrIgnore, {"INSERT_IGNORE", "INSERT_OR_IGNORE", "SISIP_ATAU_ABAIKAN", "MASUKKAN_ATAU_ABAIKAN"}},
            {Tok::Into, {"KE", "INTO", "KE_DALAM"}},
            {Tok::Values, {"NILAI", "VALUES"}},
            {Tok::Update, {"UBAH", "UPDATE", "PERBARUI"}},
            {Tok::Set, {"SET", "ATUR"}},
            {Tok::Delete, {"HAPUS", "DELETE", "HAPUS_DARI", "DELETE_FROM"}},
            {Tok::Create, {"BUAT", "CREATE", "BUAT_TABEL", "CREATE_TABLE"}},
            {Tok::Table, {"TABEL", "TABLE"}},
            {Tok::Drop, {"DROP", "BUANG", "DROP_TABLE", "BUANG_TABEL", "HAPUS_TABEL"}},
            {Tok::If, {"IF", "JIKA"}},
            {Tok::Exists, {"ADA", "EXISTS"}},
            {Tok::Join, {"JOIN", "GABUNG", "HUBUNGKAN", "INNER_JOIN", "GABUNG_DENGAN"}},
            {Tok::On, {"ON", "PADA"}},
            {Tok::Group, {"GROUP", "GROUP_BY", "KELOMPOKKAN", "KELOMPOKKAN_BERDASARKAN"}},
            {Tok::Order, {"ORDER", "URUTKAN", "ORDER_BY", "URUTKAN_BERDASARKAN"}},
            {Tok::By, {"BY", "BERDASARKAN"}},
            {Tok::Asc, {"ASC", "NAIK"}},
            {Tok::Desc, {"DESC", "TURUN"}},
            {Tok::Limit, {"BATAS", "LIMIT"}},
            {Tok::Offset, {"LEWATI", "OFFSET"}},
            {Tok::And, {"AND", "DAN"}},
            {Tok::Or, {"OR", "ATAU"}},
            {Tok::Not, {"NOT", "BUKAN", "TIDAK"}},
            {Tok::Like, {"LIKE", "MIRIP", "SEPERTI"}},
            {Tok::Between, {"ANTARA", "BETWEEN"}},
            {Tok::In, {"IN", "DIDALAM", "DI_DALAM"}},
            {Tok::Null, {"NULL", "NIHIL"}},
            {Tok::PrimaryKey, {"KUNCI_UTAMA", "PRIMARY_KEY"}},
            {Tok::Begin, {"BEGIN", "MULAI"}},
            {Tok::Commit, {"KOMIT", "COMMIT", "SIMPAN"}},
            {Tok::Rollback, {"BATALKAN", "GUGURKAN", "ROLLBACK"}},
            {Tok::Having, {"HAVING", "MEMILIKI"}},
            {Tok::Distinct, {"UNIK", "BERBEDA", "DISTINCT"}},
            {Tok::Case, {"CASE", "KASUS"}},
            {Tok::When, {"WHEN", "KETIKA"}},
            {Tok::Then, {"MAKA", "THEN"}},
            {Tok::Else, {"ELSE", "LAINNYA", "SELAIN_ITU"}},
            {Tok::End, {"END", "SELESAI"}},
            {Tok::Is, {"IS", "ADALAH"}},
            {Tok::Union, {"UNION", "GABUNGAN"}},
            {Tok::UnionAll, {"UNION_ALL", "GABUNGAN_SEMUA"}},
            {Tok::All, {"ALL", "SEMUA"}},
            {Tok::Left, {"KIRI", "LEFT"}},
            {Tok::Right, {"KANAN", "RIGHT"}},
            {Tok::Outer, {"LUAR", "OUTER"}},
            {Tok::LeftJoin, {"LEFT_JOIN", "GABUNG_KIRI"}},
            {Tok::RightJoin, {"RIGHT_JOIN", "GABUNG_KANAN"}},
            {Tok::Count, {"COUNT", "HITUNG"}},
            {Tok::Sum, {"SUM", "JUMLAH"}},
            {Tok::Avg, {"AVG", "RATA_RATA"}},
            {Tok::Min, {"MIN"}},
            {Tok::Max, {"MAX", "MAKS"}},
            {Tok::With, {"WITH", "DENGAN"}},
            {Tok::Over, {"OVER", "LEWAT"}},
            {Tok::Partition, {"PARTISI", "PARTITION", "PARTITION_BY", "PARTISI_BERDASARKAN"}},
            {Tok::View, {"VIEW", "TAMPILAN", "CREATE_VIEW", "BUAT_TAMPILAN"}},
            {Tok::Index, {"INDEX", "INDEKS", "BUAT_INDEKS", "CREATE_INDEX"}},
            {Tok::Alter, {"ALTER", "UBAH_TABEL", "ALTER_TABLE"}},
            {Tok::Add, {"ADD", "TAMBAH", "TAMBAH_KOLOM"}},
            {Tok::Column, {"KOLOM", "COLUMN"}},
            {Tok::Savepoint, {"SAVEPOINT", "TITIK_SIMPAN"}},
            {Tok::Release, {"LEPAS", "RELEASE", "RELEASE_SAVEPOINT", "LEPAS_TITIK_SIMPAN"}},
            {Tok::To, {"TO"}},
            {Tok::RollbackTo, {"BATALKAN_KE", "GUGURKAN_KE", "ROLLBACK_TO"}},
            {Tok::Foreign, {"FOREIGN", "FOREIGN_KEY", "KUNCI_ASING"}},
            {Tok::Key, {"KEY", "KUNCI"}},
            {Tok::References, {"MERUJUK", "REFERENSI", "REFERENCES", "MERUJUK_PADA"}},
            {Tok::Cascade, {"CASCADE", "KASKADE", "AIR_TERJUN"}},
            {Tok::DropView, {"DROP_VIEW", "BUANG_TAMPILAN", "HAPUS_TAMPILAN"}},
            {Tok::DropIndex, {"DROP_INDEX", "BUANG_INDEKS", "HAPUS_INDEKS"}},
            {Tok::DropColumn, {"BUANG_KOLOM", "DROP_COLUMN", "HAPUS_KOLOM"}},
            {Tok::Serial, {"SERIAL", "OTOMATIS", "SERIAL_PK", "AUTO_INCREMENT"}},
            {Tok::Default, {"BAWAAN", "DEFAULT", "NILAI_BAWAAN"}},
            {Tok::UniqueConstraint, {"UNIQUE", "KOLOM_UNIK", "UNIK_KOLOM"}},
            {Tok::Returning, {"HASILKAN", "RETURNING", "KEMBALIKAN"}},
            {Tok::Truncate, {"TRUNCATE", "KOSONGKAN", "TRUNCATE_TABLE"}},
            {Tok::Vacuum, {"VACUUM", "KOMPAKKAN", "BERSIHKAN_MVCC"}},
            {Tok::Conflict, {"KONFLIK", "CONFLICT"}},
            {Tok::Do, {"DO", "LAKUKAN"}},
            {Tok::Nothing, {"ABAIKAN", "NOTHING", "TIDAK_ADA_AKSI"}},
            {Tok::Rename, {"RENAME", "GANTI_NAMA"}},
            {Tok::Type, {"TIPE", "TYPE"}},
            {Tok::Intersect, {"IRISAN", "POTONG", "INTERSECT"}},
            {Tok::Except, {"MINUS", "EXCEPT", "KECUALI"}},
            {Tok::Full, {"FULL", "PENUH", "FULL_JOIN", "GABUNG_PENUH", "FULL_OUTER_JOIN"}},
            {Tok::Cross, {"CROSS", "SILANG", "CROSS_JOIN", "GABUNG_SILANG"}},
            {Tok::Natural, {"ALAMI", "NATURAL", "GABUNG_ALAMI", "NATURAL_JOIN"}},
            {Tok::Unique, {"INDEKS_UNIK", "UNIQUE_INDEX", "BUAT_INDEKS_UNIK"}},
            {Tok::Show, {"SHOW", "DAFTAR", "TAMPILKAN"}},
            {Tok::Tables, {"TABLES", "TABEL_SEMUA", "DAFTAR_TABEL"}},
            {Tok::Columns, {"COLUMNS", "KOLOM_SEMUA", "DAFTAR_KOLOM"}},
            {Tok::Explain, {"EXPLAIN", "JELASKAN", "RENCANA_KUERI"}},
            {Tok::Analyze, {"ANALYZE", "ANALISIS", "ANALYZE_TABLE", "ANALISIS_TABEL"}},
            {Tok::Materialized, {"MATERIALIZED", "MATERIALISASI"}},
            {Tok::Refresh,
             {"SEGAR", "REFRESH", "SEGAR_VIEW", "REFRESH_VIEW", "SEGAR_VIEW_MATERIALISASI",
              "REFRESH_MATERIALIZED_VIEW"}},
        };
        // Plain keywords go in first, so a spelling that also appears below keeps its keyword
        // meaning.
        for (const Group& g : groups)
            for (std::string_view w : g.words) m->add(w, WordMeaning{WordMeaning::Keyword, g.kind});
        // These spellings stay identifiers, but take_meaning replaces their text with the
        // upper-case form stored here, whatever case the SQL used.
        for (std::string_view w : {"DROP_MATERIALIZED_VIEW", "BUAT_VIEW_MATERIALISASI", "BUANG_VIEW_MATERIALISASI",
                                   "CREATE_MATERIALIZED_VIEW", "BUAT_TAMPILAN_MATERIALISASI"})
            m->add(w, WordMeaning{WordMeaning::UpperIdent, Tok::Ident});
        for (std::string_view w : {"FALSE", "SALAH"}) m->add(w, WordMeaning{WordMeaning::False, Tok::BooleanLit});
        for (std::string_view w : {"TRUE", "BENAR"}) m->add(w, WordMeaning{WordMeaning::True, Tok::BooleanLit});
        return m;
    }();
    return *table;
}

// The code points with the Unicode White_Space property. The main loop reaches this only for
// non-ASCII characters, since ASCII blanks are Blank in kByteClass.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Besides letters, '_' and ':' start a word, so :name becomes one identifier token. Digits do not,
// so 1abc lexes as a number followed by a word.
bool starts_word(char32_t c) {
    return is_ascii_letter(c) || c == '_' || c == ':' || (c > 0xA9 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC));
}

// Unlike starts_word, '-' and digits continue a word, so a-b and col2 each lex as one word. A '-'
// that begins a token is handled by the main loop.
constexpr bool continues_ascii_word(char32_t c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == ':' || c == '-';
}

// Each byte's upper-case form when it continues an ASCII word, else zero.
constexpr auto kWordUpper = [] {
    // Bytes of 0x80 and up, and every byte that cannot continue an ASCII word, stay zero, which
    // word() takes as the end of the ASCII run. Lower-case letters lose 32 to become upper-case;
    // other bytes keep their value.
    std::array<char, 256> upper{};
    for (int b = 0; b < 0x80; ++b)
        if (continues_ascii_word(static_cast<char32_t>(b)))
            upper[static_cast<size_t>(b)] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
    return upper;
}();

// How the main loop treats a byte: Other goes through the general tests.
enum class ByteClass : uint8_t { Other, Blank, Word, Digit, Quote, Single };

constexpr auto kByteClass = [] {
    // Bytes left as Other need look-ahead or UTF-8 decoding, so the main loop sends them through
    // its general tests. These include '-', '<', '>', '!', '/' and every byte of 0x80 and up.
    std::array<ByteClass, 256> cls{};
    for (int b = 0x09; b <= 0x0D; ++b) cls[static_cast<size_t>(b)] = ByteClass::Blank;
    cls[' '] = ByteClass::Blank;
    for (int b = 0; b < 0x80; ++b)
        if (is_ascii_letter(static_cast<char32_t>(b))) cls[static_cast<size_t>(b)] = ByteClass::Word;
    cls['_'] = cls[':'] = ByteClass::Word;
    for (int b = '0'; b <= '9'; ++b) cls[static_cast<size_t>(b)] = ByteClass::Digit;
    cls['\''] = cls['"'] = ByteClass::Quote;
    for (char c : {'=', '(', ')', '*', '+', ',', '.', ';'}) cls[static_cast<unsigned char>(c)] = ByteClass::Single;
    return cls;
}();

// The token of each Single byte.
constexpr auto kSingleToken = [] {
    std::array<Tok, 256> tok{};
    tok['='] = Tok::Equal;
    tok['('] = Tok::LeftParen;
    tok[')'] = Tok::RightParen;
    tok['*'] = Tok::Asterisk;
    tok['+'] = Tok::Plus;
    tok[','] = Tok::Comma;
    tok['.'] = Tok::Dot;
    tok[';'] = Tok::Semicolon;
    return tok;
}();

// A non-ASCII character continues a word when it is alphabetic or has any Unicode numeric type.
bool continues_word(char32_t c) {
    if (c < 0x80) return continues_ascii_word(c);
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Keyword lookups skip longer words.
constexpr size_t kLongestKeyword = 27;

// A numeral's value: whole numbers of up to 15 digits are exact in a double,
// so they are summed directly; anything else goes to strtod.
double number_value(std::string_view text, bool whole) {
    // Example: -42 with whole true drops the sign, sums 4 and 2 into 42 and returns -42.0. Both
    // 3.5 and a 16-digit whole number go to strtod on a copy of the text.
    std::string_view digits = text;
    bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.remove_prefix(1);
    if (whole && !digits.empty() && digits.size() <= 15) {
        int64_t v = 0;
        for (char c : digits) v = v * 10 + (c - '0');
        double d = static_cast<double>(v);
        return negative ? -d : d;
    }
    return std::strtod(std::string(text).c_str(), nullptr);
}

class Lexer {
public:
    // Tokens are appended to out, which the caller owns. s must outlive the tokens, because
    // identifier texts and plain string texts view it.
    Lexer(std::string_view s, std::vector<SqlToken>& out) : s_(s), out_(out) {}

    Result<Unit, std::string> run() {
        out_.reserve(s_.size() / 4 + 8);
        while (pos_ < s_.size()) {
            // ASCII blanks, words, numerals, quotes and the one-character
            // tokens that need no look-ahead skip the general tests.
            auto b = static_cast<unsigned char>(s_[pos_]);
            switch (kByteClass[b]) {
                case ByteClass::Blank: ++pos_; continue;
                case ByteClass::Word: word(); continue;
                case ByteClass::Digit: TRY(number()); continue;
                case ByteClass::Quote: TRY(string_literal(static_cast<char>(b))); continue;
                case ByteClass::Single: ++pos_; push(kSingleToken[b]); continue;
                case ByteClass::Other: break;
            }
            char32_t c = peek(0);
            char32_t d = peek_next();
            // Non-ASCII white space is skipped. -- and // start a comment that runs up to the
            // newline; the next pass reads that newline as a Blank byte.
            if (is_white_space(c)) {
                advance();
            } else if ((c == '-' && d == '-') || (c == '/' && d == '/')) {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if ((c == '!' && d == '=') || (c == '<' && d == '>')) {
                // != and <> both give NotEqual. two() steps two bytes, which matches because both
                // characters are ASCII.
                two(Tok::NotEqual);
            } else if (c == '<' && d == '=') {
                two(Tok::LessEqual);
            } else if (c == '>' && d == '=') {
                two(Tok::GreaterEqual);
            } else if (c == '<' || c == '>' || c == '/') {
                // A lone <, > or / left after the two-character checks above; one() maps it to its
                // token.
                one(c);
            } else if (c == '-') {
                // A '-' followed by a digit is a negative numeral unless the last token was an
                // operand. In a -1 the Ident a makes it Minus then NumberLit 1, while in = -1 it
                // becomes NumberLit -1.
                if (is_ascii_digit(d) && !after_operand()) TRY(number());
                else one(c);
            } else if (starts_word(c)) {
                word();
            } else {
                // The error quotes the character re-encoded as UTF-8. Tokens pushed before it
                // remain in the output list.
                std::string ch;
                utf8_append(ch, c);
                return Err(fmt::format("Karakter tak dikenal pada SQL: '{}'", ch));
            }
        }
        return Unit{};
    }

private:
    // ASCII bytes are their own characters: only other bytes are decoded.
    char32_t char_at(size_t at) const {
        auto b = static_cast<unsigned char>(s_[at]);
        return b < 0x80 ? b : utf8_decode(s_, at).code_point;
    }
    size_t char_length(size_t at) const {
        return static_cast<unsigned char>(s_[at]) < 0x80 ? 1 : utf8_decode(s_, at).length;
    }
    char32_t peek(size_t) const { return char_at(pos_); }
    char32_t peek_next() const {
        size_t len = char_length(pos_);
        // Returns 0 when no character follows, which matches none of the tests in run().
        if (pos_ + len >= s_.size()) return 0;
        return char_at(pos_ + len);
    }
    void advance() { pos_ += char_length(pos_); }
    // Tokens are built in place in the list.
    SqlToken& push(Tok k) {
        SqlToken& t = out_.emplace_back();
        t.kind = k;
        return t;
    }
    void two(Tok k) {
        pos_ += 2;
        push(k);
    }
    void one(char32_t c) {
        ++pos_;
        switch (c) {
            case '<': push(Tok::LessThan); break;
            case '>': push(Tok::GreaterThan); break;
            case '/': push(Tok::Slash); break;
            default: push(Tok::Minus);
        }
    }
    // Tells whether the previous token can end an operand: an identifier, string, number or
    // closing parenthesis. With no previous token, a '-' is never binary.
    bool after_operand() const {
        if (out_.empty()) return false;
        Tok k = out_.back().kind;
        return k == Tok::Ident || k == Tok::StringLit || k == Tok::NumberLit || k == Tok::RightParen;
    }

    // A doubled quote inside a literal stands for one quote character; a
    // literal without one views the SQL text.
    Result<Unit, std::string> string_literal(char quote) {
        // Both quote characters give a StringLit, and the literal ends only at the same quote that
        // opened it.
        ++pos_;
        SqlToken& t = push(Tok::StringLit);
        size_t end = s_.find(quote, pos_);
        if (end == std::string_view::npos) return Err(std::string("String SQL tidak ditutup dengan benar"));
        // A closing quote not followed by another ends the literal, and the text is a view of the
        // SQL between the quotes with no copy.
        if (end + 1 >= s_.size() || s_[end + 1] != quote) {
            t.text = s_.substr(pos_, end - pos_);
            pos_ = end + 1;
            return Unit{};
        }
        // Example: 'it''s' appends it and sees the second quote of the pair, so it adds one quote
        // and searches on. It then appends s and stops at a quote with no partner, giving it's.
        auto text = std::make_shared<std::string>();
        for (;;) {
            text->append(s_.substr(pos_, end - pos_));
            pos_ = end + 1;
            if (pos_ < s_.size() && s_[pos_] == quote) {
                *text += quote;
                ++pos_;
                end = s_.find(quote, pos_);
                if (end == std::string_view::npos) return Err(std::string("String SQL tidak ditutup dengan benar"));
                continue;
            }
            break;
        }
        // The view is taken from the heap string before the shared_ptr moves into unescaped. The
        // move leaves the string in place, so t.text keeps pointing at it for as long as the token
        // holds unescaped.
        t.text = *text;
        t.unescaped = std::move(text);
        return Unit{};
    }

    Result<Unit, std::string> number() {
        const size_t start = pos_;
        const char* const text = s_.data();
        const size_t size = s_.size();
        size_t at = start;
        if (text[at] == '-') ++at;
        int dots = 0;
        // Digits and dots are taken until any other byte, so 1.5x stops before x. There is no
        // exponent form, so 1e5 reads as 1 followed by the word e5.
        for (; at < size; ++at) {
            char c = text[at];
            if (c == '.') ++dots;
            else if (c < '0' || c > '9') break;
        }
        pos_ = at;
        std::string_view taken = s_.substr(start, at - start);
        // Two or more dots, as in 1.2.3, fail after the bytes are already consumed.
        if (dots > 1) return Err(fmt::format("Gagal mengurai angka '{}': invalid float literal", taken));
        // whole is true only when there is no dot, so 7. and 7.0 both go through strtod.
        push(Tok::NumberLit).number = number_value(taken, dots == 0);
        return Unit{};
    }

    void word() {
        const size_t start = pos_;
        // ASCII words, nearly all words, are upper-cased on the stack and
        // hashed for the keyword lookup as they are read; the rest of a word
        // too long to be a keyword is only skipped.
        char buf[kLongestKeyword];
        uint32_t hash = kFnv1aStart;
        const char* const text = s_.data();
        const size_t size = s_.size();
        const size_t key_end = std::min(size, start + kLongestKeyword);
        size_t at = start;
        for (; at < key_end; ++at) {
            char up = kWordUpper[static_cast<unsigned char>(text[at])];
            if (!up) break;
            buf[at - start] = up;
            hash = fnv1a_step(hash, up);
        }
        // Reaching key_end means the word may go on, so its remaining ASCII word bytes are skipped
        // without buffering.
        if (at == key_end)
            while (at < size && kWordUpper[static_cast<unsigned char>(text[at])]) ++at;
        pos_ = at;
        bool ascii = true;
        // Takes whatever continues the word after the ASCII run, such as non-ASCII letters and
        // digits and any ASCII bytes after them. ascii turns false at the first non-ASCII
        // character.
        while (pos_ < s_.size()) {
            char32_t c = char_at(pos_);
            if (!continues_word(c)) break;
            ascii = ascii && c < 0x80;
            pos_ += char_length(pos_);
        }
        std::string_view w = s_.substr(start, pos_ - start);
        SqlToken& t = push(Tok::Ident);
        // When ascii holds and the word fits, buf and hash already cover the whole word, since the
        // first loop stopped at its end.
        if (!ascii || w.size() > kLongestKeyword) return unusual_word(t, w, ascii);
        // One-character words skip the lookup, since no keyword is that short. A matched keyword
        // keeps an empty text unless its meaning sets one, and other words view the SQL.
        if (w.size() < 2 || !take_meaning(t, std::string_view(buf, w.size()), hash)) t.text = w;
    }

    // A word with other than ASCII characters or longer than any keyword: its
    // upper-case form is built to look it up.
    [[gnu::noinline]] static void unusual_word(SqlToken& t, std::string_view w, bool ascii) {
        // chars counts characters rather than bytes for non-ASCII words, so the length test uses
        // the same unit as for ASCII ones.
        std::string up = upper(w);
        size_t chars = ascii ? up.size() : utf8_length(up);
        if (chars > 1 && chars <= kLongestKeyword && take_meaning(t, up, fnv1a(up))) return;
        t.text = w;
    }

    // Gives the word token `t` the meaning of its upper-case form `key`, whose
    // fnv1a hash is `hash`; false when the form is no keyword.
    static bool take_meaning(SqlToken& t, std::string_view key, uint32_t hash) {
        // The hash must be fnv1a of key, as add() used, or the probe starts in the wrong slot.
        const KeywordTable::Slot* slot = keyword_table().find(key, hash);
        if (!slot) return false;
        switch (slot->meaning.what) {
            case WordMeaning::Keyword: t.kind = slot->meaning.kind; break;
            // Replaces the spelling from the SQL with the stored upper-case word, which lives as
            // long as the table.
            case WordMeaning::UpperIdent: t.text = slot->word; break;
            case WordMeaning::True:
            case WordMeaning::False:
                t.kind = Tok::BooleanLit;
                t.boolean = slot->meaning.what == WordMeaning::True;
                break;
        }
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
    std::vector<SqlToken>& out_;
};

}  // namespace

// Indexes kTokenNames by the enum's underlying value, so the name list must follow Tok's
// declaration order.
const char* token_kind_name(Tok kind) { return kTokenNames[static_cast<int>(kind)]; }

std::string token_debug(const SqlToken& t) {
    switch (t.kind) {
        case Tok::Ident: return "Ident(" + debug_quote(t.text) + ")";
        case Tok::StringLit: return "StringLit(" + debug_quote(t.text) + ")";
        case Tok::NumberLit: {
            std::string n = float_display_text(t.number);
            // A display text with no dot, such as 5, gets .0 so it reads like a float. NaN and any
            // text containing inf are left alone.
            if (n.find('.') == std::string::npos && n != "NaN" && n.find("inf") == std::string::npos) n += ".0";
            return "NumberLit(" + n + ")";
        }
        case Tok::BooleanLit: return t.boolean ? "BooleanLit(true)" : "BooleanLit(false)";
        default: return token_kind_name(t.kind);
    }
}

// Appends to out without clearing it; after an error, out keeps the tokens read before it.
Result<Unit, std::string> sql_tokenize_into(std::string_view sql, std::vector<SqlToken>& out) {
    return Lexer(sql, out).run();
}

// Tokenizes into a fresh list and returns it only when the whole text lexed.
Result<std::vector<SqlToken>, std::string> sql_tokenize(std::string_view sql) {
    std::vector<SqlToken> tokens;
    TRY(sql_tokenize_into(sql, tokens));
    return tokens;
}

}  // namespace tarvo::db
