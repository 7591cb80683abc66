// The outgoing programme: going on and off air with a streaming
// configuration, and two redundant SRT contribution paths with seamless
// failover.  URLs and paths are stored texts; nothing is dialled or opened.
#include <fmt/format.h>

#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/settings.hpp"

namespace tarvo {

namespace {

// Replaces the configuration and, holding its lock, puts the studio on air
// with 1240 edge viewers; gives the live figures after the change.
StreamTelemetry mulai_streaming(BroadcastStudio& studio, StreamConfig config) {
    return studio.stream_config.with([&](StreamConfig& stored) {
        stored = std::move(config);
        return studio.telemetry.with([](StreamTelemetry& live) {
            live.is_live = true;
            live.penonton_edge = 1240;
            return live;
        });
    });
}

// Nothing without a configuration; otherwise the new path and one more
// failover.
std::optional<DualEgress> dual_egress_simulasi_failover(BroadcastStudio& studio, const std::string& path) {
    return studio.dual_egress.with([&](std::optional<DualEgress>& stored) {
        if (stored) {
            stored->jalur_aktif = path;
            stored->total_failover_mulus = saturating_increment(stored->total_failover_mulus);
        }
        return stored;
    });
}

}  // namespace

// "fps" and "bitrate_kbps" are the telemetry figures, which no builtin
// changes, not values of the configuration just stored.
EvalResult web_studio_mulai_streaming(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    StreamConfig config = default_stream_config();
    if (const ValueMap* options = a.options(2)) {
        if (auto url = option_text(*options, "rtmp_url")) config.rtmp_url = std::move(*url);
        if (auto it = options->find("edge_webtransport"); it != options->end() && it->second.is_bool())
            config.edge_webtransport = it->second.as_bool();
        if (auto path = option_text(*options, "rekam_ke_disk")) config.rekam_ke_disk = std::move(*path);
    }
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const StreamTelemetry t = mulai_streaming(studio, std::move(config));
        return kamus({
            {"studio_id", Value::text(studio.studio_id)},
            {"status", Value::text("STREAMING_AKTIF_ON_AIR")},
            {"fps", Value::number(t.fps)},
            {"bitrate_kbps", Value::number(t.bitrate_kbps)},
            {"penonton_edge", Value::number(t.penonton_edge)},
        });
    });
}

// The viewer count and figures stay as they were; only the live flag drops.
EvalResult web_studio_hentikan_streaming(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.telemetry.with([](StreamTelemetry& live) { live.is_live = false; });
        return kamus({
            {"studio_id", Value::text(studio.studio_id)},
            {"status", Value::text("STREAMING_BERHENTI")},
        });
    });
}

EvalResult web_studio_dual_egress_konfigurasi(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    DualEgress egress;
    egress.primary_url = a.text(2, fmt::format("srt://{}:9000", broadcast_settings::kSrtPrimaryHost));
    egress.secondary_backup_url = a.text(3, fmt::format("srt://{}:9000", broadcast_settings::kSrtBackupHost));
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.dual_egress.with([&](std::optional<DualEgress>& stored) { stored = egress; });
        return kamus({
            {"studio_id", Value::text(studio.studio_id)},
            {"primary_url", Value::text(egress.primary_url)},
            {"secondary_backup_url", Value::text(egress.secondary_backup_url)},
            {"jalur_aktif", Value::text(egress.jalur_aktif)},
            {"standar", Value::text("SMPTE 2022-7 Hitless Redundancy")},
            {"status", Value::text("DUAL_EGRESS_ACTIVE")},
        });
    });
}

// Any text is a path; switching to the path already active still counts.
EvalResult web_studio_dual_egress_simulasi_failover(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string path = a.text(2, "SECONDARY");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) -> StepResult {
        const std::optional<DualEgress> egress = dual_egress_simulasi_failover(studio, path);
        if (!egress) return Err(std::string("Dual Egress belum dikonfigurasi untuk studio ini"));
        return kamus({
            {"studio_id", Value::text(studio.studio_id)},
            {"jalur_aktif_baru", Value::text(egress->jalur_aktif)},
            {"total_failover_mulus", Value::number(egress->total_failover_mulus)},
            {"frame_drop", Value::number(0)},
            {"status", Value::text("FAILOVER_MULUS_TANPA_GLITCH_SELESAI")},
        });
    });
}

}  // namespace tarvo
