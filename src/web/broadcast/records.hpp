// The records of the production side of a broadcast studio: what one studio
// keeps about its sources, scenes, audio desk, outputs, devices, contribution
// links and signalling hub.  Every record copies whole (texts and lists too),
// so a builtin reports a copy taken under its section's lock and its result
// never refers to studio state.
//
// Numbers the model keeps in single precision are `float` here; they are
// narrowed when stored and widened back exactly when reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/ordered_map.h>

namespace tarvo {

// A keyed table of a studio.  Entries are inserted or replaced by key and
// never removed; iterating keeps the order of first insertion, so the lists
// built from a table come out the same on every run.
template <class T>
using StudioTable = tsl::ordered_map<std::string, T>;

// --- sources, switching and scenes -------------------------------------------

enum class SourceKind : uint8_t { Camera, Screen, Media, Remote };

enum class TransitionKind : uint8_t { Cut, CrossFade, SlideLeft, Stinger };
std::string_view transition_display_name(TransitionKind kind);

struct BroadcastSource {
    std::string source_id;
    std::string label;
    double level = 1.0;
    uint32_t width = 1920;
    uint32_t height = 1080;
    uint32_t fps = 60;
    bool flag_1 = false;
    bool flag_2 = true;
    SourceKind kind = SourceKind::Camera;
    bool flag_3 = true;
};

enum class SceneLayout : uint8_t { Solo, PictureInPicture, SplitHorizontal, QuadGrid, Presentation };
std::string_view scene_layout_name(SceneLayout layout);

// One source placed on screen; positions and sizes in units where the whole
// output frame measures 100 on each axis.
struct SceneLayer {
    std::string sumber;
    double x = 0;
    double y = 0;
    double lebar = 0;
    double tinggi = 0;
    int32_t z = 1;
};

struct SceneOverlay {
    std::string overlay_id;
    std::string tipe = "lower_third";
    std::string judul = "Judul Siaran";
    std::string subjudul = "Narasumber";
    std::string posisi = "kiri_bawah";
    bool aktif = true;
};

struct BroadcastScene {
    std::string scene_id;
    std::string nama;
    std::vector<SceneLayer> layers;
    std::vector<SceneOverlay> overlays;
    SceneLayout layout = SceneLayout::Solo;

    BroadcastScene(std::string id, SceneLayout layout);
    // Empties the layers and fills the layout's slots with `sources` in
    // order; sources beyond the last slot get no layer.
    void set_layers(const std::vector<std::string>& sources);
};

// --- audio --------------------------------------------------------------------

struct AudioChannel {
    std::string channel_id;
    std::string source_id;
    double nilai_1 = 0.0;  // kept as created; no builtin reads it
    double volume = 1.0;
    double nilai_2 = -12.4;  // kept as created; no builtin reads it
    uint32_t delay_ms = 0;
    bool mute = false;
    bool flag = true;  // kept as created; no builtin reads it
    bool audio_follows_video = false;
};

struct AudioMixer {
    StudioTable<AudioChannel> channels;
};

struct LoudnessReading {
    double integrated_lufs = -23.1;
    double momentary_lufs = -22.8;
    double short_term_lufs = -23.0;
    double true_peak_dbtp = -1.2;
    double loudness_range_lu = 6.5;
};

struct SpatialAudioObject {
    std::string sumber_suara;
    std::string profil_hrtf;
    std::string status;
    float posisi_x = 0;
    float posisi_y = 0;
    float posisi_z = 0;
    float decay_reverb_detik = 0;
    float doppler_shift_hz = 0;
    float atenuasi_jarak_db = 0;
};

// --- house-keeping: timecode, intercom, telemetry, safety delay ---------------

struct StudioTimecode {
    uint8_t hours = 14;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;
};

struct IntercomMessage {
    std::string pengirim;
    std::string saluran;
    std::string pesan;
};

struct StreamTelemetry {
    double fps = 60.0;
    double bitrate_kbps = 6000.0;
    uint32_t penonton_edge = 0;
    bool is_live = false;
};

struct SafetyDelay {
    std::string adegan_fallback = "bumper_sponsor";
    std::string status = "SAFETY_DELAY_BUFFER_7S_ARMED";
    float buffer_durasi_detik = 7.0f;
    uint32_t total_insiden_dibuang = 0;
    bool dump_aktif = false;
};

// --- outputs and contribution links ---------------------------------------------

struct StreamConfig {
    std::string encoder;
    std::string rtmp_url;
    std::string rekam_ke_disk;
    bool edge_webtransport = true;
};
StreamConfig default_stream_config();

struct DualEgress {
    std::string primary_url;
    std::string secondary_backup_url;
    std::string jalur_aktif = "PRIMARY";
    uint32_t total_failover_mulus = 0;
};

struct VerticalReframe {
    std::string rtmp_target;
    uint32_t lebar_sumber = 1920;
    uint32_t tinggi_sumber = 1080;
    uint32_t lebar_target = 1080;
    uint32_t tinggi_target = 1920;
    float posisi_crop_center_x = 0.5f;
    bool aktif = false;
};

struct BondedModem {
    std::string nama;
    float bandwidth_mbps = 0;
    float packet_loss_pct = 0;
    int16_t signal_dbm = 0;
    bool aktif = true;
};

struct BondedCellular {
    std::string aggregator_id = "bonded_aggregator_01";
    std::vector<BondedModem> modems;
    std::string mode_bonding = "DYNAMIC_PACKET_SPRAYING_FEC_100";
    std::string status = "MULTIPATH_BONDED_STREAMING_NOMINAL";
    float total_bandwidth_mbps = 610.0f;
    float packet_loss_efektif_pct = 0.0f;
    uint16_t jitter_buffer_ms = 120;
};
BondedCellular default_bonded_cellular();

struct LeoUplink {
    std::string konstelasi_satelit;
    std::string skema_modulasi;
    std::string status = "LEO_DIRECT_TO_CELL_UPLINK_CARRIER_LOCKED";
    float azimuth_derajat = 0;
    float elevasi_derajat = 0;
    float frekuensi_ghz = 0;
    float ber_rate = 1e-9f;
    float cnr_db = 18.4f;
    float throughput_uplink_mbps = 340.0f;
};

struct SpatialVrFeed {
    std::string feed_id = "spatial_feed_ringside_8k";
    std::string perangkat_target;
    std::string resolusi_vr = "8192x4096_180_SBS";
    float bitrate_mbps = 45.0f;
    uint16_t fov_derajat = 180;
    bool live_3d_spatial = true;
};

// --- picture processing ------------------------------------------------------------

struct ChromaKeyStage {
    std::string panggung_id;
    std::string pipeline_shader = "WGSL_COMPUTE_PIPELINE_ZERO_COPY_GPU";
    float warna_merah = 0;
    float warna_hijau = 1;
    float warna_biru = 0;
    float ambang_kemiripan = 0.42f;
    float kehalusan = 0.08f;
    float supresi_spill = 0.85f;
    std::string profil_lut_3d;
    uint16_t render_fps = 120;
    std::string status = "WEBGPU_CHROMAKEY_AND_3D_LUT_PIPELINE_LOCKED";
};

struct LedWallStage {
    std::string panggung_id;
    std::string protokol_tracking = "FreeD_D1_IEEE_PTP_GENLOCK";
    std::string lingkungan_nerf;
    std::string genlock_sync = "GENLOCK_PTP_LOCKED_SUB_MICROSECOND";
    float fov_lensa_derajat = 35;
    float parallax_x = 0;
    float parallax_y = 0;
    float parallax_z = 0;
    float latensi_render_ms = 4.2f;
};

// --- devices ------------------------------------------------------------------------

struct NdiSource {
    std::string nama_sumber;
    std::string alamat_ip;
    uint16_t port = 0;
    std::string format_video;
    double framerate = 0;
    std::string ruang_warna;
    bool mendukung_ptz = false;
};

struct NdiSession {
    std::string id_sesi;
    std::string nama_sumber;
    std::string target_kamera;
    std::string status_tally = "PREVIEW";
    double bitrate_mbps = 125.0;
    double latensi_ms = 8.5;
    bool aktif = true;
};

struct SdiPort {
    std::string arah;
    std::string link;
    std::string format;
    std::string format_piksel;
    uint8_t nomor = 0;
};

struct DeckLinkCard {
    std::string nama_perangkat;
    std::string model;
    std::string pci_bus;
    std::vector<SdiPort> ports;
    std::string rujukan_genlock;
    std::string status;
    int64_t offset_fase_ns = 0;
    bool genlock_terkunci = true;
};

struct PtzCamera {
    std::string camera_id;
    std::string ip_address = "192.168.1.150";
    float pan_derajat = 0;
    float tilt_derajat = 0;
    float zoom_x = 1;
    std::optional<uint8_t> preset_aktif;
};

struct DroneWirecam {
    std::string perangkat_id;
    std::string tipe_perangkat;
    std::string target_terkunci;
    std::string status_geofence;
    float posisi_x = 0;
    float posisi_y = 0;
    float posisi_z = 0;
    float gimbal_pitch = 0;
    float gimbal_yaw = 0;
    float kecepatan_mps = 4.5f;
    uint8_t baterai_pct = 88;
};

// --- signalling hub and mesh -------------------------------------------------------

struct SignalingPeer {
    std::string peer_id;
    std::string peran;
    std::optional<std::string> kamera_ditugaskan;
    std::string alamat_ip;
    std::optional<uint8_t> baterai_pct = 95;
    std::optional<float> gyro_pitch = 0.0f;
    std::optional<float> gyro_roll = 0.0f;
    uint64_t latensi_ping_ms = 18;
    bool terhubung = true;
};

struct SignalingHub {
    std::string id_hub;
    std::string ws_endpoint = "ws://127.0.0.1:8080/broadcast/signaling";
    std::string program_aktif = "cam_a_wide";
    std::string preview_aktif = "cam_a_close";
    std::string status = "SIGNALING_HUB_READY_WEBSOCKET_LISTEN";
    StudioTable<SignalingPeer> peers;
    uint64_t total_event_tally = 0;
    uint32_t sesi_webrtc = 0;
};

struct P2pMeshTelemetry {
    std::string local_swarm_id = "swarm_indo_jabar_jatim_01";
    double cloud_bandwidth_saved_mbps = 8450.0;
    uint32_t active_peers = 1420;
    float mesh_efficiency_pct = 78.4f;
};

}  // namespace tarvo
