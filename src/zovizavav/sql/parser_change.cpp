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

// Whether the token at the cursor may open ON CONFLICT: most statements end
// without one, and this spares them the reader.
bool may_open_on_conflict(const ParserState& st) {
    const SqlToken* t = peek(st);
    return t && (t->kind == Tok::On || t->kind == Tok::If || t->kind == Tok::Conflict || t->kind == Tok::Ident);
}

// ON CONFLICT ... read into `out`, left empty when the clause is absent or
// ends without DO UPDATE or DO NOTHING.
Result<Unit, std::string> read_on_conflict(ParserState& st, std::optional<OnConflict>& out) {
    if ((next_is(st, Tok::On) || next_is(st, Tok::If)) && next_is(st, Tok::Conflict, 1)) {
        st.pos += 2;
    } else if (next_is(st, Tok::Conflict)) {
        ++st.pos;
    } else if (next_is_word(st, "ON_CONFLICT") || next_is_word(st, "JIKA_KONFLIK") ||
               next_is_word(st, "PADA_KONFLIK")) {
        ++st.pos;
    } else {
        return Unit{};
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
            std::string col(st.tokens[st.pos].text);
            if (!next_is(st, Tok::Equal, 1)) return fail("Diharapkan '=' pada DO UPDATE SET");
            st.pos += 2;
            SqlExpr v = TRY(parse_primary(st));
            oc.assignments.emplace_back(std::move(col), std::move(v));
            if (!skip_if(st, Tok::Comma)) break;
        }
        out = std::move(oc);
        return Unit{};
    }
    if (skip_if(st, Tok::Nothing)) out.emplace();
    return Unit{};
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

// operand {, operand} ) after VALUES (, each operand read in place.
Result<Unit, std::string> read_operands(ParserState& st, std::vector<SqlExpr>& values) {
    // Rows wider than this grow their list as they are read.
    constexpr size_t kReservedOperands = 64;
    values.reserve(list_length(st, kReservedOperands));
    while (!at_end(st)) {
        TRY(read_primary(st, values.emplace_back()));
        if (at_end(st)) break;
        if (skip_if(st, Tok::Comma)) continue;
        skip_if(st, Tok::RightParen);
        break;
    }
    return Unit{};
}

}  // namespace

PResult parse_insert(ParserState& st) {
    ++st.pos;
    skip_if(st, Tok::Into);
    const SqlToken* t = peek(st);
    if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama tabel pada klausa INSERT INTO / SISIP_KE");
    std::string table(t->text);
    ++st.pos;
    std::vector<std::string> cols = insert_columns(st);
    if (at_end(st)) return fail("Diharapkan kata kunci VALUES / NILAI");
    if (skip_if(st, Tok::Values)) {
        if (!skip_if(st, Tok::LeftParen)) return fail("Diharapkan tanda '(' setelah VALUES / NILAI");
        return read_in_place<Insert>([&](Insert& ins) -> Result<Unit, std::string> {
            ins.table = std::move(table);
            ins.columns = std::move(cols);
            TRY(read_operands(st, ins.values));
            if (may_open_on_conflict(st)) TRY(read_on_conflict(st, ins.on_conflict));
            TRY(read_returning(st, ins.returning));
            return Unit{};
        });
    }
    if (next_is(st, Tok::Select)) {
        return read_in_place<InsertSelect>([&](InsertSelect& ins) -> Result<Unit, std::string> {
            ins.table = std::move(table);
            ins.columns = std::move(cols);
            ins.select = StmtBox(TRY(parse_select(st)));
            TRY(read_returning(st, ins.returning));
            if (may_open_on_conflict(st)) TRY(read_on_conflict(st, ins.on_conflict));
            return Unit{};
        });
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
            if (next_is(st, Tok::Ident)) ins.columns.emplace_back(st.tokens[st.pos++].text);
            else if (next_is(st, Tok::RightParen)) break;
        } while (next_is(st, Tok::Comma));
        skip_if(st, Tok::RightParen);
    }
    if (!skip_if(st, Tok::Values)) return fail("Diharapkan NILAI / VALUES pada SISIP_ATAU_ABAIKAN");
    if (!skip_if(st, Tok::LeftParen)) return fail("Diharapkan '(' setelah VALUES");
    while (!at_end(st)) {
        if (skip_if(st, Tok::RightParen)) break;
        TRY(read_primary(st, ins.values.emplace_back()));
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
    ++st.pos;
    if (!skip_if(st, Tok::Set)) return fail("Diharapkan klausa SET / ATUR");
    return read_in_place<Update>([&](Update& up) -> Result<Unit, std::string> {
        up.table = t->text;
        // Each assignment is read where it stays; one whose name is refused
        // is taken back off.
        up.assignments.reserve(1);
        for (;;) {
            size_t before = st.pos;
            auto& assignment = up.assignments.emplace_back();
            if (!read_column_name(st, assignment.first)) {
                up.assignments.pop_back();
                st.pos = before;
                break;
            }
            if (!skip_if(st, Tok::Equal)) return fail("Diharapkan tanda '=' pada assignment UPDATE");
            TRY(read_primary(st, assignment.second));
            if (!skip_if(st, Tok::Comma)) break;
        }
        if (skip_if(st, Tok::Where)) TRY(read_condition(st, up.where_clause));
        TRY(read_returning(st, up.returning));
        return Unit{};
    });
}

PResult parse_delete(ParserState& st) {
    ++st.pos;
    skip_if(st, Tok::From);
    const SqlToken* t = peek(st);
    if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama tabel pada DELETE FROM / HAPUS_DARI");
    ++st.pos;
    return read_in_place<Delete>([&](Delete& del) -> Result<Unit, std::string> {
        del.table = t->text;
        if (skip_if(st, Tok::Where)) TRY(read_condition(st, del.where_clause));
        TRY(read_returning(st, del.returning));
        return Unit{};
    });
}

PResult parse_truncate(ParserState& st) {
    ++st.pos;
    skip_if(st, Tok::Table);
    const SqlToken* t = peek(st);
    if (!t || t->kind != Tok::Ident) return fail("Diharapkan nama tabel setelah TRUNCATE TABLE");
    ++st.pos;
    return SqlStatement{TruncateTable{std::string(t->text)}};
}

}  // namespace tarvo::db::parse
