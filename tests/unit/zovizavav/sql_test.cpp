// The SQL front end: tokens, statement trees (by their debug texts) and the
// exact error texts.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../small_stack.hpp"
#include "zovizavav/sql/lexer.hpp"
#include "zovizavav/sql/parser.hpp"

namespace tarvo::db {
namespace {

// Joins each token's debug form with single spaces. An input with no tokens, such as one holding
// only a comment, yields the empty string, and a lexer failure yields "error: " and its message.
std::string tokens_text(std::string_view sql) {
    auto t = sql_tokenize(sql);
    if (!t) return "error: " + t.error();
    std::string out;
    for (const SqlToken& tok : t.value()) out += (out.empty() ? "" : " ") + token_debug(tok);
    return out;
}

// The parsed statement's debug text, or "error: ..." with the first failure.
std::string parsed(std::string_view sql) {
    auto t = sql_tokenize(sql);
    if (!t) return "error: " + t.error();
    // sql_parse_top works on the whole token list. Per the Statements cases, it keeps only the
    // first of "SELECT a FROM t; DELETE FROM t", but reports tokens left over inside one
    // statement.
    auto s = sql_parse_top(t.value());
    if (!s) return "error: " + s.error();
    return sql_statement_debug_fmt(s.value());
}

// The first projection item of a SELECT, as a debug text.
std::string item(std::string_view expr) {
    std::string text = parsed("SELECT " + std::string(expr));
    // Slices the projection list out of the Select debug text; 10 is the length of "columns: [".
    // When the marker is absent, as in an error text, the whole text is returned, which is how the
    // expression error cases reach their expected strings. Several items, such as "3.0, 2.5, ...",
    // come back joined by ", ".
    size_t at = text.find("columns: [");
    if (at == std::string::npos) return text;
    size_t end = text.find("], from_table");
    return text.substr(at + 10, end - at - 10);
}

// Keywords match in any case and in both English and Indonesian spellings. An identifier keeps its
// case unless it is a whole multiword keyword name, which is upper-cased: create_materialized_view
// becomes CREATE_MATERIALIZED_VIEW, while refresh_materialized_viewX stays as written. A hyphen or
// colon inside a word stays part of the identifier. A minus joins the number after SELECT but
// stays a Minus after an identifier. Both "--" and "//" comment to the end of the line.
TEST(SqlLexer, Tokens) {
    const std::pair<const char*, const char*> cases[] = {
        {"select * from t", "Select Asterisk From Ident(\"t\")"},
        {"PILIH * DARI t", "Select Asterisk From Ident(\"t\")"},
        {"Nama_Kolom create_materialized_view", "Ident(\"Nama_Kolom\") Ident(\"CREATE_MATERIALIZED_VIEW\")"},
        {"buat_tampilan_materialisasi refresh_materialized_viewX",
         "Ident(\"BUAT_TAMPILAN_MATERIALISASI\") Ident(\"refresh_materialized_viewX\")"},
        {"a-b", "Ident(\"a-b\")"},
        {"a - b", "Ident(\"a\") Minus Ident(\"b\")"},
        {"a -1", "Ident(\"a\") Minus NumberLit(1.0)"},
        {"SELECT -1", "Select NumberLit(-1.0)"},
        {"x -- note\ny // more", "Ident(\"x\") Ident(\"y\")"},
        {"TRUE true Benar salah", "BooleanLit(true) BooleanLit(true) BooleanLit(true) BooleanLit(false)"},
        {"'it''s' \"q\"", "StringLit(\"it's\") StringLit(\"q\")"},
        {"'a\nb'", "StringLit(\"a\\nb\")"},
        {"a<>b != c <= >= == 1.", "Ident(\"a\") NotEqual Ident(\"b\") NotEqual Ident(\"c\") LessEqual GreaterEqual "
                                  "Equal Equal NumberLit(1.0)"},
        {"GROUP_BY UNIK UNIQUE KE TO MINUS x", "Group Distinct UniqueConstraint Into To Except Ident(\"x\")"},
        {"sElEcT SELECTED select_1 a1:b-2 Kunci_Utama dAn",
         "Select Ident(\"SELECTED\") Ident(\"select_1\") Ident(\"a1:b-2\") PrimaryKey And"},
        {"SELECT\u00a0na\u00efve \u00fcber x\u00df",
         "Select Ident(\"na\u00efve\") Ident(\"\u00fcber\") Ident(\"x\u00df\")"},
        {"refresh_materialized_view_segar_tampilan_x REFRESH_MATERIALIZED_VIEW",
         "Ident(\"refresh_materialized_view_segar_tampilan_x\") Refresh"},
        {"12.5.1", "error: Gagal mengurai angka '12.5.1': invalid float literal"},
        {"'abc", "error: String SQL tidak ditutup dengan benar"},
        {"a % b", "error: Karakter tak dikenal pada SQL: '%'"},
        {"  -- only a comment", ""},
    };
    // The input text goes into the failure message so the failing case is named.
    for (auto [sql, want] : cases) EXPECT_EQ(tokens_text(sql), want) << sql;
}

// Each numeral must give bit for bit the double strtod gives. The cases go past 2^53
// ("9999999999999999") and past 64 bits ("12345678901234567890", "-18446744073709551617"), so
// rounding is checked and not only digit reading.
TEST(SqlLexer, NumeralsReadAsTheNearestDouble) {
    for (const char* numeral : {"0", "-0", "7", "007", "123456789012345", "-999999999999999", "9999999999999999",
                                "12345678901234567890", "-18446744073709551617", "1.5", "-2.25", "0.1"}) {
        auto tokens = sql_tokenize(numeral);
        ASSERT_TRUE(tokens) << numeral;
        ASSERT_EQ(tokens.value().size(), 1u) << numeral;
        double want = std::strtod(numeral, nullptr), got = tokens.value()[0].number;
        // memcmp instead of == so that "-0" must come out as negative zero; == would accept +0.0
        // as equal.
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << numeral;
    }
}

// AND binds tighter than OR and * tighter than +, and same-level operators group to the left: "a -
// b - c" becomes (a - b) - c. Function names are upper-cased and Indonesian names mapped, with
// HITUNG to COUNT, KONVERSI to CAST and a bare sekarang to NOW with no arguments. A whole-valued
// float literal becomes an Integer, clamped at 9223372036854775807. Prefix NOT and unary minus are
// refused as expression starts.
TEST(SqlParser, Expressions) {
    const std::pair<const char*, const char*> cases[] = {
        {"(a OR b AND c)", "Binary { left: Column(\"a\"), op: Or, right: Binary { left: Column(\"b\"), op: And, "
                           "right: Column(\"c\") } }"},
        {"a - b - c", "Binary { left: Binary { left: Column(\"a\"), op: Sub, right: Column(\"b\") }, op: Sub, right: "
                      "Column(\"c\") }"},
        {"(a + b) * c", "Binary { left: Binary { left: Column(\"a\"), op: Add, right: Column(\"b\") }, op: Mul, "
                        "right: Column(\"c\") }"},
        {"(x NOT NULL)", "IsNull { expr: Column(\"x\"), negated: true }"},
        {"(x IN ())", "InList { expr: Column(\"x\"), list: [], negated: false }"},
        {"(x BETWEEN 1 AND 5)", "Between { expr: Column(\"x\"), low: Literal(Integer(1)), high: Literal(Integer(5)), "
                                "negated: false }"},
        {"3.0, 2.5, 10000000000000000000", "Literal(Integer(3)), Literal(Float(2.5)), "
                                           "Literal(Integer(9223372036854775807))"},
        {"HITUNG(*)", "FunctionCall { name: \"COUNT\", args: [Wildcard] }"},
        {"upper(nama)", "FunctionCall { name: \"UPPER\", args: [Column(\"nama\")] }"},
        {"KONVERSI(harga SEBAGAI INTEGER)", "FunctionCall { name: \"CAST\", args: [Column(\"harga\"), "
                                            "Literal(Text(\"INTEGER\"))] }"},
        {"sekarang", "FunctionCall { name: \"NOW\", args: [] }"},
        {"t.nilai", "Column(\"t.nilai\")"},
        {"ROW_NUMBER() OVER (PARTITION BY dept ORDER BY gaji DESC, nama)",
         "WindowFunction { func: \"ROW_NUMBER\", args: [], partition_by: Some(\"dept\"), order_by: "
         "Some(OrderByClause { column: \"gaji\", is_desc: true, secondary: [(\"nama\", false)] }) }"},
        {"CASE WHEN a THEN 1 ELSE 2 END", "Case { conditions: [(Column(\"a\"), Literal(Integer(1)))], else_branch: "
                                          "Some(Literal(Integer(2))) }"},
        {"NOT x = 1", "error: Token ekspresi tidak didukung: Not"},
        {"- x", "error: Token ekspresi tidak didukung: Minus"},
        {"t.*", "error: Diharapkan nama kolom setelah '.'"},
        {"COUNT(DISTINCT x)", "error: Token ekspresi tidak didukung: Distinct"},
        {"SUM x", "error: Diharapkan '(' setelah fungsi agregat"},
        {"CAST(x AS)", "error: Diharapkan tipe target pada CAST / KONVERSI"},
        {"(1", "error: Diharapkan tanda ')' penutup"},
        {"(x IS 5)", "error: Diharapkan kata kunci NULL / NIHIL setelah IS / ADALAH"},
        {"(x BETWEEN 1 OR 2)", "error: Diharapkan kata kunci DAN / AND pada klausa BETWEEN / ANTARA"},
        {"CASE WHEN a 1 END", "error: Diharapkan MAKA / THEN setelah kondisi KETIKA / WHEN"},
        {"CASE WHEN a THEN 1", "error: Diharapkan kata kunci SELESAI / END untuk menutup KASUS / CASE"},
        {"ROW_NUMBER() OVER (PARTITION BY a, b)", "error: Diharapkan ')' penutup klausa OVER / LEWAT"},
    };
    // item hands back error texts whole, so the error cases compare the full message.
    for (auto [expr, want] : cases) EXPECT_EQ(item(expr), want) << expr;
}

// LIMIT 2.9 is truncated to Some(2). SERIAL is recorded as INTEGER with is_serial set, and a
// PRIMARY KEY column also fills primary_key. A REFERENCES clause with its ON DELETE and ON UPDATE
// actions yields both the column's references pair and a ForeignKeyConstraint. A known cache
// command such as hget is accepted at the start of a query, while other unknown words name the
// word in the error. The last cases show that tokens left after a complete statement are reported
// by kind.
TEST(SqlParser, Statements) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT DISTINCT a AS total, b SEBAGAI nilai FROM t x WHERE a = 1 ORDER BY a DESC, t.b LIMIT 2.9 OFFSET 5",
         "Select { columns: [Alias { expr: Column(\"a\"), alias: \"total\" }, Alias { expr: Column(\"b\"), alias: "
         "\"nilai\" }], from_table: \"t\", from_alias: Some(\"x\"), join: None, joins: [], where_clause: "
         "Some(Binary { left: Column(\"a\"), op: Eq, right: Literal(Integer(1)) }), group_by: [], having: None, "
         "order_by: Some(OrderByClause { column: \"a\", is_desc: true, secondary: [(\"t.b\", false)] }), limit: "
         "Some(2), offset: Some(5), is_distinct: true }"},
        {"SISIP t NILAI (1, 'a') ON CONFLICT (id) DO UPDATE SET a = 2 RETURNING *",
         "Insert { table: \"t\", columns: [], values: [Literal(Integer(1)), Literal(Text(\"a\"))], returning: "
         "Some([Wildcard]), on_conflict: Some(DoUpdate { conflict_target: Some(\"id\"), assignments: [(\"a\", "
         "Literal(Integer(2)))] }) }"},
        {"INSERT INTO t () VALUES (1) JIKA KONFLIK LAKUKAN ABAIKAN",
         "Insert { table: \"t\", columns: [], values: [Literal(Integer(1))], returning: None, on_conflict: "
         "Some(DoNothing) }"},
        {"CREATE TABLE t (id SERIAL PRIMARY KEY, nama TEXT NOT NULL UNIQUE, umur INTEGER DEFAULT 0, pid INTEGER "
         "REFERENCES p (id) ON DELETE CASCADE ON UPDATE SET NULL)",
         "CreateTable { name: \"t\", columns: [(\"id\", \"INTEGER\"), (\"nama\", \"TEXT\"), (\"umur\", "
         "\"INTEGER\"), (\"pid\", \"INTEGER\")], column_defs: [ColumnDef { name: \"id\", col_type: \"INTEGER\", "
         "not_null: false, default_value: None, is_unique: false, is_serial: true, is_primary_key: true, references: "
         "None }, ColumnDef { name: \"nama\", col_type: \"TEXT\", not_null: true, default_value: None, is_unique: "
         "true, is_serial: false, is_primary_key: false, references: None }, ColumnDef { name: \"umur\", col_type: "
         "\"INTEGER\", not_null: false, default_value: Some(\"0\"), is_unique: false, is_serial: false, "
         "is_primary_key: false, references: None }, ColumnDef { name: \"pid\", col_type: \"INTEGER\", not_null: "
         "false, default_value: None, is_unique: false, is_serial: false, is_primary_key: false, references: "
         "Some((\"p\", \"id\")) }], primary_key: Some(\"id\"), foreign_keys: [ForeignKeyConstraint { column: "
         "\"pid\", foreign_table: \"p\", foreign_column: \"id\", on_delete: Some(Cascade), on_update: "
         "Some(SetNull) }], if_not_exists: false }"},
        {"BUAT_INDEKS_UNIK idx PADA t (c)",
         "CreateIndex { name: \"idx\", table: \"t\", column: \"c\", is_unique: true, if_not_exists: false }"},
        {"SELECT a FROM t; DELETE FROM t", "Select { columns: [Column(\"a\")], from_table: \"t\", from_alias: None, "
                                           "join: None, joins: [], where_clause: None, group_by: [], having: None, "
                                           "order_by: None, limit: None, offset: None, is_distinct: false }"},
        {"BATALKAN_KE TITIK_SIMPAN sp1", "RollbackToSavepoint { name: \"sp1\" }"},
        {"", "error: Kueri SQL kosong"},
        {"SELECT 1 UNION", "error: Kueri SQL kosong"},
        {"(SELECT 1)", "error: Pernyataan SQL tidak didukung di awal kueri: LeftParen"},
        {"foo bar", "error: Pernyataan SQL/Perintah tidak didukung di awal kueri: foo"},
        {"hget sesi nama", "CacheHGet { key: \"sesi\", field: \"nama\" }"},
        {"ROLLBACK TO 'sp1'", "error: Diharapkan nama titik simpan setelah ROLLBACK TO"},
        {"SELECT", "error: Kueri SELECT tidak lengkap, diharapkan DARI / FROM"},
        {"SELECT a FROM 5", "error: Diharapkan nama tabel setelah klausul DARI / FROM"},
        {"SELECT a FROM t JOIN u", "error: Diharapkan kata kunci PADA / ON setelah tabel GABUNG / JOIN"},
        {"SELECT a FROM t JOIN u ON a.id > b.id", "error: Diharapkan operator '=' pada klausa PADA / ON"},
        {"INSERT INTO t (a)", "error: Diharapkan kata kunci VALUES / NILAI"},
        {"INSERT INTO t VALUES 1", "error: Diharapkan tanda '(' setelah VALUES / NILAI"},
        {"INSERT INTO t VALUES (1) ON CONFLICT DO UPDATE SET a 1", "error: Diharapkan '=' pada DO UPDATE SET"},
        {"UPDATE t a = 1", "error: Diharapkan klausa SET / ATUR"},
        {"CREATE TABLE 5 (a)", "error: Diharapkan nama tabel setelah CREATE TABLE / BUAT_TABEL"},
        {"CREATE TABLE t a", "error: Diharapkan '(' setelah nama tabel"},
        {"CREATE TABLE c (pid INTEGER REFERENCES p id)", "error: Diharapkan '(' setelah nama tabel rujukan"},
        {"CREATE TABLE c (pid INTEGER REFERENCES p (id) ON DELETE SET",
         "error: Diharapkan aksi CASCADE / SET NULL / RESTRICT / NO ACTION"},
        {"CREATE INDEX idx t (c)", "error: Diharapkan kata kunci ON / PADA setelah nama indeks"},
        {"CREATE INDEX idx ON t (a, b)", "error: Diharapkan ')' setelah nama kolom indeks"},
        {"ALTER TABLE t", "error: ALTER TABLE memerlukan tindakan (ADD COLUMN, DROP COLUMN, RENAME, dll.)"},
        {"ALTER TABLE t SET x", "error: Tindakan ALTER TABLE tidak didukung: Set"},
        {"SHOW INDEXES", "error: Diharapkan TABLES atau COLUMNS setelah SHOW"},
        {"UPDATE t SET a = a + 1 WHERE id = 3", "error: Token tidak terduga setelah akhir pernyataan: Plus"},
        {"INSERT INTO t VALUES (1), (2)", "error: Token tidak terduga setelah akhir pernyataan: Comma"},
        {"CREATE TABLE t (a VARCHAR(20))", "error: Token tidak terduga setelah akhir pernyataan: LeftParen"},
    };
    // The SQL text goes into the failure message so a mismatch names its case.
    for (auto [sql, want] : cases) EXPECT_EQ(parsed(sql), want) << sql;
}

TEST(SqlParser, NestingDepthIsBounded) {
    // 1000 parentheses must parse and 1001 must not, which fixes the bound exactly between them.
    std::string fine = "SELECT " + std::string(1000, '(') + "1" + std::string(1000, ')');
    std::string over = "SELECT " + std::string(1001, '(') + "1" + std::string(1001, ')');
    std::string cases = "SELECT ";
    // 1100 CASE WHEN openers and no END: the depth error must come before any complaint about the
    // missing END, so levels are counted as they open.
    for (int i = 0; i < 1100; ++i) cases += "CASE WHEN 1 THEN ";
    // The interpreter's main thread has 32 MiB of stack: 1,000 levels fit.
    run_on_small_stack(32u << 20, [&] {
        // Only the first 39 characters, the length of the expected text, are compared. The 1000
        // parentheses leave no node of their own: the item is a bare Literal(Integer(1)).
        EXPECT_EQ(parsed(fine).substr(0, 39), "Select { columns: [Literal(Integer(1))]");
        EXPECT_EQ(parsed(over), "error: Kueri terlalu dalam bersarang");
        EXPECT_EQ(parsed(cases), "error: Kueri terlalu dalam bersarang");
    });
    // A small stack ends the walk early with the same error, never a crash.
    run_on_small_stack(1u << 20, [&] {
        EXPECT_EQ(parsed(fine), "error: Kueri terlalu dalam bersarang");
        std::string explains;
        // 100000 EXPLAIN prefixes, each adding one level, show that a chain of statement prefixes
        // counts toward the bound as expressions do.
        for (int i = 0; i < 100000; ++i) explains += "EXPLAIN ";
        EXPECT_EQ(parsed(explains + "SELECT 1"), "error: Kueri terlalu dalam bersarang");
    });
}

// A run of operators nests its tree one level per operator, and the tree's
// walkers recurse through it: the run is bounded like parentheses, whichever
// level its operators belong to.
TEST(SqlParser, OperatorRunsCountAsNesting) {
    // Builds "WHERE 1 op 1 op 1 ..." with terms operands, so terms - 1 operators: 900 terms gives
    // 899 levels, under the bound, and 1100 gives 1099, over it. 300000 checks that a very long
    // run is still refused with the same message.
    auto run_of = [](const char* op, int terms) {
        std::string text = "SELECT * FROM t WHERE 1";
        for (int i = 1; i < terms; ++i) text += std::string(" ") + op + " 1";
        return text;
    };
    run_on_small_stack(32u << 20, [&] {
        for (const char* op : {"+", "-", "*", "/", "OR", "AND"}) {
            // rfind("error", 0) finds only a match at position 0, so npos means the text does not
            // start with "error".
            EXPECT_EQ(parsed(run_of(op, 900)).rfind("error", 0), std::string::npos) << op;
            EXPECT_EQ(parsed(run_of(op, 1100)), "error: Kueri terlalu dalam bersarang") << op;
            EXPECT_EQ(parsed(run_of(op, 300000)), "error: Kueri terlalu dalam bersarang") << op;
        }
    });
}

// Each nested SELECT looks ahead over its own list only, not over the rest of
// the text: a long text nested past the bound is refused as soon as it is read.
TEST(SqlParser, NestedSelectsPastTheBoundAreRefusedPromptly) {
    std::string text = "SELECT * FROM t WHERE id IN (";
    // Each pass adds one more nested SELECT with an open parenthesis.
    for (int i = 0; i < 50000; ++i) text += "SELECT id FROM t WHERE id IN (";
    // 50001 closing parentheses balance the 50000 nested openers plus the outer IN.
    text += "1" + std::string(50001, ')');
    run_on_small_stack(32u << 20, [&] { EXPECT_EQ(parsed(text), "error: Kueri terlalu dalam bersarang"); });
}

TEST(SqlParser, CopiesAreDeep) {
    // The query nests a subquery inside a CASE condition, so the copy must reach nodes several
    // levels down.
    auto t = sql_tokenize("SELECT CASE WHEN a IN (SELECT b FROM u) THEN 1 END FROM t").release_value();
    auto original = std::make_unique<SqlStatement>(sql_parse_top(t).release_value());
    std::string text = sql_statement_debug_fmt(*original);
    SqlStatement copy = *original;
    // Freeing the original before printing the copy means the copy's debug text can match only if
    // the copy holds its own nodes.
    original.reset();
    EXPECT_EQ(sql_statement_debug_fmt(copy), text);
}

// A column's key is that of its upper-case name, also when the thread's cache
// of recent names has it or has since given its place to other names.
TEST(SqlParser, ColumnKeysAreThoseOfTheUpperCaseNames) {
    // The names cover case variants, punctuation inside names, non-ASCII and titlecase letters,
    // and runs of one letter of lengths 24, 25, 64 and 65.
    std::vector<std::string> names = {"id",    "ID",       "Id",   "nama_kolom",       "t.id",
                                      "a-b:c", "naïve",    "ǅx",   std::string(24, 'x'), std::string(25, 'y'),
                                      "Y",     "Straße",   "_",    std::string(64, 'z'), std::string(65, 'w')};
    // 300 more names, 315 in all, so earlier names are met again after many others.
    for (int i = 0; i < 300; ++i) names.push_back("kolom" + std::to_string(i));
    // Two rounds: the second looks up every name after all 315 have been seen once, covering both
    // the recent-name case and the case where the name has given its place to others.
    for (int round = 0; round < 2; ++round)
        for (const std::string& name : names) EXPECT_EQ(SqlExpr::column(name).key, column_key(upper(name))) << name;
}

}  // namespace
}  // namespace tarvo::db
