// Athlete sensors, pose analytics and volumetric capture: the calling
// program supplies the measurements; these builtins stamp, classify and keep
// them.  Figures the model keeps in single precision are computed in it.
#include <cmath>

#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/content_builtins.hpp"
#include "web/broadcast/content_common.hpp"

namespace tarvo {

namespace {

// For example "SUDUT_MERAH" becomes "ath_sudut_merah". Biometrics and the heatmap both use this,
// so one corner gets the same id in both.
std::string athlete_id(std::string_view corner) { return "ath_" + utf8_to_lower(corner); }

void classify_brainwaves(BrainwaveReading& r) {
    const float sum = 0.6f * r.beta_gelombang_hz + 0.4f * r.alpha_gelombang_hz;
    // std::min passes a NaN first argument through unchanged, so a NaN sum is mapped to 100
    // explicitly. A negative sum is not raised.
    r.indeks_fokus_mental_pct = std::isnan(sum) ? 100.0f : std::min(sum, 100.0f);
    // Both bounds are strict: alpha exactly 15 leaves stress at 12.5.
    r.indeks_stres_panik_pct = (r.alpha_gelombang_hz < 15.0f && r.beta_gelombang_hz > 45.0f) ? 75.0f : 12.5f;
    // Stress is only ever 75 or 12.5. The flow state therefore needs stress 12.5 and focus of at
    // least 70, panic means stress is 75, and the last branch is stress 12.5 with focus under 70.
    if (r.indeks_fokus_mental_pct >= 70.0f && r.indeks_stres_panik_pct < 25.0f)
        r.label_kondisi_mental = "FLOW_STATE_TENANG_FOKUS";
    else if (r.indeks_stres_panik_pct >= 50.0f)
        r.label_kondisi_mental = "PANIC_UNDER_PRESSURE";
    else
        r.label_kondisi_mental = "HIGH_ALERT_WASPADAKU";
}

// The array index is the landmark id reported by the topology builtin, and landmark_group's id
// ranges depend on this order.
constexpr std::string_view kLandmarks[33] = {
    "NOSE",           "LEFT_EYE_INNER", "LEFT_EYE",        "LEFT_EYE_OUTER",   "RIGHT_EYE_INNER", "RIGHT_EYE",
    "RIGHT_EYE_OUTER", "LEFT_EAR",      "RIGHT_EAR",       "MOUTH_LEFT",       "MOUTH_RIGHT",     "LEFT_SHOULDER",
    "RIGHT_SHOULDER", "LEFT_ELBOW",     "RIGHT_ELBOW",     "LEFT_WRIST",       "RIGHT_WRIST",     "LEFT_PINKY",
    "RIGHT_PINKY",    "LEFT_INDEX",     "RIGHT_INDEX",     "LEFT_THUMB",       "RIGHT_THUMB",     "LEFT_HIP",
    "RIGHT_HIP",      "LEFT_KNEE",      "RIGHT_KNEE",      "LEFT_ANKLE",       "RIGHT_ANKLE",     "LEFT_HEEL",
    "RIGHT_HEEL",     "LEFT_FOOT_INDEX", "RIGHT_FOOT_INDEX",
};

// Ids 0–10 are head, 11–22 arms and hands, and 23–26 hips and knees. Every id above 26 falls to
// the feet group, including ids past 32.
std::string_view landmark_group(size_t id) {
    if (id <= 10) return "KEPALA_WAJAH_ORIENTASI";
    if (id <= 22) return "TANGAN_LENGAN_TANGKAPAN";
    if (id <= 26) return "TORSO_PINGGUL_LUTUT";
    return "KAKI_TUMIT_UJUNG_JARI_SAPUAN";
}

}  // namespace

// Arguments 2–5 are corner, bpm, HRV and stress. Each call appends a new reading, so the history
// only grows.
EvalResult web_studio_biometrik_atlet_rekam(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    BiometricReading r;
    r.sudut = a.text(2, "SUDUT_MERAH");
    r.atlet_id = athlete_id(r.sudut);
    r.bpm = a.integer<uint16_t>(3, 178);
    r.hrv_ms = a.integer<uint16_t>(4, 42);
    r.stress_level = a.integer<uint8_t>(5, 88);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // The timecode comes from the studio's clock, so it is taken inside studio_call rather
        // than with the arguments.
        r.timecode = broadcast_timecode_text(studio);
        studio.biometric_readings.with([&](std::vector<BiometricReading>& list) { list.push_back(r); });
        return kamus({
            {"atlet_id", Value::text(r.atlet_id)},
            {"sudut", Value::text(r.sudut)},
            {"bpm", Value::number(r.bpm)},
            {"hrv_ms", Value::number(r.hrv_ms)},
            {"stress_level", Value::number(r.stress_level)},
            {"timecode", Value::text(r.timecode)},
            {"status", Value::text("BIOMETRIK_ON_AIR_OVERLAY")},
        });
    });
}

// The reading is classified before the studio lock is taken.
EvalResult web_studio_bci_gelombang_otak_rekam(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    BrainwaveReading r;
    r.sudut = a.text(2, "SUDUT_MERAH");
    r.alpha_gelombang_hz = a.float32(3, 22.4f);
    r.beta_gelombang_hz = a.float32(4, 55.2f);
    r.theta_gelombang_hz = a.float32(5, 14.1f);
    classify_brainwaves(r);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // Readings are keyed by corner, so a new reading for a corner replaces the previous one.
        studio.brainwave_readings.with([&](StudioTable<BrainwaveReading>& readings) { readings.insert_or_assign(r.sudut, r); });
        return kamus({
            {"sudut", Value::text(r.sudut)},
            {"alpha_gelombang_hz", widened(r.alpha_gelombang_hz)},
            {"beta_gelombang_hz", widened(r.beta_gelombang_hz)},
            {"theta_gelombang_hz", widened(r.theta_gelombang_hz)},
            {"indeks_fokus_mental_pct", widened(r.indeks_fokus_mental_pct)},
            {"indeks_stres_panik_pct", widened(r.indeks_stres_panik_pct)},
            {"label_kondisi_mental", Value::text(r.label_kondisi_mental)},
            {"status", Value::text("BCI_NEURAL_TELEMETRY_ON_AIR_OVERLAY")},
        });
    });
}

// Every call gets a fresh strike id and appends to the log; repeated strikes are never merged.
EvalResult web_studio_ai_kecepatan_serangan_hitung(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    StrikeTelemetry s;
    s.pesilat = a.text(2, "SUDUT_MERAH");
    s.teknik = a.text(3, "TENDANGAN_SABIT");
    s.kecepatan_kmh = a.float32(4, 64.8f);
    s.waktu_reaksi_ms = a.integer<uint32_t>(5, 140);
    s.daya_benturan_g = a.float32(6, 18.5f);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        s.timecode = broadcast_timecode_text(studio);
        s.strike_id = broadcast_short_id("strike_");
        studio.strike_log.with([&](std::vector<StrikeTelemetry>& log) { log.push_back(s); });
        return kamus({
            {"strike_id", Value::text(s.strike_id)},
            {"pesilat", Value::text(s.pesilat)},
            {"teknik", Value::text(s.teknik)},
            {"kecepatan_kmh", widened(s.kecepatan_kmh)},
            {"waktu_reaksi_ms", Value::number(s.waktu_reaksi_ms)},
            {"daya_benturan_g", widened(s.daya_benturan_g)},
            {"timecode", Value::text(s.timecode)},
            {"status", Value::text("BIOMECHANICAL_STRIKE_TELEMETRY_LOGGED")},
        });
    });
}

// Argument 2 is the distance from the centre in metres. A fighter is out only when the distance is
// strictly over 4.0, so exactly 4.0 is inside.
EvalResult web_studio_ai_garis_batas_matras_evaluasi(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const float distance = a.float32(2, 3.8f);
    const std::string corner = a.text(3, "SUDUT_BIRU");
    BoundaryEvaluation e;
    e.keluar_gelanggang = distance > 4.0f;
    e.sensor_kaki = e.keluar_gelanggang ? "HEEL_FOOT_INDEX (Poin 29-32) MELEWATI GARIS" : "DALAM_ARENA_AMAN";
    // The offending corner is set only when out, and is otherwise reported as nihil.
    if (e.keluar_gelanggang) e.sudut_pelanggar = corner;
    // fabs keeps the margin positive on both sides of the line: the default 3.8 gives about 20 cm
    // inside.
    e.selisih_garis_cm = std::fabs((distance - 4.0f) * 100.0f);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        e.timecode = broadcast_timecode_text(studio);
        studio.boundary_evaluations.with([&](std::vector<BoundaryEvaluation>& list) { list.push_back(e); });
        return kamus({
            {"jarak_dari_pusat_m", widened(distance)},
            {"keluar_gelanggang", Value::boolean(e.keluar_gelanggang)},
            {"selisih_garis_cm", widened(e.selisih_garis_cm)},
            {"sudut_pelanggar", e.sudut_pelanggar ? Value::text(*e.sudut_pelanggar) : Value::nihil()},
            {"sensor_kaki", Value::text(e.sensor_kaki)},
            {"status", Value::text(e.keluar_gelanggang ? "PELANGGARAN_GARIS_TERDETEKSI" : "DALAM_ARENA_AMAN")},
        });
    });
}

// Needs no studio, reads no argument and takes no lock.
EvalResult web_studio_ai_mediapipe_33_topologi_ambil(CallContext&, std::span<const Value>) {
    std::vector<Value> landmarks;
    landmarks.reserve(std::size(kLandmarks));
    // Each entry pairs the array index as id with its name and landmark_group's category.
    for (size_t id = 0; id < std::size(kLandmarks); ++id)
        landmarks.push_back(kamus({
            {"id", Value::number(static_cast<double>(id))},
            {"nama", Value::text(kLandmarks[id])},
            {"kategori", Value::text(landmark_group(id))},
        }));
    // The fixed 33 equals the size of kLandmarks.
    return kamus({
        {"total_landmarks", Value::number(33)},
        {"standar", Value::text("MediaPipe / BlazePose 33-Landmark Topology")},
        {"landmarks", Value::list(std::move(landmarks))},
    });
}

// Control of 60 or more counts as aggressive. The outer zone is 100 minus control, so the default
// 68.5 gives 31.5 and an aggressive tactic. Heatmaps are keyed by corner, and a later call
// replaces the earlier one.
EvalResult web_studio_taktikal_ghost_heatmap_analisis(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    GhostHeatmap h;
    h.sudut = a.text(2, "SUDUT_MERAH");
    h.atlet_id = athlete_id(h.sudut);
    h.kontrol_lingkaran_tengah_pct = a.float32(3, 68.5f);
    h.kecepatan_gerak_mps = a.float32(4, 4.8f);
    h.taktik_dominan =
        h.kontrol_lingkaran_tengah_pct >= 60.0f ? "AGRESIF_KONTROL_LINGKARAN_TENGAH" : "DEFENSIF_COUNTER_SERANGAN";
    h.zona_luar_pct = 100.0f - h.kontrol_lingkaran_tengah_pct;
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.ghost_heatmaps.with([&](StudioTable<GhostHeatmap>& maps) { maps.insert_or_assign(h.sudut, h); });
        return kamus({
            {"atlet_id", Value::text(h.atlet_id)},
            {"sudut", Value::text(h.sudut)},
            {"titik_jejak_ghost", Value::number(h.titik_jejak_ghost)},
            {"kontrol_lingkaran_tengah_pct", widened(h.kontrol_lingkaran_tengah_pct)},
            {"zona_luar_pct", widened(h.zona_luar_pct)},
            {"kecepatan_gerak_mps", widened(h.kecepatan_gerak_mps)},
            {"taktik_dominan", Value::text(h.taktik_dominan)},
            {"status", Value::text("TACTICAL_DIGITAL_TWIN_HEATMAP_ACTIVE")},
        });
    });
}

// The timecode comes from argument 2, not from the studio clock. frame_id and format are not set
// here. Each call appends another frame.
EvalResult web_studio_spatial_3d_volumetric_proses(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    VolumetricFrame f;
    f.timecode = a.text(2, "01:24:18:12");
    f.point_count = a.integer<uint32_t>(3, 500000);
    f.kamera_sumber = {"cam_a_wide", "cam_a_close"};
    // Stored and returned as a text string; it is never parsed.
    f.orbit_kamera_3d = R"({"orbit_radius_m": 4.5, "elevation_deg": 25.0, "azimuth_range": [0, 360]})";
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.volumetric_frames.with([&](std::vector<VolumetricFrame>& frames) { frames.push_back(f); });
        return kamus({
            {"frame_id", Value::number(static_cast<double>(f.frame_id))},
            {"timecode", Value::text(f.timecode)},
            {"point_count", Value::number(f.point_count)},
            {"format", Value::text(f.format)},
            {"kamera_sumber", text_list(f.kamera_sumber)},
            {"orbit_kamera_3d", Value::text(f.orbit_kamera_3d)},
            {"status", Value::text("3DGS_VOLUMETRIC_SYNTHESIZED_6DOF")},
        });
    });
}

}  // namespace tarvo
