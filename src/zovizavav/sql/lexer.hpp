// The SQL lexer: one SQL text to its tokens.  The dialect is bilingual: every
// keyword has English and Indonesian words, and many phrases have a one-word
// form joined by underscores; keywords match in any letter case, and
// identifiers keep the text as written.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tarvo::db {

#define TARVO_SQL_TOKENS(X)                                                                                         \
    X(Select) X(From) X(Where) X(Insert) X(InsertOrIgnore) X(Into) X(Values) X(Update) X(Set) X(Delete) X(Create)     \
    X(Table) X(Drop) X(If) X(Exists) X(Join) X(On) X(Group) X(Order) X(By) X(Asc) X(Desc) X(Limit) X(Offset) X(And)  \
    X(Or) X(Not) X(Like) X(Between) X(In) X(Null) X(PrimaryKey) X(Begin) X(Commit) X(Rollback) X(Having)             \
    X(Distinct) X(Case) X(When) X(Then) X(Else) X(End) X(Is) X(Union) X(UnionAll) X(All) X(Left) X(Right) X(Outer)   \
    X(LeftJoin) X(RightJoin) X(Count) X(Sum) X(Avg) X(Min) X(Max) X(With) X(Over) X(Partition) X(View) X(Index)      \
    X(Alter) X(Add) X(Column) X(Savepoint) X(Release) X(To) X(RollbackTo) X(Foreign) X(Key) X(References)            \
    X(Cascade) X(DropView) X(DropIndex) X(DropColumn) X(Serial) X(Default) X(UniqueConstraint) X(Returning)          \
    X(Truncate) X(Vacuum) X(Conflict) X(Do) X(Nothing) X(Rename) X(Type) X(Intersect) X(Except) X(Full) X(Cross)     \
    X(Natural) X(Unique) X(Percent) X(Show) X(Tables) X(Columns) X(Explain) X(Analyze) X(DropTableIfExists)          \
    X(DropViewIfExists) X(DropIndexIfExists) X(InsertIntoSelect) X(Materialized) X(Refresh) X(Ident) X(StringLit)    \
    X(NumberLit) X(BooleanLit) X(Asterisk) X(Comma) X(Semicolon) X(LeftParen) X(RightParen) X(Plus) X(Minus)         \
    X(Slash) X(Equal) X(NotEqual) X(GreaterThan) X(LessThan) X(GreaterEqual) X(LessEqual) X(Dot)

enum class Tok {
#define TARVO_SQL_TOKEN_ENUM(name) name,
    TARVO_SQL_TOKENS(TARVO_SQL_TOKEN_ENUM)
#undef TARVO_SQL_TOKEN_ENUM
};

// An Ident's or StringLit's text views the SQL text the token was read from,
// which must outlive the tokens; a literal with doubled quotes views its own
// unescaped copy, and a word that reads as its upper-case form views the
// keyword table.
struct SqlToken {
    Tok kind = Tok::Semicolon;
    std::string_view text;  // Ident, StringLit
    double number = 0;      // NumberLit
    bool boolean = false;   // BooleanLit
    std::shared_ptr<const std::string> unescaped;

    bool operator==(const SqlToken& o) const {
        return kind == o.kind && text == o.text && number == o.number && boolean == o.boolean;
    }
};

const char* token_kind_name(Tok kind);
// The token's debug text: Select, Ident("t"), NumberLit(1.0), ...
std::string token_debug(const SqlToken& t);

Result<std::vector<SqlToken>, std::string> sql_tokenize(std::string_view sql);
inline Result<std::vector<SqlToken>, std::string> sql_tokenize(const char* sql) {
    return sql_tokenize(std::string_view(sql));
}
// The tokens view the text: a text that dies with the call is refused.
Result<std::vector<SqlToken>, std::string> sql_tokenize(std::string&& sql) = delete;
// The same tokens read into `out`, an empty list (whose room a caller reading
// many texts reuses); on an error `out` holds the tokens before it.
Result<Unit, std::string> sql_tokenize_into(std::string_view sql, std::vector<SqlToken>& out);

}  // namespace tarvo::db
