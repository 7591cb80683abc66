// Deep copies, names and debug texts of the syntax tree.
#include "zovizavav/sql/ast.hpp"

#include <cstring>

#include <fmt/format.h>

#include "base/fnv.hpp"
#include "base/utf8.hpp"

namespace tarvo::db {

// A default box holds an empty statement, so dereferencing a fresh box is valid; only a moved-from
// box holds null, through the defaulted moves.
StmtBox::StmtBox() : p_(std::make_unique<SqlStatement>()) {}
StmtBox::StmtBox(SqlStatement s) : p_(std::make_unique<SqlStatement>(std::move(s))) {}
// Copying clones the whole held statement, so copied trees share no sub-statements.
StmtBox::StmtBox(const StmtBox& o) : p_(std::make_unique<SqlStatement>(*o.p_)) {}
StmtBox::StmtBox(StmtBox&&) noexcept = default;
StmtBox& StmtBox::operator=(const StmtBox& o) {
    // Skips the clone on self-assignment; otherwise the new copy is built before the old one is
    // released.
    if (this != &o) p_ = std::make_unique<SqlStatement>(*o.p_);
    return *this;
}
StmtBox& StmtBox::operator=(StmtBox&&) noexcept = default;
StmtBox::~StmtBox() = default;

// Goes through become_column so the column key is computed when the expression is made, not at
// each later use.
SqlExpr SqlExpr::column(std::string name) {
    SqlExpr e;
    e.become_column(std::move(name));
    return e;
}

SqlExpr SqlExpr::literal(DbValue v) {
    SqlExpr e;
    e.become_literal(std::move(v));
    return e;
}

// `text` keeps the name as written, which the debug text prints; only `key` comes from the
// upper-case form.
void SqlExpr::become_column(std::string name) {
    text = std::move(name);
    become_column();
}

namespace {

// The column keys of the short names this thread read last, by the fnv1a hash
// of their upper-case form: statements mostly name the columns the ones
// before them named, and a key from the interner costs a lock.  A name's key
// never changes (the interner only grows), so an entry never goes stale.
struct ColumnKeyCache {
    // Names longer than this bypass the cache, because an entry stores at most this many bytes and
    // its length fits a uint8_t.
    static constexpr size_t kNameSize = 24;
    // Must stay a power of two: key_of picks the slot by masking the hash with `kEntries - 1`,
    // here its low six bits.
    static constexpr size_t kEntries = 64;
    struct Entry {
        // A slot still holding `kNoSymbol` is unused, so its uninitialized `name` is never
        // compared.
        Symbol key = kNoSymbol;
        uint8_t length = 0;
        char name[kNameSize];
    };
    Entry entries[kEntries];

    // One slot per hash value, and a miss overwrites it. Example: two names whose hashes share
    // their low six bits evict each other; the key returned is still right, and the cost is one
    // more interner call. Callers must pass at most `kNameSize` bytes, which become_column checks.
    Symbol key_of(std::string_view upper_name, uint32_t hash) {
        Entry& e = entries[hash & (kEntries - 1)];
        if (e.key != kNoSymbol && e.length == upper_name.size() &&
            std::memcmp(e.name, upper_name.data(), upper_name.size()) == 0)
            return e.key;
        e.key = column_key(upper_name);
        e.length = static_cast<uint8_t>(upper_name.size());
        std::memcpy(e.name, upper_name.data(), upper_name.size());
        return e.key;
    }
};

// Being thread_local, the cache needs no lock of its own.
thread_local ColumnKeyCache column_keys;

}  // namespace

// Sets the kind and computes `key` from the upper-case name. A short ASCII name is upper-cased
// into `buf` on the stack instead of allocating a string.
void SqlExpr::become_column() {
    kind = ExprKind::Column;
    // Short ASCII names, nearly all names, are upper-cased on the stack.
    constexpr size_t kShortName = 64;
    if (text.size() <= kShortName) {
        char buf[kShortName];
        bool ascii = true;
        uint32_t hash = kFnv1aStart;
        // One pass upper-cases ASCII letters, records whether any byte is non-ASCII, and hashes
        // the upper-case bytes, so the hash matches what the cache compares. Example: 'q' (0x71)
        // becomes 'Q' (0x51).
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            buf[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
            hash = fnv1a_step(hash, buf[i]);
        }
        // A name with any byte of 0x80 or more leaves `buf` unused and falls through to the
        // general path below.
        if (ascii) {
            std::string_view upper_name(buf, text.size());
            // Example: "order_id" becomes "ORDER_ID", 8 bytes, and goes through the cache; a
            // 30-byte ASCII name goes straight to the interner.
            key = upper_name.size() <= ColumnKeyCache::kNameSize ? column_keys.key_of(upper_name, hash)
                                                                 : column_key(upper_name);
            return;
        }
    }
    // Reached for names over 64 bytes or with non-ASCII bytes; this path allocates an upper-case
    // copy.
    key = column_key(upper(text));
}

void SqlExpr::become_literal(DbValue v) {
    kind = ExprKind::Literal;
    value = std::move(v);
}

// Reserving two slots lets both kids go in without regrowth; Debug::expr reads `kids[0]` as left
// and `kids[1]` as right.
SqlExpr SqlExpr::binary(SqlExpr&& l, SqlBinaryOp op, SqlExpr&& r) {
    SqlExpr e;
    e.kind = ExprKind::Binary;
    e.op = op;
    e.kids.reserve(2);
    e.kids.push_back(std::move(l));
    e.kids.push_back(std::move(r));
    return e;
}

namespace {

// statement_kind_name indexes this by `s.v.index()`, so the entries must follow the order of the
// StatementVariant alternatives; the assertion below checks only their count.
constexpr const char* kStatementNames[] = {
    "Select", "Insert", "InsertSelect", "Update", "Delete", "CreateTable", "InsertOrIgnore", "TruncateTable",
    "VacuumDb", "DropTable", "DropView", "DropIndex", "BeginTransaction", "CommitTransaction",
    "RollbackTransaction", "Union", "Intersect", "Except", "With", "CreateView", "CreateIndex",
    "AlterTableAddColumn", "AlterTableDropColumn", "AlterTableRenameColumn", "AlterTableChangeType", "ShowTables",
    "ShowColumns", "ExplainStatement", "AnalyzeTable", "Savepoint", "RollbackToSavepoint", "ReleaseSavepoint",
    "CreateMaterializedView", "RefreshMaterializedView", "DropMaterializedView", "CreateColumnarTable",
    "InsertColumnar", "ColumnarAggregation", "CacheSet", "CacheGet", "CacheDel", "CacheExpire", "CacheTtl",
    "CacheIncr", "CacheHSet", "CacheHGet", "CacheHGetAll", "CacheLPush", "CacheRPush", "CacheLPop", "CacheRPop",
    "CacheLRange", "CacheSAdd", "CacheSMembers", "CacheSRem", "CacheZAdd", "CacheZRange", "CachePublish"};
static_assert(std::size(kStatementNames) == std::variant_size_v<StatementVariant>);

// Indexes by the enum's integer value, so the table must list names in SqlBinaryOp's declared
// order.
const char* binary_op_name(SqlBinaryOp op) {
    static const char* const kNames[] = {"Eq", "Neq",  "Gt",      "Lt",  "Gte", "Lte", "And",
                                         "Or", "Like", "NotLike", "Add", "Sub", "Mul", "Div"};
    return kNames[static_cast<int>(op)];
}

// Builds the `Name { field: value, ... }` texts.
class Debug {
public:
    // The text built so far; the entry functions below move it out once one tree is printed.
    std::string out;

    void str(std::string_view s) { out += debug_quote(s); }
    void boolean(bool b) { out += b ? "true" : "false"; }
    void value(const DbValue& v) {
        // Switches on the DbValue variant index: 0 null, 1 boolean, 2 integer, 3 float, and every
        // other index is printed as text.
        switch (v.v.index()) {
            case 0: out += "Null"; break;
            case 1: out += v.as_bool() ? "Boolean(true)" : "Boolean(false)"; break;
            case 2: out += fmt::format("Integer({})", v.as_int()); break;
            case 3: out += "Float(" + float_debug_text(v.as_float()) + ")"; break;
            default: out += "Text(" + debug_quote(v.as_text()) + ")";
        }
    }
    // Opens a record; fields follow through `field`.
    void open(const char* name) {
        // Pushes a fresh "no field yet" flag, so each nested record tracks its own separators.
        out += name;
        out += " { ";
        first_.push_back(true);
    }
    void field(const char* name) {
        // Writes ", " before every field except the first of the innermost open record. Example:
        // open("A"), field("x"), field("y"), close() gives "A { x: , y:  }" with the values
        // written in between.
        if (!first_.back()) out += ", ";
        first_.back() = false;
        out += name;
        out += ": ";
    }
    void close() {
        out += " }";
        // Each open must be matched by one close, or the flag stack and the braces go out of step.
        first_.pop_back();
    }
    // Writes "[a, b]" by calling `each` per item; an empty vector gives "[]".
    template <class T, class F>
    void list(const std::vector<T>& items, F each) {
        out += '[';
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            each(items[i]);
        }
        out += ']';
    }
    // Writes "None", or "Some(...)" around whatever `each` prints for the held value.
    template <class T, class F>
    void optional(const std::optional<T>& o, F each) {
        if (!o) {
            out += "None";
            return;
        }
        out += "Some(";
        each(*o);
        out += ')';
    }
    void opt_str(const std::optional<std::string>& o) {
        optional(o, [&](const std::string& s) { str(s); });
    }
    void str_list(const std::vector<std::string>& v) {
        list(v, [&](const std::string& s) { str(s); });
    }
    void pair_list(const std::vector<std::pair<std::string, std::string>>& v) {
        list(v, [&](const auto& p) {
            out += '(';
            str(p.first);
            out += ", ";
            str(p.second);
            out += ')';
        });
    }
    // Secondary sort keys print as (column, is_desc) pairs after the primary key.
    void order_by(const OrderByClause& o) {
        open("OrderByClause");
        field("column"), str(o.column);
        field("is_desc"), boolean(o.is_desc);
        field("secondary");
        list(o.secondary, [&](const auto& p) {
            out += '(';
            str(p.first);
            out += ", ";
            boolean(p.second);
            out += ')';
        });
        close();
    }
    // The field types of the side-store statements.
    void any(const std::string& s) { str(s); }
    void any(bool b) { boolean(b); }
    // Signed and unsigned 64-bit fields get separate overloads so neither is converted to the
    // other's type.
    void any(int64_t n) { out += std::to_string(n); }
    void any(uint64_t n) { out += std::to_string(n); }
    void any(double x) { out += float_debug_text(x); }
    void any(const DbValue& v) { value(v); }
    void any(const ColumnarAggregateItem& a) {
        out += '(';
        str(a.function);
        out += ", ";
        str(a.column);
        out += ", ";
        opt_str(a.alias);
        out += ')';
    }
    template <class A, class B>
    void any(const std::pair<A, B>& p) {
        out += '(';
        any(p.first);
        out += ", ";
        any(p.second);
        out += ')';
    }
    // A three-part tuple is printed as (text, text, value), with the last part through `value`.
    void any(const std::tuple<std::string, std::string, DbValue>& t) {
        out += '(';
        str(std::get<0>(t));
        out += ", ";
        str(std::get<1>(t));
        out += ", ";
        value(std::get<2>(t));
        out += ')';
    }
    template <class T>
    void any(const std::vector<T>& v) {
        list(v, [&](const T& x) { any(x); });
    }
    template <class T>
    void any(const std::optional<T>& o) {
        optional(o, [&](const T& x) { any(x); });
    }
    void exprs(const std::vector<SqlExpr>& v) {
        list(v, [&](const SqlExpr& e) { expr(e); });
    }
    void expr(const SqlExpr& e);
    void stmt(const SqlStatement& s);
    void assignments(const std::vector<std::pair<std::string, SqlExpr>>& v) {
        list(v, [&](const auto& p) {
            out += '(';
            str(p.first);
            out += ", ";
            expr(p.second);
            out += ')';
        });
    }
    // A Returning is an optional list, so a statement without RETURNING prints "None" and an empty
    // list prints "Some([])".
    void returning(const Returning& r) {
        optional(r, [&](const std::vector<SqlExpr>& v) { exprs(v); });
    }
    void on_conflict(const std::optional<OnConflict>& c) {
        optional(c, [&](const OnConflict& oc) {
            // When `do_update` is false, only "DoNothing" is printed; the conflict target and
            // assignments are left out.
            if (!oc.do_update) {
                out += "DoNothing";
                return;
            }
            open("DoUpdate");
            field("conflict_target"), opt_str(oc.conflict_target);
            field("assignments"), assignments(oc.assignments);
            close();
        });
    }
    void column_def(const ColumnDef& c) {
        open("ColumnDef");
        field("name"), str(c.name);
        field("col_type"), str(c.col_type);
        field("not_null"), boolean(c.not_null);
        field("default_value"), opt_str(c.default_value);
        field("is_unique"), boolean(c.is_unique);
        field("is_serial"), boolean(c.is_serial);
        field("is_primary_key"), boolean(c.is_primary_key);
        field("references");
        optional(c.references, [&](const auto& p) {
            out += '(';
            str(p.first);
            out += ", ";
            str(p.second);
            out += ')';
        });
        close();
    }
    void foreign_key(const ForeignKeyConstraint& f) {
        auto action = [&](const std::optional<ForeignKeyAction>& a) {
            // A missing action prints "None"; a present one is named by foreign_key_action_name.
            optional(a, [&](ForeignKeyAction x) { out += foreign_key_action_name(x); });
        };
        open("ForeignKeyConstraint");
        field("column"), str(f.column);
        field("foreign_table"), str(f.foreign_table);
        field("foreign_column"), str(f.foreign_column);
        field("on_delete"), action(f.on_delete);
        field("on_update"), action(f.on_update);
        close();
    }
    void join(const JoinClause& j) {
        // Indexed by `join_type` as an integer, so these names must follow the join enum's order.
        static const char* const kJoinNames[] = {"Inner", "Left", "Right", "FullOuter", "Cross"};
        open("JoinClause");
        field("join_type"), out += kJoinNames[static_cast<int>(j.join_type)];
        field("table"), str(j.table);
        field("table_alias"), opt_str(j.table_alias);
        field("on_left"), str(j.on_left);
        field("on_right"), str(j.on_right);
        field("on_expr"), optional(j.on_expr, [&](const SqlExpr& e) { expr(e); });
        close();
    }

private:
    std::vector<bool> first_;
};

// Prints one expression and recurses through `kids` and nested statements; which kid is which
// depends on the kind.
void Debug::expr(const SqlExpr& e) {
    switch (e.kind) {
        // Prints the name as written, not the upper-case form that the column key came from.
        case ExprKind::Column: out += "Column(" + debug_quote(e.text) + ")"; return;
        case ExprKind::Literal:
            out += "Literal(";
            value(e.value);
            out += ')';
            return;
        case ExprKind::Binary:
            open("Binary");
            field("left"), expr(e.kids[0]);
            field("op"), out += binary_op_name(e.op);
            field("right"), expr(e.kids[1]);
            close();
            return;
        case ExprKind::FunctionCall:
            open("FunctionCall");
            field("name"), str(e.text);
            field("args"), exprs(e.kids);
            close();
            return;
        case ExprKind::Between:
            open("Between");
            field("expr"), expr(e.kids[0]);
            field("low"), expr(e.kids[1]);
            field("high"), expr(e.kids[2]);
            field("negated"), boolean(e.negated);
            close();
            return;
        case ExprKind::InList:
            open("InList");
            field("expr"), expr(e.kids[0]);
            field("list");
            out += '[';
            // The tested expression is `kids[0]`, and the list is every later kid. Example: kids
            // [x, 1, 2] prints "list: [Literal(Integer(1)), Literal(Integer(2))]".
            for (size_t i = 1; i < e.kids.size(); ++i) {
                if (i > 1) out += ", ";
                expr(e.kids[i]);
            }
            out += ']';
            field("negated"), boolean(e.negated);
            close();
            return;
        case ExprKind::IsNull:
            open("IsNull");
            field("expr"), expr(e.kids[0]);
            field("negated"), boolean(e.negated);
            close();
            return;
        case ExprKind::Case: {
            // The kids are condition/result pairs, then the else branch last when `has_else` is
            // set. Example: 5 kids with an else gives (5 - 1) / 2 = 2 pairs, and the else is
            // `kids[4]`.
            size_t pairs = (e.kids.size() - (e.has_else ? 1 : 0)) / 2;
            open("Case");
            field("conditions");
            out += '[';
            for (size_t i = 0; i < pairs; ++i) {
                if (i) out += ", ";
                out += '(';
                expr(e.kids[2 * i]);
                out += ", ";
                expr(e.kids[2 * i + 1]);
                out += ')';
            }
            out += ']';
            field("else_branch");
            if (e.has_else) {
                out += "Some(";
                expr(e.kids.back());
                out += ')';
            } else {
                out += "None";
            }
            close();
            return;
        }
        case ExprKind::InSubquery:
            open("InSubquery");
            field("expr"), expr(e.kids[0]);
            // The subquery is unboxed to its statement and printed by stmt, so statements and
            // expressions can nest to any depth.
            field("subquery"), stmt(**e.stmt);
            field("negated"), boolean(e.negated);
            close();
            return;
        case ExprKind::Subquery:
            out += "Subquery(";
            stmt(**e.stmt);
            out += ')';
            return;
        case ExprKind::Alias:
            open("Alias");
            field("expr"), expr(e.kids[0]);
            field("alias"), str(e.text);
            close();
            return;
        case ExprKind::WindowFunction:
            open("WindowFunction");
            field("func"), str(e.text);
            field("args"), exprs(e.kids);
            field("partition_by"), opt_str(e.partition_by);
            // Window functions reuse the same order-by printer as SELECT.
            field("order_by"), optional(e.order_by, [&](const OrderByClause& o) { order_by(o); });
            close();
            return;
        case ExprKind::Wildcard: out += "Wildcard"; return;
    }
}

void Debug::stmt(const SqlStatement& s) {
    // The record name comes from the variant index, so one branch can serve several alternatives
    // with the same fields.
    const char* name = statement_kind_name(s);
    auto boxed = [&](const StmtBox& b) { stmt(*b); };
    auto opt_expr = [&](const std::optional<SqlExpr>& o) { optional(o, [&](const SqlExpr& x) { expr(x); }); };
    std::visit(
        [&](const auto& st) {
            using T = std::decay_t<decltype(st)>;
            // Each branch is chosen at compile time by the alternative's type and prints its
            // fields in a fixed order.
            if constexpr (std::is_same_v<T, Select>) {
                open(name);
                field("columns"), exprs(st.columns);
                field("from_table"), str(st.from_table);
                field("from_alias"), opt_str(st.from_alias);
                field("join"), optional(st.join, [&](const JoinClause& j) { join(j); });
                field("joins"), list(st.joins, [&](const JoinClause& j) { join(j); });
                field("where_clause"), opt_expr(st.where_clause);
                field("group_by"), str_list(st.group_by);
                field("having"), opt_expr(st.having);
                field("order_by"), optional(st.order_by, [&](const OrderByClause& o) { order_by(o); });
                field("limit"), optional(st.limit, [&](uint64_t n) { out += std::to_string(n); });
                field("offset"), optional(st.offset, [&](uint64_t n) { out += std::to_string(n); });
                field("is_distinct"), boolean(st.is_distinct);
                close();
            } else if constexpr (std::is_same_v<T, Insert>) {
                open(name);
                field("table"), str(st.table);
                field("columns"), str_list(st.columns);
                field("values"), exprs(st.values);
                field("returning"), returning(st.returning);
                field("on_conflict"), on_conflict(st.on_conflict);
                close();
            } else if constexpr (std::is_same_v<T, InsertSelect>) {
                open(name);
                field("table"), str(st.table);
                field("columns"), str_list(st.columns);
                field("select"), boxed(st.select);
                field("returning"), returning(st.returning);
                field("on_conflict"), on_conflict(st.on_conflict);
                close();
            } else if constexpr (std::is_same_v<T, Update>) {
                open(name);
                field("table"), str(st.table);
                field("assignments"), assignments(st.assignments);
                field("where_clause"), opt_expr(st.where_clause);
                field("returning"), returning(st.returning);
                close();
            } else if constexpr (std::is_same_v<T, Delete>) {
                open(name);
                field("table"), str(st.table);
                field("where_clause"), opt_expr(st.where_clause);
                field("returning"), returning(st.returning);
                close();
            } else if constexpr (std::is_same_v<T, CreateTable>) {
                open(name);
                field("name"), str(st.name);
                field("columns"), pair_list(st.columns);
                field("column_defs"), list(st.column_defs, [&](const ColumnDef& c) { column_def(c); });
                field("primary_key"), opt_str(st.primary_key);
                field("foreign_keys"),
                    list(st.foreign_keys, [&](const ForeignKeyConstraint& f) { foreign_key(f); });
                field("if_not_exists"), boolean(st.if_not_exists);
                close();
            } else if constexpr (std::is_same_v<T, InsertOrIgnore>) {
                open(name);
                field("table"), str(st.table);
                field("columns"), str_list(st.columns);
                field("values"), exprs(st.values);
                close();
            } else if constexpr (std::is_same_v<T, TruncateTable> || std::is_same_v<T, RefreshMaterializedView>) {
                open(name);
                field("name"), str(st.name);
                close();
            } else if constexpr (std::is_same_v<T, Savepoint> || std::is_same_v<T, RollbackToSavepoint> ||
                                 std::is_same_v<T, ReleaseSavepoint>) {
                open(name);
                field("name"), str(st.name);
                close();
            } else if constexpr (std::is_same_v<T, VacuumDb> || std::is_same_v<T, AnalyzeTable>) {
                open(name);
                field("table"), opt_str(st.table);
                close();
            } else if constexpr (std::is_same_v<T, DropTable> || std::is_same_v<T, DropView> ||
                                 std::is_same_v<T, DropIndex> || std::is_same_v<T, DropMaterializedView>) {
                open(name);
                field("name"), str(st.name);
                field("if_exists"), boolean(st.if_exists);
                close();
            } else if constexpr (std::is_same_v<T, BeginTransaction> || std::is_same_v<T, CommitTransaction> ||
                                 std::is_same_v<T, RollbackTransaction> || std::is_same_v<T, ShowTables>) {
                // Statements with no fields print as the bare name, without braces.
                out += name;
            } else if constexpr (std::is_same_v<T, Union>) {
                open(name);
                field("left"), boxed(st.left);
                field("right"), boxed(st.right);
                field("is_all"), boolean(st.is_all);
                close();
            } else if constexpr (std::is_same_v<T, Intersect> || std::is_same_v<T, Except>) {
                open(name);
                field("left"), boxed(st.left);
                field("right"), boxed(st.right);
                close();
            } else if constexpr (std::is_same_v<T, With>) {
                open(name);
                field("ctes");
                list(st.ctes, [&](const CteDefinition& c) {
                    open("CteDefinition");
                    field("name"), str(c.name);
                    field("query"), boxed(c.query);
                    close();
                });
                field("body"), boxed(st.body);
                close();
            } else if constexpr (std::is_same_v<T, CreateView> || std::is_same_v<T, CreateMaterializedView>) {
                open(name);
                field("name"), str(st.name);
                field("query"), boxed(st.query);
                field("if_not_exists"), boolean(st.if_not_exists);
                close();
            } else if constexpr (std::is_same_v<T, CreateIndex>) {
                open(name);
                field("name"), str(st.name);
                field("table"), str(st.table);
                field("column"), str(st.column);
                field("is_unique"), boolean(st.is_unique);
                field("if_not_exists"), boolean(st.if_not_exists);
                close();
            } else if constexpr (std::is_same_v<T, AlterTableAddColumn>) {
                open(name);
                field("table"), str(st.table);
                field("column"), str(st.column);
                field("col_type"), str(st.col_type);
                field("not_null"), boolean(st.not_null);
                field("default_value"), opt_str(st.default_value);
                close();
            } else if constexpr (std::is_same_v<T, AlterTableDropColumn>) {
                open(name);
                field("table"), str(st.table);
                field("column"), str(st.column);
                close();
            } else if constexpr (std::is_same_v<T, AlterTableRenameColumn>) {
                open(name);
                field("table"), str(st.table);
                field("old_name"), str(st.old_name);
                field("new_name"), str(st.new_name);
                close();
            } else if constexpr (std::is_same_v<T, AlterTableChangeType>) {
                open(name);
                field("table"), str(st.table);
                field("column"), str(st.column);
                field("new_type"), str(st.new_type);
                close();
            } else if constexpr (std::is_same_v<T, ShowColumns>) {
                open(name);
                field("table"), str(st.table);
                close();
            } else if constexpr (std::is_same_v<T, ExplainStatement>) {
                open(name);
                field("stmt"), boxed(st.stmt);
                field("analyze"), boolean(st.analyze);
                close();
            } else if constexpr (std::is_same_v<T, CreateColumnarTable>) {
                open(name);
                field("name"), str(st.name);
                field("columns"), pair_list(st.columns);
                field("engine"), str(st.engine);
                field("order_by"), str_list(st.order_by);
                field("if_not_exists"), boolean(st.if_not_exists);
                close();
            } else if constexpr (requires { st.each_field([](const char*, const auto&) {}); }) {
                open(name);
                st.each_field([&](const char* f, const auto& v) {
                    field(f);
                    any(v);
                });
                close();
            }
        },
        s.v);
}

}  // namespace

// Assumes the StatementVariant alternatives and kStatementNames are in the same order.
const char* statement_kind_name(const SqlStatement& s) { return kStatementNames[s.v.index()]; }

// Quotes the text and escapes the quote, backslash, newline, carriage return, tab and NUL. Other
// characters are copied as their original bytes, stepping by the decoded length.
std::string debug_quote(std::string_view s) {
    std::string out = "\"";
    size_t i = 0;
    while (i < s.size()) {
        Utf8Char ch = utf8_decode(s, i);
        char32_t cp = ch.code_point;
        size_t len = ch.length;
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (cp < 0x20 || cp == 0x7F) out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(cp));
                else out.append(s.substr(i, len));
        }
        i += len;
    }
    out += '"';
    return out;
}

// A fresh Debug per call starts with an empty flag stack; the built text is moved out rather than
// copied.
std::string sql_expr_debug_fmt(const SqlExpr& e) {
    Debug d;
    d.expr(e);
    return std::move(d.out);
}

// Same as above for a whole statement; nested statements are printed within the same text.
std::string sql_statement_debug_fmt(const SqlStatement& s) {
    Debug d;
    d.stmt(s);
    return std::move(d.out);
}

}  // namespace tarvo::db
