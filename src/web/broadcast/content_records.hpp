// The records that the content and officiating builtins keep in a studio.
// The studio holds one section for each of them from its creation on (empty
// tables and lists, no optional value; only the virtual director starts with
// values).  A field's initialiser is its value in a new record where that
// value is fixed or a default.  Records copy whole, so a copy is the clone a
// builtin reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

// VAR review, scoreboard, AI events and direction.
struct VarSession {
    // The key store_var_session uses; a later session with the same id replaces the stored one.
    std::string session_id;
    std::string arena_id;
    std::string pemohon;
    std::string alasan;
    int64_t stamp = 1728200000;  // fixed at opening; no builtin shows it
    std::vector<std::string> kamera_sumber;
    // Signed 32-bit, the range that content_common's saturating_add holds its sums to.
    int32_t frame_offset = 0;
    double playback_speed = 0.5;
    std::string status = "REVIEW_BERJALAN";
    // Empty in a new session, while status already holds its in-progress word.
    std::optional<std::string> keputusan;
    int32_t poin = 0;
};

struct Scoreboard {
    std::string arena_id;
    std::string kategori = "KELAS TANDING";
    // Unsigned, like waktu_detik, so neither can hold a negative value; the clock starts at 120
    // seconds.
    uint32_t babak = 1;
    uint32_t waktu_detik = 120;
    bool timer_berjalan = false;
    std::string nama_merah = "Pesilat Merah";
    std::string kontingen_merah = "KONTINGEN MERAH";
    // Signed, unlike the round and time fields, so a score can be negative.
    int32_t poin_merah = 0;
    uint32_t spare_merah = 0;  // carried with the record; no builtin shows it
    std::string nama_biru = "Pesilat Biru";
    std::string kontingen_biru = "KONTINGEN BIRU";
    int32_t poin_biru = 0;
    uint32_t spare_biru = 0;
};
// A new scoreboard for `arena_id`, before the caller's fields are applied.
Scoreboard broadcast_scoreboard_default(std::string arena_id);

// One recorded takedown.
struct ReplayClip {
    std::string event_id;
    std::string arena_id;
    std::string timecode;
    std::string penyerang;
    std::string terjatuh;
    std::string tipe_aksi;
    std::string mark_in_tc = "14:02:16:00";
    std::string mark_out_tc = "14:02:19:30";
    std::string svg_data;
    // A fraction in 0..1, not a percentage.
    double confidence = 0.942;
    int32_t poin_rekomendasi = 0;
    bool sah_persilat = false;
};

struct DirectorMesh {
    std::string mesh_id;
    std::vector<std::string> daftar_agen;
    std::string protokol_konsensus = "RAFT_DIRECTOR_SUBAGENT_CONSENSUS";
    std::string agen_pemimpin_aktif;
    std::string status = "AUTONOMOUS_MULTI_AGENT_AI_DIRECTOR_CREW_ONLINE";
    uint32_t total_keputusan_cut = 48;
    // Single precision, unlike ReplayClip's double confidence.
    float skor_keyakinan_pct = 98.7f;
};

// The automatic cut's state: the camera chosen at or below the threshold
// distance, the one chosen above it, and the current choice.
struct VirtualDirectorState {
    std::string wide_camera = "arena_a_wide";
    std::string close_camera = "arena_a_close";
    // Starts equal to wide_camera, so a new studio shows the wide shot.
    std::string adegan_aktif = "arena_a_wide";
    // For example, 1.8 m picks close_camera and 2.5 m picks wide_camera.
    float close_threshold_meters = 2.0f;
};
VirtualDirectorState default_virtual_director();

// Athlete sensors, pose analytics and volumetric capture.
struct BiometricReading {
    std::string atlet_id;
    std::string sudut;
    std::string timecode;
    uint16_t bpm = 178;
    uint16_t hrv_ms = 42;
    // uint8_t limits the level to 0..255.
    uint8_t stress_level = 88;
};

struct BrainwaveReading {
    std::string sudut;
    std::string label_kondisi_mental;
    float alpha_gelombang_hz = 22.4f;
    float beta_gelombang_hz = 55.2f;
    float theta_gelombang_hz = 14.1f;
    // The two indices start at zero, while the three frequencies have non-zero defaults.
    float indeks_fokus_mental_pct = 0;
    float indeks_stres_panik_pct = 0;
};

struct StrikeTelemetry {
    std::string strike_id;
    std::string pesilat;
    std::string teknik;
    std::string timecode;
    float kecepatan_kmh = 64.8f;
    uint32_t waktu_reaksi_ms = 140;
    float daya_benturan_g = 18.5f;
};

struct BoundaryEvaluation {
    std::string sensor_kaki;
    std::string timecode;
    // Empty in a new evaluation, alongside keluar_gelanggang = false and a zero difference.
    std::optional<std::string> sudut_pelanggar;
    float selisih_garis_cm = 0;
    bool keluar_gelanggang = false;
};

struct GhostHeatmap {
    std::string atlet_id;
    std::string sudut;
    std::string taktik_dominan;
    uint32_t titik_jejak_ghost = 64;
    float kontrol_lingkaran_tengah_pct = 68.5f;
    float zona_luar_pct = 0;
    float kecepatan_gerak_mps = 4.8f;
};

struct VolumetricFrame {
    std::string timecode;
    std::string format = "3DGS_GAUSSIAN_SPLATTING_6DOF";
    std::vector<std::string> kamera_sumber;
    std::string orbit_kamera_3d;
    // 64-bit, so the frame counter does not wrap in any realistic run.
    uint64_t frame_id = 10401;
    uint32_t point_count = 500000;
};

// Highlights and their products.
struct HighlightClip {
    std::string clip_id;
    std::string judul;
    std::string source_id;
    std::string timecode_in;
    std::string timecode_out;
    double durasi_detik = 6.5;
    // uint8_t, range 0..255; a new clip starts at 5.
    uint8_t bintang_rating = 5;
};

struct HighlightPlaylist {
    std::string playlist_id;
    std::string judul;
    // Holds copies of the clips, so later changes to a stored clip do not reach a playlist built
    // before them.
    std::vector<HighlightClip> clips;
    // Starts at 0 for an empty playlist.
    double total_durasi_detik = 0;
};

struct HighlightReel {
    std::string reel_id;
    std::string judul;
    std::string edl_cmx3600;
    std::string fcpxml_xml;
    std::string m3u8_playlist;
    // 64-bit count, starting at 0 like the duration.
    uint64_t total_klip = 0;
    double durasi_total_detik = 0;
};
struct SocialReelJob {
    std::string job_id;
    std::string judul;
    std::vector<std::string> platforms;
    // Whole seconds, unsigned; a new job starts at 45.
    uint32_t durasi_detik = 45;
    bool bumper_sponsor = true;
    std::string status = "ENCODED_AND_PUBLISHED_TO_TIKTOK_SHORTS";
    std::string publikasi_url;
};

struct ClimaxRecap {
    std::string timecode;
    float sound_level_dba = 88.5f;
    std::string tipe_climax;
    std::string pemenang;
    std::string press_release_markdown;
};

struct SlowMotionRender {
    std::string clip_id;
    uint32_t fps_sumber = 60;
    uint32_t fps_sintesis = 960;
    // The defaults agree: 960 / 60 = 16. Changing either fps default without this factor leaves
    // the three values inconsistent.
    uint8_t faktor_interpolasi = 16;
    float durasi_slowmo_detik = 0;
    std::string status = "NEURAL_OPTICAL_FLOW_INTERPOLATED_960FPS";
};

struct RecapPackage {
    std::string paket_id;
    // Single precision seconds; a new package starts at 47 with 6 segments.
    float durasi_total_detik = 47;
    uint8_t jumlah_segmen = 6;
    std::vector<std::string> daftar_segmen;
    uint16_t bpm_musik = 128;
    std::vector<std::string> rasio_aspek_target;
    std::string url_unduh;
    std::string status = "MATCH_SYMPHONY_PACKAGE_MULTI_FORMAT_PUBLISHED";
};

// Advertising.
struct AdBreak {
    std::string ad_id;
    std::string judul;
    std::string tipe_break;
    std::string status = "SSAI_AD_STITCHED_INTO_MANIFEST";
    double durasi_detik = 15;
    // A new break starts with splice id 5000 and is marked stitched.
    uint32_t scte35_splice_id = 5000;
    bool stitched = true;
};

struct Scte35Cue {
    std::string tipe_cue;
    // Seconds in double precision, unlike the whole-second durations of LBarAd and SocialReelJob.
    double durasi_detik = 30;
    uint64_t pts_time = 900000;
    uint32_t event_id = 1001;
    bool aktif = true;
};

struct LBarAd {
    std::string ad_id;
    std::string sponsor = "Sponsor Resmi Kejuaraan";
    std::string banner_kanan_url;
    std::string banner_bawah_teks = "Dapatkan Promo Khusus Penonton Siaran Langsung!";
    std::string qr_target_url;
    uint32_t durasi_detik = 30;
    // A fraction, 0.75 by default.
    float squeeze_ratio = 0.75f;
    bool aktif = true;
};
struct ArMatPlacement {
    std::string placement_id;
    std::string arena_id;
    std::string sponsor_id = "Sponsor Matras";
    std::string logo_url;
    uint64_t penghitung = 0;  // no builtin changes or shows it
    float skala_meter = 2.5f;
    float opacity = 0.88f;
    // Active from creation.
    bool aktif = true;
};

struct SponsorMoment {
    std::string tipe_momen;
    std::string sponsor;
    std::string tagline;
    bool aktif = true;
};

// Fixed figures: nothing is measured, whatever the verification word says.
struct AdAuditReport {
    std::string report_id;
    std::string sponsor;
    std::string verifikasi = "SHA256_POP_VERIFIED_IAB_COMPLIANT";
    // Like the other figures here, fixed at creation.
    uint64_t total_tayang = 842500;
    double estimasi_pendapatan_cpm_idr = 42125000;
    uint32_t durasi_on_air_detik = 480;
    uint32_t scan_qr_total = 3120;
};

// Audience, content protection and commentary.
struct Poll {
    std::string id;
    std::string question;
    std::string option_a;
    std::string option_b;
    // All three counters start at 0. total_votes is stored rather than computed from votes_a and
    // votes_b.
    uint32_t votes_a = 0;
    uint32_t votes_b = 0;
    uint32_t total_votes = 0;
    bool active = true;
};

struct ViewerComment {
    std::string sender;
    std::string platform;
    std::string text;
    // A new comment starts on air.
    bool on_air = true;
};

struct HeadToHeadGraphic {
    std::string id = "h2h_final_match";
    std::string red_name;
    std::string red_contingent = "JATIM";
    std::string blue_name;
    std::string blue_contingent = "JABAR";
    // Percentages stored as floats; the secondary stats use a separate scale.
    float red_win_rate = 92.5f;
    float red_secondary_stat = 4.8f;
    float blue_win_rate = 89.0f;
    float blue_secondary_stat = 4.2f;
    bool on_air = true;
};

struct ViewerTip {
    std::string id;
    std::string sender;
    std::string corner;
    std::string message;
    std::string tx_hash;
    std::string banner_status = "ON_AIR_TIP_BANNER_ANIMATED_LIVE";
    // Amount in rupiah as a double, starting at 0.
    double amount_idr = 0;
};
struct ForensicWatermark {
    std::string subscriber_id;
    std::string ip_address;
    std::string embedded_hash;
    // Starts false; the embedded hash and IP are kept as plain text.
    bool revoked = false;
};

struct StudioTenant {
    std::string tenant_id;
    std::string subdomain;
    std::string access_role;
    // GPU quota is float hours and egress is double gigabytes; a new tenant starts with 3 arenas.
    float gpu_quota_hours = 120;
    double egress_quota_gb = 2500;
    uint32_t active_arena_count = 3;
};
struct VoiceCloneTrack {
    std::string track_id;
    std::string language;
    std::string translation;
    // The voice-clone handler never sets these, so every reply reports 320 ms and on air.
    uint16_t latency_ms = 320;
    bool on_air = true;
};

struct DialectCommentary {
    std::string dialect_code;
    std::string source_text;
    std::string synthesized_text;
    std::string voice_profile;
    // The dialect handler leaves these unset, so its replies report 165 ms and on air.
    uint16_t latency_ms = 165;
    bool on_air = true;
};

struct DubbingTrack {
    std::string source_language;
    std::string target_language;
    std::string emotion;
    std::string voice_id;
    std::string dubbed_text;
    // The dubbing handler reports this status, latency and offset as they are, since it sets none
    // of them.
    std::string status = "REALTIME_SPEECH_TO_SPEECH_DUBBING_SYNCHRONIZED";
    uint16_t latency_ms = 180;
    // Signed, so a lip-sync offset can be negative; new tracks start at 12 ms.
    int16_t lip_sync_offset_ms = 12;
};

}  // namespace tarvo
