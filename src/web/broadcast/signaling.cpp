// The signalling hub of a studio and the telemetry of its WebRTC side: the
// hub's identity and endpoint, its registered peers, relayed messages, the
// tally it broadcasts, the camera phones' telemetry and the live-delivery
// mesh figures.  Nothing is sent; the hub shares nothing with the standalone
// signalling server.
#include <chrono>

#include <fmt/format.h>

#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

namespace {

Value optional_text_value(const std::optional<std::string>& t) { return t ? Value::text(*t) : Value(); }
Value optional_number_value(const std::optional<uint8_t>& n) { return n ? Value::number(*n) : Value(); }
Value optional_number_value(const std::optional<float>& f) { return f ? widened(*f) : Value(); }

// The entries a peer shows in a registration and in the peer list; the list
// leaves out the latency.
Value peer_kamus(const SignalingPeer& p, bool with_latency) {
    ValueMap m;
    m.insert_or_assign("peer_id", Value::text(p.peer_id));
    m.insert_or_assign("peran", Value::text(p.peran));
    m.insert_or_assign("kamera_ditugaskan", optional_text_value(p.kamera_ditugaskan));
    m.insert_or_assign("alamat_ip", Value::text(p.alamat_ip));
    m.insert_or_assign("baterai_pct", optional_number_value(p.baterai_pct));
    m.insert_or_assign("gyro_pitch", optional_number_value(p.gyro_pitch));
    m.insert_or_assign("gyro_roll", optional_number_value(p.gyro_roll));
    if (with_latency) m.insert_or_assign("latensi_ping_ms", Value::number(static_cast<double>(p.latensi_ping_ms)));
    m.insert_or_assign("terhubung", Value::boolean(p.terhubung));
    return Value::map(std::move(m));
}

// The time since the Unix epoch; zero for a clock before it.
std::chrono::nanoseconds since_epoch() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return ns.count() < 0 ? std::chrono::nanoseconds(0) : ns;
}

// Activation replaces the hub's id and endpoint and keeps its peers, tally
// and counters; the endpoint's port is always 8080.
SignalingHub signaling_hub_activate(SignalingHub& hub, const std::string& hub_id) {
    hub.id_hub = hub_id;
    hub.ws_endpoint = "ws://127.0.0.1:8080/broadcast/signaling/" + hub_id;
    hub.status = "SIGNALING_HUB_INITIALIZED_ONLINE";
    return hub;
}

// A peer registered again under its id is replaced whole; every camera
// operator registration opens one more WebRTC session, replacements included.
void signaling_hub_register_peer(SignalingHub& hub, const SignalingPeer& peer) {
    hub.peers.insert_or_assign(peer.peer_id, peer);
    if (peer.peran == "CAMERA_OPERATOR") hub.sesi_webrtc = saturating_increment(hub.sesi_webrtc);
}

// Every registered peer counts, whatever its role; the cameras are free text.
SignalingHub signaling_hub_dispatch_tally(SignalingHub& hub, const std::string& program, const std::string& preview) {
    hub.program_aktif = program;
    hub.preview_aktif = preview;
    hub.total_event_tally = saturating_increment(hub.total_event_tally);
    hub.status = fmt::format("TALLY_DISPATCHED_TO_{}_PEERS", hub.peers.size());
    return hub;
}

std::optional<SignalingPeer> signaling_hub_update_camera_telemetry(SignalingHub& hub, const std::string& peer_id,
                                                                   uint8_t battery, float pitch, float roll) {
    auto it = hub.peers.find(peer_id);
    if (it == hub.peers.end()) return std::nullopt;
    SignalingPeer& p = it.value();
    p.baterai_pct = battery;
    p.gyro_pitch = pitch;
    p.gyro_roll = roll;
    p.latensi_ping_ms = 12;
    return p;
}

}  // namespace

EvalResult web_studio_signaling_hub_aktifkan(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string hub_id = a.text(2, "mcr_signaling_hub_lan");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const SignalingHub hub =
            studio.signaling_hub.with([&](SignalingHub& h) { return signaling_hub_activate(h, hub_id); });
        return kamus({
            {"id_hub", Value::text(hub.id_hub)},
            {"ws_endpoint", Value::text(hub.ws_endpoint)},
            {"total_peer", Value::number(static_cast<double>(hub.peers.size()))},
            {"program_aktif", Value::text(hub.program_aktif)},
            {"preview_aktif", Value::text(hub.preview_aktif)},
            {"sesi_webrtc", Value::number(hub.sesi_webrtc)},
            {"total_event_tally", Value::number(static_cast<double>(hub.total_event_tally))},
            {"status", Value::text(hub.status)},
        });
    });
}

EvalResult web_studio_signaling_peer_daftarkan(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    SignalingPeer peer;
    peer.peer_id = a.text(2, "cam_hp_1");
    peer.peran = a.text(3, "CAMERA_OPERATOR");
    peer.kamera_ditugaskan = a.optional_text(4);
    peer.alamat_ip = a.text(5, "192.168.1.101");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.signaling_hub.with([&](SignalingHub& hub) { signaling_hub_register_peer(hub, peer); });
        return peer_kamus(peer, true);
    });
}

EvalResult web_studio_signaling_daftar_peer_ambil(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const StudioTable<SignalingPeer> peers =
            studio.signaling_hub.with([](const SignalingHub& hub) { return hub.peers; });
        std::vector<Value> list;
        list.reserve(peers.size());
        for (const auto& [id, peer] : peers) list.push_back(peer_kamus(peer, false));
        return Value::list(std::move(list));
    });
}

// A message is made for the result and kept nowhere; its id is the clock in
// nanoseconds mixed with a constant, so two messages of one clock reading
// share an id.
EvalResult web_studio_signaling_pesan_relay(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string tipe = a.text(2, "WEBRTC_OFFER");
    const std::string pengirim = a.text(3, "mcr_host");
    const std::optional<std::string> target = a.optional_text(4);
    const std::string payload = a.text(5, "{}");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio&) {
        const uint64_t n = static_cast<uint64_t>(since_epoch().count()) ^ 0xAABBCCu;
        std::string id = fmt::format("msg_{:x}", n);
        const std::chrono::nanoseconds now = since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
        const uint64_t timestamp_ms = static_cast<uint64_t>(seconds.count()) * 1000 +
                                      static_cast<uint64_t>((now - seconds).count()) / 1000000;
        return kamus({
            {"id_pesan", Value::text(std::move(id))},
            {"tipe_pesan", Value::text(tipe)},
            {"pengirim", Value::text(pengirim)},
            {"target_peer", optional_text_value(target)},
            {"payload", Value::text(payload)},
            {"timestamp_ms", Value::number(static_cast<double>(timestamp_ms))},
        });
    });
}

EvalResult web_studio_signaling_tally_siarkan(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string program = a.text(2, "cam_1");
    const std::string preview = a.text(3, "cam_2");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const SignalingHub hub = studio.signaling_hub.with(
            [&](SignalingHub& h) { return signaling_hub_dispatch_tally(h, program, preview); });
        return kamus({
            {"program_aktif", Value::text(hub.program_aktif)},
            {"preview_aktif", Value::text(hub.preview_aktif)},
            {"total_event_tally", Value::number(static_cast<double>(hub.total_event_tally))},
            {"status", Value::text(hub.status)},
        });
    });
}

EvalResult web_studio_signaling_telemetri_kamera_kirim(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, "Argumen 2 harus ID peer", cx.span));
    const StudioArgs a(args);
    const std::string peer_id = a.text(2, "");
    const uint8_t battery = a.integer<uint8_t>(3, 90);
    const float pitch = a.float32(4, 0.0f);
    const float roll = a.float32(5, 0.0f);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) -> StepResult {
        const std::optional<SignalingPeer> peer = studio.signaling_hub.with([&](SignalingHub& hub) {
            return signaling_hub_update_camera_telemetry(hub, peer_id, battery, pitch, roll);
        });
        if (!peer) return Err(fmt::format("Peer '{}' tidak ditemukan di signaling hub", peer_id));
        return kamus({
            {"peer_id", Value::text(peer->peer_id)},
            {"baterai_pct", optional_number_value(peer->baterai_pct)},
            {"gyro_pitch", optional_number_value(peer->gyro_pitch)},
            {"gyro_roll", optional_number_value(peer->gyro_roll)},
            {"latensi_ping_ms", Value::number(static_cast<double>(peer->latensi_ping_ms))},
            {"sukses", Value::boolean(true)},
        });
    });
}

// The mesh figures are constants of the studio, unrelated to the hub's peers.
EvalResult web_studio_p2p_mesh_telemetri_ambil(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const P2pMeshTelemetry mesh = studio.p2p_mesh.copy();
        return kamus({
            {"active_peers", Value::number(mesh.active_peers)},
            {"mesh_efficiency_pct", widened(mesh.mesh_efficiency_pct)},
            {"cloud_bandwidth_saved_mbps", Value::number(mesh.cloud_bandwidth_saved_mbps)},
            {"local_swarm_id", Value::text(mesh.local_swarm_id)},
            {"protokol", Value::text("WEBRTC_DATACHANNEL_BITTORRENT_LIVE_MESH")},
            {"status", Value::text("P2P_MESH_ACTIVE")},
        });
    });
}

}  // namespace tarvo
