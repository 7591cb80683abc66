// The SQL syntax tree: the only thing that passes from the front end to the
// executor.  Plain owned values: copying a statement copies every nested
// expression and statement (`StmtBox` deep-copies its statement).
//
// `SqlExpr` is one node type for the thirteen expression variants; its
// operands sit in `kids` in the order the variant lists them (see the table
// at `SqlExpr`), so copying and walking need no per-variant code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zovizavav/sql/ast_side_stores.hpp"
#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

struct SqlStatement;

// An owned statement inside another record; copies deeply.
class StmtBox {
public:
    StmtBox();
    explicit StmtBox(SqlStatement s);
    StmtBox(const StmtBox& o);
    StmtBox(StmtBox&&) noexcept;
    StmtBox& operator=(const StmtBox& o);
    StmtBox& operator=(StmtBox&&) noexcept;
    ~StmtBox();
    SqlStatement& operator*() const { return *p_; }
    SqlStatement* operator->() const { return p_.get(); }

private:
    std::unique_ptr<SqlStatement> p_;
};

enum class SqlBinaryOp { Eq, Neq, Gt, Lt, Gte, Lte, And, Or, Like, NotLike, Add, Sub, Mul, Div };

struct OrderByClause {
    std::string column;
    bool is_desc = false;
    std::vector<std::pair<std::string, bool>> secondary;
};

enum class ExprKind {
    Column,          // text: the name, possibly "table.column"
    Literal,         // value
    Binary,          // kids: left, right; op
    FunctionCall,    // text: name; kids: arguments
    Between,         // kids: expr, low, high; negated
    InList,          // kids: expr, then the list; negated
    IsNull,          // kids: expr; negated
    Case,            // kids: condition, result pairs, then the ELSE result when has_else
    InSubquery,      // kids: expr; stmt; negated
    Subquery,        // stmt
    Alias,           // kids: expr; text: alias
    WindowFunction,  // text: func; kids: arguments; partition_by; order_by
    Wildcard,
};

struct SqlExpr {
    ExprKind kind = ExprKind::Wildcard;
    SqlBinaryOp op = SqlBinaryOp::Eq;
    bool negated = false;
    bool has_else = false;
    std::string text;
    DbValue value;
    std::vector<SqlExpr> kids;
    std::optional<StmtBox> stmt;
    std::optional<std::string> partition_by;
    std::optional<OrderByClause> order_by;
    // Column: the interned upper-cased name, filled by the parser.
    Symbol key = kNoSymbol;

    static SqlExpr column(std::string name);
    static SqlExpr literal(DbValue v);
    // The same nodes made in place, from a node fresh from its default
    // constructor.
    void become_column(std::string name);
    // A column named by `text`, already in place.
    void become_column();
    void become_literal(DbValue v);
    static SqlExpr binary(SqlExpr&& l, SqlBinaryOp op, SqlExpr&& r);
    static SqlExpr wildcard() { return SqlExpr{}; }
};

enum class JoinType { Inner, Left, Right, FullOuter, Cross };

struct JoinClause {
    JoinType join_type = JoinType::Inner;
    std::string table;
    std::optional<std::string> table_alias;
    std::string on_left;
    std::string on_right;
    std::optional<SqlExpr> on_expr;
};

struct CteDefinition {
    std::string name;
    StmtBox query;
};

struct OnConflict {
    bool do_update = false;  // false: DoNothing
    std::optional<std::string> conflict_target;
    std::vector<std::pair<std::string, SqlExpr>> assignments;
};

using Returning = std::optional<std::vector<SqlExpr>>;

struct Select {
    std::vector<SqlExpr> columns;
    std::string from_table;
    std::optional<std::string> from_alias;
    std::optional<JoinClause> join;
    std::vector<JoinClause> joins;
    std::optional<SqlExpr> where_clause;
    std::vector<std::string> group_by;
    std::optional<SqlExpr> having;
    std::optional<OrderByClause> order_by;
    std::optional<uint64_t> limit;
    std::optional<uint64_t> offset;
    bool is_distinct = false;
};
struct Insert {
    std::string table;
    std::vector<std::string> columns;
    std::vector<SqlExpr> values;
    Returning returning;
    std::optional<OnConflict> on_conflict;
};
struct InsertSelect {
    std::string table;
    std::vector<std::string> columns;
    StmtBox select;
    Returning returning;
    std::optional<OnConflict> on_conflict;
};
struct Update {
    std::string table;
    std::vector<std::pair<std::string, SqlExpr>> assignments;
    std::optional<SqlExpr> where_clause;
    Returning returning;
};
struct Delete {
    std::string table;
    std::optional<SqlExpr> where_clause;
    Returning returning;
};
struct CreateTable {
    std::string name;
    std::vector<std::pair<std::string, std::string>> columns;
    std::vector<ColumnDef> column_defs;
    std::optional<std::string> primary_key;
    std::vector<ForeignKeyConstraint> foreign_keys;
    bool if_not_exists = false;
};
struct InsertOrIgnore {
    std::string table;
    std::vector<std::string> columns;
    std::vector<SqlExpr> values;
};
struct TruncateTable { std::string name; };
struct VacuumDb { std::optional<std::string> table; };
struct DropTable { std::string name; bool if_exists = false; };
struct DropView { std::string name; bool if_exists = false; };
struct DropIndex { std::string name; bool if_exists = false; };
struct BeginTransaction {};
struct CommitTransaction {};
struct RollbackTransaction {};
struct Union { StmtBox left, right; bool is_all = false; };
struct Intersect { StmtBox left, right; };
struct Except { StmtBox left, right; };
struct With { std::vector<CteDefinition> ctes; StmtBox body; };
struct CreateView { std::string name; StmtBox query; bool if_not_exists = false; };
struct CreateIndex {
    std::string name, table, column;
    bool is_unique = false;
    bool if_not_exists = false;
};
struct AlterTableAddColumn {
    std::string table, column, col_type;
    bool not_null = false;
    std::optional<std::string> default_value;
};
struct AlterTableDropColumn { std::string table, column; };
struct AlterTableRenameColumn { std::string table, old_name, new_name; };
struct AlterTableChangeType { std::string table, column, new_type; };
struct ShowTables {};
struct ShowColumns { std::string table; };
struct ExplainStatement { StmtBox stmt; bool analyze = false; };
struct AnalyzeTable { std::optional<std::string> table; };
struct Savepoint { std::string name; };
struct RollbackToSavepoint { std::string name; };
struct ReleaseSavepoint { std::string name; };
struct CreateMaterializedView { std::string name; StmtBox query; bool if_not_exists = false; };
struct RefreshMaterializedView { std::string name; };
struct DropMaterializedView { std::string name; bool if_exists = false; };
struct CreateColumnarTable {
    std::string name;
    std::vector<std::pair<std::string, std::string>> columns;
    std::string engine;
    std::vector<std::string> order_by;
    bool if_not_exists = false;
};

// The statement kinds the front end produces, in the tree's order.
using StatementVariant =
    std::variant<Select, Insert, InsertSelect, Update, Delete, CreateTable, InsertOrIgnore, TruncateTable, VacuumDb,
                 DropTable, DropView, DropIndex, BeginTransaction, CommitTransaction, RollbackTransaction, Union,
                 Intersect, Except, With, CreateView, CreateIndex, AlterTableAddColumn, AlterTableDropColumn,
                 AlterTableRenameColumn, AlterTableChangeType, ShowTables, ShowColumns, ExplainStatement,
                 AnalyzeTable, Savepoint, RollbackToSavepoint, ReleaseSavepoint, CreateMaterializedView,
                 RefreshMaterializedView, DropMaterializedView, CreateColumnarTable, InsertColumnar,
                 ColumnarAggregation, CacheSet, CacheGet, CacheDel, CacheExpire, CacheTtl, CacheIncr, CacheHSet,
                 CacheHGet, CacheHGetAll, CacheLPush, CacheRPush, CacheLPop, CacheRPop, CacheLRange, CacheSAdd,
                 CacheSMembers, CacheSRem, CacheZAdd, CacheZRange, CachePublish>;

struct SqlStatement {
    StatementVariant v;
};

// The kind's name: Select, Insert, ...
const char* statement_kind_name(const SqlStatement& s);

// Debug texts: one line, `Name { field: value, ... }`.
std::string sql_expr_debug_fmt(const SqlExpr& e);
std::string sql_statement_debug_fmt(const SqlStatement& s);
// A text in double quotes with backslash escapes.
std::string debug_quote(std::string_view s);

}  // namespace tarvo::db
