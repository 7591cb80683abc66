// Picture processing: the chroma-key stage, the vertical (9:16) reframe of
// the programme and the LED-wall stage.  The technologies the records name are
// named only; nothing is keyed, cropped or tracked.  Every figure is stored in
// single precision without a range test.
#include <fmt/format.h>

#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/settings.hpp"

namespace tarvo {

// Builds the whole stage from arguments 2 to 9 before the studio is looked up, then stores a copy
// keyed by panggung_id. A later call with the same id replaces the earlier stage, since table
// entries are never removed. The reply echoes the stored figures together with the record's own
// defaults for shader, fps and status; the three key colour components are stored but not
// reported.
EvalResult web_studio_webgpu_chromakey_proses(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    ChromaKeyStage stage;
    stage.panggung_id = a.text(2, "stage_virtual_arena");
    // Key colour components in the order red, green, blue; the defaults give 0, 1, 0.
    stage.warna_merah = a.float32(3, 0.0f);
    stage.warna_hijau = a.float32(4, 1.0f);
    stage.warna_biru = a.float32(5, 0.0f);
    stage.ambang_kemiripan = a.float32(6, 0.42f);
    stage.kehalusan = a.float32(7, 0.08f);
    stage.supresi_spill = a.float32(8, 0.85f);
    stage.profil_lut_3d = a.text(9, "ARRI_Alexa_Rec709_Cinematic");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // The insert runs under the chroma-key section's lock, and the reply is built afterwards
        // from the local copy.
        studio.chromakey_stages.with(
            [&](StudioTable<ChromaKeyStage>& stages) { stages.insert_or_assign(stage.panggung_id, stage); });
        return kamus({
            {"panggung_id", Value::text(stage.panggung_id)},
            {"pipeline_shader", Value::text(stage.pipeline_shader)},
            {"ambang_kemiripan", widened(stage.ambang_kemiripan)},
            {"kehalusan", widened(stage.kehalusan)},
            {"supresi_spill", widened(stage.supresi_spill)},
            {"profil_lut_3d", Value::text(stage.profil_lut_3d)},
            {"render_fps", Value::number(stage.render_fps)},
            {"status", Value::text(stage.status)},
        });
    });
}

// Unlike the two stage builtins, the reframe is a single record per studio that is updated in
// place rather than kept in a keyed table.
EvalResult web_studio_vertical_reframe_konfigurasi(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    // present(2) tells an absent argument from a given one. A given argument replaces the URL
    // built from the settings host and key, even when its display text is empty.
    const std::string target =
        a.present(2) ? a.text(2, "")
                     : fmt::format("rtmp://{}/app/{}", broadcast_settings::kVerticalIngestHost,
                                   broadcast_settings::kVerticalStreamKey);
    // Stored exactly as given, with no clamp to 0..1.
    const float crop_center = a.float32(3, 0.5f);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // Sets aktif, target and crop centre under the section's lock and returns a copy of the
        // whole record. The source and target sizes keep their stored values.
        const VerticalReframe reframe = studio.vertical_reframe.with([&](VerticalReframe& r) {
            r.aktif = true;
            r.rtmp_target = target;
            r.posisi_crop_center_x = crop_center;
            return r;
        });
        // resolusi_vertikal and status are fixed texts and are not read from the record's target
        // size.
        return kamus({
            {"vertical_active", Value::boolean(reframe.aktif)},
            {"resolusi_vertikal", Value::text("1080x1920 (9:16 Portrait)")},
            {"rtmp_target", Value::text(reframe.rtmp_target)},
            {"posisi_crop_center_x", widened(reframe.posisi_crop_center_x)},
            {"status", Value::text("DUAL_ASPECT_STREAMING_TIKTOK_REELS_ON_AIR")},
        });
    });
}

// Same pattern as the chroma-key builtin, but in icvfx_stages, a separate table. The same
// panggung_id can therefore exist as both a chroma-key stage and an LED-wall stage.
EvalResult web_studio_icvfx_led_wall_sinkronisasi(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    LedWallStage stage;
    stage.panggung_id = a.text(2, "stage_pundit_01");
    stage.lingkungan_nerf = a.text(3, "Candi_Prambanan_NeRF_Sunset");
    // Values are narrowed to float when stored and widened when reported, so the default 1.2 comes
    // back as 1.2000000476837158.
    stage.fov_lensa_derajat = a.float32(4, 35.0f);
    stage.parallax_x = a.float32(5, 1.2f);
    stage.parallax_y = a.float32(6, -0.4f);
    stage.parallax_z = a.float32(7, 2.8f);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.icvfx_stages.with(
            [&](StudioTable<LedWallStage>& stages) { stages.insert_or_assign(stage.panggung_id, stage); });
        // protokol_tracking, latensi_render_ms and genlock_sync come from the record's defaults;
        // status is a fixed text.
        return kamus({
            {"panggung_id", Value::text(stage.panggung_id)},
            {"protokol_tracking", Value::text(stage.protokol_tracking)},
            {"fov_lensa_derajat", widened(stage.fov_lensa_derajat)},
            {"parallax_offset_x", widened(stage.parallax_x)},
            {"parallax_offset_y", widened(stage.parallax_y)},
            {"parallax_offset_z", widened(stage.parallax_z)},
            {"lingkungan_nerf", Value::text(stage.lingkungan_nerf)},
            {"latensi_render_ms", widened(stage.latensi_render_ms)},
            {"genlock_sync", Value::text(stage.genlock_sync)},
            {"status", Value::text("ICVFX_VIRTUAL_LED_WALL_GENLOCK_ACTIVE")},
        });
    });
}

}  // namespace tarvo
