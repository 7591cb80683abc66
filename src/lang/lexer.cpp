// The lexer.  It walks the UTF-8 bytes of the source once, decoding a character
// only where it is not ASCII, and copies out of the source only the lexeme and the
// value of each token.  Keywords are found through a hash table built at compile
// time, so an identifier costs one hash and usually one comparison.
#include "lang/lexer.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "base/fnv.hpp"
#include "base/utf8.hpp"
#include "lang/intrinsics.hpp"

namespace tarvo {

namespace {

// ---------------------------------------------------------------------------
// Keywords

struct Keyword {
    // The exact source spelling. Lookup compares with ==, so matching is case-sensitive: "Misal"
    // or "IF" come out as identifiers.
    std::string_view spelling;
    TokenKind kind;
};

// Several spellings share one kind ("misal", "let" and "var" all give Misal), so the parser sees
// only the kind. A row's position decides only the index that goes into the hash table.
constexpr Keyword kKeywords[] = {
    {"misal", TokenKind::Misal},          {"let", TokenKind::Misal},
    {"var", TokenKind::Misal},            {"buat", TokenKind::Misal},
    {"biar", TokenKind::Misal},           {"diket", TokenKind::Misal},
    {"biarkan", TokenKind::Misal},        {"misalkan", TokenKind::Misal},
    {"diketahui", TokenKind::Misal},      {"tetap", TokenKind::Tetap},
    {"konst", TokenKind::Tetap},          {"const", TokenKind::Tetap},
    {"tetapkan", TokenKind::Tetap},       {"fungsi", TokenKind::Fungsi},
    {"fn", TokenKind::Fungsi},            {"def", TokenKind::Fungsi},
    {"kembalikan", TokenKind::Kembalikan}, {"return", TokenKind::Kembalikan},
    {"jika", TokenKind::Jika},            {"if", TokenKind::Jika},
    {"kalau", TokenKind::Kalau},          {"elif", TokenKind::Kalau},
    {"lainnya", TokenKind::Lainnya},      {"else", TokenKind::Lainnya},
    {"selain", TokenKind::Lainnya},       {"selain_itu", TokenKind::Lainnya},
    {"jika_tidak", TokenKind::Lainnya},   {"selama", TokenKind::Selama},
    {"while", TokenKind::Selama},         {"untuk", TokenKind::Untuk},
    {"for", TokenKind::Untuk},            {"dalam", TokenKind::Dalam},
    {"in", TokenKind::Dalam},             {"di", TokenKind::Dalam},
    {"ulang", TokenKind::Ulang},          {"loop", TokenKind::Ulang},
    {"berhenti", TokenKind::Berhenti},    {"break", TokenKind::Berhenti},
    {"lanjut", TokenKind::Lanjut},        {"continue", TokenKind::Lanjut},
    {"benar", TokenKind::Benar},          {"true", TokenKind::Benar},
    {"salah", TokenKind::Salah},          {"false", TokenKind::Salah},
    {"nihil", TokenKind::Nihil},          {"nil", TokenKind::Nihil},
    {"null", TokenKind::Nihil},           {"kosong", TokenKind::Nihil},
    {"dan", TokenKind::Dan},              {"and", TokenKind::Dan},
    {"atau", TokenKind::Atau},            {"or", TokenKind::Atau},
    {"bukan", TokenKind::Bukan},          {"not", TokenKind::Bukan},
    {"tidak", TokenKind::Bukan},          {"asinkron", TokenKind::Asinkron},
    {"async", TokenKind::Asinkron},       {"tunggu_hasil", TokenKind::TungguHasil},
    {"await", TokenKind::TungguHasil},    {"impor", TokenKind::Impor},
    {"import", TokenKind::Impor},         {"muat", TokenKind::Impor},
    {"sebagai", TokenKind::Sebagai},      {"as", TokenKind::Sebagai},
    {"coba", TokenKind::Coba},            {"try", TokenKind::Coba},
    {"tangkap", TokenKind::Tangkap},      {"catch", TokenKind::Tangkap},
    {"lempar", TokenKind::Lempar},        {"throw", TokenKind::Lempar},
    {"struktur", TokenKind::Struktur},    {"struct", TokenKind::Struktur},
    {"kelas", TokenKind::Struktur},       {"class", TokenKind::Struktur},
    {"sifat", TokenKind::Sifat},          {"trait", TokenKind::Sifat},
    {"antarmuka", TokenKind::Sifat},      {"interface", TokenKind::Sifat},
    {"terapkan", TokenKind::Terapkan},    {"impl", TokenKind::Terapkan},
    {"implementasi", TokenKind::Terapkan}, {"enum", TokenKind::Enum},
    {"opsi", TokenKind::Enum},            {"varian", TokenKind::Enum},
    {"pilihan", TokenKind::Enum},         {"cocokkan", TokenKind::Cocokkan},
    {"match", TokenKind::Cocokkan},       {"cocok", TokenKind::Cocokkan},
    {"sesuaikan", TokenKind::Cocokkan},   {"baru", TokenKind::Baru},
    {"new", TokenKind::Baru},             {"ini", TokenKind::Ini},
    {"this", TokenKind::Ini},             {"self", TokenKind::Ini},
    {"eksternal", TokenKind::Eksternal},  {"extern", TokenKind::Eksternal},
    {"volatil", TokenKind::Volatil},      {"volatile", TokenKind::Volatil},
    {"pinjam", TokenKind::Pinjam},        {"borrow", TokenKind::Pinjam},
    {"mutabel", TokenKind::Mutabel},      {"mut", TokenKind::Mutabel},
};
// The table stores index plus one in a uint8_t, so the rows must stay under 256. The slot array
// must also keep empty slots, or keyword_kind's probe loop would not end on a miss. Change this
// count together with the rows.
static_assert(std::size(kKeywords) == 102);

// Lets keyword_kind reject longer text before hashing. A keyword longer than twelve bytes must
// raise this bound, or it would never be found.
constexpr size_t kLongestKeyword = 12;  // "implementasi", "tunggu_hasil"
// Must stay a power of two: both the build and the lookup reduce the hash with & (kKeywordSlots -
// 1) instead of a modulo.
constexpr size_t kKeywordSlots = 256;   // power of two, well above 102

// Open addressing with linear probing; a slot holds a keyword's index plus one.
constexpr std::array<uint8_t, kKeywordSlots> build_keyword_table() {
    std::array<uint8_t, kKeywordSlots> slots{};
    for (size_t i = 0; i < std::size(kKeywords); ++i) {
        // Same hash and mask as keyword_kind, so a lookup walks exactly the probe sequence the
        // insert walked.
        size_t h = fnv1a(kKeywords[i].spelling) & (kKeywordSlots - 1);
        while (slots[h] != 0) h = (h + 1) & (kKeywordSlots - 1);
        // Plus one, so that 0 can mean an empty slot; row 0 ("misal") is stored as 1.
        slots[h] = static_cast<uint8_t>(i + 1);
    }
    return slots;
}

// Built while compiling, so it costs no work at startup and is never written.
constexpr std::array<uint8_t, kKeywordSlots> kKeywordTable = build_keyword_table();

std::optional<TokenKind> keyword_kind(std::string_view text) {
    // Two to twelve bytes covers every spelling, from "fn", "if" and "in" up to "implementasi". A
    // one-letter name such as "x" returns here without being hashed.
    if (text.size() < 2 || text.size() > kLongestKeyword) return std::nullopt;
    size_t h = fnv1a(text) & (kKeywordSlots - 1);
    // Probing stops at the first empty slot. With 102 of 256 slots used, a miss usually ends
    // within a few steps, and a hit costs one string comparison per slot visited.
    while (uint8_t slot = kKeywordTable[h]) {
        if (kKeywords[slot - 1].spelling == text) return kKeywords[slot - 1].kind;
        h = (h + 1) & (kKeywordSlots - 1);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Character classes

bool is_ascii_digit(int b) { return b >= '0' && b <= '9'; }
bool is_ascii_alpha(int b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// In this file it receives only decoded non-ASCII code points. Those under 0xAA are answered false
// without an ICU lookup; the rest go by ICU's Alphabetic property.
bool is_unicode_alphabetic(char32_t cp) {
    return cp >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC);
}

// Digits of any script count: decimal, letter and other numbers by ICU's general category. Code
// points under 0xB2 are answered false without a lookup. It is used only to continue identifiers,
// never to start a name or a number.
bool is_unicode_number(char32_t cp) {
    if (cp < 0xB2) return false;
    const int8_t type = u_charType(static_cast<UChar32>(cp));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Byte length of the character at i when it may start an identifier, else 0.
size_t identifier_start_length(std::string_view s, size_t i) {
    if (i >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i]);
    // ASCII: only letters and underscore, so a digit cannot start a name. For example, "$1" fails
    // the '$' case and is reported as an unknown '$'.
    if (b < 0x80) return (is_ascii_alpha(b) || b == '_') ? 1 : 0;
    const Utf8Char c = utf8_decode(s, i);
    // A non-ASCII letter returns its whole byte count. Callers add that to current_ while moving
    // the column by one.
    return is_unicode_alphabetic(c.code_point) ? c.length : 0;
}

// Byte length of the character at i when it may continue an identifier, else 0.
size_t identifier_part_length(std::string_view s, size_t i) {
    if (i >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i]);
    // Unlike the start test, digits of any script are allowed here, so "x2" stays one identifier.
    if (b < 0x80) return (is_ascii_alpha(b) || is_ascii_digit(b) || b == '_') ? 1 : 0;
    const Utf8Char c = utf8_decode(s, i);
    return (is_unicode_alphabetic(c.code_point) || is_unicode_number(c.code_point)) ? c.length : 0;
}

// Used for numbers: it drops every underscore wherever it stands, so "1_000" and "1__000_" both
// read as "1000".
std::string without_underscores(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '_') out += c;
    }
    return out;
}

// For a decimal text that from_chars found out of range: whether it is too large
// (rather than too small).  The decimal exponent of its first significant digit
// decides; the text has at least one non-zero digit.
bool decimal_overflows(std::string_view text) {
    // Only the mantissa decides where the first significant digit sits; the part after e or E is
    // read separately below.
    const size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    // With no point, the mantissa's end counts as the point, so "123" behaves as "123.".
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;
    // magnitude is one more than the decimal exponent of the first significant digit. For "1e400":
    // point 1, first 0, magnitude 1, exponent 400, sum 401 > 0, so too large. For "0.0001e-400":
    // point 1, first 5, magnitude -(5-1-1) = -3, exponent -400, sum -403, so too small.
    const long long magnitude = first < point ? static_cast<long long>(point - first)
                                              : -static_cast<long long>(first - point - 1);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        size_t i = e + 1;
        // from_chars accepted the whole text, so at least one character follows the e.
        const bool negative = text[i] == '-';
        if (text[i] == '+' || text[i] == '-') ++i;
        for (; i < text.size(); ++i) {
            // Any exponent beyond this bound is out of range on its own.
            if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // A sum of zero or below means the value is below one in size, so out of range there is an
    // underflow and the caller uses 0.0.
    return magnitude + exponent > 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lexer

Lexer::Lexer(std::string_view source) : source_(source) {}

// Moves over exactly one character, and the column counts characters, not bytes. An ASCII byte
// moves the column by one; a newline goes to the next line and back to column 1.
void Lexer::advance() {
    const auto b = static_cast<unsigned char>(source_[current_]);
    if (b < 0x80) {
        ++current_;
        if (b == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        return;
    }
    // A newline is always a single byte, so a multi-byte character never changes the line.
    current_ += utf8_decode(source_, current_).length;
    ++column_;
}

// Tokens are built in place: a Token is large enough that zeroing it first or
// building it aside shows in the lexer's profile.
void Lexer::push_token(TokenKind kind, std::string text, double number) {
    // The lexeme is the raw slice from start_ to current_, and the column is the one recorded at
    // the token's start. text holds a decoded value (an identifier's name, a string's contents)
    // and is empty for keywords, punctuation and numbers.
    tokens_.emplace_back(kind, std::move(text), number, std::string(source_.data() + start_, current_ - start_),
                         line_, start_column_);
}

// Keyword and punctuation tokens carry no text and 0.0 as number.
void Lexer::make_token(TokenKind kind) { push_token(kind, std::string(), 0.0); }

void Lexer::make_token(TokenKind kind, std::string text) { push_token(kind, std::move(text), 0.0); }

namespace {

// "Teks KIND tidak ditutup (harus diakhiri D)".  Built by appending: GCC 12
// misreads a chain of `+` on a temporary text as writing past its buffer.
std::string unterminated_text_message(std::string_view kind, char delimiter) {
    // For example ("string", '"') gives: Teks string tidak ditutup (harus diakhiri ").
    std::string message = "Teks ";
    message += kind;
    message += " tidak ditutup (harus diakhiri ";
    message += delimiter;
    message += ')';
    return message;
}

}  // namespace

// The column is always the start of the current token; the caller chooses the line. Unterminated
// strings and comments pass the line where they opened, not the line where input ran out.
SyntaxError Lexer::error_at(std::string message, uint64_t line) const {
    return SyntaxError{std::move(message), line, start_column_};
}

Result<std::vector<Token>, SyntaxError> Lexer::tokenize() {
    // Source text runs at four or more bytes a token; growing the list by
    // copying is a large share of the time otherwise.  The guess is capped: it
    // costs some 26 bytes of list per source byte, so a large source that is
    // mostly a comment or one long text would otherwise ask for many times its
    // own size before a single token is read.
    constexpr size_t kMaxReservedTokens = size_t{1} << 20;
    // A 100-byte source reserves 26 tokens. From about four mebibytes of source on, the
    // reservation stays at 1,048,576 tokens, and the list grows normally past that.
    tokens_.reserve(std::min(source_.size() / 4 + 1, kMaxReservedTokens));
    while (current_ < source_.size()) {
        // Runs of blanks are the commonest "no token" case; skip them here.
        const char c = source_[current_];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            advance();
            continue;
        }
        // start_ and start_column_ mark where the token begins; the scanners read them for the
        // lexeme and the column. The '$' case moves start_ forward.
        start_ = current_;
        start_column_ = column_;
        TRY(next_token());
    }
    // The end token has an empty lexeme and sits at the final line and column, so the parser
    // always has a last token. An empty source gives just this one token.
    start_ = current_;
    start_column_ = column_;
    make_token(TokenKind::Eof);
    // The list is moved out, leaving tokens_ moved-from.
    return std::move(tokens_);
}

Result<Unit, SyntaxError> Lexer::next_token() {
    const auto c = static_cast<unsigned char>(source_[current_]);
    // A non-ASCII byte cannot be punctuation. It is consumed as a whole character here, with no
    // newline possible. It either starts an identifier (never a keyword, since all spellings are
    // ASCII) or is an error.
    if (c >= 0x80) {
        const Utf8Char ch = utf8_decode(source_, current_);
        current_ += ch.length;
        ++column_;
        if (is_unicode_alphabetic(ch.code_point)) {
            scan_identifier_or_keyword();
            return Unit{};
        }
        // The offending character is written back into the message as UTF-8 from its code point.
        std::string message = "Karakter tidak dikenal: '";
        utf8_append(message, ch.code_point);
        message += '\'';
        return Err(error_at(std::move(message), line_));
    }
    // Blanks never reach here: tokenize skips them.
    advance_ascii();

    // `followed_by` takes the next character when it is the one given, so that the
    // token's lexeme covers both.
    auto single = [&](TokenKind kind) {
        make_token(kind);
        return Unit{};
    };
    auto followed_by = [&](char second) {
        if (peek() != static_cast<unsigned char>(second)) return false;
        advance_ascii();
        return true;
    };
    // These operators have no token kind of their own. The token is an Identifier whose text is
    // the intrinsic's name, while the lexeme keeps the symbols: "<<" gives Identifier "__shl__".
    auto operator_identifier = [&](std::string_view name) {
        make_token(TokenKind::Identifier, std::string(name));
        return Unit{};
    };

    switch (c) {
        case '!':
            // A lone '!' gives the same Bukan kind as the keywords "bukan", "not" and "tidak".
            return single(followed_by('=') ? TokenKind::BangEquals : TokenKind::Bukan);
        case '"':
            return scan_string('"');
        case '\'':
            return scan_single_quote();
        case '#':
        case '@':
            // '#' and '@' are interchangeable; both give Hash.
            return single(TokenKind::Hash);
        case '$':
            // current_ is already past the '$', so this tests the character after it.
            if (size_t len = identifier_start_length(source_, current_)) {
                // The dollar sign is no part of the name; the column stays its own.
                start_ = current_;
                current_ += len;
                ++column_;
                // The rest of the name goes through keyword lookup as usual, so "$misal" yields
                // the Misal keyword, not an identifier.
                scan_identifier_or_keyword();
                return Unit{};
            }
            return Err(error_at("Karakter tidak dikenal: '$'", line_));
        case '%':
            return single(TokenKind::Percent);
        case '&':
            // "&&" gives Dan, the same kind as the keyword "dan"; a single '&' stays Ampersand.
            return single(followed_by('&') ? TokenKind::Dan : TokenKind::Ampersand);
        case '(':
            return single(TokenKind::LeftParen);
        case ')':
            return single(TokenKind::RightParen);
        case '{':
            return single(TokenKind::LeftBrace);
        case '}':
            return single(TokenKind::RightBrace);
        case '[':
            return single(TokenKind::LeftBracket);
        case ']':
            return single(TokenKind::RightBracket);
        case ',':
            return single(TokenKind::Comma);
        case ':':
            return single(TokenKind::Colon);
        case ';':
            return single(TokenKind::Semicolon);
        case '?':
            return single(TokenKind::Question);
        case '*':
            return single(followed_by('=') ? TokenKind::StarEquals : TokenKind::Star);
        case '+':
            return single(followed_by('=') ? TokenKind::PlusEquals : TokenKind::Plus);
        case '-':
            return single(followed_by('=') ? TokenKind::MinusEquals : TokenKind::Minus);
        case '.':
            return single(followed_by('.') ? TokenKind::DotDot : TokenKind::Dot);
        case '/':
            if (followed_by('*')) return skip_block_comment();
            if (followed_by('=')) return single(TokenKind::SlashEquals);
            if (peek() == '/') {
                // The newline stays unread so that it moves the line as usual.
                const void* nl = std::memchr(source_.data() + current_, '\n', source_.size() - current_);
                const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - source_.data())
                                      : source_.size();
                while (current_ < end) advance();
                // No token is made. The next call starts at the newline, which tokenize skips as a
                // blank.
                return Unit{};
            }
            return single(TokenKind::Slash);
        case '<':
            // "<-" is tried before "<<" and "<=", so "a<-1" lexes as a, the channel operator, then
            // 1, never as a < -1.
            if (followed_by('-')) return operator_identifier(intrinsic::op_chan);
            if (followed_by('<')) return operator_identifier(intrinsic::op_shl);
            return single(followed_by('=') ? TokenKind::LessEquals : TokenKind::Less);
        case '=':
            if (followed_by('>')) return single(TokenKind::FatArrow);
            return single(followed_by('=') ? TokenKind::EqualEquals : TokenKind::Equals);
        case '>':
            if (followed_by('>')) return operator_identifier(intrinsic::op_shr);
            return single(followed_by('=') ? TokenKind::GreaterEquals : TokenKind::Greater);
        case '^':
            if (followed_by('^')) return operator_identifier(intrinsic::op_bitxor);
            // A single '^' is Caret; only "^^" becomes the bit-xor operator.
            return single(TokenKind::Caret);
        case '|':
            if (followed_by('|')) return single(TokenKind::Atau);
            // "||" gives the Atau kind; a single '|' always becomes the bit-or identifier.
            return operator_identifier(intrinsic::op_bitor);
        case '~':
            return operator_identifier(intrinsic::op_bitnot);
        case 'f':
        case 'F':
            // An f or F directly before either quote opens a format string; otherwise the letter
            // starts an ordinary name such as "foo".
            if (peek() == '"' || peek() == '\'') {
                const char delimiter = static_cast<char>(peek());
                advance_ascii();
                return scan_format_string(delimiter);
            }
            scan_identifier_or_keyword();
            return Unit{};
        case 'r':
            // Only r" opens a raw string. With r' the name "r" is made, and the quote is lexed on
            // the next call.
            if (followed_by('"')) return scan_raw_string();
            scan_identifier_or_keyword();
            return Unit{};
        default:
            break;
    }
    // The first digit is already consumed; it is passed on so that scan_number can spot the 0b, 0o
    // and 0x prefixes.
    if (is_ascii_digit(c)) return scan_number(static_cast<char>(c));
    if (is_ascii_alpha(c) || c == '_') {
        scan_identifier_or_keyword();
        return Unit{};
    }
    // Reached for ASCII bytes that no case handles, such as a backtick, a backslash or a control
    // character.
    return Err(error_at(std::string("Karakter tidak dikenal: '") + static_cast<char>(c) + "'", line_));
}

// Entered with start_ at the name's first character and that character already consumed. It takes
// the longest run of letters, digits and underscores.
void Lexer::scan_identifier_or_keyword() {
    while (current_ < source_.size()) {
        const auto b = static_cast<unsigned char>(source_[current_]);
        size_t len = 1;
        // ASCII bytes are classed inline; only non-ASCII ones are decoded.
        if (b >= 0x80) {
            len = identifier_part_length(source_, current_);
        } else if (!is_ascii_alpha(b) && !is_ascii_digit(b) && b != '_') {
            break;
        }
        if (len == 0) break;
        current_ += len;
        ++column_;
    }
    const std::string_view text = source_.substr(start_, current_ - start_);
    // The whole text is looked up, so "misalnya" stays an identifier while "misal" is a keyword.
    // Keyword tokens carry no text.
    if (std::optional<TokenKind> kind = keyword_kind(text)) {
        make_token(*kind);
    } else {
        make_token(TokenKind::Identifier, std::string(text));
    }
}

// A quote before a name is a lifetime or type-parameter name ('a) only where such
// names stand: after "&" or "<", or before ">", ":" or ",".  Anywhere else it opens
// a single-quoted string.
Result<Unit, SyntaxError> Lexer::scan_single_quote() {
    // current_ is just past the quote. The name is measured through end and chars without moving,
    // so the string scan below can still start from here.
    if (identifier_start_length(source_, current_) != 0) {
        size_t end = current_;
        uint64_t chars = 0;
        while (size_t len = identifier_part_length(source_, end)) {
            end += len;
            ++chars;
        }
        const int after = end < source_.size() ? static_cast<unsigned char>(source_[end]) : -1;
        const int before = start_ > 0 ? static_cast<unsigned char>(source_[start_ - 1]) : -1;
        // "&'a T" and "Foo<'a>" give an identifier whose text includes the quote ("'a"). "'a'" (a
        // quote after the name) and "x = 'ab cd'" become strings.
        if (after != '\'' &&
            (before == '&' || before == '<' || after == '>' || after == ':' || after == ',')) {
            current_ = end;
            // chars counts characters, so the column moves as advance would have moved it.
            column_ += chars;
            make_token(TokenKind::Identifier, std::string(source_.substr(start_, current_ - start_)));
            return Unit{};
        }
    }
    return scan_string('\'');
}

namespace {

// The escapes shared by quoted and format strings; 0 when `c` is not one of them.
int simple_escape(int c) {
    // Returns 0 for any other character. The callers handle "\0" themselves, because a NUL result
    // would read as "not an escape".
    switch (c) {
        case '"': return '"';
        case '\'': return '\'';
        case '\\': return '\\';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return 0;
    }
}

}  // namespace

Result<Unit, SyntaxError> Lexer::scan_string(char delimiter) {
    const uint64_t start_line = line_;
    std::string value;
    // Plain text is copied in runs: run marks the first byte not yet in value. A run is flushed
    // only at an escape or at the closing quote.
    size_t run = current_;  // start of characters not yet copied into value
    auto unterminated = [&] {
        return Err(error_at(unterminated_text_message("string", delimiter), start_line));
    };
    while (true) {
        // Running out of input, here or right after a backslash, reports the line where the string
        // opened.
        if (current_ >= source_.size()) return unterminated();
        const int b = peek();
        if (b == static_cast<unsigned char>(delimiter)) {
            value.append(source_, run, current_ - run);
            advance_ascii();
            make_token(TokenKind::String, std::move(value));
            return Unit{};
        }
        if (b != '\\') {
            // advance keeps the line count right, so a string may span lines.
            advance();
            continue;
        }
        value.append(source_, run, current_ - run);
        advance_ascii();
        if (current_ >= source_.size()) return unterminated();
        const int e = peek();
        if (e == '0') {
            value += '\0';
            advance_ascii();
            run = current_;
        } else if (int ch = simple_escape(e)) {
            value += static_cast<char>(ch);
            advance_ascii();
            run = current_;
        } else {
            // Unknown escapes stay as written: the backslash and the character.
            value += '\\';
            // The run restarts at the unknown character itself, so it is copied with the next run:
            // "a\qb" yields a\qb.
            run = current_;
            advance();
        }
    }
}

Result<Unit, SyntaxError> Lexer::scan_raw_string() {
    const uint64_t start_line = line_;
    // The body has no escapes and ends at the first double quote, so a raw string cannot contain
    // one; backslashes stay as written.
    const size_t body = current_;
    while (current_ < source_.size() && source_[current_] != '"') advance();
    if (current_ >= source_.size()) {
        return Err(error_at("Teks raw string (r\"...\") tidak ditutup (harus diakhiri \")", start_line));
    }
    std::string value(source_.substr(body, current_ - body));
    advance_ascii();
    make_token(TokenKind::String, std::move(value));
    return Unit{};
}

// The body keeps every interpolation from its "{" to its matching "}" and the
// doubled braces as written; the parser takes it apart.  Quotes inside an
// interpolation do not end the literal.
Result<Unit, SyntaxError> Lexer::scan_format_string(char delimiter) {
    const uint64_t start_line = line_;
    // The value begins with kFormatStringMarker ahead of the body; the token kind is String, as
    // for any other literal.
    std::string value(kFormatStringMarker);
    size_t run = current_;
    // Counts open interpolation braces. The delimiter ends the literal only at depth 0, so
    // f"{m["k"]}" stays one token.
    uint64_t depth = 0;
    auto unterminated = [&] {
        return Err(error_at(unterminated_text_message("f-string", delimiter), start_line));
    };
    while (true) {
        if (current_ >= source_.size()) return unterminated();
        const int b = peek();
        if (b == static_cast<unsigned char>(delimiter) && depth == 0) {
            value.append(source_, run, current_ - run);
            advance_ascii();
            make_token(TokenKind::String, std::move(value));
            return Unit{};
        }
        // Tested before the braces, so escapes are decoded inside interpolations too.
        if (b == '\\') {
            value.append(source_, run, current_ - run);
            advance_ascii();
            if (current_ >= source_.size()) return unterminated();
            const int e = peek();
            if (e == '0') {
                value += '\0';
                advance_ascii();
                run = current_;
            } else if (int ch = simple_escape(e)) {
                value += static_cast<char>(ch);
                advance_ascii();
                run = current_;
            } else if (e == '{' || e == '}') {
                // An escaped brace is written doubled, so \{ reaches the parser the same as {{.
                value.append(2, static_cast<char>(e));
                advance_ascii();
                run = current_;
            } else {
                value += '\\';
                run = current_;
                advance();
            }
            continue;
        }
        // Braces are copied as written; only the depth changes.
        if (b == '{') {
            // At depth 0 a doubled brace is a literal: both characters are consumed, depth stays
            // 0, and the pair is copied with the run. f"a{{b}}" keeps a{{b}}. Inside an
            // interpolation, every { counts.
            if (depth == 0 && peek(1) == '{') {
                advance_ascii();
            } else {
                ++depth;
            }
            advance_ascii();
            continue;
        }
        if (b == '}') {
            // A lone } at depth 0 is copied and changes nothing, so depth never goes below zero.
            if (depth == 0 && peek(1) == '}') {
                advance_ascii();
            } else if (depth > 0) {
                --depth;
            }
            advance_ascii();
            continue;
        }
        advance();
    }
}

Result<Unit, SyntaxError> Lexer::skip_block_comment() {
    const uint64_t start_line = line_;
    while (current_ < source_.size()) {
        if (peek() == '*' && peek(1) == '/') {
            advance_ascii();
            advance_ascii();
            return Unit{};
        }
        advance();
    }
    // The error points at the line where the comment opened.
    return Err(error_at("Komentar multibaris tidak ditutup (harus diakhiri '*/')", start_line));
}

Result<Unit, SyntaxError> Lexer::scan_number(char first) {
    if (first == '0') {
        // A leading 0 followed by b, o or x in either case switches to scan_prefixed_integer.
        // Anything else stays decimal, so "012" reads as 12.
        switch (peek()) {
            case 'b':
            case 'B':
                advance_ascii();
                return scan_prefixed_integer(2);
            case 'o':
            case 'O':
                advance_ascii();
                return scan_prefixed_integer(8);
            case 'x':
            case 'X':
                advance_ascii();
                return scan_prefixed_integer(16);
            default:
                break;
        }
    }
    while (is_ascii_digit(peek()) || peek() == '_') advance_ascii();
    // The point joins the number only when a digit follows, so "1..5" gives 1, DotDot, 5, and
    // "1.len" gives 1, Dot, len.
    if (peek() == '.' && is_ascii_digit(peek(1))) {
        advance_ascii();
        while (is_ascii_digit(peek()) || peek() == '_') advance_ascii();
    }
    // e or E joins the number only before a sign or a digit, so "2em" leaves "em" as a name. A
    // sign is taken even with no digit after it. from_chars then stops at the e, so "1e+" is
    // reported as invalid.
    if ((peek() == 'e' || peek() == 'E') && peek(1) != -1) {
        const int next = peek(1);
        if (next == '+' || next == '-') {
            advance_ascii();
            advance_ascii();
            while (is_ascii_digit(peek())) advance_ascii();
        } else if (is_ascii_digit(next)) {
            advance_ascii();
            while (is_ascii_digit(peek())) advance_ascii();
        }
    }

    // Underscores are dropped before parsing. The integer and fraction loops accept them; the
    // exponent loop does not.
    const std::string text = without_underscores(source_.substr(start_, current_ - start_));
    double value = 0.0;
    const char* end = text.data() + text.size();
    // On result_out_of_range, from_chars leaves value unset, hence the branch below: "1e400"
    // becomes infinity and "1e-400" becomes 0.0.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Any other failure, or leftover text such as "1e+", is a syntax error that quotes the text
    // without its underscores.
    if (ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        return Err(error_at("Angka tidak valid: '" + text + "'", line_));
    }
    if (ec == std::errc::result_out_of_range) {
        value = decimal_overflows(text) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    // Numbers carry no text; the lexeme keeps the source spelling, underscores included.
    push_token(TokenKind::Number, std::string(), value);
    return Unit{};
}

Result<Unit, SyntaxError> Lexer::scan_prefixed_integer(int base) {
    // Hex digits accept both cases; the prefix letter is already consumed.
    auto is_base_digit = [base](int b) {
        if (base == 2) return b == '0' || b == '1';
        if (base == 8) return b >= '0' && b <= '7';
        return is_ascii_digit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
    };
    const size_t digits_start = current_;
    while (is_base_digit(peek()) || peek() == '_') advance_ascii();
    // Underscores may stand anywhere among the digits, first included: "0x_FF" is 255.
    const std::string digits = without_underscores(source_.substr(digits_start, current_ - digits_start));

    uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
    // Empty digits and values beyond uint64 fail. A bare "0x" gives the message ending in "0x"
    // with nothing after it.
    if (digits.empty() || ec != std::errc() || ptr != end) {
        const char* prefix = base == 2   ? "Format angka biner tidak valid: 0b"
                             : base == 8 ? "Format angka oktal tidak valid: 0o"
                                         : "Format angka heksadesimal tidak valid: 0x";
        return Err(error_at(prefix + digits, line_));
    }
    // The value is stored as a double: 0x1F becomes 31.0. Above 2^53 it rounds to the nearest
    // double.
    push_token(TokenKind::Number, std::string(), static_cast<double>(value));
    return Unit{};
}

}  // namespace tarvo
