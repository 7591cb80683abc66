// The handlers of the content and officiating builtins, one family per file
// (var_review.cpp, scoreboard.cpp, ai_events.cpp ...), and what one family
// offers another.  module.cpp lists the handlers at their registration places.
#pragma once

#include <span>

#include "runtime/builtin.hpp"
#include "web/broadcast/studio.hpp"

namespace tarvo {

// Stores `session` in the studio's VAR sessions under its id, replacing one
// stored there.
void store_var_session(BroadcastStudio& studio, VarSession session);

// --- handlers ---
EvalResult web_studio_var_sesi_buat(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_var_scrub_frame(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_var_putuskan(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_var_status(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_papan_skor_atur(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_papan_skor_tambah_poin(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_papan_skor_kontrol_waktu(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_tampilkan_komentar_penonton(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_highlight_klip_buat(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_highlight_playlist_rangkum(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_scte35_iklan_injeksi(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ai_deteksi_bantingan(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ai_takedown_daftar(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ai_auto_var_picu(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ai_render_skeleton_overlay(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ai_mediapipe_33_topologi_ambil(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ai_virtual_director_evaluasi(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ai_kecepatan_serangan_hitung(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ai_garis_batas_matras_evaluasi(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_grafis_h2h_tampilkan(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_social_reel_auto_publish(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_spatial_3d_volumetric_proses(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_biometrik_atlet_rekam(CallContext& cx, std::span<const Value> args);
// Defined in commentary.cpp. Arguments 2 and 3 are the text and the language. It appends a
// VoiceCloneTrack and replies with its id, language, translation, latency and on-air flag. The
// translation comes from a three-row table, so the caller's text never appears in the reply; only
// its byte length enters the track id. As with every studio_call handler, an unknown studio id
// fails before anything is appended.
EvalResult web_studio_ai_voice_clone_komentator_proses(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_forensik_watermark_buat(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_forensik_kill_switch_picu(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_interaktif_polling_buka(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_interaktif_polling_vote(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_iklan_ssai_injeksi(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_iklan_lbar_tampilkan(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_iklan_lbar_tutup(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_iklan_ar_matras_pasang(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_iklan_sponsor_momen_atur(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_iklan_audit_laporan_buat(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_akustik_climax_dan_recap_buat(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_neural_slowmo_960fps_proses(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_taktikal_ghost_heatmap_analisis(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_saas_tenant_rbac_daftarkan(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_bci_gelombang_otak_rekam(CallContext& cx, std::span<const Value> args);
// Defined in commentary.cpp. Argument 2 is the source text and argument 3 the dialect, which is
// upper-cased and matched against five rows by code or second code. It appends a DialectCommentary
// and replies with its fields. An unmatched dialect gives "[dialect] text" with the caller's
// spelling and the profile Universal_Broadcaster_Clone.
EvalResult web_studio_komentator_dialek_nusantara_sintesis(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_saweria_onchain_tip_terima(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_saweria_leaderboard_ambil(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_symphony_paket_rekap_buat(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_ai_director_mesh_orkestrasi(CallContext& cx, std::span<const Value> args);
// Defined in commentary.cpp. Arguments 2 to 5 are the source language, target language, text and
// emotion. It appends a DubbingTrack whose text is a fixed sentence when the upper-cased target
// matches a code or name in the dubbing table, and "[target] text" otherwise. Latency, lip-sync
// offset and status are the record's defaults.
EvalResult web_studio_dubbing_multibahasa_sintesis(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_highlight_auto_deteksi(CallContext& cx, std::span<const Value> args);
EvalResult web_studio_highlight_reel_ekspor(CallContext& cx, std::span<const Value> args);
// --- end handlers ---

}  // namespace tarvo
