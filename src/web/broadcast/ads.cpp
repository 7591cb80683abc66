// Ad insertion and the L-bar: server-side ad breaks numbered by splice id,
// SCTE-35 cues, and the one L-bar a studio can have on air.  No manifest,
// cue message or picture is produced.
#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/content_builtins.hpp"
#include "web/broadcast/content_common.hpp"
#include "web/broadcast/settings.hpp"

namespace tarvo {

// Builds the AdBreak outside the studio call from arguments 2 to 4, the second value of each call
// being its fallback, and titles it "Spot Iklan " followed by the ad id. It is numbered and stored
// only inside the callback.
EvalResult web_studio_iklan_ssai_injeksi(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    AdBreak ad;
    ad.ad_id = a.text(2, "ad_ssai_default");
    ad.durasi_detik = a.number(3, 15);
    ad.tipe_break = a.text(4, "MID_ROLL_ROUND_BREAK");
    ad.judul = "Spot Iklan " + ad.ad_id;
    // All work on the studio happens in the callback given to studio_call, and the kamus map the
    // callback returns is the reply.
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.ad_breaks.with([&](std::vector<AdBreak>& breaks) {
            // The splice id is 5000 plus the number of breaks already stored. It is taken in the
            // same with call as the push_back, so ids follow storage order: the first break gets
            // 5000 and the third gets 5002.
            ad.scte35_splice_id = 5000u + static_cast<uint32_t>(breaks.size());
            breaks.push_back(ad);
        });
        // The reply is built from the local ad, which already carries its splice id. stitched and
        // status keep AdBreak's defaults, since nothing here sets them.
        return kamus({
            {"ad_id", Value::text(ad.ad_id)},
            {"durasi_detik", Value::number(ad.durasi_detik)},
            {"tipe_break", Value::text(ad.tipe_break)},
            {"scte35_splice_id", Value::number(ad.scte35_splice_id)},
            {"stitched", Value::boolean(ad.stitched)},
            {"protokol", Value::text("SSAI_MANIFEST_MANIPULATION_ZERO_BUFFER")},
            {"status", Value::text(ad.status)},
        });
    });
}

// Unlike an ad break, a cue gets no number here: event_id and pts_time are reported as Scte35Cue's
// defaults. Every call appends one more cue.
EvalResult web_studio_scte35_iklan_injeksi(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    Scte35Cue cue;
    cue.durasi_detik = a.number(2, 30);
    cue.tipe_cue = a.text(3, "SPLICE_INSERT");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.scte35_cues.with([&](std::vector<Scte35Cue>& cues) { cues.push_back(cue); });
        return kamus({
            {"event_id", Value::number(cue.event_id)},
            {"tipe_cue", Value::text(cue.tipe_cue)},
            {"durasi_detik", Value::number(cue.durasi_detik)},
            {"pts_time", Value::number(static_cast<double>(cue.pts_time))},
            {"standar", Value::text("SCTE-35 Digital Ad Insertion (ANSI/SCTE 35)")},
            {"status", Value::text("SCTE35_CUE_DISISIPKAN_KE_TS_STREAM")},
        });
    });
}

// The two URLs start from the broadcast_settings hosts, and each field is then overridden only
// when the options map at index 2 holds that key; any other keys are ignored.
EvalResult web_studio_iklan_lbar_tampilkan(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    LBarAd lbar;
    lbar.banner_kanan_url = fmt::format("https://{}/ads/banner_right.png", broadcast_settings::kAssetHost);
    lbar.qr_target_url = fmt::format("https://{}/promo", broadcast_settings::kWebHost);
    if (const ValueMap* o = a.options(2)) {
        if (auto v = option_text(*o, "sponsor")) lbar.sponsor = std::move(*v);
        if (auto v = option_text(*o, "banner_kanan_url")) lbar.banner_kanan_url = std::move(*v);
        if (auto v = option_text(*o, "banner_bawah_teks")) lbar.banner_bawah_teks = std::move(*v);
        if (auto v = option_text(*o, "qr_target_url")) lbar.qr_target_url = std::move(*v);
        // durasi_detik is read with option_integer as a uint32_t, the other options as texts.
        if (auto v = option_integer<uint32_t>(*o, "durasi_detik")) lbar.durasi_detik = *v;
    }
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // Each call draws a fresh id, so showing an L-bar again gives it a new id.
        lbar.ad_id = broadcast_short_id("lbar_");
        // There is one slot per studio: a second L-bar replaces the first rather than queueing
        // behind it.
        studio.current_lbar.with([&](std::optional<LBarAd>& slot) { slot = lbar; });
        return kamus({
            {"ad_id", Value::text(lbar.ad_id)},
            {"sponsor", Value::text(lbar.sponsor)},
            {"banner_kanan", Value::text(lbar.banner_kanan_url)},
            {"banner_bawah", Value::text(lbar.banner_bawah_teks)},
            {"qr_url", Value::text(lbar.qr_target_url)},
            {"durasi_detik", Value::number(lbar.durasi_detik)},
            {"squeeze_ratio", widened(lbar.squeeze_ratio)},
            {"layout", Value::text("L_BAR_DOUBLE_BOX_ANIMATED_75PCT")},
            {"status", Value::text("L_BAR_ON_AIR")},
        });
    });
}

// Clears the slot and reports in ditutup whether an L-bar was on air. The status text is the same
// either way, so a second close answers with ditutup false.
EvalResult web_studio_iklan_lbar_tutup(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // with hands the lambda's result back, so closed records the slot's state before the
        // reset.
        const bool closed = studio.current_lbar.with([](std::optional<LBarAd>& slot) {
            const bool was = slot.has_value();
            slot.reset();
            return was;
        });
        return kamus({
            {"ditutup", Value::boolean(closed)},
            {"status", Value::text("L_BAR_DISMISSED_FULLSCREEN_RESTORED")},
        });
    });
}

}  // namespace tarvo

namespace tarvo {

// Placements are keyed by arena id, so each arena holds one mat, and a second call for the same
// arena replaces it.
EvalResult web_studio_iklan_ar_matras_pasang(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    ArMatPlacement mat;
    mat.arena_id = a.text(2, "gelanggang_a");
    mat.logo_url = fmt::format("https://{}/sponsor/logo.png", broadcast_settings::kAssetHost);
    if (const ValueMap* o = a.options(3)) {
        if (auto v = option_text(*o, "sponsor_id")) mat.sponsor_id = std::move(*v);
        if (auto v = option_text(*o, "logo_url")) mat.logo_url = std::move(*v);
        // skala_meter arrives as a number and is narrowed to float; widened turns it back into a
        // number for the reply.
        if (auto v = option_number(*o, "skala_meter")) mat.skala_meter = static_cast<float>(*v);
    }
    // Built after the options, so the id carries the chosen sponsor: arena "gelanggang_a" with
    // sponsor "Bank A" gives "mat_ad_gelanggang_a_bank_a".
    mat.placement_id =
        fmt::format("mat_ad_{}_{}", mat.arena_id, spaces_to_underscores(utf8_to_lower(mat.sponsor_id)));
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.ar_mat_placements.with(
            [&](StudioTable<ArMatPlacement>& placements) { placements.insert_or_assign(mat.arena_id, mat); });
        return kamus({
            {"placement_id", Value::text(mat.placement_id)},
            {"arena_id", Value::text(mat.arena_id)},
            {"sponsor", Value::text(mat.sponsor_id)},
            {"skala_meter", widened(mat.skala_meter)},
            {"opacity", widened(mat.opacity)},
            {"teknologi", Value::text("PLANAR_HOMOGRAPHY_AI_OCCLUSION_AR")},
            {"status", Value::text("VIRTUAL_MAT_BRANDING_ACTIVE")},
        });
    });
}

// Moments are keyed by the upper-cased type, so "var_review" and "VAR_REVIEW" name the same entry
// and the later call wins. The last field is set to true on every call.
EvalResult web_studio_iklan_sponsor_momen_atur(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const SponsorMoment moment{utf8_to_upper(a.text(2, "VAR_REVIEW")), a.text(3, "Telkomsel 5G"),
                               a.text(4, "Official Connectivity Partner"), true};
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.sponsor_moments.with(
            [&](StudioTable<SponsorMoment>& moments) { moments.insert_or_assign(moment.tipe_momen, moment); });
        return kamus({
            {"tipe_momen", Value::text(moment.tipe_momen)},
            {"sponsor", Value::text(moment.sponsor)},
            {"tagline", Value::text(moment.tagline)},
            {"status", Value::text("BRANDED_MOMENT_CONFIGURED")},
        });
    });
}

// Reports are keyed by sponsor, so a new report for the same sponsor replaces the old one. Only
// sponsor and report_id are set here, so every figure in the reply is AdAuditReport's default.
EvalResult web_studio_iklan_audit_laporan_buat(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    AdAuditReport report;
    report.sponsor = a.text(2, "Bank Sponsor Utama");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // The id is drawn inside the callback, and this call passes 8 where the L-bar's call
        // passes only a prefix.
        report.report_id = broadcast_short_id("pop_audit_", 8);
        studio.ad_audit_reports.with(
            [&](StudioTable<AdAuditReport>& reports) { reports.insert_or_assign(report.sponsor, report); });
        return kamus({
            {"report_id", Value::text(report.report_id)},
            {"sponsor", Value::text(report.sponsor)},
            {"total_tayang", Value::number(static_cast<double>(report.total_tayang))},
            {"durasi_on_air_detik", Value::number(report.durasi_on_air_detik)},
            {"scan_qr_total", Value::number(report.scan_qr_total)},
            {"estimasi_pendapatan_cpm_idr", Value::number(report.estimasi_pendapatan_cpm_idr)},
            {"verifikasi", Value::text(report.verifikasi)},
            {"status", Value::text("AUDIT_REPORT_GENERATED")},
        });
    });
}

}  // namespace tarvo
