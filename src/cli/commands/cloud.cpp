/*
 * Builds the nested command table for `web` and `cloud`, reads a parsed nested command into a
 * `WebCommand`, and runs it against the shared cloud platform state, printing one screen per
 * subcommand. `handle_cloud` takes the `NestedCommand` parsed against `kCloudSubcommands`.
 * `cloud_subcommand_from_matches` then maps the chosen name to one struct, and `env` is read one
 * level deeper by `env_from_matches`. `cloud_command` visits the variant and calls the matching
 * screen function. `handle_deploy` skips the reading step and builds a `WebDeploy` from the
 * top-level entry's own fields. Every screen works on the one `CloudState` from
 * `cloud_state_shared`, and `dev` and `dashboard` block forever once their server starts.
 */
#include "cli/commands/cloud.hpp"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "base/colour.hpp"
#include "base/utf8.hpp"
#include "cli/command_screen.hpp"
#include "web/cloud/edge.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::ValueType;
using cloud::DeploymentTarget;

// ArgSpec fields in order: id, kind, short form, value name, required, default, value type. `nama`
// is an optional positional with a default, which is why `init` reads it with `required_text` and
// not as an optional.
constexpr ArgSpec kWebNama{"nama", ArgKind::Positional, 0, "NAMA_PROYEK", false, args::default_text("aplikasi-web-tarvo"),
                        ValueType::Text};
// No default here, so `init` gets an empty optional when `-o` is not given and then falls back to
// ".".
constexpr ArgSpec kWebOutput{"output", ArgKind::Option, 'o', "OUTPUT", false, {}, ValueType::Path};
// Shared by `deploy` and `dev`; both read `dir` with `required_text`, and the "." default is what
// fills it when the word is left out.
constexpr ArgSpec kWebDir{"dir", ArgKind::Positional, 0, "DIR", false, args::default_text("."), ValueType::Path};
constexpr ArgSpec kWebProd{"prod", ArgKind::Option, 0, {}, false, {}, ValueType::Flag};
// Two spellings of the same `proyek` option. This one has no default and feeds `list` and
// `metrics`, which read it as an optional.
constexpr ArgSpec kWebProyekOptional{"proyek", ArgKind::Option, 'p', "PROYEK", false, {}, ValueType::Text};
// This spelling defaults to "tarvoweb-app" and feeds the three `env` commands, which read it with
// `required_text`.
constexpr ArgSpec kWebProyekDefault{"proyek", ArgKind::Option, 'p', "PROYEK", false, args::default_text("tarvoweb-app"),
                                 ValueType::Text};
constexpr ArgSpec kWebKunci{"kunci", ArgKind::Positional, 0, "KUNCI", true, {}, ValueType::Text};

constexpr ArgSpec kWebInitArgs[] = {kWebNama, kWebOutput};
constexpr ArgSpec kWebDeployArgs[] = {kWebDir, kWebProd};
// The default 3000 matches `WebDev::port`. The value is read by `required_port`, which narrows it
// to uint16_t.
constexpr ArgSpec kWebDevArgs[] = {kWebDir, {"port", ArgKind::Option, 'p', "PORT", false, args::default_unsigned(3000), ValueType::U16}};
constexpr ArgSpec kWebListArgs[] = {kWebProyekOptional};
// Both positionals are required and read in this order, so `tarvo web rollback app d1` gives
// proyek "app" and deploy_id "d1".
constexpr ArgSpec kWebRollbackArgs[] = {{"proyek", ArgKind::Positional, 0, "NAMA_PROYEK", true, {}, ValueType::Text},
                                     {"deploy_id", ArgKind::Positional, 0, "DEPLOYMENT_ID", true, {}, ValueType::Text}};
// Positional order gives the key first and the value second: in `env set API_KEY kuncimu789
// --prod`, kunci is "API_KEY" and nilai is "kuncimu789".
constexpr ArgSpec kWebEnvSetArgs[] = {kWebKunci, {"nilai", ArgKind::Positional, 0, "NILAI", true, {}, ValueType::Text},
                                   kWebProyekDefault, kWebProd};
constexpr ArgSpec kWebEnvLsArgs[] = {kWebProyekDefault};
constexpr ArgSpec kWebEnvRmArgs[] = {kWebKunci, kWebProyekDefault, kWebProd};
// The default 8088 matches `WebDashboard::port`. It is a different port from `dev`'s 3000.
constexpr ArgSpec kWebDashboardArgs[] = {
    {"port", ArgKind::Option, 'p', "PORT", false, args::default_unsigned(8088), ValueType::U16}};

// The rows of `web env`. Each row's name is matched word for word in `env_from_matches`.
constexpr args::CommandSpec kWebEnvCommands[] = {
    {"set", "Simpan variabel lingkungan (contoh: tarvo web env set API_KEY kuncimu789 --prod)", kWebEnvSetArgs},
    {"ls", "Tampilkan daftar variabel lingkungan proyek", kWebEnvLsArgs},
    {"rm", "Hapus variabel lingkungan dari proyek", kWebEnvRmArgs},
};
// Referenced by address from the `env` row below, so it needs static storage.
const args::NestedSpec kWebEnvSubcommands{true, kWebEnvCommands};

// `new` and `ls` reuse the argument arrays of `init` and `list`, so the reader maps each pair to
// one struct. `metrics` also reuses `list`'s optional `proyek`. `env` takes no arguments of its
// own, only its nested table.
const args::CommandSpec kWebCloudCommands[] = {
    {"init", "Inisialisasi proyek TarvoWeb baru dengan struktur serverless & tarvoweb.json", kWebInitArgs},
    {"new", "Alias Init: new / buat", kWebInitArgs},
    {"deploy", "Deploy proyek ke Raverazad Edge Gateway (Preview atomik atau Production)", kWebDeployArgs},
    {"dev", "Jalankan Local Edge Simulator & Dev Server dengan live reload", kWebDevArgs},
    {"list", "Tampilkan riwayat deployment atomik proyek", kWebListArgs},
    {"ls", "Alias List: ls", kWebListArgs},
    {"rollback", "Rollback instan ke deployment ID sebelumnya dengan zero-downtime", kWebRollbackArgs},
    {"env", "Manajemen variabel lingkungan dan rahasia terenkripsi (Secrets Vault)", {}, &kWebEnvSubcommands},
    {"metrics", "Tampilkan metrik telemetri edge real-time, latensi P95, dan Core Web Vitals", kWebListArgs},
    {"dashboard", "Buka Control Plane Dashboard interaktif di peramban", kWebDashboardArgs},
};

using Parsed = Result<WebCommand, args::ParseError>;

// Turns an absent value into the parser-worded missing-argument error, carrying the id. `TRY` at
// the call sites passes it straight up to the caller.
Result<std::string, args::ParseError> required_text(const args::Matches& m, std::string_view id) {
    if (auto v = m.get_string(id)) return *v;
    return Err(missing_argument(id));
}
// The stored value is unsigned 64-bit; static_cast keeps the low 16 bits to fit the uint16_t port
// fields.
Result<uint16_t, args::ParseError> required_port(const args::Matches& m) {
    if (auto v = m.get_unsigned("port")) return static_cast<uint16_t>(*v);
    return Err(missing_argument("port"));
}
// A flag that was not given reads as false and never as an error.
bool flag(const args::Matches& m, std::string_view id) { return m.get_flag(id).value_or(false); }

// Reads the second nested level of `web env`. With no subcommand given, it reports a
// MissingSubcommand error in the parser's own wording. A name that matches none of the three rows
// becomes `unrecognized_subcommand`.
Result<WebEnvCommand, args::ParseError> env_from_matches(const args::Matches& env) {
    const std::string* name = env.subcommand_name();
    if (!name)
        return Err(args::ParseError{args::ErrorKind::MissingSubcommand,
                                    "a subcommand is required but one was not provided", {}});
    // Dereferenced without a check, so this relies on `subcommand_matches` being set whenever
    // `subcommand_name` is.
    const args::Matches& m = *env.subcommand_matches();
    if (*name == "set")
        return WebEnvCommand{WebEnvSet{TRY(required_text(m, "kunci")), TRY(required_text(m, "nilai")),
                                       TRY(required_text(m, "proyek")), flag(m, "prod")}};
    if (*name == "ls") return WebEnvCommand{WebEnvLs{TRY(required_text(m, "proyek"))}};
    if (*name == "rm")
        return WebEnvCommand{WebEnvRm{TRY(required_text(m, "kunci")), TRY(required_text(m, "proyek")), flag(m, "prod")}};
    return Err(unrecognized_subcommand(*name));
}

// ---- screens ------------------------------------------------------------------

struct Screen : CommandScreen {
    // Prints a row of `width` copies of `c`; for example, rule('=', 60) prints sixty equals signs.
    void rule(char c, int width) const { line(std::string(static_cast<size_t>(width), c)); }
    // Failure lines carry no colour.
    int fail(std::string_view heading, std::string_view text) const {
        // Written to `err` with no paint call. The 1 it returns is used directly as the exit
        // status by every screen that fails.
        fmt::print(err, "{}{}\n", heading, text);
        return 1;
    }
};

// Styles shared by several screens below.
constexpr TextStyle kWebCyanBold{Colour::BrightCyan, true};
constexpr TextStyle kWebGreenBold{Colour::BrightGreen, true};
constexpr TextStyle kWebYellow{Colour::BrightYellow};

// A column at least `width` characters wide, the padding inside the colour.
std::string column(std::string_view text, size_t width) {
    // Starts from the text unchanged. Text longer than `width` is kept whole, so a long value
    // pushes the later columns right.
    std::string out(text);
    // Counts UTF-8 code points, not bytes, so multi-byte text gets the same visible width. For
    // example, "PROYEK" at width 18 gains 12 spaces.
    const size_t n = utf8_length(text);
    // Padding is added before the caller paints the column, so the spaces fall inside the colour
    // codes.
    if (n < width) out.append(width - n, ' ');
    return out;
}

// Sleeps in one-second steps and never returns. The server created in the caller's frame stays
// alive until the process is stopped.
[[noreturn]] void serve_forever() {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Creates the project in `-o` or in ".", named by `nama`. The returned string is the project
// directory, and the printed config and asset paths are built from it.
int init(const Screen& s, const WebInit& c) {
    auto made = cloud::cloud_init_project(c.output.value_or("."), c.nama);
    if (!made.is_ok()) return s.fail("❌ Gagal menginisialisasi proyek TarvoWeb: ", made.error());
    const std::string& f = made.value();
    s.line(s.paint("✨ Proyek TarvoWeb Cloud Berhasil Dibuat!", kWebGreenBold));
    s.line("📂 Direktori   : " + s.paint(f, {Colour::BrightCyan}));
    s.line("📄 Konfigurasi : " + f + "/tarvoweb.json");
    s.line("📁 Aset Statis : " + f + "/public/");
    s.line("⚡ Serverless  : " + f + "/api/halo.trv");
    s.line("");
    s.line("💡 Perintah selanjutnya:");
    s.line("   cd " + s.paint(c.nama, kWebYellow));
    s.line("   " + s.paint("tarvo", kWebYellow) + " web dev      # Jalankan emulator edge lokal");
    s.line("   " + s.paint("tarvo", kWebYellow) + " web deploy   # Deploy instan ke Raverazad Edge");
    return 0;
}

// The `--prod` flag chooses the Production target; without it the deployment goes to Preview.
int deploy(const Screen& s, cloud::CloudState& state, const WebDeploy& c) {
    s.line(s.paint("🚀 Menyiapkan Deployment Atomik TarvoWeb Cloud...", kWebCyanBold));
    s.line("   Direktori Sumber: " + s.paint(utf8_lossy(c.dir), kWebYellow));
    s.line("   Target Lingkungan: " + (c.prod ? s.paint("Production (Utama)", kWebGreenBold)
                                             : s.paint("Preview Subdomain", {Colour::BrightBlue})));
    // Flushes the heading before the deploy work starts, so it appears before any slow step or
    // error output.
    std::fflush(s.out);
    auto made = cloud::cloud_deploy(state, c.dir, c.prod ? DeploymentTarget::Production : DeploymentTarget::Preview,
                                    std::nullopt);
    if (!made.is_ok()) return s.fail("❌ Gagal melakukan deployment: ", made.error());
    const cloud::Deployment& d = made.value();
    s.line("");
    s.line(s.paint("🎉 DEPLOYMENT BERHASIL! (Zero-Downtime Atomic Snapshot)", kWebGreenBold));
    s.rule('=', 60);
    s.line("  Deployment ID   : " + s.paint(d.id, {Colour::BrightYellow, true}));
    s.line("  Nama Proyek     : " + s.paint(d.project_name, {Colour::BrightWhite, true}));
    s.line("  Pratinjau URL   : " + s.paint(d.preview_url, {Colour::BrightCyan, false, false, false, true}));
    // The Production URL line appears only when the deployment carries a production alias.
    if (d.production_alias)
        s.line("  Production URL  : " + s.paint(*d.production_alias, {Colour::BrightGreen, true, false, false, true}));
    // Byte count shown in KB to two decimals; for example, 2048 bytes prints "2.00 KB".
    s.line(fmt::format("  Berkas Statis   : {} berkas ({:.2f} KB)", d.files_count,
                       static_cast<double>(d.total_size_bytes) / 1024.0));
    s.line(fmt::format("  Fungsi Edge     : {} serverless endpoint", d.functions_count));
    s.line("  Distribusi PoP  : 5 Wilayah Edge (JKT1 Primary Core)");
    s.rule('=', 60);
    s.line("💡 Pantau metrik & log realtime: " + s.paint("tarvo", kWebYellow) + " web metrics --proyek " + d.project_name);
    return 0;
}

// First deploys `dir` to the Development target. The `(void)` discards that result, so a failed
// deploy does not stop the server from starting.
int dev(const Screen& s, const std::shared_ptr<cloud::CloudState>& state, const WebDev& c) {
    s.line(s.paint("🌐 Memulai TarvoWeb Raverazad Edge Dev Server...", kWebCyanBold));
    s.line("   Direktori: " + s.paint(utf8_lossy(c.dir), kWebYellow));
    s.line(fmt::format("   Port     : http://127.0.0.1:{}", c.port));
    std::fflush(s.out);
    (void)cloud::cloud_deploy(*state, c.dir, DeploymentTarget::Development, std::nullopt);
    // The config takes the shared_ptr itself, so the server works on the same state as this
    // command.
    auto server = cloud::cloud_edge_server_start(cloud::cloud_edge_config_new(state, c.port));
    if (!server.is_ok()) return s.fail("❌ Gagal menjalankan server gateway dev: ", server.error());
    s.line(s.paint("⚡ Edge Simulator Aktif!", kWebGreenBold));
    s.line(fmt::format("   - Aplikasi Utama : http://localhost:{}", c.port));
    s.line(fmt::format("   - Control Plane  : http://localhost:{}/_tarvo/dashboard", c.port));
    s.line("   Tekan Ctrl+C untuk menghentikan server.");
    std::fflush(s.out);
    // Does not return. The `int` return is reached only through the failure path above.
    serve_forever();
}

// An absent `proyek` is passed through as an empty optional.
int list(const Screen& s, cloud::CloudState& state, const WebList& c) {
    const auto deployments = cloud::cloud_list_deployments(state, c.proyek);
    s.line("");
    s.line(s.paint("📋 DAFTAR DEPLOYMENT ATOMIK TARVOWEB CLOUD", kWebCyanBold));
    s.rule('=', 98);
    s.line(fmt::format("{} {} {} {} {}", column("DEPLOYMENT ID", 16), column("PROYEK", 18), column("TARGET", 12),
                       column("PRATINJAU URL", 36), column("BERKAS/FN", 10)));
    s.rule('-', 98);
    for (const cloud::DeploymentRef& d : deployments) {
        // Production is shown as green, Preview as blue, and any other target as "Dev" in yellow.
        const auto [label, colour] = d->target == DeploymentTarget::Production ? std::pair{"Production", Colour::BrightGreen}
                                     : d->target == DeploymentTarget::Preview  ? std::pair{"Preview", Colour::BrightBlue}
                                                                               : std::pair{"Dev", Colour::BrightYellow};
        // Each cell is padded by `column` before being painted, so colour codes do not upset the
        // alignment.
        s.line(fmt::format("{} {} {} {} {}/{}", s.paint(column(d->id, 16), kWebYellow), column(d->project_name, 18),
                           s.paint(column(label, 12), {colour}), column(d->preview_url, 36), d->files_count,
                           d->functions_count));
    }
    s.rule('=', 98);
    s.line("");
    return 0;
}

int rollback(const Screen& s, cloud::CloudState& state, const WebRollback& c) {
    s.line(s.paint("🔄 Melakukan Rollback Instan Proyek '" + c.proyek + "' ke Deployment '" + c.deploy_id + "'...",
                   kWebCyanBold));
    std::fflush(s.out);
    // On success, the value is a message string shown after "Sukses".
    auto done = cloud::cloud_rollback(state, c.proyek, c.deploy_id);
    if (!done.is_ok()) return s.fail("❌ Gagal melakukan rollback: ", done.error());
    s.line(s.paint("✅ Sukses: " + done.value(), kWebGreenBold));
    return 0;
}

int env(const Screen& s, cloud::CloudState& state, const WebEnvCommand& command) {
    // Maps the `--prod` flag to a target the same way for both `set` and `rm`.
    const auto target = [](bool prod) { return prod ? DeploymentTarget::Production : DeploymentTarget::Preview; };
    if (const auto* set = std::get_if<WebEnvSet>(&command)) {
        // `set` has no failure path, so it always reports success.
        cloud::cloud_env_set(*state.env_vars, set->proyek, set->kunci, set->nilai, target(set->prod));
        s.line(s.paint(fmt::format("🔒 Variabel lingkungan '{}' berhasil disimpan untuk proyek '{}' (Target: {}).",
                                   set->kunci, set->proyek, cloud::deployment_target_name(target(set->prod))),
                       kWebGreenBold));
        return 0;
    }
    if (const auto* ls = std::get_if<WebEnvLs>(&command)) {
        s.line("");
        s.line(s.paint("🔒 VARIABEL LINGKUNGAN / SECRETS: " + ls->proyek, kWebCyanBold));
        s.rule('=', 60);
        s.line(fmt::format("{} {} {}", column("KUNCI", 24), column("TARGET", 14), column("NILAI HASH", 16)));
        s.rule('-', 60);
        // Values go through `cloud_mask_secret` before printing, so the raw secret is not written
        // to the screen.
        for (const cloud::CloudEnvVar& v : cloud::cloud_env_list(*state.env_vars, ls->proyek))
            s.line(fmt::format("{} {} {}", s.paint(column(v.key, 24), {Colour::BrightWhite}),
                               column(cloud::deployment_target_name(v.target), 14),
                               s.paint(column(cloud::cloud_mask_secret(v.value), 16), kWebYellow)));
        s.rule('=', 60);
        s.line("");
        return 0;
    }
    // Reached only for `WebEnvRm`, because `set` and `ls` have already returned above.
    const auto& rm = std::get<WebEnvRm>(command);
    // A key that is not found gives a warning on stderr, but the exit status stays 0.
    if (!cloud::cloud_env_remove(*state.env_vars, rm.proyek, rm.kunci, target(rm.prod))) {
        fmt::print(s.err, "⚠️ Variabel '{}' tidak ditemukan pada proyek '{}'.\n", rm.kunci, rm.proyek);
        return 0;
    }
    s.line(s.paint(fmt::format("🗑️ Variabel lingkungan '{}' berhasil dihapus dari proyek '{}'.", rm.kunci, rm.proyek),
                   kWebGreenBold));
    return 0;
}

int metrics(const Screen& s, cloud::CloudState& state) {
    // Takes the snapshot with `std::nullopt`. `WebMetrics::proyek` is not passed in here.
    const cloud::EdgeTelemetry t = cloud::cloud_telemetry_snapshot(*state.telemetry, std::nullopt);
    s.line("");
    s.line(s.paint("📊 TELEMETRI EDGE & CORE WEB VITALS (TARVOWEB CLOUD)", kWebCyanBold));
    s.rule('=', 60);
    s.line("  Total Permintaan : " + s.paint(std::to_string(t.total_requests), {Colour::BrightWhite, true}));
    s.line("  Status 2xx       : " + s.paint(std::to_string(t.status_2xx), {Colour::BrightGreen}));
    s.line("  Status 3xx       : " + s.paint(std::to_string(t.status_3xx), {Colour::BrightBlue}));
    s.line("  Status 4xx/5xx   : " + s.paint(std::to_string(t.status_4xx), kWebYellow) + " / " +
           s.paint(std::to_string(t.status_5xx), {Colour::BrightRed}));
    s.line(fmt::format("  Cache Hit Rate   : {:.1f}%", t.cache_hit_rate_pct));
    s.line(fmt::format("  P95 Latensi Edge : {:.2f} ms", t.p95_latency_ms));
    s.line(fmt::format("  P99 Latensi Edge : {:.2f} ms", t.p99_latency_ms));
    // Bytes are shown as KB to two decimals, the same way `deploy` shows them.
    s.line(fmt::format("  Total Bandwidth  : {:.2f} KB", static_cast<double>(t.total_bytes) / 1024.0));
    s.rule('-', 60);
    s.line("  ⚡ Core Web Vitals RUM:");
    s.line(fmt::format("     - LCP (Largest Contentful Paint) : {:.0f} ms (Baik)", t.avg_lcp_ms));
    s.line(fmt::format("     - FID / INP (Interaktivitas)     : {:.1f} ms (Baik)", t.avg_fid_ms));
    s.line(fmt::format("     - CLS (Cumulative Layout Shift)  : {:.3f} (Sempurna)", t.avg_cls));
    s.line(fmt::format("     - TTFB (Time to First Byte)      : {:.1f} ms", t.avg_ttfb_ms));
    s.rule('=', 60);
    s.line("");
    return 0;
}

// Starts the edge server as `dev` does, but on the dashboard port and without a deploy first.
int dashboard(const Screen& s, const std::shared_ptr<cloud::CloudState>& state, const WebDashboard& c) {
    s.line(s.paint("🖥️  Membuka Control Plane Dashboard TarvoWeb Cloud...", kWebCyanBold));
    std::fflush(s.out);
    auto server = cloud::cloud_edge_server_start(cloud::cloud_edge_config_new(state, c.port));
    if (!server.is_ok()) return s.fail("❌ Gagal membuka server dashboard: ", server.error());
    s.line(s.paint(fmt::format("🚀 Dashboard aktif di: http://localhost:{}/_tarvo/dashboard", c.port), kWebGreenBold));
    s.line("   Tekan Ctrl+C untuk keluar.");
    std::fflush(s.out);
    serve_forever();
}

}  // namespace

// Defined outside the anonymous namespace so that the command table can point the `web` row at it.
const args::NestedSpec kCloudSubcommands{true, kWebCloudCommands};

// Matches the exact nested name. `init`/`new` and `list`/`ls` collapse to one struct each. An
// unknown name gives `unrecognized_subcommand`.
Result<WebCommand, args::ParseError> cloud_subcommand_from_matches(const NestedCommand& nested) {
    const args::Matches& m = nested.matches;
    const std::string& name = nested.name;
    if (name == "init" || name == "new")
        return WebCommand{WebInit{TRY(required_text(m, "nama")), m.get_string("output")}};
    if (name == "deploy") return WebCommand{WebDeploy{TRY(required_text(m, "dir")), flag(m, "prod")}};
    if (name == "dev") return WebCommand{WebDev{TRY(required_text(m, "dir")), TRY(required_port(m))}};
    if (name == "list" || name == "ls") return WebCommand{WebList{m.get_string("proyek")}};
    if (name == "rollback")
        return WebCommand{WebRollback{TRY(required_text(m, "proyek")), TRY(required_text(m, "deploy_id"))}};
    // `env` goes down one more level. An error from that level comes back through `TRY` unchanged.
    if (name == "env") return WebCommand{WebEnv{TRY(env_from_matches(m))}};
    if (name == "metrics") return WebCommand{WebMetrics{m.get_string("proyek")}};
    if (name == "dashboard") return WebCommand{WebDashboard{TRY(required_port(m))}};
    return Err(unrecognized_subcommand(name));
}

// The colour choice follows whether `out` supports it. The shared state is fetched once and handed
// to whichever screen runs.
int cloud_command(const WebCommand& command, std::FILE* out, std::FILE* err) {
    const Screen s{{out, err, colour_enabled(out)}};
    const std::shared_ptr<cloud::CloudState> state = cloud::cloud_state_shared();
    // The final `else` is reached only by `WebDashboard`, because it is the last remaining
    // alternative. A new `WebCommand` alternative would also land there and fail to compile
    // against `dashboard`'s parameter, so it needs its own branch.
    return std::visit(
        [&](const auto& c) -> int {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, WebInit>) return init(s, c);
            else if constexpr (std::is_same_v<T, WebDeploy>) return deploy(s, *state, c);
            else if constexpr (std::is_same_v<T, WebDev>) return dev(s, state, c);
            else if constexpr (std::is_same_v<T, WebList>) return list(s, *state, c);
            else if constexpr (std::is_same_v<T, WebRollback>) return rollback(s, *state, c);
            else if constexpr (std::is_same_v<T, WebEnv>) return env(s, *state, c.command);
            else if constexpr (std::is_same_v<T, WebMetrics>) return metrics(s, *state);
            else return dashboard(s, state, c);
        },
        command);
}

// Dereferences `nested` without a check, so this relies on the `web`/`cloud` rows always yielding
// a nested command. A reading error prints usage through `report_reader_error`, and that status
// becomes the exit status.
int handle_cloud(const CliCommand& command, const Cli&) {
    auto sub = cloud_subcommand_from_matches(*command.nested);
    if (!sub.is_ok()) return report_reader_error(sub.error());
    return cloud_command(sub.value(), stdout, stderr);
}

int handle_deploy(const CliCommand& command, const Cli&) {
    // Reads the top-level `deploy` row's own `dir` and `prod` fields, and not a nested table.
    // `text` gives "" when `dir` is absent.
    return cloud_command(WebDeploy{command.text("dir"), command.flag("prod")}, stdout, stderr);
}

}  // namespace tarvo
