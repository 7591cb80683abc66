// ServerHttp servers, their registries and the route closures (see
// server_http.hpp).
//
// The registries are process-wide: server numbers start at 1000, handler
// numbers at 1, and neither table forgets an entry, since a running server
// may still name any of them.  The handler table keeps the function value on
// behalf of the thread that registered it; `jalankan` copies each handler and
// the bindings it sees (SendValue) once, when it builds its routes, so that
// requests on the workers read only those copies, without a lock, and see
// the program's values as they were when `jalankan` started.
#include "web/http/server_http.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/numeric.hpp"
#include "runtime/output_capture.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/concurrency/send_value.hpp"
#include "stdlib/json_convert.hpp"

namespace tarvo::http {

namespace {

// One method's routes of a server: path -> handler number, in the order the
// paths were first registered.
struct RouteMap {
    // Guards entries: put writes under it, and copy hands back a snapshot so the caller can walk
    // the routes without holding the lock.
    std::mutex lock;
    std::vector<std::pair<std::string, uint64_t>> entries;

    // A path already present keeps its place and takes the new handler number; a new path goes to
    // the end. For example, put("/a",1), put("/b",2), put("/a",3) leaves [("/a",3), ("/b",2)].
    void put(std::string path, uint64_t id) {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& entry : entries)
            if (entry.first == path) {
                entry.second = id;
                return;
            }
        entries.emplace_back(std::move(path), id);
    }
    std::vector<std::pair<std::string, uint64_t>> copy() {
        std::lock_guard<std::mutex> guard(lock);
        return entries;
    }
};

// The route maps and the running flag sit behind shared pointers, so a caller can take them out
// under servers_lock and use them after releasing it.
struct HttpServerEntry {
    std::shared_ptr<RouteMap> get_routes = std::make_shared<RouteMap>();
    std::shared_ptr<RouteMap> post_routes = std::make_shared<RouteMap>();
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
    uint16_t port = 0;
};

// Each counter has its own lock, apart from its table's lock, so a number is drawn before its
// entry is inserted.
struct Registries {
    std::mutex servers_lock;
    std::map<uint64_t, HttpServerEntry> servers;
    std::mutex server_counter_lock;
    uint64_t next_server = 1000;
    std::mutex handlers_lock;
    std::unordered_map<uint64_t, Value> handlers;
    std::mutex handler_counter_lock;
    uint64_t next_handler = 1;
};

// Never destroyed: workers and threads may still read it while the process ends.
Registries& registries() {
    // Allocated once and never freed, so no static destructor runs while other threads still use
    // it.
    static Registries* r = new Registries();
    return *r;
}

// Clamps before narrowing: 70000 becomes 65535 instead of wrapping to 4464. The same clamp applies
// to handler status codes.
uint16_t to_port(double x) { return static_cast<uint16_t>(std::min<uint64_t>(to_address(x), 65535)); }

// One line on standard error in one write, past the C library's stream: its
// lock would make every request thread wait for the others.  Standard error
// is unbuffered, so the order of lines stays as written.
void diagnostic(std::string line) {
    // The newline is added here so the whole line goes out in a single write.
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        // A short write sends the rest on the next pass, and an interrupted write is retried. Any
        // other error, or a write of zero bytes, drops the rest of the line without reporting it.
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

// The "_id" of a server handle, or nothing.
std::optional<uint64_t> handle_server_id(const Value& handle) {
    // A handle counts only if it is a map whose "_id" is a number; any other value gives nothing.
    if (!handle.is_map()) return std::nullopt;
    const ValueMap& m = handle.as_map();
    auto it = m.find("_id");
    if (it == m.end() || !it->second.is_number()) return std::nullopt;
    return to_address(it->second.as_number());
}

// --- the route closures --------------------------------------------------------

// What one route needs to run its handler on any worker: read-only copies.
struct RouteProgram {
    Runtime* runtime;
    uint64_t handler_id;
    bool is_get;
    std::string path;
    // When false, every request on this route gets a 500 naming the missing handler number.
    bool found = false;        // the handler number is in the table
    std::string copy_error;    // the handler or its bindings could not be copied
    SendValue handler;
    CapturedVariables bindings;
    std::string keys_line;     // the DEBUG-DUMP-KEYS line (GET)
};

std::string quoted_names(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += '"';
        for (char c : names[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

// Runs once per route when the server is built, on the thread that calls jalankan. A copy failure
// is stored rather than returned, so the route is still registered and each request reports the
// error.
std::shared_ptr<const RouteProgram> prepare_route(Runtime& runtime, std::string_view path, uint64_t handler_id,
                                                  bool is_get) {
    auto program = std::make_shared<RouteProgram>();
    program->runtime = &runtime;
    program->handler_id = handler_id;
    program->is_get = is_get;
    program->path = std::string(path);
    std::optional<Value> fn = http_handler_table_get(handler_id);
    if (!fn) return program;
    program->found = true;
    // An immediately invoked lambda, so TRY returns early from the copying alone and leaves the
    // rest of prepare_route running.
    auto copy = [&]() -> Result<Unit, ControlFlow> {
        program->handler = TRY(to_send_value(*fn, Span{}));
        if (fn->is_function()) program->bindings = TRY(capture_visible_bindings(fn->as_function().closure, Span{}));
        return Unit{};
    }();
    if (!copy.is_ok()) program->copy_error = control_flow_display_fmt(copy.error());
    std::vector<std::string> names;
    names.reserve(program->bindings.size());
    // Built from whatever bindings were copied; after a failed copy this may be fewer, or none.
    for (const auto& [sym, value] : program->bindings) names.emplace_back(symbol_name(sym));
    const size_t count = names.size();
    // Formatted once here, so requests only read the finished text.
    program->keys_line =
        fmt::format("[DEBUG-DUMP-KEYS hid={}] len={} keys={}", handler_id, count, quoted_names(std::move(names)));
    return program;
}

// A missing query becomes empty text, and "header" carries the raw head text, not parsed fields.
Value request_map(const HttpRequest& request) {
    ValueMap m;
    m.insert({"method", Value::text(request.method)});
    m.insert({"path", Value::text(request.path)});
    m.insert({"query", Value::text(request.query.value_or(std::string()))});
    m.insert({"header", Value::text(request.head)});
    m.insert({"badan", Value::text(request.body)});
    return Value::map(std::move(m));
}

// Checks run in this order: unknown handler number, handler that is not a function, failed copy.
// Each gives a 500 before anything runs.
HttpResponse run_route(const RouteProgram& program, const HttpRequest& request) {
    if (!program.found) {
        return http_handler_failure(program.is_get
                                        ? fmt::format("Handler ID {} tidak ditemukan di registry", program.handler_id)
                                        : fmt::format("Handler ID {} tidak ditemukan", program.handler_id));
    }
    if (!std::holds_alternative<SharedSendFunction>(program.handler.data))
        return http_handler_failure("Handler bukan fungsi");
    if (!program.copy_error.empty()) {
        diagnostic("[ERROR 500] " + program.copy_error);
        return http_handler_failure(program.copy_error);
    }
    Value argument = request_map(request);
    // Each request gets its own interpreter, so concurrent requests share no globals.
    Interpreter interp = create_interpreter(*program.runtime);
    size_t injected = 0;
    for (const auto& [sym, copy] : program.bindings) {
        // Names the new interpreter already defines are kept as they are; bindings only fill names
        // that are absent.
        if (interp.globals->has_local(sym)) continue;
        // Functions received here close over the request's global scope, where
        // their free names are found.
        interp.globals->define(sym, from_send_value(copy, interp.globals), false);
        ++injected;
    }
    // The handler is rebuilt inside this request's globals, where the injected bindings now live.
    Value handler = from_send_value(program.handler, interp.globals);
    // Both lines in one write: the lines of concurrent requests do not mix.
    if (program.is_get)
        diagnostic(fmt::format("{}\n[DEBUG-INJECT GET {} (hid={})] injected {} vars", program.keys_line, program.path,
                               program.handler_id, injected));
    else
        diagnostic(fmt::format("[DEBUG-INJECT] injected {} vars from closure chain ke globals interpreter baru",
                               injected));
    // The handler receives exactly one argument, the request map.
    EvalResult result = call_value(interp, handler, std::span<const Value>(&argument, 1), Span{});
    // A failed call and a result that cannot become parts end the same way: the message is logged
    // and a 500 is sent.
    Result<HandlerResultParts, ControlFlow> parts =
        result.is_ok() ? http_handler_result_parts(result.value()) : Result<HandlerResultParts, ControlFlow>(
                                                                         Err(result.error()));
    if (!parts.is_ok()) {
        std::string message = control_flow_display_fmt(parts.error());
        diagnostic("[ERROR 500] " + message);
        return http_handler_failure(message);
    }
    return http_handler_answer(parts.value());
}

void add_program_route(Router& router, Runtime& runtime, std::string_view method, std::string_view path,
                       uint64_t handler_id) {
    // The method decides only which debug line the route writes.
    std::shared_ptr<const RouteProgram> program = prepare_route(runtime, path, handler_id, method == "GET");
    // The closure shares the one read-only program with every worker that runs it.
    router_add_route(router, method, path,
                     [program](const HttpRequest& request) { return run_route(*program, request); });
}

// The position of a value's kind among the kinds (nihil 0, boolean 1 ...).
int kind_position(const Value& v) { return static_cast<int>(v.kind()); }

}  // namespace

// --- results -----------------------------------------------------------------

Result<std::string, ControlFlow> value_to_json_text(const Value& v) { return write_json_text(v, false, Span{}); }

// Text becomes a 200 with that body and no header. A map with "badan" takes "header" if it is text
// and "status" if it is a number. Anything else, including a map without "badan", becomes JSON
// with a JSON content type. For example, {"badan": {"a": 1}, "status": 201} gives status 201, an
// empty header and a JSON body.
Result<HandlerResultParts, ControlFlow> http_handler_result_parts(const Value& result) {
    constexpr std::string_view kJsonHeader = "Content-Type: application/json; charset=utf-8\r\n";
    if (result.is_text()) return HandlerResultParts{{}, 200, std::string(result.as_text())};
    if (result.is_map()) {
        const ValueMap& m = result.as_map();
        auto badan = m.find("badan");
        if (badan != m.end()) {
            HandlerResultParts parts{{}, 200, {}};
            auto header = m.find("header");
            if (header != m.end() && header->second.is_text()) parts.header = header->second.as_text();
            auto status = m.find("status");
            if (status != m.end() && status->second.is_number()) parts.status = to_port(status->second.as_number());
            parts.body = badan->second.is_text() ? badan->second.as_text() : TRY(value_to_json_text(badan->second));
            return parts;
        }
    }
    return HandlerResultParts{std::string(kJsonHeader), 200, TRY(value_to_json_text(result))};
}

// The header text is lowercased and searched for "content-type" anywhere in it. Without a match,
// text/html is added, even when the body is JSON from a "badan" map.
HttpResponse http_handler_answer(const HandlerResultParts& parts) {
    std::string headers = parts.header;
    if (utf8_to_lower(parts.header).find("content-type") == std::string::npos)
        headers += "Content-Type: text/html; charset=utf-8\r\n";
    // Content-Length is always computed from the body and appended after the handler's header
    // text.
    headers += fmt::format("Content-Length: {}\r\n", parts.body.size());
    return Composed{fmt::format("{} {}", parts.status, http_reason_phrase(parts.status)), std::move(headers),
                    parts.body};
}

// Always answers 500, with a JSON body built from the message.
HttpResponse http_handler_failure(std::string_view message) {
    std::string body = http_error_body(message);
    std::string headers =
        fmt::format("Content-Type: application/json; charset=utf-8\r\nContent-Length: {}\r\n", body.size());
    return Composed{"500 Internal Server Error", std::move(headers), std::move(body)};
}

// Returns a copy of the stored value, taken under the table lock.
std::optional<Value> http_handler_table_get(uint64_t handler_id) {
    Registries& r = registries();
    std::lock_guard<std::mutex> guard(r.handlers_lock);
    auto it = r.handlers.find(handler_id);
    if (it == r.handlers.end()) return std::nullopt;
    return it->second;
}

void router_add_get_handler(Router& router, Runtime& runtime, std::string_view path, uint64_t handler_id) {
    add_program_route(router, runtime, "GET", path, handler_id);
}

void router_add_post_handler(Router& router, Runtime& runtime, std::string_view path, uint64_t handler_id) {
    add_program_route(router, runtime, "POST", path, handler_id);
}

// --- the builtins ----------------------------------------------------------------

EvalResult builtin_server_http(CallContext& cx, std::span<const Value> args) {
    // Only the kind of the port is checked; its value is clamped by to_port, so a negative or
    // too-large number still makes a server.
    if (!args[0].is_number()) return runtime_err("Port ServerHttp harus berupa angka", cx.span);
    Registries& r = registries();
    uint64_t id;
    {
        std::lock_guard<std::mutex> guard(r.server_counter_lock);
        // Server numbers start at 1000 and are never reused.
        id = r.next_server++;
    }
    diagnostic(fmt::format("[DEBUG-server_http] Generate server_id baru via counter: {}", id));
    const uint16_t port = to_port(args[0].as_number());
    {
        std::lock_guard<std::mutex> guard(r.servers_lock);
        HttpServerEntry entry;
        entry.port = port;
        r.servers.emplace(id, std::move(entry));
    }
    ValueMap handle;
    handle.insert({"_tipe", Value::text("ServerHttp")});
    // Stored as a number; handle_server_id turns it back into the id.
    handle.insert({"_id", Value::number(static_cast<double>(id))});
    handle.insert({"port", Value::number(port)});
    handle.insert({"mode", Value::text("tunggal")});
    handle.insert({"status", Value::text("SIAP")});
    return Value::map(std::move(handle));
}

// Argument checks run in order, and the first failure gives the error. The method is upper-cased
// first, so "get" is accepted.
EvalResult builtin_tambah_rute(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_map()) return runtime_err("Argumen pertama harus server handle", cx.span);
    std::optional<uint64_t> server = handle_server_id(args[0]);
    if (!server) return runtime_err("Server ID tidak valid", cx.span);
    if (!args[1].is_text()) return runtime_err("Method harus string (GET/POST)", cx.span);
    const std::string method = utf8_to_upper(args[1].as_text());
    if (!args[2].is_text()) return runtime_err("Path harus string", cx.span);
    const std::string path(args[2].as_text());
    // Builtins are refused before the general function check, so they get an error message of
    // their own.
    if (args[3].is_builtin()) return runtime_err("Builtin function tidak bisa sebagai handler HTTP", cx.span);
    if (!args[3].is_function()) return runtime_err("Handler harus berupa fungsi Tarvo", cx.span);

    Registries& r = registries();
    uint64_t handler_id;
    {
        // The handler is stored before the server and method are checked. An unknown server or a
        // method other than GET or POST still uses up a number, and the table keeps that function.
        std::lock_guard<std::mutex> guard(r.handler_counter_lock);
        handler_id = r.next_handler++;
    }
    {
        std::lock_guard<std::mutex> guard(r.handlers_lock);
        r.handlers.emplace(handler_id, args[3]);
    }
    diagnostic(fmt::format("[DEBUG-tambah-rute] method={} path={} handler_id={}", method, path, handler_id));
    std::shared_ptr<RouteMap> routes;
    {
        std::lock_guard<std::mutex> guard(r.servers_lock);
        auto it = r.servers.find(*server);
        // An unknown server id returns nil with no error.
        if (it == r.servers.end()) return Value();
        if (method == "POST")
            routes = it->second.post_routes;
        else if (method == "GET")
            routes = it->second.get_routes;
    }
    // The map stays null only when the method is neither GET nor POST.
    if (!routes) return runtime_err("Method GET|POST saja", cx.span);
    // Written under the map's own lock, after servers_lock has been released.
    routes->put(path, handler_id);
    return Value();
}

// Each failure before serving is only logged and gives nil to the program.
EvalResult builtin_jalankan(CallContext& cx, std::span<const Value> args) {
    constexpr std::string_view kTag = "[DEBUG-jalankan-server]";
    diagnostic(fmt::format("{} START builtin_jalankan_server dengan {} argumen", kTag, args.size()));
    if (!args[0].is_map()) {
        diagnostic(fmt::format("{} ❌ Argumen pertama BUKAN Map, tapi: Discriminant({})", kTag, kind_position(args[0])));
        return Value();
    }
    std::optional<uint64_t> server = handle_server_id(args[0]);
    if (!server) {
        diagnostic(fmt::format("{} ❌ Map tidak punya _id yang valid", kTag));
        return Value();
    }
    diagnostic(fmt::format("{} Dapatkan _id dari Map: {}", kTag, *server));

    Registries& r = registries();
    uint16_t port;
    // The shared pointers let the route copies be taken after servers_lock is released.
    std::shared_ptr<RouteMap> get_routes, post_routes;
    {
        std::lock_guard<std::mutex> guard(r.servers_lock);
        auto it = r.servers.find(*server);
        if (it == r.servers.end()) {
            diagnostic(fmt::format("{} ❌ TIDAK DAPATKAN handle untuk server_id={}. Total server terdaftar={}", kTag,
                                   *server, r.servers.size()));
            for (const auto& [id, entry] : r.servers) diagnostic(fmt::format("   server_id={} port={}", id, entry.port));
            return Value();
        }
        port = it->second.port;
        get_routes = it->second.get_routes;
        post_routes = it->second.post_routes;
    }
    // A snapshot: routes added to this server after this point do not reach the running router.
    std::vector<std::pair<std::string, uint64_t>> gets = get_routes->copy();
    std::vector<std::pair<std::string, uint64_t>> posts = post_routes->copy();
    diagnostic(fmt::format("{} ✅ Dapatkan handle port={}, GET routes={}, POST routes={}", kTag, port, gets.size(),
                           posts.size()));
    diagnostic(fmt::format("{} Siap jalankan server pada port {} di CURRENT THREAD...", kTag, port));

    // Failure to bind is logged, and the call returns nil.
    auto listener = net::Server::bind(port, http_server_limits());
    if (!listener.is_ok()) {
        diagnostic(fmt::format("{} ❌ Gagal bind port {}: {}", kTag, port, listener.error()));
        return Value();
    }
    diagnostic(fmt::format("{} ✅ TCP Listener BERHASIL bind ke 127.0.0.1:{}", kTag, port));

    Router router = router_new(std::move(listener.value()));
    Runtime& runtime = cx.runtime();
    diagnostic(fmt::format("{} Registrasi {} rute GET via closure execute handler_id...", kTag, gets.size()));
    // Routes are registered in the order their paths were first added. Within a method, this order
    // is the one the router uses for pattern matches.
    for (const auto& [path, id] : gets) {
        router_add_get_handler(router, runtime, path, id);
        diagnostic(fmt::format("{}   ✅ GET {} terdaftar (handler_id={})", kTag, path, id));
    }
    diagnostic(fmt::format("{} Registrasi {} rute POST via closure execute handler_id...", kTag, posts.size()));
    for (const auto& [path, id] : posts) {
        router_add_post_handler(router, runtime, path, id);
        diagnostic(fmt::format("{}   ✅ POST {} terdaftar (handler_id={})", kTag, path, id));
    }
    {
        // Looked up again because the lock was released in between; the flag is set only after
        // every route is built.
        std::lock_guard<std::mutex> guard(r.servers_lock);
        auto it = r.servers.find(*server);
        if (it != r.servers.end()) it->second.running->store(true);
    }
    std::string line;
    // Forty-seven copies of a box-drawing character, used for the banner's top and bottom rules.
    for (int i = 0; i < 47; ++i) line += "═";
    write_stdout(fmt::format("{}\n🌐 Tarvo-HTTP Server SIAP\n   Alamat   : http://127.0.0.1:{}\n   Rute GET : {} buah\n"
                             "   Rute POST: {} buah\n{}\nTekan CTRL+C untuk menghentikan server...\n\n",
                             line, port, gets.size(), posts.size(), line));
    diagnostic(fmt::format("{} 🚀 MASUK ke server.jalankan() INFINITE LOOP — seharusnya blocking disini", kTag));
    // Both streams are flushed before router_run takes over the calling thread.
    flush_stdout();
    std::fflush(stderr);
    // Blocks until the listener is stopped; only then does jalankan return nil.
    router_run(std::move(router));
    return Value();
}

EvalResult builtin_tutup(CallContext& cx, std::span<const Value> args) {
    // A handle without a valid "_id", or with an unknown one, is ignored.
    if (std::optional<uint64_t> server = handle_server_id(args[0])) {
        Registries& r = registries();
        std::lock_guard<std::mutex> guard(r.servers_lock);
        auto it = r.servers.find(*server);
        // Only clears the running flag; the server's routes stay registered.
        if (it != r.servers.end()) it->second.running->store(false);
    }
    return Value();
}

}  // namespace tarvo::http
