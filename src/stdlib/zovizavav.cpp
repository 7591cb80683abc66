// The database builtins: ZovizAvav databases by file path.  One process-wide
// registry maps each database file, by its canonical path, to its one open
// engine, so that every thread and interpreter of the process shares it;
// handles are plain maps that carry the path as the program gave it.
// Databases stay open until the process ends.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "runtime/builtin.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/registrar.hpp"
#include "zovizavav/database.hpp"

namespace tarvo {

namespace {

// Relative, so it resolves against the working folder; used when a builtin gets no argument, or
// gets a map without a "path" entry.
constexpr const char* kDefaultPath = "zovizavav.tvdb";

// Both maps lead to the same engines, are read and written only under `lock`, and never lose an
// entry; `open` is keyed by registry_key and `by_spelling` by spelling_key.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<db::Database>> open;
    // The same databases by the absolute spelling a program used: every
    // statement names its database, and resolving links on each one costs
    // more than a small statement.  Databases stay open for the process.
    std::unordered_map<std::string, std::shared_ptr<db::Database>> by_spelling;
};

// Created once, thread-safely, on first use and never deleted, so the maps and their engines are
// never destroyed during static teardown.
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

// One key per file: two spellings of one path must not open two engines on
// the same pages.
std::string registry_key(const std::string& path) {
    // Example: with working folder /w, "a.tvdb", "./a.tvdb" and "/w/x/../a.tvdb" all give
    // "/w/a.tvdb", and weakly_canonical also accepts a file not yet created. When an error is
    // reported, the given text is the key.
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : canonical.string();
}

// The path of a database argument: a map's "path" entry, or the value's text.
Result<std::string, ControlFlow> database_path(std::span<const Value> args, Span span) {
    // Only checkpoint and status can get here with no arguments, since run_sql rejects fewer than
    // two.
    if (args.empty()) return std::string(kDefaultPath);
    if (args[0].is_map()) {
        const ValueMap& m = args[0].as_map();
        auto it = m.find("path");
        if (it == m.end()) return std::string(kDefaultPath);
        return value_to_display_checked(it->second, span);
    }
    return value_to_display_checked(args[0], span);
}

// Cheaper than registry_key because nothing is resolved, but it is not normalised: "./a.tvdb"
// stays "/w/./a.tvdb", which is distinct from "/w/a.tvdb". Several spellings can therefore map to
// one engine.
std::string spelling_key(const std::string& path) {
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).string();
    return ec ? path : absolute;
}

// The open database of `path` and its spelling key (r.lock held).
std::shared_ptr<db::Database> find_locked(Registry& r, const std::string& path, const std::string& spelling) {
    if (auto known = r.by_spelling.find(spelling); known != r.by_spelling.end()) return known->second;
    // A new spelling of an open file, such as "./a.tvdb" after "a.tvdb", is found by its canonical
    // key. The spelling is then cached, so its next lookup skips resolution.
    auto it = r.open.find(registry_key(path));
    if (it == r.open.end()) return nullptr;
    r.by_spelling.emplace(spelling, it->second);
    return it->second;
}

Result<std::shared_ptr<db::Database>, ControlFlow> open_or_find(const std::string& path, Span span) {
    const std::string spelling = spelling_key(path);
    Registry& r = registry();
    // Held across db_open, so two threads opening the same new file cannot both create an engine
    // for it.
    std::lock_guard lock(r.lock);
    if (auto found = find_locked(r, path, spelling)) return found;
    auto opened = db::db_open(path);
    if (!opened) return runtime_err(fmt::format("Gagal membuka ZovizAvav '{}': {}", path, opened.error()), span);
    r.open.emplace(registry_key(path), opened.value());
    r.by_spelling.emplace(spelling, opened.value());
    return opened.release_value();
}

// Never opens a file: checkpoint and status on a database no program has opened report false or
// unhealthy rather than creating the file.
std::shared_ptr<db::Database> find_open(const std::string& path) {
    const std::string spelling = spelling_key(path);
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    return find_locked(r, path, spelling);
}

// Variant index 0 is nil, 1 boolean, 2 integer and 3 float; any other index is read as text.
// Integers become doubles, so 2^53 + 1 comes back as 2^53.
Value to_value(const db::DbValue& v) {
    switch (v.v.index()) {
        case 0: return Value::nihil();
        case 1: return Value::boolean(v.as_bool());
        case 2: return Value::number(static_cast<double>(v.as_int()));
        case 3: return Value::number(v.as_float());
        default: return Value::text(v.as_text());
    }
}

// args[0] names the database (a handle map or a path) and args[1] is the SQL as display text. The
// database opens on first use, and an engine error result becomes a runtime error starting with
// `error_prefix`.
Result<db::QueryResult, ControlFlow> run_sql(CallContext& cx, std::span<const Value> args, const char* name,
                                             const char* error_prefix) {
    if (args.size() < 2)
        return runtime_err(fmt::format("Fungsi '{}' memerlukan (db_instance/path, kueri_sql)", name), cx.span);
    std::string path = TRY(database_path(args, cx.span));
    std::string sql = TRY(value_to_display_checked(args[1], cx.span));
    std::shared_ptr<db::Database> database = TRY(open_or_find(path, cx.span));
    db::QueryResult result = db::db_execute_sql(*database, sql);
    if (result.is_error()) return runtime_err(fmt::format("{}: {}", error_prefix, result.text), cx.span);
    return result;
}

EvalResult zovizavav_buka(CallContext& cx, std::span<const Value> args) {
    std::string path = args.empty() ? std::string(kDefaultPath) : TRY(value_to_display_checked(args[0], cx.span));
    TRY(open_or_find(path, cx.span));
    ValueMap m;
    m.reserve(3);
    m.insert_or_assign("_tipe", Value::text("ZovizAvav"));
    m.insert_or_assign("path", Value::text(std::move(path)));
    m.insert_or_assign("terbuka", Value::boolean(true));
    return Value::map(std::move(m));
}

EvalResult zovizavav_eksekusi(CallContext& cx, std::span<const Value> args) {
    db::QueryResult r = TRY(run_sql(cx, args, "zovizavav_eksekusi", "Galat Eksekusi SQL ZovizAvav"));
    bool rows = r.kind == db::QueryResult::Kind::Rows;
    ValueMap m;
    m.reserve(3);
    m.insert_or_assign("sukses", Value::boolean(true));
    // Row results report their count, so a count of 3 gives "3 baris terpengaruh". Other results
    // pass the engine text through with 0 affected.
    m.insert_or_assign("pesan", Value::text(rows ? fmt::format("{} baris terpengaruh", r.count) : r.text));
    m.insert_or_assign("affected", Value::number(rows ? static_cast<double>(r.count) : 0));
    return Value::map(std::move(m));
}

EvalResult zovizavav_kueri(CallContext& cx, std::span<const Value> args) {
    db::QueryResult r = TRY(run_sql(cx, args, "zovizavav_kueri", "Galat Kueri SQL ZovizAvav"));
    std::vector<Value> out;
    // Non-row results still yield a list, holding one map with the engine message.
    if (r.kind != db::QueryResult::Kind::Rows) {
        ValueMap m;
        m.insert_or_assign("pesan", Value::text(r.text));
        out.push_back(Value::map(std::move(m)));
        return Value::list(std::move(out));
    }
    out.reserve(r.rows.size());
    for (const auto& row : r.rows) {
        ValueMap m;
        // Only cells that have both a column name and a value are paired. Because insert_or_assign
        // overwrites, a repeated column name keeps the last cell: columns [a, a] with row [1, 2]
        // give {a: 2}.
        size_t n = std::min(row.size(), r.columns.size());
        m.reserve(n);
        for (size_t i = 0; i < n; ++i) m.insert_or_assign(r.columns[i], to_value(row[i]));
        out.push_back(Value::map(std::move(m)));
    }
    return Value::list(std::move(out));
}

EvalResult zovizavav_checkpoint(CallContext& cx, std::span<const Value> args) {
    std::string path = TRY(database_path(args, cx.span));
    std::shared_ptr<db::Database> database = find_open(path);
    if (!database) return Value::boolean(false);
    auto done = db::db_checkpoint(*database);
    if (!done) return runtime_err(fmt::format("Checkpoint error: {}", done.error()), cx.span);
    return Value::boolean(true);
}

EvalResult zovizavav_status(CallContext& cx, std::span<const Value> args) {
    std::string path = TRY(database_path(args, cx.span));
    std::shared_ptr<db::Database> database = find_open(path);
    ValueMap m;
    if (!database) {
        m.insert_or_assign("sehat", Value::boolean(false));
        return Value::map(std::move(m));
    }
    db::DbStatus s = db::db_status(*database);
    m.reserve(4);
    m.insert_or_assign("total_halaman", Value::number(s.page_count));
    m.insert_or_assign("total_tabel", Value::number(static_cast<double>(s.table_count)));
    m.insert_or_assign("total_wal", Value::number(static_cast<double>(s.wal_record_count)));
    m.insert_or_assign("sehat", Value::boolean(s.healthy));
    return Value::map(std::move(m));
}

// Every builtin is registered with any argument count; run_sql is the only place that rejects too
// few.
constexpr BuiltinRow kZovizavavBuiltins[] = {
    {"zovizavav_buka", kAnyArity, zovizavav_buka},
    {"zovizavav_eksekusi", kAnyArity, zovizavav_eksekusi},
    {"zovizavav_kueri", kAnyArity, zovizavav_kueri},
    {"zovizavav_checkpoint", kAnyArity, zovizavav_checkpoint},
    {"zovizavav_status", kAnyArity, zovizavav_status},
};

}  // namespace

const ModuleDef kZovizavavModule = {
    .name = "zovizavav",
    .builtins = kZovizavavBuiltins,
};

}  // namespace tarvo
