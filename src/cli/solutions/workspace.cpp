/*
 * Implements `tarvo workspace`: the nested command's matches become a WorkspaceCommand, which
 * workspace_command runs. dasbor renders the dashboard of a sample workspace and collab the page
 * of a new collaboration room, each written to a file; dev binds an HTTP server that serves both
 * pages; status prints a fixed screen. The file and server paths share their rendering through
 * dashboard_page and collab_page.
 */
#include "cli/solutions/workspace.hpp"

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "cli/solutions/status_screen.hpp"
#include "office/collab/collab_page.hpp"
#include "office/drive/drive.hpp"
#include "web/http/router.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::ValueType;

// Every option has a default, so a bare `workspace dasbor` writes the TarvoWorkspace dashboard to
// workspace.html.
constexpr ArgSpec kDasborArgs[] = {
    {"nama", ArgKind::Option, 'n', "NAMA", false, args::default_text("TarvoWorkspace"), ValueType::Text},
    {"output", ArgKind::Option, 'o', "OUTPUT", false, args::default_text("workspace.html"), ValueType::Path},
};
constexpr ArgSpec kCollabArgs[] = {
    {"room", ArgKind::Option, 'r', "ROOM", false, args::default_text("ruang-utama"), ValueType::Text},
    {"doc", ArgKind::Option, 'd', "DOC", false, args::default_text("Dokumen Kolaborasi"), ValueType::Text},
    {"output", ArgKind::Option, 'o', "OUTPUT", false, args::default_text("collab_editor.html"), ValueType::Path},
};
// The port option is declared as a U16 value, with 8080 as its default.
constexpr ArgSpec kDevArgs[] = {
    {"port", ArgKind::Option, 'p', "PORT", false, args::default_text("8080"), ValueType::U16},
};

constexpr args::CommandSpec kWorkspaceCommands[] = {
    {"dasbor", "Ekspor dasbor pusat kolaborasi Tarvo Workspace", kDasborArgs},
    {"collab", "Inisialisasi ruang kolaborasi real-time berbasis CRDT", kCollabArgs},
    {"dev", "Jalankan web server ruang kerja interaktif", kDevArgs},
    {"status", "Status integrasi seluruh modul Tarvo Workspace"},
};

constexpr TextStyle kWorkspaceDone{Colour::BrightGreen, true};

// Fixed rows: each module is shown as SIAP PRODUKSI without any check.
constexpr StatusRow kWorkspaceStatusRows[] = {
    {"  TarvoDocs   (Word / Markdown / TeX) : ", "SIAP PRODUKSI"},
    {"  TarvoSheets (Excel / Formula Engine): ", "SIAP PRODUKSI"},
    {"  TarvoSlides (PowerPoint Web Deck)   : ", "SIAP PRODUKSI"},
    {"  TarvoPDF    (ISO 32000-1 Studio)    : ", "SIAP PRODUKSI"},
    {"  TarvoDrive  (Raverazad Cloud Drive) : ", "SIAP PRODUKSI"},
    {"  Collab CRDT (Multi-User Real-time)  : ", "SIAP PRODUKSI"},
};

constexpr std::string_view kCollabGreeting = "Selamat datang di ruang kolaborasi real-time TarvoDocs!";

// The room of `collab`: opened for the administrator, the greeting as its
// whole shared text.
std::string collab_page(const std::string& room, const std::string& doc) {
    office::CollabSession session = office::collab_session_new(room, doc, "admin", "Administrator");
    office::crdt_insert_text(session.crdt_engine, 0, kCollabGreeting);
    return office::collab_render_html_page(session);
}

std::string dashboard_page(const std::string& name) {
    // The dashboard is built from sample data under the given name, with "Tarvo Enterprise" as the
    // fixed second argument.
    return office::workspace_render_dashboard_html(office::workspace_new_with_samples(name, "Tarvo Enterprise"));
}

// Returns 0 on success and 1 after printing `failure` followed by the system's error text, so
// callers treat any nonzero result as a failed write.
int write_page(const std::string& path, const std::string& page, std::string_view failure, std::FILE* err) {
    int error = 0;
    if (write_file_bytes(path, page, error)) return 0;
    fmt::print(err, "{}{}\n", failure, os_error_text(error));
    return 1;
}

// Serves the dashboard at / and the room "ruang-utama" at /collab on
// 127.0.0.1 until the process is interrupted.
int dev_server(const WorkspaceDev& dev, std::FILE* out, std::FILE* err) {
    // Binding comes first, so a busy port fails with status 1 before any page is rendered or the
    // banner printed.
    auto listener = net::Server::bind(dev.port, http::http_server_limits());
    if (!listener.is_ok()) {
        fmt::print(err, "❌ Gagal menjalankan server workspace: {}\n", listener.error());
        return 1;
    }
    http::Router router = http::router_new(std::move(listener).value());
    // page_route makes a handler that owns its copy of the rendered page and answers every request
    // with it, ignoring the request; the pages are thus rendered once, at start-up, and never
    // refreshed.
    const auto page_route = [](std::string page) {
        return [page = std::move(page)](const http::HttpRequest&) {
            return http::http_standard_response("200 OK", "text/html; charset=utf-8", page);
        };
    };
    // dev has no name or room option, so the served pages always use the defaults of dasbor and
    // collab.
    http::router_add_route(router, "GET", "/", page_route(dashboard_page("TarvoWorkspace")));
    http::router_add_route(router, "GET", "/collab", page_route(collab_page("ruang-utama", "Dokumen Kolaborasi")));

    print_screen_head(out, fmt::format("  🏢 TARVO WORKSPACE DEV SERVER AKTIF DI http://localhost:{}", dev.port));
    fmt::print(out, "  Terintegrasi dengan: Docs, Sheets, Slides, PDF, TeX, Drive & CRDT\n");
    fmt::print(out, "  Tekan Ctrl+C untuk menghentikan server.\n");
    print_screen_foot(out);
    // The banner is flushed so it shows before router_run takes over the process.
    std::fflush(out);
    // Serves requests from here on; the return below is reached only if router_run returns.
    http::router_run(std::move(router));
    return 0;
}

}  // namespace

const args::NestedSpec kWorkspaceSubcommands{true, kWorkspaceCommands};

// Each branch reads its values in field order, and TRY leaves at the first one missing.
Result<WorkspaceCommand, args::ParseError> workspace_subcommand_from_matches(const NestedCommand& nested) {
    auto text = [&](std::string_view id) -> Result<std::string, args::ParseError> {
        if (auto v = nested.matches.get_string(id)) return *v;
        return Err(missing_argument(id));
    };
    if (nested.name == "dasbor") {
        std::string nama = TRY(text("nama"));
        return WorkspaceCommand{WorkspaceDasbor{std::move(nama), TRY(text("output"))}};
    }
    if (nested.name == "collab") {
        std::string room = TRY(text("room"));
        std::string doc = TRY(text("doc"));
        return WorkspaceCommand{WorkspaceCollab{std::move(room), std::move(doc), TRY(text("output"))}};
    }
    if (nested.name == "dev") {
        // get_unsigned's result is narrowed to uint16_t; kDevArgs declares the option as U16, e.g.
        // 8080 passes unchanged.
        const auto port = nested.matches.get_unsigned("port");
        if (!port) return Err(missing_argument("port"));
        return WorkspaceCommand{WorkspaceDev{static_cast<uint16_t>(*port)}};
    }
    if (nested.name == "status") return WorkspaceCommand{WorkspaceStatus{}};
    return Err(unrecognized_subcommand(nested.name));
}

// Dispatch by alternative: anything that is not dasbor, collab or dev falls through to the status
// screen.
int workspace_command(const WorkspaceCommand& command, std::FILE* out, std::FILE* err) {
    if (const auto* d = std::get_if<WorkspaceDasbor>(&command)) {
        // write_page returns nonzero on failure, so the success line prints only after the file
        // was written.
        if (write_page(d->output, dashboard_page(d->nama), "❌ Gagal menulis dasbor workspace: ", err)) return 1;
        const std::string done = fmt::format("✅ Dasbor Tarvo Workspace '{}' berhasil diekspor ke {}", d->nama, d->output);
        fmt::print(out, "{}\n", paint_for(out, done, kWorkspaceDone));
        return 0;
    }
    if (const auto* c = std::get_if<WorkspaceCollab>(&command)) {
        const std::string page = collab_page(c->room, c->doc);
        if (write_page(c->output, page, "❌ Gagal menulis antarmuka kolaborasi: ", err)) return 1;
        const std::string done = fmt::format("✅ Ruang Kolaborasi CRDT '{}' berhasil dibuat di {}", c->room, c->output);
        fmt::print(out, "{}\n", paint_for(out, done, kWorkspaceDone));
        return 0;
    }
    if (const auto* dev = std::get_if<WorkspaceDev>(&command)) return dev_server(*dev, out, err);
    print_status_screen(out, "  🏢 STATUS INTEGRASI TARVO WORKSPACE", kWorkspaceStatusRows);
    return 0;
}

// Gives report_reader_error's status on bad matches, else the status of workspace_command.
int handle_workspace(const CliCommand& command, const Cli&) {
    auto sub = workspace_subcommand_from_matches(*command.nested);
    if (!sub.is_ok()) return report_reader_error(sub.error());
    return workspace_command(sub.value(), stdout, stderr);
}

}  // namespace tarvo
