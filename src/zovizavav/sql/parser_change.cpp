// Data-change statements.
//   insert   -> INSERT [INTO] table [( names )] ( VALUES ( operand {, operand} )
//               [on_conflict] [RETURNING ...] | select [RETURNING ...] [on_conflict] )
//   ignore   -> INSERT_OR_IGNORE [INTO] table [( names )] VALUES ( operands )
//   update   -> UPDATE table SET name = operand {, ...} [WHERE expr] [RETURNING ...]
//   delete   -> DELETE [FROM] table [WHERE expr] [RETURNING ...]
//   truncate -> TRUNCATE [TABLE] table
// Value positions hold one operand; what follows an operand is left over.
#include "zovizavav/sql/parser_internal.hpp"

namespace tarvo::db::parse {

namespace {

Result<std::optional<OnConflict>, std::string> parse_on_conflict(ParserState& st) {
    if ((next_is(st, Tok::On) || next_is(st, Tok::If)) && next_is(st, Tok::Conflict, 1)) {
        st.pos += 2;
    } else if (next_is(st, Tok::Conflict)) {
        ++st.pos;
    } else if (next_is_word(st, "ON_CONFLICT") || next_is_word(st, "JIKA_KONFLIK") ||
               next_is_word(st, "PADA_KONFLIK")) {
        ++st.pos;
    } else {
        return std::optional<OnConflict>{};
    }
    OnConflict oc;
    if (skip_if(st, Tok::LeftParen)) {
        oc.conflict_target = TRY(parse_column_name(st));
        skip_if(st, Tok::RightParen);
    }
    skip_if(st, Tok::Do);
    if (skip_if(st, Tok::Update)) {
        oc.do_update = true;
        skip_if(st, Tok::Set);
        while (next_is(st, Tok::Ident)) {
            std::string col = st.tokens[st.pos].text;
            if (!next_is(st, Tok::Equal, 1)) return fail("Diharapkan '=' pada DO UPDATE SET");
            st.pos += 2;
            SqlExpr v = TRY(parse_primary(st));
            oc.assignments.emplace_back(std::move(col), std::move(v));
            if (!skip_if(st, Tok::Comma)) break;
        }
        return std::optional<OnConflict>(std::move(oc));
    }
    if (skip_if(st, Tok::Nothing)) return std::optional<OnConflict>(OnConflict{});
    return std::optional<OnConflict>{};
}

// ( name, ... ) after an INSERT's table; a name the reader refuses ends it.
std::vector<std::string> insert_columns(ParserState& st) {
    std::vector<std::string> cols;
    if (!next_is(st, Tok::LeftParen)) return cols;
    do {
        ++st.pos;
        if (at_end(st)) break;
        auto name = parse_column_name(st);
        if (!name) break;
        cols.push_back(name.release_value());
    } while (next_is(st, Tok::Comma));
    skip_if(st, Tok::RightParen);
    return cols;
}

}  // namespace

PResult parse_insert(ParserState& st) {
    ++st.pos;
    skip_if(st, Tok::Into);
    const SqlToken* t = peek(st);
    if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama tabel pada klausa INSERT INTO / SISIP_KE");
    std::string table = t->text;
    ++st.pos;
    std::vector<std::string> cols = insert_columns(st);
    if (at_end(st)) return fail("Diharapkan kata kunci VALUES / NILAI");
    if (skip_if(st, Tok::Values)) {
        if (!skip_if(st, Tok::LeftParen)) return fail("Diharapkan tanda '(' setelah VALUES / NILAI");
        Insert ins;
        ins.table = std::move(table);
        ins.columns = std::move(cols);
        while (!at_end(st)) {
            ins.values.push_back(TRY(parse_primary(st)));
            if (at_end(st)) break;
            if (skip_if(st, Tok::Comma)) continue;
            skip_if(st, Tok::RightParen);
            break;
        }
        ins.on_conflict = TRY(parse_on_conflict(st));
        ins.returning = TRY(parse_returning(st));
        return SqlStatement{std::move(ins)};
    }
    if (next_is(st, Tok::Select)) {
        InsertSelect ins;
        ins.table = std::move(table);
        ins.columns = std::move(cols);
        ins.select = StmtBox(TRY(parse_select(st)));
        ins.returning = TRY(parse_returning(st));
        ins.on_conflict = TRY(parse_on_conflict(st));
        return SqlStatement{std::move(ins)};
    }
    return fail("Diharapkan kata kunci VALUES / NILAI");
}

PResult parse_insert_or_ignore(ParserState& st) {
    ++st.pos;
    skip_if(st, Tok::Into);
    const SqlToken* t = peek(st);
    if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama tabel pada SISIP_ATAU_ABAIKAN");
    InsertOrIgnore ins;
    ins.table = t->text;
    ++st.pos;
    if (next_is(st, Tok::LeftParen)) {
        do {
            ++st.pos;
            if (at_end(st)) break;
            if (next_is(st, Tok::Ident)) ins.columns.push_back(st.tokens[st.pos++].text);
            else if (next_is(st, Tok::RightParen)) break;
        } while (next_is(st, Tok::Comma));
        skip_if(st, Tok::RightParen);
    }
    if (!skip_if(st, Tok::Values)) return fail("Diharapkan NILAI / VALUES pada SISIP_ATAU_ABAIKAN");
    if (!skip_if(st, Tok::LeftParen)) return fail("Diharapkan '(' setelah VALUES");
    while (!at_end(st)) {
        if (skip_if(st, Tok::RightParen)) break;
        ins.values.push_back(TRY(parse_primary(st)));
        if (at_end(st)) break;
        if (skip_if(st, Tok::Comma)) continue;
        skip_if(st, Tok::RightParen);
        break;
    }
    return SqlStatement{std::move(ins)};
}

PResult parse_update(ParserState& st) {
    ++st.pos;
    const SqlToken* t = peek(st);
    if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama tabel pada klausa UPDATE / PERBARUI");
    Update up;
    up.table = t->text;
    ++st.pos;
    if (!skip_if(st, Tok::Set)) return fail("Diharapkan klausa SET / ATUR");
    for (;;) {
        size_t before = st.pos;
        auto col = parse_column_name(st);
        if (!col) {
            st.pos = before;
            break;
        }
        if (!skip_if(st, Tok::Equal)) return fail("Diharapkan tanda '=' pada assignment UPDATE");
        SqlExpr v = TRY(parse_primary(st));
        up.assignments.emplace_back(col.release_value(), std::move(v));
        if (!skip_if(st, Tok::Comma)) break;
    }
    if (skip_if(st, Tok::Where)) up.where_clause = TRY(parse_expr(st));
    up.returning = TRY(parse_returning(st));
    return SqlStatement{std::move(up)};
}

PResult parse_delete(ParserState& st) {
    ++st.pos;
    skip_if(st, Tok::From);
    const SqlToken* t = peek(st);
    if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama tabel pada DELETE FROM / HAPUS_DARI");
    Delete del;
    del.table = t->text;
    ++st.pos;
    if (skip_if(st, Tok::Where)) del.where_clause = TRY(parse_expr(st));
    del.returning = TRY(parse_returning(st));
    return SqlStatement{std::move(del)};
}

PResult parse_truncate(ParserState& st) {
    ++st.pos;
    skip_if(st, Tok::Table);
    const SqlToken* t = peek(st);
    if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama tabel setelah TRUNCATE TABLE");
    ++st.pos;
    return SqlStatement{TruncateTable{t->text}};
}

}  // namespace tarvo::db::parse
