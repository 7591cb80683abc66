/*
 * Holds the Studio's constant route table and turns each row into a router handler. Each row pairs
 * a method and path with one of five handler shapes held in a variant. studio_route_answer visits
 * that variant to build the response: string results are wrapped as JSON, a compile call gets its
 * bound target, a stream is deferred to the connection, and an own handler's response passes
 * through. studio_register_routes exempts the two page routes from rate limiting, then registers
 * every row with a closure that refers to its row in the static table.
 */
#include "studio/routes.hpp"

#include <memory>

#include "compiler/compile_targets.hpp"
#include "studio/autocomplete.hpp"
#include "studio/catalogues.hpp"
#include "studio/compile.hpp"
#include "studio/debugger.hpp"
#include "studio/docgen.hpp"
#include "studio/files.hpp"
#include "studio/git.hpp"
#include "studio/language.hpp"
#include "studio/modules.hpp"
#include "studio/page.hpp"
#include "studio/repl.hpp"
#include "studio/run.hpp"

namespace tarvo {

namespace {

// Merges several lambdas into one visitor whose call operator overloads all of theirs.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the braced form deduce F... from the lambdas passed in.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Gives the table a function of exactly the StudioPlainHandler type.
std::string compile_targets_reply() { return compile_targets_json(); }

// Every entry is a function pointer or a view of a literal, so the whole table is a compile-time
// constant with static storage. The six compile rows share one handler and differ only in the
// target text.
constexpr StudioRoute kStudioRoutes[] = {
    {"GET", "/", StudioOwnHandler{studio_page}},
    {"GET", "/index.html", StudioOwnHandler{studio_page}},
    {"POST", "/api/run", StudioBodyHandler{studio_api_run}},
    {"POST", "/api/run/stream", StudioStreamHandler{studio_api_run_stream}},
    {"POST", "/api/check", StudioBodyHandler{studio_api_check}},
    {"POST", "/api/playground/eval", StudioBodyHandler{studio_api_playground_eval}},
    {"GET", "/api/contoh", StudioPlainHandler{studio_api_contoh}},
    {"GET", "/api/rate/status", StudioPlainHandler{studio_api_rate_status}},
    {"POST", "/api/file/simpan", StudioBodyHandler{studio_api_file_save}},
    {"POST", "/api/file/baca", StudioBodyHandler{studio_api_file_read}},
    {"POST", "/api/file/hapus", StudioBodyHandler{studio_api_file_delete}},
    {"GET", "/api/file/list", StudioPlainHandler{studio_api_file_list}},
    {"POST", "/api/search", StudioBodyHandler{studio_api_search}},
    {"POST", "/api/folder/buat", StudioBodyHandler{studio_api_folder_create}},
    {"POST", "/api/workspace/set", StudioBodyHandler{studio_api_workspace_set}},
    {"GET", "/api/modul", StudioPlainHandler{studio_api_modul}},
    {"GET", "/api/snippets", StudioPlainHandler{studio_api_snippets}},
    {"GET", "/api/dashboard", StudioPlainHandler{studio_api_dashboard}},
    {"POST", "/api/git/status", StudioBodyHandler{studio_api_git_status}},
    {"POST", "/api/git/commit", StudioBodyHandler{studio_api_git_commit}},
    {"POST", "/api/git/log", StudioBodyHandler{studio_api_git_log}},
    {"POST", "/api/proyek/init", StudioBodyHandler{studio_api_proyek_init}},
    {"GET", "/api/compile/targets", StudioPlainHandler{compile_targets_reply}},
    {"POST", "/api/compile/native", StudioCompileCall{studio_api_compile, "native"}},
    {"POST", "/api/compile/rust", StudioCompileCall{studio_api_compile, "rust"}},
    {"POST", "/api/compile/llvm", StudioCompileCall{studio_api_compile, "llvm"}},
    {"POST", "/api/compile/wasm", StudioCompileCall{studio_api_compile, "wasm"}},
    {"POST", "/api/compile/wgsl", StudioCompileCall{studio_api_compile, "wgsl"}},
    {"POST", "/api/compile/ebpf", StudioCompileCall{studio_api_compile, "ebpf"}},
    {"POST", "/api/cargo/test", StudioBodyHandler{studio_api_cargo_test}},
    {"POST", "/api/repl/eval", StudioBodyHandler{studio_api_repl_eval}},
    {"POST", "/api/repl/reset", StudioOwnHandler{studio_api_repl_reset}},
    {"GET", "/api/repl/vars", StudioPlainHandler{studio_api_repl_vars}},
    {"POST", "/api/format", StudioBodyHandler{studio_api_format}},
    {"POST", "/api/doc/generate", StudioBodyHandler{studio_api_doc_generate}},
    {"POST", "/api/debug/breakpoints", StudioBodyHandler{studio_api_debug_breakpoints}},
    {"POST", "/api/debug/step", StudioBodyHandler{studio_api_debug_step}},
    {"POST", "/api/debug/snapshot", StudioBodyHandler{studio_api_debug_snapshot}},
    {"POST", "/api/ai/autocomplete", StudioBodyHandler{studio_api_ai_autocomplete}},
};

}  // namespace

// The span views the static array, so it stays valid for the life of the program.
std::span<const StudioRoute> studio_route_table() { return kStudioRoutes; }

http::HttpResponse studio_route_answer(const StudioRoute& route, const http::HttpRequest& request) {
    return std::visit(Overloaded{
                          [&](StudioBodyHandler h) -> http::HttpResponse { return http::Json{h(request.body)}; },
                          [](StudioPlainHandler h) -> http::HttpResponse { return http::Json{h()}; },
                          [&](StudioCompileCall c) -> http::HttpResponse {
                              // The row's fixed target is passed after the body, so one handler
                              // serves every compile path.
                              return http::Json{c.handler(request.body, c.target)};
                          },
                          [&](StudioStreamHandler h) -> http::HttpResponse {
                              // The body is copied into the closure because the stream runs later,
                              // on the connection, after the request object may be gone.
                              return http::Stream{[h, body = request.body](net::Connection& connection) {
                                  h(body, connection);
                              }};
                          },
                          [](StudioOwnHandler h) { return h(); },
                      },
                      route.call);
}

void studio_register_routes(http::Router& router) {
    // Only these two paths are exempted; they match the page requests that the guard lets through
    // without a token.
    http::router_add_exempt_route(router, "GET", "/");
    http::router_add_exempt_route(router, "GET", "/index.html");
    // Capturing `route` by reference is sound because it names an element of the static table, not
    // a copy.
    for (const StudioRoute& route : kStudioRoutes)
        http::router_add_route(router, route.method, route.path,
                               [&route](const http::HttpRequest& request) { return studio_route_answer(route, request); });
}

}  // namespace tarvo
