// AI takedown detection: each reported takedown becomes a replay clip with
// its marks, recommended points and skeleton overlay, and opens a pre-buffered
// VAR review of it.  The three readers hand out copies of the clips.
#include <fmt/format.h>

#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/content_builtins.hpp"
#include "web/broadcast/content_common.hpp"
#include "web/broadcast/mcr_page.hpp"

namespace tarvo {

namespace {

// Error text passed to require_arguments by the two builtins that look a clip up by event id; the
// detector and the listing do not require argument 2.
constexpr std::string_view kEventRequired = "Argumen 2 harus ID event AI takedown";

// Defaults for a detection when the option map at argument 3 is absent or lacks a key; each field
// is replaced only by an option that is present. The confidence is a fraction, scaled by 100
// wherever it is shown as a percentage.
struct TakedownReport {
    std::string penyerang = "SUDUT_MERAH";
    std::string terjatuh = "SUDUT_BIRU";
    std::string aksi = "BANTINGAN_SAH";
    double confidence = 0.942;
};

// The action goes into the overlay escaped, so any report text leaves it
// well-formed markup.
std::string skeleton_overlay(std::string_view action, double pct) {
    // The percentage is rounded to one decimal, so the default confidence 0.942 reads "94.2%". The
    // line coordinates are fixed and do not follow the report.
    return fmt::format(
        "<g id='skeleton_overlay' stroke-width='3'><line x1='120' y1='200' x2='150' y2='310' stroke='#ff3333'/>"
        "<line x1='150' y1='310' x2='180' y2='450' stroke='#ff3333'/><text x='130' y='180' fill='#00ffcc' "
        "font-size='16' font-weight='bold'>AI POSE: {} ({:.1f}%)</text></g>",
        broadcast_markup_escape(action), pct);
}

// Appends the clip to the studio's replay list, then stores a VAR session for it. The session id
// is "var_ai_" plus the clip's event id, and var_handover rebuilds the same id from the clip
// alone. The caller gets its own copy of the clip.
ReplayClip ai_deteksi_bantingan(BroadcastStudio& studio, const std::string& arena, const TakedownReport& r) {
    ReplayClip clip;
    clip.timecode = broadcast_timecode_text(studio);
    // The arena is part of the prefix, so the id reads "td_" + arena + "_" followed by what
    // broadcast_short_id adds.
    clip.event_id = broadcast_short_id(fmt::format("td_{}_", arena));
    const double pct = r.confidence * 100;
    clip.svg_data = skeleton_overlay(r.aksi, pct);
    // Validity is a case-sensitive substring test: "BANTINGAN_SAH" gives 3 recommended points,
    // while "bantingan_sah" gives 0 and not valid.
    const bool valid = r.aksi.find("SAH") != std::string::npos;
    clip.poin_rekomendasi = valid ? 3 : 0;
    clip.sah_persilat = valid;
    clip.arena_id = arena;
    clip.penyerang = r.penyerang;
    clip.terjatuh = r.terjatuh;
    clip.tipe_aksi = r.aksi;
    clip.confidence = r.confidence;
    // The clip goes into the list before its VAR session is stored, so a reader can find the clip
    // before the session exists.
    studio.replay_clips.with([&](std::vector<ReplayClip>& clips) { clips.push_back(clip); });

    VarSession session;
    session.session_id = "var_ai_" + clip.event_id;
    session.arena_id = arena;
    session.pemohon = fmt::format("AI_AUTO_DETECTOR ({})", r.penyerang);
    session.alasan = fmt::format("AI Detected {}: {} -> +3 Poin ({:.1f}%)", r.aksi, r.penyerang, pct);
    session.stamp = 1728200500;
    session.kamera_sumber = {"cam_a_wide", "cam_a_close"};
    session.frame_offset = -12;
    session.playback_speed = 0.25;
    session.status = "AI_PREBUFFERED_READY_FOR_REVIEW";
    session.keputusan = fmt::format("AI Confidence {:.1f}% - Rekomendasi Poin Sah", pct);
    // The session's points mirror the clip's recommendation, 3 or 0.
    session.poin = clip.poin_rekomendasi;
    store_var_session(studio, std::move(session));
    return clip;
}

// Searches the replay list under its lock and copies the first clip with a matching id. Because of
// the copy, `report` builds its Value after the lock is released. If ids repeat, the earliest clip
// wins.
StepResult find_clip(BroadcastStudio& studio, const std::string& event_id, Value (*report)(const ReplayClip&)) {
    std::optional<ReplayClip> copy = studio.replay_clips.with([&](const std::vector<ReplayClip>& clips) {
        for (const ReplayClip& c : clips)
            if (c.event_id == event_id) return std::optional<ReplayClip>(c);
        return std::optional<ReplayClip>();
    });
    // An unknown id is reported as an error naming it; nothing in the studio changes.
    if (!copy) return Err(fmt::format("Event AI '{}' tidak ditemukan", event_id));
    return report(*copy);
}

// The keys a clip shows in the listing; the detector's result adds its own.
Value takedown_entry(const ReplayClip& c) {
    // Unlike the overlay text, confidence_pct is the raw fraction times 100 with no rounding.
    return kamus({
            {"event_id", Value::text(c.event_id)},
            {"arena_id", Value::text(c.arena_id)},
            {"timecode", Value::text(c.timecode)},
            {"penyerang", Value::text(c.penyerang)},
            {"terjatuh", Value::text(c.terjatuh)},
            {"tipe_aksi", Value::text(c.tipe_aksi)},
            {"confidence_pct", Value::number(c.confidence * 100)},
            {"poin_rekomendasi", Value::number(c.poin_rekomendasi)},
    });
}

// Reports a handover without reading the VAR session store: the session id is derived from the
// event id, and the status is fixed text.
Value var_handover(const ReplayClip& c) {
    return kamus({
        {"var_session_id", Value::text("var_ai_" + c.event_id)},
        {"event_id", Value::text(c.event_id)},
        {"arena_id", Value::text(c.arena_id)},
        {"rekomendasi_poin", Value::number(c.poin_rekomendasi)},
        {"status", Value::text("AI_VAR_SESSION_AKTIF_SIAP_PUTUSAN")},
    });
}

// Hands back the markup stored when the clip was detected; nothing is re-rendered here.
Value overlay_report(const ReplayClip& c) {
    return kamus({
        {"event_id", Value::text(c.event_id)},
        {"svg_data", Value::text(c.svg_data)},
        {"visualizer", Value::text("BIOMECHANICAL_SKELETON_AR_OVERLAY")},
        {"status", Value::text("OVERLAY_AR_SIAP_TAYANG")},
    });
}

}  // namespace

// Argument 2 is the arena, defaulting to "gelanggang_a"; argument 3 is an optional option map.
// Both are read before studio_call, so no studio lock is held while arguments are parsed.
EvalResult web_studio_ai_deteksi_bantingan(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string arena = a.text(2, "gelanggang_a");
    TakedownReport report;
    if (const ValueMap* o = a.options(3)) {
        if (auto v = option_text(*o, "penyerang")) report.penyerang = std::move(*v);
        if (auto v = option_text(*o, "terjatuh")) report.terjatuh = std::move(*v);
        if (auto v = option_text(*o, "aksi")) report.aksi = std::move(*v);
        // The confidence is taken as given, so 1.0 reads as 100%.
        if (auto v = option_number(*o, "confidence")) report.confidence = *v;
    }
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const ReplayClip c = ai_deteksi_bantingan(studio, arena, report);
        // Starts from the listing's keys and adds the keys only the detector reports; none of the
        // added keys occur in takedown_entry.
        Value result = takedown_entry(c);
        ValueMap& m = result.as_map();
        m.insert_or_assign("sah_persilat", Value::boolean(c.sah_persilat));
        // The mark timecodes are not set by ai_deteksi_bantingan, so they report the clip's
        // initial values.
        m.insert_or_assign("mark_in_tc", Value::text(c.mark_in_tc));
        m.insert_or_assign("mark_out_tc", Value::text(c.mark_out_tc));
        m.insert_or_assign("total_landmarks", Value::number(33));
        m.insert_or_assign("topologi_model", Value::text("MediaPipe / BlazePose 33-Landmarks"));
        m.insert_or_assign("status", Value::text("AI_TAKEDOWN_EVENT_TERCATAT"));
        return result;
    });
}

// An empty or absent argument 2 lists clips from every arena; any other text keeps only exact
// arena matches. The matches are copied under the lock and turned into Values after it is
// released.
EvalResult web_studio_ai_takedown_daftar(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string filter = a.text(2, "");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        std::vector<ReplayClip> copies = studio.replay_clips.with([&](const std::vector<ReplayClip>& clips) {
            std::vector<ReplayClip> out;
            for (const ReplayClip& c : clips)
                if (filter.empty() || c.arena_id == filter) out.push_back(c);
            return out;
        });
        std::vector<Value> items;
        items.reserve(copies.size());
        for (const ReplayClip& c : copies)
            items.push_back(takedown_entry(c));
        return Value::list(std::move(items));
    });
}

// Argument 2 must be present before anything is parsed. The call only reports on an existing clip
// and opens no new session.
EvalResult web_studio_ai_auto_var_picu(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, kEventRequired, cx.span));
    const StudioArgs a(args);
    const std::string event_id = a.text(2, "");
    return studio_call(cx, a.studio_id(),
                       [&](BroadcastStudio& studio) -> StepResult { return find_clip(studio, event_id, var_handover); });
}

// Same lookup as auto_var_picu, with overlay_report shaping the result.
EvalResult web_studio_ai_render_skeleton_overlay(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, kEventRequired, cx.span));
    const StudioArgs a(args);
    const std::string event_id = a.text(2, "");
    return studio_call(cx, a.studio_id(),
                       [&](BroadcastStudio& studio) -> StepResult { return find_clip(studio, event_id, overlay_report); });
}

}  // namespace tarvo
