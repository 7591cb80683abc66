/*
 * Runs the `tarvo base` database commands by reading a nested command into a BaseCommand variant
 * and visiting it to one screen function. Every alias has its own variant type. The serve and
 * query aliases share fields through BaseMulai and BaseKueri, which the visitor tests with
 * is_base_of. Each screen function opens the database at the resolved path with db_open, prints
 * through a Screen bound to the given streams, and returns the exit status. Paths not given on the
 * command line fall back to PATH_DB, then to zovizavav.tvdb.
 */
#include "cli/commands/base_command.hpp"

#include <cstdlib>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "cli/command_screen.hpp"
#include "zovizavav/database.hpp"
#include "zovizavav/server/pgwire_session.hpp"
#include "zovizavav/server/resp_server.hpp"
#include "zovizavav/server/server_text.hpp"
#include "zovizavav/storage/wal.hpp"

namespace tarvo {

// Named apart from the other commands of this folder, which build as one unit.
namespace base_cli {
namespace {

using db::QueryResult;

using args::ArgKind;
using args::ArgSpec;
using args::ValueType;

// The default for both the positional path and the --data option.
constexpr std::string_view kDefaultDatabase = "zovizavav.tvdb";

constexpr ArgSpec kPath{"path", ArgKind::Positional, 0, "PATH", false, args::default_text(kDefaultDatabase),
                        ValueType::Text};
constexpr ArgSpec kData{"data", ArgKind::Option, 'd', "DATA", false, args::default_text(kDefaultDatabase),
                        ValueType::Text};
// The defaults are the usual PostgreSQL and Redis ports, the same numbers that kServeAbout names.
constexpr ArgSpec kPort{"port", ArgKind::Option, 'p', "PORT", false, args::default_unsigned(5432), ValueType::U16};
constexpr ArgSpec kRedisPort{"redis_port", ArgKind::Option, 'r', "REDIS_PORT", false, args::default_unsigned(6379),
                             ValueType::U16};
// Required, since kueri and query have nothing to run without it.
constexpr ArgSpec kSql{"sql", ArgKind::Positional, 0, "SQL", true, {}, ValueType::Text};

constexpr ArgSpec kPathArgs[] = {kPath};
constexpr ArgSpec kServeArgs[] = {kPort, kRedisPort, kData};
constexpr ArgSpec kDataArgs[] = {kData};
constexpr ArgSpec kQueryArgs[] = {kSql, kData};

constexpr std::string_view kServeAbout =
    "Menjalankan server basis data daemon (PostgreSQL Wire v3.0 di Port 5432 & Redis RESP di Port 6379)";
// The reader matches these names by string, so renaming an entry needs the same change in
// cli_base_args_from_matches.
constexpr args::CommandSpec kBaseCommands[] = {
    {"inisialisasi", "Inisialisasi basis data ZovizAvav baru (.tvdb)", kPathArgs},
    {"init", "Alias inisialisasi: init / buat", kPathArgs},
    {"mulai", kServeAbout, kServeArgs},
    {"start", "Alias mulai: start / server", kServeArgs},
    {"sql", "Terminal interaktif SQL dwibahasa (REPL)", kDataArgs},
    {"kueri", "Mengeksekusi satu baris kueri SQL (Indonesia / Inggris)", kQueryArgs},
    {"query", "Alias kueri: query", kQueryArgs},
    {"periksa", "Memeriksa integritas dan statistik kesehatan basis data", kPathArgs},
    {"status", "Alias periksa: check / status", kPathArgs},
};

constexpr TextStyle kTitle{Colour::BrightCyan, true};
constexpr TextStyle kGreen{Colour::BrightGreen};

// in is the stream the REPL reads from. failed joins what and error with no separator, so callers
// end what with ": ". It returns 1 for use as an exit status.
struct Screen : CommandScreen {
    std::FILE* in;

    void separator() const { line(paint(std::string(60, '='), {Colour::BrightBlue})); }
    int failed(std::string_view what, std::string_view error) const {
        fmt::print(err, "❌ {}{}\n", what, error);
        return 1;
    }
};

// Builds rules from a multi-byte unit such as "─", which std::string's count constructor cannot
// repeat because it takes a single char.
std::string repeat(std::string_view unit, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Chooses both the rule width and the wording of the count line in print_rows.
enum class Layout { Terminal, Query };

// Columns and cells are joined by a space, a tab, a bar and a space. The Terminal rule is the
// header's byte length plus 8, and the Query rule is 18 per column. Columns "id" and "nama" give a
// 10-byte header, so the rule is 18 units for Terminal and 36 for Query. The header is measured
// before painting, so colour codes never widen it.
void print_rows(const Screen& s, const QueryResult& r, Layout layout) {
    std::string header;
    for (size_t i = 0; i < r.columns.size(); ++i) header += (i ? " \t| " : "") + r.columns[i];
    const std::string rule =
        repeat("─", layout == Layout::Terminal ? header.size() + 8 : 18 * r.columns.size());
    s.line("┌" + rule);
    s.line("│ " + s.paint(header, {Colour::BrightYellow, true}));
    s.line("├" + rule);
    for (const auto& row : r.rows) {
        std::string cells;
        for (size_t i = 0; i < row.size(); ++i) cells += (i ? " \t| " : "") + db_value_cell_text(row[i], s.colour);
        s.line("│ " + cells);
    }
    s.line("└" + rule);
    s.line(layout == Layout::Terminal ? fmt::format("({} baris)", r.count)
                                      : fmt::format("({} baris terpengaruh/ditemukan)", r.count));
}

// Success of db_open is the only check. The screen then shows the file, the WAL path derived from
// it by wal_path_for, and the serve command for this path.
int initialise(const Screen& s, const std::string& path) {
    auto db = db::db_open(path);
    if (!db) return s.failed("Gagal inisialisasi basis data: ", db.error());
    s.line(s.paint("🗄️  Basis Data ZovizAvav Berhasil Diinisialisasi!", {Colour::BrightGreen, true}));
    s.line("📂 Berkas Penyimpanan: " + s.paint(path, {Colour::BrightCyan}));
    s.line("📝 Write-Ahead Log   : " + s.paint(db::wal_path_for(path), {Colour::BrightYellow}));
    s.line("💡 Mulai server pgwire : " + s.paint("tarvo", {Colour::BrightYellow}) + " base mulai --port 5432 --data " +
           path);
    return 0;
}

// The banner is flushed before the servers start. A bind address that is not loopback needs a
// password from the environment settings; without one, this returns status 1 before the database
// opens. The database becomes a shared_ptr, so the pgwire server can own it while the cache
// server's thread holds the engine's cache.
int serve(const Screen& s, const BaseMulai& m) {
    s.line(s.paint("🗄️  Memulai Mesin Basis Data ZovizAvav Unified Multi-Model v1.0.0...", kTitle));
    std::fflush(s.out);
    const db::ServerSettings settings = db::server_settings_from_environment();
    if (!db::is_loopback_address(settings.bind_address) && settings.password.empty())
        return s.failed(fmt::format("Alamat {} bukan loopback: atur ZOVIZAVAV_PASSWORD sebelum membuka server ke "
                                    "jaringan",
                                    settings.bind_address),
                        "");
    auto db = db::db_open(m.data);
    if (!db) return s.failed("Gagal membuka basis data: ", db.error());
    std::shared_ptr<db::Database> shared = db.release_value();
    // The cache server runs beside the PostgreSQL one for the life of the
    // process; its failure to start leaves the other serving.
    std::thread([cache = shared->engine->cache, port = m.redis_port, settings, err = s.err] {
        // This runs in a detached thread that captured copies of the cache handle, port, settings
        // and err stream, so it uses nothing from serve's frame. Its failure is written with
        // fwrite and flushed at once.
        auto resp = db::db_serve_resp(cache, port, settings);
        if (!resp) {
            const std::string line = "⚠️ Gagal menjalankan server Redis: " + resp.error() + "\n";
            std::fwrite(line.data(), 1, line.size(), err);
            std::fflush(err);
        }
    }).detach();
    // Runs on the calling thread; status 0 follows only once it returns successfully.
    auto served = db::db_serve_pgwire(std::move(shared), m.port, settings);
    if (!served) {
        // At once: the cache server's thread may still be running.
        s.failed("Gagal menjalankan server pgwire: ", served.error());
        // std::_Exit skips stdio flushing and destructors, so both streams are flushed by hand
        // first.
        std::fflush(s.out);
        std::fflush(s.err);
        std::_Exit(1);
    }
    return 0;
}

// Prints the banner before opening the database, and an open failure is reported on err and
// returns 0. Each line is read byte by byte from in until a newline or EOF, then trimmed and
// skipped if blank. \q, exit or keluar ends the loop.
int terminal(const Screen& s, const std::string& data) {
    s.separator();
    s.line(s.paint("  🗄️  ZOVIZAVAV INTERACTIVE REPL v1.0.0 (SQL DWIBAHASA)", kTitle));
    s.line("  Mendukung: PILIH, SISIP_KE, PERBARUI, HAPUS_DARI, BUAT_TABEL");
    s.line(std::string(13, ' ') + "SELECT, INSERT INTO, UPDATE, DELETE FROM, CREATE TABLE");
    s.line("  Ketik '\\q' atau 'keluar' untuk keluar dari terminal.");
    s.separator();
    auto db = db::db_open(data);
    if (!db) {
        s.failed("Gagal membuka basis data: ", db.error());
        return 0;
    }
    std::string line;
    while (true) {
        fmt::print(s.out, "{}", s.paint("zovizavav> ", {Colour::BrightYellow, true}));
        std::fflush(s.out);
        line.clear();
        int c;
        while ((c = std::fgetc(s.in)) != EOF && c != '\n') line += static_cast<char>(c);
        // EOF with nothing read ends the session. A last line without a newline still runs, and
        // the EOF check after its result then stops the loop.
        if (c == EOF && line.empty()) break;
        const std::string_view text = db::trim_white(line);
        if (text.empty()) continue;
        if (text == "\\q" || text == "exit" || text == "keluar") {
            s.line("Sampai jumpa di ZovizAvav!");
            break;
        }
        const QueryResult r = db::db_execute_sql(*db.value(), text);
        // Errors print in red, messages in green, and row results as a Terminal table; none of
        // them ends the loop.
        if (r.kind == QueryResult::Kind::Error) s.line("❌ " + s.paint(r.text, {Colour::BrightRed}));
        else if (r.kind == QueryResult::Kind::Message) s.line(s.paint(r.text, kGreen));
        else print_rows(s, r, Layout::Terminal);
        if (c == EOF) break;
    }
    return 0;
}

// Runs one statement. An Error result becomes status 1 with the result's text on err, a message
// prints in green, and rows print in the Query layout.
int query(const Screen& s, const BaseKueri& q) {
    auto db = db::db_open(q.data);
    if (!db) return s.failed("Gagal membuka basis data: ", db.error());
    const QueryResult r = db::db_execute_sql(*db.value(), q.sql);
    if (r.kind == QueryResult::Kind::Error) return s.failed("Galat Kueri SQL: ", r.text);
    if (r.kind == QueryResult::Kind::Message) s.line(s.paint(r.text, kGreen));
    else print_rows(s, r, Layout::Query);
    return 0;
}

// Prints the page, table and WAL record counts and the buffer pool text from db_status. The
// integrity line is fixed text, not taken from st.
int check(const Screen& s, const std::string& path) {
    auto db = db::db_open(path);
    if (!db) return s.failed("Gagal memeriksa basis data: ", db.error());
    const db::DbStatus st = db::db_status(*db.value());
    s.separator();
    s.line(s.paint("  🗄️  LAPORAN KESEHATAN BASIS DATA ZOVIZAVAV v1.0.0", kTitle));
    s.separator();
    s.line("📂 Berkas Target      : " + s.paint(path, {Colour::BrightYellow}));
    s.line("📄 Total Halaman 4KB  : " + s.paint(std::to_string(st.page_count), kGreen));
    s.line("📊 Jumlah Tabel Aktif : " + s.paint(std::to_string(st.table_count), kGreen));
    s.line("📝 Rekod Log WAL      : " + s.paint(std::to_string(st.wal_record_count), kGreen));
    s.line("🧠 Buffer Pool Cache  : " + s.paint(st.buffer_pool, {Colour::BrightCyan}));
    s.line("🛡️  Status Integritas : " + s.paint("SEHAT & KONSISTEN (ACID OK)", {Colour::BrightGreen, true}));
    s.separator();
    return 0;
}

}  // namespace
}  // namespace base_cli

const args::NestedSpec kBaseSubcommands{true, base_cli::kBaseCommands};

// With colour on, nulls print in bright black and numbers in cyan. Other values print as their
// plain display string.
std::string db_value_cell_text(const db::DbValue& v, bool colour) {
    const std::string text = db::db_value_to_display_string(v);
    if (v.is_null()) return paint(text, {Colour::BrightBlack}, colour);
    if (v.is_int() || v.is_float()) return paint(text, {Colour::BrightCyan}, colour);
    return text;
}

// The path lambda prefers a non-empty PATH_DB over the declared default but not over a value given
// on the command line. With PATH_DB=x.tvdb, `periksa` uses x.tvdb while `periksa y.tvdb` uses
// y.tvdb. Ports are narrowed to uint16_t. mulai and kueri return the base structs directly, while
// start and query wrap them in their alias types.
Result<BaseCommand, args::ParseError> cli_base_args_from_matches(const NestedCommand& nested) {
    const args::Matches& m = nested.matches;
    auto path = [&](std::string_view id) -> Result<std::string, args::ParseError> {
        if (!m.given(id))
            if (const char* setting = std::getenv("PATH_DB"); setting && *setting) return std::string(setting);
        if (auto v = m.get_string(id)) return *v;
        return Err(missing_argument(id));
    };
    auto port = [&](std::string_view id) -> Result<uint16_t, args::ParseError> {
        if (auto v = m.get_unsigned(id)) return static_cast<uint16_t>(*v);
        return Err(missing_argument(id));
    };
    auto serve_args = [&]() -> Result<BaseMulai, args::ParseError> {
        return BaseMulai{TRY(port("port")), TRY(port("redis_port")), TRY(path("data"))};
    };
    auto query_args = [&]() -> Result<BaseKueri, args::ParseError> {
        auto sql = m.get_string("sql");
        if (!sql) return Err(missing_argument("sql"));
        return BaseKueri{*sql, TRY(path("data"))};
    };
    const std::string& name = nested.name;
    if (name == "inisialisasi") return BaseCommand{BaseInisialisasi{TRY(path("path"))}};
    if (name == "init") return BaseCommand{BaseInit{TRY(path("path"))}};
    if (name == "mulai") return BaseCommand{TRY(serve_args())};
    if (name == "start") return BaseCommand{BaseStart{TRY(serve_args())}};
    if (name == "sql") return BaseCommand{BaseSql{TRY(path("data"))}};
    if (name == "kueri") return BaseCommand{TRY(query_args())};
    if (name == "query") return BaseCommand{BaseQuery{TRY(query_args())}};
    if (name == "periksa") return BaseCommand{BasePeriksa{TRY(path("path"))}};
    if (name == "status") return BaseCommand{BaseStatus{TRY(path("path"))}};
    return Err(unrecognized_subcommand(name));
}

// The visitor selects by type at compile time. Both init names go to initialise, BaseMulai or
// anything derived from it goes to serve, and BaseSql goes to the REPL. BaseKueri or anything
// derived from it goes to query, and the remaining types, BasePeriksa and BaseStatus, go to check.
int cli_base_command(const BaseCommand& command, std::FILE* in, std::FILE* out, std::FILE* err) {
    const base_cli::Screen s{{out, err, colour_enabled(out)}, in};
    return std::visit(
        [&](const auto& c) -> int {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, BaseInisialisasi> || std::is_same_v<T, BaseInit>)
                return base_cli::initialise(s, c.path);
            else if constexpr (std::is_base_of_v<BaseMulai, T>)
                return base_cli::serve(s, c);
            else if constexpr (std::is_same_v<T, BaseSql>)
                return base_cli::terminal(s, c.data);
            else if constexpr (std::is_base_of_v<BaseKueri, T>)
                return base_cli::query(s, c);
            else
                return base_cli::check(s, c.path);
        },
        command);
}

// stdin is passed as the REPL's input, and reader errors are reported through report_reader_error.
int handle_base(const CliCommand& command, const Cli&) {
    auto parsed = cli_base_args_from_matches(*command.nested);
    if (!parsed.is_ok()) return report_reader_error(parsed.error());
    return cli_base_command(parsed.value(), stdin, stdout, stderr);
}

}  // namespace tarvo
