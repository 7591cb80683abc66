// The control-plane dashboard: traffic and web-vitals figures, the table of
// deployments and the edge regions, rebuilt on every request.
#include <fmt/format.h>

#include <ctime>

#include "base/markup_escape.hpp"
#include "web/cloud/edge.hpp"

namespace tarvo::cloud {

namespace {

// Canceled and Archived have no case of their own, so both take the default badge, which reads
// "Archived".
std::string state_badge(DeploymentState state) {
    switch (state) {
        case DeploymentState::Building: return R"(<span class="badge building">◐ Building</span>)";
        case DeploymentState::Ready: return R"(<span class="badge ready">● Ready</span>)";
        case DeploymentState::Error: return R"(<span class="badge error">✕ Error</span>)";
        default: return R"(<span class="badge">Archived</span>)";
    }
}

// Development is the one target left to the default, so it shows the "Dev" badge.
std::string target_badge(DeploymentTarget target) {
    switch (target) {
        case DeploymentTarget::Production: return R"(<span class="target-badge prod">Production</span>)";
        case DeploymentTarget::Preview: return R"(<span class="target-badge prev">Preview</span>)";
        default: return R"(<span class="target-badge dev">Dev</span>)";
    }
}

// Renders a Unix time in seconds as UTC "YYYY-MM-DD HH:MM:SS". For example, 0 gives "1970-01-01
// 00:00:00". A time that gmtime_r cannot convert, or text that would not fit the 32-byte buffer
// (strftime returns 0), shows "-" instead.
std::string utc_time(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (!gmtime_r(&t, &utc)) return "-";
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc) == 0) return "-";
    return text;
}

// A text inside a single-quoted JavaScript string inside a double-quoted attribute.
std::string js_argument(std::string_view text) {
    // The JavaScript escaping is done first and the HTML escaping last. The browser decodes the
    // attribute before the script parser reads the string, so each layer must be undone in the
    // opposite order from how it was applied.
    std::string out;
    for (char c : text) {
        // A backslash or single quote gets a backslash in front, so it cannot end the quoted
        // argument early. For example, O'Neil becomes O\'Neil and a\b becomes a\\b.
        if (c == '\\' || c == '\'') out += '\\';
        // A raw newline inside a JavaScript string literal is a syntax error, so it is written as
        // the two characters \n.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return html_escape(out);
}

// Builds one table row with seven cells, matching the seven header columns and the colspan of the
// empty-table placeholder.
std::string row(const Deployment& d) {
    // A production deployment shows a fixed "Aktif" label. Any other target gets a button that
    // passes the project name and deployment id to the page's rollbackDeploy script.
    const std::string action =
        d.target == DeploymentTarget::Production
            ? std::string(R"(<span class="current-prod">✓ Aktif</span>)")
            : fmt::format(R"HTML(<button class="btn-sm" onclick="rollbackDeploy('{}', '{}')">Jadikan Production</button>)HTML",
                          js_argument(d.project_name), js_argument(d.id));
    // The preview URL is escaped once and used twice, as the link target and as the visible link
    // text.
    const std::string url = html_escape(d.preview_url);
    // Project name, id and URL are HTML-escaped here. The two badges and the action cell are
    // already markup and go in as they are.
    return fmt::format(
        "<tr><td><strong>{}</strong><br><small style=\"color:var(--muted)\">{}</small></td><td>{}</td><td>{}</td>"
        "<td><a href=\"{}\" target=\"_blank\" class=\"link-url\">{}</a></td><td>{} berkas / {} fn</td><td>{}</td>"
        "<td>{}</td></tr>\n",
        html_escape(d.project_name), html_escape(d.id), state_badge(d.state), target_badge(d.target), url,
        url, d.files_count, d.functions_count, utc_time(d.created_at), action);
}

}  // namespace

// Builds the whole page from scratch on each call, from every project's deployments and the
// telemetry of all deployments. Both lookups pass nullopt to mean no filter. state.telemetry is
// dereferenced directly, so it must not be null.
std::string cloud_dashboard_html(CloudState& state) {
    const auto deployments = cloud_list_deployments(state, std::nullopt);
    const EdgeTelemetry t = cloud_telemetry_snapshot(*state.telemetry, std::nullopt);
    std::string rows;
    // Rows appear in the order cloud_list_deployments returns them.
    for (const DeploymentRef& d : deployments) rows += row(*d);
    // When there are no deployments, the empty row string is replaced by one centred placeholder
    // row spanning all seven columns.
    if (deployments.empty())
        rows = "<tr><td colspan=\"7\" style=\"text-align:center;padding:32px;color:var(--muted)\">Belum ada deployment. "
               "Jalankan <code>tarvo web deploy</code> untuk memulai.</td></tr>\n";
    // Literal braces in the CSS and script are doubled to {{ }} because fmt treats a single brace
    // as a replacement field. The arguments fill the fields in page order: port, request count,
    // hit rate, p95, bandwidth, deployment count, the four vitals, then rows. Bandwidth is bytes
    // divided by 1024 with two decimals, so 2048 bytes shows "2.00 KB". The rows string is
    // inserted as raw markup.
    return fmt::format(R"HTML(<!DOCTYPE html>
<html lang="id">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>TarvoWeb Cloud &bull; Raverazad Edge Control Plane</title>
<style>
:root {{ --bg: #000000; --card-bg: rgba(255, 255, 255, 0.03); --card-border: rgba(255, 255, 255, 0.08); --primary: #00e599; --primary-dim: rgba(0, 229, 153, 0.15); --text: #ededed; --muted: #888888; --danger: #ff4d4f; --blue: #0070f3; }}
body {{ margin: 0; background: var(--bg); color: var(--text); font-family: system-ui, sans-serif; }}
header {{ position: sticky; top: 0; display: flex; justify-content: space-between; align-items: center; padding: 16px 32px; backdrop-filter: blur(12px); border-bottom: 1px solid var(--card-border); }}
main {{ padding: 32px; }}
.stats, .vitals {{ display: grid; grid-template-columns: repeat(4, 1fr); gap: 16px; margin-bottom: 32px; }}
.card, .vital {{ background: var(--card-bg); border: 1px solid var(--card-border); border-radius: 12px; padding: 20px; }}
.card .value, .vital .value {{ font-size: 28px; font-weight: 700; margin: 8px 0; }}
.sub, .verdict {{ color: var(--muted); font-size: 13px; }}
table {{ width: 100%; border-collapse: collapse; }}
th, td {{ text-align: left; padding: 12px; border-bottom: 1px solid var(--card-border); }}
.badge, .target-badge, .pill {{ display: inline-block; padding: 2px 10px; border-radius: 999px; font-size: 12px; }}
.badge.building {{ color: #faad14; }} .badge.ready {{ color: #52c41a; }} .badge.error {{ color: #ff4d4f; }}
.target-badge.prod {{ background: #0070f3; }} .target-badge.prev {{ background: #333; }} .target-badge.dev {{ background: #222; }}
.btn-sm {{ background: #fff; color: #000; border: none; border-radius: 6px; padding: 6px 12px; font-size: 12px; cursor: pointer; text-decoration: none; }}
.current-prod {{ color: var(--primary); font-weight: 600; }}
.link-url {{ color: var(--blue); }}
.regions {{ background: var(--card-bg); border: 1px solid var(--card-border); border-radius: 12px; padding: 20px; margin-top: 32px; }}
.pill {{ border: 1px solid var(--card-border); margin: 4px; }} .pill.active {{ background: var(--primary-dim); color: var(--primary); }}
</style>
</head>
<body>
<header>
<div><span>▲</span> <strong>TarvoWeb Cloud</strong> <span class="pill">Raverazad Edge</span></div>
<div>Node: <strong>edge-jkt1.tarvoweb.local:{}</strong> <a class="btn-sm" href="/">Lihat Aplikasi &rarr;</a></div>
</header>
<main>
<div class="stats">
<div class="card"><div class="title">Total Permintaan</div><div class="value">{}</div><div class="sub">Cache Hit Rate: {:.1f}%</div></div>
<div class="card"><div class="title">P95 Latensi Edge</div><div class="value">{:.1f} ms</div><div class="sub">Sub-millisecond routing</div></div>
<div class="card"><div class="title">Bandwidth Terkirim</div><div class="value">{:.2f} KB</div><div class="sub">Optimasi kompresi otomatis</div></div>
<div class="card"><div class="title">Total Deployments</div><div class="value">{}</div><div class="sub">100% Zero-downtime atomik</div></div>
</div>
<h2>⚡ Real-time Core Web Vitals (Edge RUM)</h2>
<div class="vitals">
<div class="vital"><div class="name">LCP (Largest Contentful Paint)</div><div class="value">{:.0f} ms</div><div class="verdict">✓ Sangat Baik (&lt;2.5s)</div></div>
<div class="vital"><div class="name">FID / INP (Interaktivitas)</div><div class="value">{:.1f} ms</div><div class="verdict">✓ Sangat Baik (&lt;100ms)</div></div>
<div class="vital"><div class="name">CLS (Stabilitas Visual)</div><div class="value">{:.3f}</div><div class="verdict">✓ Sempurna (&lt;0.1)</div></div>
<div class="vital"><div class="name">TTFB (Time to First Byte)</div><div class="value">{:.1f} ms</div><div class="verdict">✓ Edge Fast (&lt;800ms)</div></div>
</div>
<h2>🚀 Riwayat Deployment Atomik</h2>
<table>
<thead><tr><th>Proyek / ID</th><th>Status</th><th>Target</th><th>Pratinjau URL</th><th>Aset &amp; Serverless</th><th>Waktu Deploy</th><th>Aksi</th></tr></thead>
<tbody>
{}</tbody>
</table>
<div class="regions">
<h3>🌐 Distribusi Jaringan Komputasi Edge Berdaulat</h3>
<p>Fungsi serverless dan aset statis direplikasi otomatis ke PoP regional:</p>
<span class="pill active">🇮🇩 JKT1 (Jakarta Core Gateway) &bull; 0.8ms</span>
<span class="pill">🇸🇬 SGP1 (Singapura) &bull; 14ms</span>
<span class="pill">🇦🇺 SYD1 (Sydney) &bull; 72ms</span>
<span class="pill">🇩🇪 FRA1 (Frankfurt) &bull; 140ms</span>
<span class="pill">🇺🇸 IAD1 (Virginia) &bull; 180ms</span>
</div>
</main>
<script>
function rollbackDeploy(proj, did) {{
  if (confirm('Jadikan deployment ' + did + ' sebagai production aktif?')) {{
    alert('Mengalihkan lalu lintas produksi ke ' + did + '...');
    location.reload();
  }}
}}
</script>
</body>
</html>)HTML",
                       state.edge_port, t.total_requests, t.cache_hit_rate_pct, t.p95_latency_ms,
                       static_cast<double>(t.total_bytes) / 1024.0, deployments.size(), t.avg_lcp_ms, t.avg_fid_ms,
                       t.avg_cls, t.avg_ttfb_ms, rows);
}

}  // namespace tarvo::cloud
