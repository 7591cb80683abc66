// The handlers of the production builtins of the studio model, one family per
// file (registry.cpp, switching.cpp, scenes.cpp ...); module.cpp lists them
// as rows of the module in their registration order.
#pragma once

#include <span>

#include "runtime/builtin.hpp"

namespace tarvo {

// Every handler takes the call context and a read-only span of argument values and returns an
// EvalResult, the one shape the module's rows share.
EvalResult web_studio_siaran_buat(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_tambah_sumber(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_adegan_buat(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_pilih_preview(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_transisi_ke_program(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_overlay_tambah(CallContext& cx, std::span<const Value> args);
// Sets volume and mute and echoes its arguments, even when no channel has the given id.
EvalResult web_studio_audio_atur(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_mulai_streaming(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_hentikan_streaming(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_telemetri(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_obs_rpc_kirim(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_render_mcr_html(CallContext& cx, std::span<const Value> args);
// Unlike audio_atur, fails with an error when the channel id is unknown; both need argument 2.
EvalResult web_studio_audio_delay_afv(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_smpte_timecode_ambil(CallContext& cx, std::span<const Value> args);
// Reports the studio's stored loudness figures beside a fixed compliance status.
EvalResult web_studio_audio_ebu_r128_audit(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_dual_egress_konfigurasi(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_dual_egress_simulasi_failover(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ptz_kontrol(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_vertical_reframe_konfigurasi(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_intercom_kirim_pesan(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_p2p_mesh_telemetri_ambil(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_sensor_dump_picu(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_spatial_vr_ringside_aktifkan(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_drone_wirecam_posisi_atur(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_icvfx_led_wall_sinkronisasi(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_bonded_cellular_status(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_bonded_simulasi_failover_modem(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_webgpu_chromakey_proses(CallContext& cx, std::span<const Value> args);
// Works out attenuation and Doppler shift from the position, and keeps one object per source name;
// a later call for the same name replaces it.
EvalResult web_studio_audio_spatial_hrtf_hitung(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_leo_satelit_uplink_konfigurasi(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_signaling_hub_aktifkan(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_signaling_peer_daftarkan(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_signaling_telemetri_kamera_kirim(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_signaling_tally_siarkan(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_signaling_pesan_relay(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_signaling_daftar_peer_ambil(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ndi_scan(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ndi_sambung(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_decklink_konfigurasi(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_decklink_genlock_kunci(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo
