// House-keeping of a studio: the SMPTE timecode, the crew intercom, the live
// figures with the tally of every source, the OBS request record and the
// safety-delay dump.  Nothing is sent and no clock is read.
#include "base/uuid.hpp"
#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kOnAir = "PROGRAM_RED_ON_AIR";
constexpr std::string_view kStandby = "PREVIEW_GREEN_STANDBY";
constexpr std::string_view kInactive = "INACTIVE";

// The tally of every source: on air for the sources in the layers of the
// programme scene, standby for those only in the preview scene, inactive for
// every other registered source.  A layer's source is listed even when it was
// never registered; a bus whose scene does not exist adds nothing.
ValueMap tally_map(BroadcastStudio& studio) {
    const std::string program = studio.program_scene.copy();
    const std::string preview = studio.preview_scene.copy();
    ValueMap tally;
    studio.scenes.with([&](const StudioTable<BroadcastScene>& scenes) {
        auto mark = [&](const std::string& scene_id, std::string_view word) {
            auto it = scenes.find(scene_id);
            if (it == scenes.end()) return;
            for (const SceneLayer& layer : it->second.layers)
                if (!tally.contains(layer.sumber)) tally.insert_or_assign(layer.sumber, Value::text(word));
        };
        mark(program, kOnAir);
        mark(preview, kStandby);
        studio.sources.with([&](const StudioTable<BroadcastSource>& sources) {
            for (const auto& [id, source] : sources)
                if (!tally.contains(id)) tally.insert_or_assign(id, Value::text(kInactive));
        });
    });
    return tally;
}

}  // namespace

EvalResult web_studio_smpte_timecode_ambil(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        return kamus({
            {"studio_id", Value::text(studio.studio_id)},
            {"timecode", Value::text(broadcast_timecode_text(studio))},
            {"framerate", Value::number(59.94)},
            {"drop_frame", Value::boolean(false)},
            {"standar", Value::text("SMPTE ST 2059-2 / IEEE 1588 PTP Genlock")},
        });
    });
}

EvalResult web_studio_intercom_kirim_pesan(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    IntercomMessage message{a.text(2, "Pengarah_Acara_MCR"), a.text(3, "ALL_CREW"), a.text(4, "Siaga transisi ronde 3")};
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.intercom_log.with([&](std::vector<IntercomMessage>& log) { log.push_back(message); });
        return kamus({
            {"pengirim", Value::text(message.pengirim)},
            {"saluran", Value::text(message.saluran)},
            {"pesan", Value::text(message.pesan)},
            {"protokol", Value::text("WEBRTC_PARTYLINE_MATRIX_ZERO_LATENCY")},
            {"status", Value::text("INTERCOM_TRANSMITTED")},
        });
    });
}

EvalResult web_studio_telemetri(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const StreamTelemetry t = studio.telemetry.copy();
        ValueMap tally = tally_map(studio);
        return kamus({
            {"studio_id", Value::text(studio.studio_id)},
            {"is_live", Value::boolean(t.is_live)},
            {"fps", Value::number(t.fps)},
            {"bitrate_kbps", Value::number(t.bitrate_kbps)},
            {"penonton_edge", Value::number(t.penonton_edge)},
            {"tally_kamera", Value::map(std::move(tally))},
        });
    });
}

// Builds the description of a request only: no studio, no lock, no connection.
EvalResult web_studio_obs_rpc_kirim(CallContext&, std::span<const Value> args) {
    const StudioArgs a(args);
    return kamus({
        {"obs_websocket_version", Value::text("5.4.1 (RFC OBS-WebSocket v5)")},
        {"request_id", Value::text("req_" + uuid_v4_hex_prefix(6))},
        {"request_type", Value::text(a.text(2, "SetCurrentProgramScene"))},
        {"status", Value::text("RPC_TERKIRIM_KE_OBS_STUDIO_DESKTOP")},
    });
}

// The fallback scene is stored as given; the programme bus stays as it is.
EvalResult web_studio_sensor_dump_picu(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string fallback = a.text(2, "bumper_sponsor");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const SafetyDelay delay = studio.safety_delay.with([&](SafetyDelay& d) {
            d.dump_aktif = true;
            d.total_insiden_dibuang = saturating_increment(d.total_insiden_dibuang);
            d.adegan_fallback = fallback;
            d.status = "BROADCAST_BUFFER_DUMPED_FALLBACK_ACTIVE";
            return d;
        });
        return kamus({
            {"buffer_durasi_detik", widened(delay.buffer_durasi_detik)},
            {"dump_aktif", Value::boolean(delay.dump_aktif)},
            {"total_insiden_dibuang", Value::number(delay.total_insiden_dibuang)},
            {"adegan_fallback", Value::text(delay.adegan_fallback)},
            {"kepatuhan_regulasi", Value::text("KPI_FCC_COMPLIANT_ZERO_GLITCH")},
            {"status", Value::text(delay.status)},
        });
    });
}

}  // namespace tarvo
