// CREATE TABLE and the schema, view and savepoint statements.
//   create_table -> CREATE [TABLE] [IF [NOT] [EXISTS]] name ( def {, def} ) [suffix]
//   def          -> FOREIGN KEY ( col ) REFERENCES t ( col ) {action}
//                 | PRIMARY KEY [( col )] | column [type] {constraint}
//   suffix       -> { ORDER BY (name | ( names )) | ENGINE [=] name }
#include <fmt/format.h>

#include "zovizavav/sql/parser_internal.hpp"

namespace tarvo::db::parse {

namespace {

// Reads one referential action and leaves the cursor after it. The two-word forms need both words:
// SET must be followed by NULL, and NO or TANPA by ACTION or AKSI, in any mix, so NO AKSI is
// accepted too. Anything else fails without moving the cursor.
Result<ForeignKeyAction, std::string> parse_fk_action(ParserState& st) {
    const char* msg = "Diharapkan aksi CASCADE / SET NULL / RESTRICT / NO ACTION";
    if (skip_if(st, Tok::Cascade)) return ForeignKeyAction::Cascade;
    if (next_is(st, Tok::Set)) {
        if (!next_is(st, Tok::Null, 1)) return fail(msg);
        st.pos += 2;
        return ForeignKeyAction::SetNull;
    }
    // The `return ++st.pos, X` form uses the comma operator to step past the single word and then
    // return the action.
    if (next_is_word(st, "SET_NULL") || next_is_word(st, "ATUR_NIHIL")) return ++st.pos, ForeignKeyAction::SetNull;
    if (next_is_word(st, "RESTRICT") || next_is_word(st, "BATASI")) return ++st.pos, ForeignKeyAction::Restrict;
    if ((next_is_word(st, "NO") || next_is_word(st, "TANPA")) &&
        (next_is_word(st, "AKSI", 1) || next_is_word(st, "ACTION", 1)))
        return st.pos += 2, ForeignKeyAction::NoAction;
    if (next_is_word(st, "NO_ACTION") || next_is_word(st, "TANPA_AKSI")) return ++st.pos, ForeignKeyAction::NoAction;
    return fail(msg);
}

using Actions = std::pair<std::optional<ForeignKeyAction>, std::optional<ForeignKeyAction>>;

// Reads any number of ON/WHEN/SAAT UPDATE|DELETE clauses into a pair holding the delete action
// first and the update action second, each left empty when not given. A repeated clause overwrites
// the earlier one, so ON DELETE CASCADE ON DELETE RESTRICT yields Restrict.
Result<Actions, std::string> parse_fk_actions(ParserState& st) {
    Actions a;
    for (;;) {
        if (!(next_is(st, Tok::On) || next_is(st, Tok::When) || next_is_word(st, "SAAT"))) break;
        size_t head = st.pos++;
        if (at_end(st)) break;
        if (skip_if(st, Tok::Update)) {
            a.second = TRY(parse_fk_action(st));
        } else if (skip_if(st, Tok::Delete)) {
            a.first = TRY(parse_fk_action(st));
        } else {
            // ON followed by neither UPDATE nor DELETE is not an action clause, so the cursor goes
            // back onto ON and the caller sees it.
            st.pos = head;
            break;
        }
    }
    return a;
}

// PRIMARY KEY written as one token, as PRIMARY KEY or as KUNCI UTAMA.
bool skip_primary_key(ParserState& st) {
    if (skip_if(st, Tok::PrimaryKey)) return true;
    // Each two-word form is matched whole before anything is consumed, so a lone PRIMARY or KEY
    // leaves the cursor where it was. The KUNCI UTAMA form arrives here as the Key token followed
    // by the word UTAMA.
    if ((next_is_word(st, "PRIMARY") && next_is(st, Tok::Key, 1)) ||
        (next_is(st, Tok::Key) && next_is_word(st, "UTAMA", 1))) {
        st.pos += 2;
        return true;
    }
    return false;
}

// REFERENCES t ( col ) {action}, after REFERENCES.
Result<ForeignKeyConstraint, std::string> parse_reference(ParserState& st, std::string column, const char* no_table) {
    ForeignKeyConstraint fk;
    fk.column = std::move(column);
    if (!next_is(st, Tok::Ident)) return fail(no_table);
    fk.foreign_table = st.tokens[st.pos++].text;
    if (!skip_if(st, Tok::LeftParen)) return fail("Diharapkan '(' setelah nama tabel rujukan");
    fk.foreign_column = TRY(parse_column_name(st));
    if (!skip_if(st, Tok::RightParen)) return fail("Diharapkan ')' setelah nama kolom rujukan");
    // The pair is ordered (delete, update), as parse_fk_actions fills it.
    Actions a = TRY(parse_fk_actions(st));
    fk.on_delete = a.first;
    fk.on_update = a.second;
    return fk;
}

// Reads one column definition and appends it to ct, also recording a column-level PRIMARY KEY and
// REFERENCES on the table. The type is INTEGER for SERIAL or BERURUTAN (with the column marked
// serial), otherwise the next identifier, otherwise TEXT. Constraints are then read in any order,
// and may repeat, until a token starts none of them. Example: `id SERIAL PRIMARY KEY` gives type
// INTEGER, is_serial, is_primary_key and ct.primary_key = "id".
Result<Unit, std::string> parse_column_def(ParserState& st, CreateTable& ct) {
    auto name = parse_column_name(st);
    // The error from parse_column_name is replaced by a message that names the table definition.
    if (!name) return fail("Diharapkan nama kolom pada definisi tabel");
    ColumnDef c;
    c.name = name.release_value();
    bool serial = skip_if(st, Tok::Serial);
    if (!serial && next_is_word(st, "BERURUTAN")) {
        ++st.pos;
        serial = true;
    }
    if (serial) {
        c.col_type = "INTEGER";
        c.is_serial = true;
    } else if (next_is(st, Tok::Ident)) {
        c.col_type = st.tokens[st.pos++].text;
    } else {
        c.col_type = "TEXT";
    }
    for (;;) {
        if (skip_primary_key(st)) {
            c.is_primary_key = true;
            // When several columns claim the primary key, the last one read wins.
            ct.primary_key = c.name;
        } else if (next_is(st, Tok::Not) && (next_is(st, Tok::Null, 1) || next_is_word(st, "KOSONG", 1))) {
            st.pos += 2;
            c.not_null = true;
        } else if (next_is(st, Tok::Not)) {
            ++st.pos;
        } else if (next_is_word(st, "NOT_NULL") || next_is_word(st, "TIDAK_NIHIL")) {
            ++st.pos;
            c.not_null = true;
        } else if (skip_if(st, Tok::UniqueConstraint) || skip_if(st, Tok::Unique) || skip_if(st, Tok::Distinct)) {
            c.is_unique = true;
        } else if (next_is(st, Tok::Default)) {
            ++st.pos;
            // DEFAULT as the last token adds nothing, because the next pass finds no constraint
            // and ends the loop.
            if (at_end(st)) continue;
            // The default is a single primary expression, stored as text through default_text.
            SqlExpr v = TRY(parse_primary(st));
            c.default_value = default_text(v);
        } else if (skip_if(st, Tok::References)) {
            ForeignKeyConstraint fk =
                TRY(parse_reference(st, c.name, "Diharapkan nama tabel rujukan pada REFERENCES"));
            // The reference is kept twice: as a (table, column) pair on the column, and as a full
            // constraint with its actions in ct.foreign_keys.
            c.references = std::make_pair(fk.foreign_table, fk.foreign_column);
            ct.foreign_keys.push_back(std::move(fk));
        } else {
            break;
        }
    }
    // The name and type are copied into ct.columns before c is moved into column_defs. Swapping
    // these two lines would read a moved-from name.
    ct.columns.emplace_back(c.name, c.col_type);
    ct.column_defs.push_back(std::move(c));
    return Unit{};
}

// IF [NOT] [EXISTS]: true when the words were there.
bool skip_if_not_exists(ParserState& st) {
    if (!skip_if(st, Tok::If)) return false;
    skip_if(st, Tok::Not);
    skip_if(st, Tok::Exists);
    return true;
}

}  // namespace

// Builds a CreateTable from the tokens, then picks the statement kind from the ENGINE suffix. The
// definitions loop accepts table-level FOREIGN KEY and PRIMARY KEY clauses, column definitions and
// the closing parenthesis. After a table-level clause the comma is optional.
PResult parse_create_table(ParserState& st) {
    // Skips the token that started the statement; TABLE after it is optional.
    ++st.pos;
    skip_if(st, Tok::Table);
    CreateTable ct;
    ct.if_not_exists = skip_if_not_exists(st);
    if (!ct.if_not_exists && (next_is_word(st, "IF_NOT_EXISTS") || next_is_word(st, "JIKA_TIDAK_ADA"))) {
        ++st.pos;
        ct.if_not_exists = true;
    }
    if (!next_is(st, Tok::Ident)) return fail("Diharapkan nama tabel setelah CREATE TABLE / BUAT_TABEL");
    ct.name = st.tokens[st.pos++].text;
    if (!skip_if(st, Tok::LeftParen)) return fail("Diharapkan '(' setelah nama tabel");
    while (!at_end(st)) {
        if (next_is(st, Tok::Foreign)) {
            ++st.pos;
            // KEY is optional, so FOREIGN (col) REFERENCES ... reads the same as FOREIGN KEY (col)
            // REFERENCES ....
            skip_if(st, Tok::Key);
            if (!skip_if(st, Tok::LeftParen)) return fail("Diharapkan '(' setelah FOREIGN KEY / KUNCI_ASING");
            std::string col = TRY(parse_column_name(st));
            if (!skip_if(st, Tok::RightParen)) return fail("Diharapkan ')' setelah nama kolom FOREIGN KEY");
            if (!skip_if(st, Tok::References)) return fail("Diharapkan kata kunci REFERENCES / REFERENSI");
            ct.foreign_keys.push_back(
                TRY(parse_reference(st, std::move(col), "Diharapkan nama tabel rujukan pada FOREIGN KEY")));
            skip_if(st, Tok::Comma);
            continue;
        }
        if (skip_primary_key(st)) {
            // A table-level PRIMARY KEY with no parenthesised column is accepted and changes
            // nothing. With a column, it overrides any column-level key read earlier.
            if (skip_if(st, Tok::LeftParen)) {
                ct.primary_key = TRY(parse_column_name(st));
                skip_if(st, Tok::RightParen);
            }
            skip_if(st, Tok::Comma);
            continue;
        }
        // An immediate ')' ends the list, so `CREATE TABLE t ()` yields a table with no columns.
        if (skip_if(st, Tok::RightParen)) break;
        TRY(parse_column_def(st, ct));
        // After a column definition a comma continues the list. Anything else ends it, consuming a
        // ')' if one is there and leaving any other token for the caller.
        if (skip_if(st, Tok::Comma)) continue;
        skip_if(st, Tok::RightParen);
        break;
    }
    std::string engine = "Standard";
    std::vector<std::string> order_by;
    bool columnar = false;
    // Suffix clauses come in any order and may repeat. ORDER BY names accumulate across repeats,
    // the last ENGINE name is the one kept, and BY and '=' are optional.
    for (;;) {
        if (skip_if(st, Tok::Order)) {
            skip_if(st, Tok::By);
            if (next_is(st, Tok::Ident)) {
                order_by.emplace_back(st.tokens[st.pos++].text);
            } else if (skip_if(st, Tok::LeftParen)) {
                while (next_is(st, Tok::Ident)) {
                    order_by.emplace_back(st.tokens[st.pos++].text);
                    if (!skip_if(st, Tok::Comma)) break;
                }
                skip_if(st, Tok::RightParen);
            }
        } else if (next_is_word(st, "MESIN") || next_is_word(st, "ENGINE")) {
            ++st.pos;
            skip_if(st, Tok::Equal);
            if (next_is(st, Tok::Ident)) {
                engine = st.tokens[st.pos++].text;
                // The engine name is checked through eq_ignore_ascii_case against three names, and
                // any of them selects the columnar form.
                if (eq_ignore_ascii_case(engine, "columnar") || eq_ignore_ascii_case(engine, "kolumnar") ||
                    eq_ignore_ascii_case(engine, "mergetree"))
                    columnar = true;
            }
        } else {
            break;
        }
    }
    // A columnar table carries only the name, the (name, type) list, the engine, the sort columns
    // and the IF NOT EXISTS flag. A standard table keeps the full definitions and constraints, but
    // its ORDER BY names are not carried.
    if (columnar)
        return SqlStatement{CreateColumnarTable{std::move(ct.name), std::move(ct.columns), std::move(engine),
                                                std::move(order_by), ct.if_not_exists}};
    return SqlStatement{std::move(ct)};
}

// The action token after the table name must be ADD, DROP, DELETE, the drop-column token, ALTER or
// RENAME, and COLUMN after it is optional. DROP, DELETE and the drop-column token all reach the
// default branch, which drops a column.
PResult parse_alter_table(ParserState& st) {
    ++st.pos;
    skip_if(st, Tok::Table);
    if (!next_is(st, Tok::Ident)) return fail("Diharapkan nama tabel pada ALTER TABLE / UBAH_TABEL");
    std::string table(st.tokens[st.pos++].text);
    const SqlToken* action = peek(st);
    // A bare ALTER TABLE name, with no token after it, fails here.
    if (!action) return fail("ALTER TABLE memerlukan tindakan (ADD COLUMN, DROP COLUMN, RENAME, dll.)");
    Tok kind = action->kind;
    if (kind != Tok::Add && kind != Tok::Drop && kind != Tok::Delete && kind != Tok::DropColumn &&
        kind != Tok::Alter && kind != Tok::Rename)
        return fail("Tindakan ALTER TABLE tidak didukung: " + token_debug(*action));
    ++st.pos;
    skip_if(st, Tok::Column);
    switch (kind) {
        case Tok::Add: {
            AlterTableAddColumn a;
            a.table = std::move(table);
            a.column = TRY(parse_column_name(st));
            a.col_type = next_is(st, Tok::Ident) ? st.tokens[st.pos++].text : std::string("TEXT");
            if (skip_if(st, Tok::Default)) {
                SqlExpr v = TRY(parse_primary(st));
                // Only a literal default is kept, as its display string; a default of any other
                // expression kind is parsed and then dropped.
                if (v.kind == ExprKind::Literal) a.default_value = db_value_to_display_string(v.value);
            }
            if (skip_if(st, Tok::Not) && skip_if(st, Tok::Null)) a.not_null = true;
            return SqlStatement{std::move(a)};
        }
        case Tok::Alter: {
            AlterTableChangeType a;
            a.table = std::move(table);
            a.column = TRY(parse_column_name(st));
            // TYPE is optional, so ALTER COLUMN c INTEGER and ALTER COLUMN c TYPE INTEGER give the
            // same result.
            skip_if(st, Tok::Type);
            a.new_type = next_is(st, Tok::Ident) ? st.tokens[st.pos++].text : std::string("TEXT");
            return SqlStatement{std::move(a)};
        }
        case Tok::Rename: {
            AlterTableRenameColumn a;
            a.table = std::move(table);
            a.old_name = TRY(parse_column_name(st));
            skip_if(st, Tok::To);
            a.new_name = TRY(parse_column_name(st));
            return SqlStatement{std::move(a)};
        }
        default: {
            AlterTableDropColumn a;
            a.table = std::move(table);
            a.column = TRY(parse_column_name(st));
            return SqlStatement{std::move(a)};
        }
    }
}

// Reads from the cursor without skipping a first token, so the optional UNIQUE and INDEX are taken
// from the current position. The index covers exactly one column, named between the parentheses.
PResult parse_create_index(ParserState& st) {
    CreateIndex ci;
    ci.is_unique = skip_if(st, Tok::Unique);
    skip_if(st, Tok::Index);
    // IF [NOT] [EXISTS] is handled inline as in skip_if_not_exists, and IF alone sets the flag.
    if (skip_if(st, Tok::If)) {
        skip_if(st, Tok::Not);
        skip_if(st, Tok::Exists);
        ci.if_not_exists = true;
    }
    if (!next_is(st, Tok::Ident)) return fail("Diharapkan nama indeks setelah CREATE INDEX / BUAT_INDEKS");
    ci.name = st.tokens[st.pos++].text;
    if (!skip_if(st, Tok::On)) return fail("Diharapkan kata kunci ON / PADA setelah nama indeks");
    if (!next_is(st, Tok::Ident)) return fail("Diharapkan nama tabel setelah ON / PADA");
    ci.table = st.tokens[st.pos++].text;
    if (!skip_if(st, Tok::LeftParen)) return fail("Diharapkan '(' setelah nama tabel");
    ci.column = TRY(parse_column_name(st));
    if (!skip_if(st, Tok::RightParen)) return fail("Diharapkan ')' setelah nama kolom indeks");
    return SqlStatement{std::move(ci)};
}

namespace {

// name [AS] query, shared by the view statements.
Result<std::pair<std::string, StmtBox>, std::string> view_body(ParserState& st, const char* no_name) {
    if (!next_is(st, Tok::Ident)) return fail(no_name);
    std::string name(st.tokens[st.pos++].text);
    if (next_is_word(st, "AS") || next_is_word(st, "SEBAGAI")) ++st.pos;
    SqlStatement q;
    // The query goes through the general statement parser, so any statement kind is accepted.
    // Parentheses around it are optional, and the closing one is consumed when present.
    if (skip_if(st, Tok::LeftParen)) {
        q = TRY(sql_parse_statement(st));
        skip_if(st, Tok::RightParen);
    } else {
        q = TRY(sql_parse_statement(st));
    }
    return std::make_pair(std::move(name), StmtBox(std::move(q)));
}

// EXISTS is optional, so IF alone returns true.
bool skip_if_exists(ParserState& st) {
    if (!skip_if(st, Tok::If)) return false;
    skip_if(st, Tok::Exists);
    return true;
}

}  // namespace

// Skips the first token and reads [IF [NOT] [EXISTS]] name [AS] query. Unlike the materialized
// form, no separate VIEW token is skipped here.
PResult parse_create_view(ParserState& st) {
    ++st.pos;
    bool ine = skip_if_not_exists(st);
    auto [name, q] = TRY(view_body(st, "Diharapkan nama tampilan (view) setelah CREATE VIEW / BUAT_TAMPILAN"));
    return SqlStatement{CreateView{std::move(name), std::move(q), ine}};
}

PResult parse_create_materialized_view(ParserState& st) {
    ++st.pos;
    // MATERIALIZED and VIEW are each optional after the first token, so a single-word form of the
    // statement is read the same way.
    skip_if(st, Tok::Materialized);
    skip_if(st, Tok::View);
    bool ine = skip_if_not_exists(st);
    auto [name, q] = TRY(view_body(
        st, "Diharapkan nama view materialisasi setelah CREATE MATERIALIZED VIEW / BUAT_VIEW_MATERIALISASI"));
    return SqlStatement{CreateMaterializedView{std::move(name), std::move(q), ine}};
}

PResult parse_refresh_materialized_view(ParserState& st) {
    ++st.pos;
    // Takes the same optional words as CREATE MATERIALIZED VIEW, and the statement carries only
    // the name.
    skip_if(st, Tok::Materialized);
    skip_if(st, Tok::View);
    if (!next_is(st, Tok::Ident))
        return fail("Diharapkan nama view materialisasi setelah REFRESH MATERIALIZED VIEW / SEGAR_VIEW");
    return SqlStatement{RefreshMaterializedView{std::string(st.tokens[st.pos++].text)}};
}

PResult parse_drop_materialized_view(ParserState& st) {
    ++st.pos;
    skip_if(st, Tok::Materialized);
    skip_if(st, Tok::View);
    bool ie = skip_if_exists(st);
    if (!next_is(st, Tok::Ident)) return fail("Diharapkan nama view materialisasi setelah DROP MATERIALIZED VIEW");
    return SqlStatement{DropMaterializedView{std::string(st.tokens[st.pos++].text), ie}};
}

PResult parse_drop_table(ParserState& st) {
    ++st.pos;
    skip_if(st, Tok::Table);
    // IF EXISTS, or IF alone, sets the flag carried by DropTable; the same holds for the other
    // DROP forms.
    bool ie = skip_if_exists(st);
    if (!next_is(st, Tok::Ident)) return fail("Diharapkan nama tabel setelah DROP TABLE / BUANG_TABEL");
    return SqlStatement{DropTable{std::string(st.tokens[st.pos++].text), ie}};
}

PResult parse_drop_view(ParserState& st) {
    ++st.pos;
    bool ie = skip_if_exists(st);
    if (!next_is(st, Tok::Ident)) return fail("Diharapkan nama tampilan setelah DROP VIEW / HAPUS_TAMPILAN");
    return SqlStatement{DropView{std::string(st.tokens[st.pos++].text), ie}};
}

PResult parse_drop_index(ParserState& st) {
    ++st.pos;
    bool ie = skip_if_exists(st);
    if (!next_is(st, Tok::Ident)) return fail("Diharapkan nama indeks setelah DROP INDEX / HAPUS_INDEKS");
    return SqlStatement{DropIndex{std::string(st.tokens[st.pos++].text), ie}};
}

PResult parse_savepoint(ParserState& st) {
    ++st.pos;
    if (!next_is(st, Tok::Ident)) return fail("Diharapkan nama titik simpan setelah SAVEPOINT / TITIK_SIMPAN");
    return SqlStatement{Savepoint{std::string(st.tokens[st.pos++].text)}};
}

PResult parse_release_savepoint(ParserState& st) {
    ++st.pos;
    // SAVEPOINT is optional, so RELEASE name is accepted.
    skip_if(st, Tok::Savepoint);
    if (!next_is(st, Tok::Ident))
        return fail("Diharapkan nama titik simpan setelah RELEASE SAVEPOINT / LEPAS_TITIK_SIMPAN");
    return SqlStatement{ReleaseSavepoint{std::string(st.tokens[st.pos++].text)}};
}

PResult parse_show(ParserState& st) {
    ++st.pos;
    // Only TABLES and COLUMNS [FROM] name are recognized; any other token after SHOW fails.
    if (skip_if(st, Tok::Tables)) return SqlStatement{ShowTables{}};
    if (skip_if(st, Tok::Columns)) {
        skip_if(st, Tok::From);
        if (!next_is(st, Tok::Ident)) return fail("Diharapkan nama tabel setelah SHOW COLUMNS FROM");
        return SqlStatement{ShowColumns{std::string(st.tokens[st.pos++].text)}};
    }
    return fail("Diharapkan TABLES atau COLUMNS setelah SHOW");
}

}  // namespace tarvo::db::parse
