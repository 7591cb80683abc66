// The broadcast studio's module: `register_broadcast_builtins`, the rows of
// the `web_studio_*` builtins in their registration order.  Each row takes any
// number of arguments: every handler checks its own (call_frame.hpp).
//
// The order is the 87-name order of the studio builtins; the rows of the
// content and officiating builtins take their places between these.
#include "runtime/module_def.hpp"
#include "web/broadcast/builtins.hpp"
#include "web/broadcast/content_builtins.hpp"

namespace tarvo {

namespace {

// All 87 rows use kAnyArity, so a call is never refused for its argument count. Each handler fills
// the positions it is not given from its own defaults. A new builtin needs a row whose handler has
// the same EvalResult(CallContext&, std::span<const Value>) signature. The row's place in the
// table sets its registration position. The array has static storage, so the module definition
// below may refer to it for the whole run.
constexpr BuiltinRow kBroadcastBuiltins[] = {
    {"web_studio_siaran_buat", kAnyArity, web_studio_siaran_buat},
    {"web_studio_tambah_sumber", kAnyArity, web_studio_tambah_sumber},
    {"web_studio_adegan_buat", kAnyArity, web_studio_adegan_buat},
    {"web_studio_pilih_preview", kAnyArity, web_studio_pilih_preview},
    {"web_studio_transisi_ke_program", kAnyArity, web_studio_transisi_ke_program},
    {"web_studio_overlay_tambah", kAnyArity, web_studio_overlay_tambah},
    {"web_studio_audio_atur", kAnyArity, web_studio_audio_atur},
    {"web_studio_mulai_streaming", kAnyArity, web_studio_mulai_streaming},
    {"web_studio_hentikan_streaming", kAnyArity, web_studio_hentikan_streaming},
    {"web_studio_telemetri", kAnyArity, web_studio_telemetri},
    {"web_studio_obs_rpc_kirim", kAnyArity, web_studio_obs_rpc_kirim},
    {"web_studio_render_mcr_html", kAnyArity, web_studio_render_mcr_html},
    {"web_studio_var_sesi_buat", kAnyArity, web_studio_var_sesi_buat},
    {"web_studio_var_scrub_frame", kAnyArity, web_studio_var_scrub_frame},
    {"web_studio_var_putuskan", kAnyArity, web_studio_var_putuskan},
    {"web_studio_var_status", kAnyArity, web_studio_var_status},
    {"web_studio_papan_skor_atur", kAnyArity, web_studio_papan_skor_atur},
    {"web_studio_papan_skor_tambah_poin", kAnyArity, web_studio_papan_skor_tambah_poin},
    {"web_studio_papan_skor_kontrol_waktu", kAnyArity, web_studio_papan_skor_kontrol_waktu},
    {"web_studio_audio_delay_afv", kAnyArity, web_studio_audio_delay_afv},
    {"web_studio_tampilkan_komentar_penonton", kAnyArity, web_studio_tampilkan_komentar_penonton},
    {"web_studio_smpte_timecode_ambil", kAnyArity, web_studio_smpte_timecode_ambil},
    {"web_studio_audio_ebu_r128_audit", kAnyArity, web_studio_audio_ebu_r128_audit},
    {"web_studio_highlight_klip_buat", kAnyArity, web_studio_highlight_klip_buat},
    {"web_studio_highlight_playlist_rangkum", kAnyArity, web_studio_highlight_playlist_rangkum},
    {"web_studio_dual_egress_konfigurasi", kAnyArity, web_studio_dual_egress_konfigurasi},
    {"web_studio_dual_egress_simulasi_failover", kAnyArity, web_studio_dual_egress_simulasi_failover},
    {"web_studio_ptz_kontrol", kAnyArity, web_studio_ptz_kontrol},
    {"web_studio_scte35_iklan_injeksi", kAnyArity, web_studio_scte35_iklan_injeksi},
    {"web_studio_ai_deteksi_bantingan", kAnyArity, web_studio_ai_deteksi_bantingan},
    {"web_studio_ai_takedown_daftar", kAnyArity, web_studio_ai_takedown_daftar},
    {"web_studio_ai_auto_var_picu", kAnyArity, web_studio_ai_auto_var_picu},
    {"web_studio_ai_render_skeleton_overlay", kAnyArity, web_studio_ai_render_skeleton_overlay},
    {"web_studio_ai_mediapipe_33_topologi_ambil", kAnyArity, web_studio_ai_mediapipe_33_topologi_ambil},
    {"web_studio_ai_virtual_director_evaluasi", kAnyArity, web_studio_ai_virtual_director_evaluasi},
    {"web_studio_ai_kecepatan_serangan_hitung", kAnyArity, web_studio_ai_kecepatan_serangan_hitung},
    {"web_studio_ai_garis_batas_matras_evaluasi", kAnyArity, web_studio_ai_garis_batas_matras_evaluasi},
    {"web_studio_vertical_reframe_konfigurasi", kAnyArity, web_studio_vertical_reframe_konfigurasi},
    {"web_studio_grafis_h2h_tampilkan", kAnyArity, web_studio_grafis_h2h_tampilkan},
    {"web_studio_intercom_kirim_pesan", kAnyArity, web_studio_intercom_kirim_pesan},
    {"web_studio_social_reel_auto_publish", kAnyArity, web_studio_social_reel_auto_publish},
    {"web_studio_spatial_3d_volumetric_proses", kAnyArity, web_studio_spatial_3d_volumetric_proses},
    {"web_studio_biometrik_atlet_rekam", kAnyArity, web_studio_biometrik_atlet_rekam},
    {"web_studio_ai_voice_clone_komentator_proses", kAnyArity, web_studio_ai_voice_clone_komentator_proses},
    {"web_studio_forensik_watermark_buat", kAnyArity, web_studio_forensik_watermark_buat},
    {"web_studio_forensik_kill_switch_picu", kAnyArity, web_studio_forensik_kill_switch_picu},
    {"web_studio_interaktif_polling_buka", kAnyArity, web_studio_interaktif_polling_buka},
    {"web_studio_interaktif_polling_vote", kAnyArity, web_studio_interaktif_polling_vote},
    {"web_studio_p2p_mesh_telemetri_ambil", kAnyArity, web_studio_p2p_mesh_telemetri_ambil},
    {"web_studio_iklan_ssai_injeksi", kAnyArity, web_studio_iklan_ssai_injeksi},
    {"web_studio_iklan_lbar_tampilkan", kAnyArity, web_studio_iklan_lbar_tampilkan},
    {"web_studio_iklan_lbar_tutup", kAnyArity, web_studio_iklan_lbar_tutup},
    {"web_studio_iklan_ar_matras_pasang", kAnyArity, web_studio_iklan_ar_matras_pasang},
    {"web_studio_iklan_sponsor_momen_atur", kAnyArity, web_studio_iklan_sponsor_momen_atur},
    {"web_studio_iklan_audit_laporan_buat", kAnyArity, web_studio_iklan_audit_laporan_buat},
    {"web_studio_sensor_dump_picu", kAnyArity, web_studio_sensor_dump_picu},
    {"web_studio_akustik_climax_dan_recap_buat", kAnyArity, web_studio_akustik_climax_dan_recap_buat},
    {"web_studio_neural_slowmo_960fps_proses", kAnyArity, web_studio_neural_slowmo_960fps_proses},
    {"web_studio_taktikal_ghost_heatmap_analisis", kAnyArity, web_studio_taktikal_ghost_heatmap_analisis},
    {"web_studio_saas_tenant_rbac_daftarkan", kAnyArity, web_studio_saas_tenant_rbac_daftarkan},
    {"web_studio_spatial_vr_ringside_aktifkan", kAnyArity, web_studio_spatial_vr_ringside_aktifkan},
    {"web_studio_drone_wirecam_posisi_atur", kAnyArity, web_studio_drone_wirecam_posisi_atur},
    {"web_studio_bci_gelombang_otak_rekam", kAnyArity, web_studio_bci_gelombang_otak_rekam},
    {"web_studio_komentator_dialek_nusantara_sintesis", kAnyArity, web_studio_komentator_dialek_nusantara_sintesis},
    {"web_studio_saweria_onchain_tip_terima", kAnyArity, web_studio_saweria_onchain_tip_terima},
    {"web_studio_saweria_leaderboard_ambil", kAnyArity, web_studio_saweria_leaderboard_ambil},
    {"web_studio_icvfx_led_wall_sinkronisasi", kAnyArity, web_studio_icvfx_led_wall_sinkronisasi},
    {"web_studio_symphony_paket_rekap_buat", kAnyArity, web_studio_symphony_paket_rekap_buat},
    {"web_studio_bonded_cellular_status", kAnyArity, web_studio_bonded_cellular_status},
    {"web_studio_bonded_simulasi_failover_modem", kAnyArity, web_studio_bonded_simulasi_failover_modem},
    {"web_studio_webgpu_chromakey_proses", kAnyArity, web_studio_webgpu_chromakey_proses},
    {"web_studio_audio_spatial_hrtf_hitung", kAnyArity, web_studio_audio_spatial_hrtf_hitung},
    {"web_studio_leo_satelit_uplink_konfigurasi", kAnyArity, web_studio_leo_satelit_uplink_konfigurasi},
    {"web_studio_ai_director_mesh_orkestrasi", kAnyArity, web_studio_ai_director_mesh_orkestrasi},
    {"web_studio_dubbing_multibahasa_sintesis", kAnyArity, web_studio_dubbing_multibahasa_sintesis},
    {"web_studio_signaling_hub_aktifkan", kAnyArity, web_studio_signaling_hub_aktifkan},
    {"web_studio_signaling_peer_daftarkan", kAnyArity, web_studio_signaling_peer_daftarkan},
    {"web_studio_signaling_telemetri_kamera_kirim", kAnyArity, web_studio_signaling_telemetri_kamera_kirim},
    {"web_studio_signaling_tally_siarkan", kAnyArity, web_studio_signaling_tally_siarkan},
    {"web_studio_signaling_pesan_relay", kAnyArity, web_studio_signaling_pesan_relay},
    {"web_studio_signaling_daftar_peer_ambil", kAnyArity, web_studio_signaling_daftar_peer_ambil},
    {"web_studio_ndi_scan", kAnyArity, web_studio_ndi_scan},
    {"web_studio_ndi_sambung", kAnyArity, web_studio_ndi_sambung},
    {"web_studio_decklink_konfigurasi", kAnyArity, web_studio_decklink_konfigurasi},
    {"web_studio_decklink_genlock_kunci", kAnyArity, web_studio_decklink_genlock_kunci},
    {"web_studio_highlight_auto_deteksi", kAnyArity, web_studio_highlight_auto_deteksi},
    {"web_studio_highlight_reel_ekspor", kAnyArity, web_studio_highlight_reel_ekspor},
};

}  // namespace

// A namespace-scope constexpr variable is const and would otherwise have internal linkage.
// Declaring it extern first gives the definition below external linkage, so other translation
// units can name kBroadcastModule.
extern const ModuleDef kBroadcastModule;
// Being constexpr, the module is constant-initialized. Other translation units reading it during
// start-up therefore never see it unset, whatever the order of dynamic initialization. The
// designated initializers name the fields in ModuleDef's declaration order, as C++20 requires.
constexpr ModuleDef kBroadcastModule{.name = "broadcast", .builtins = kBroadcastBuiltins};

}  // namespace tarvo
