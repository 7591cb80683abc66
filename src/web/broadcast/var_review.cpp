// VAR review sessions: opening, scrubbing the replay, deciding and reporting.
// A session's frame position moves only when it is scrubbed; no clock is read.
#include <fmt/format.h>

#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/content_common.hpp"
#include "web/broadcast/content_builtins.hpp"

namespace tarvo {

namespace {

// The same missing-argument message is used by scrub, decide and status.
constexpr std::string_view kSessionRequired = "Argumen 2 harus ID sesi VAR";

std::string session_missing(std::string_view id) { return fmt::format("Sesi VAR '{}' tidak ditemukan", id); }

// Runs `change` on the stored session `id` and gives a copy of it afterwards.
template <class Change>
StepResult with_session(BroadcastStudio& studio, const std::string& id, Change&& change,
                        Value (*report)(const VarSession&)) {
    // `change` runs with the var_sessions lock held, and the copy is taken before the lock is
    // released. The report is then built outside the lock from that copy, so it shows the session
    // exactly as this call left it.
    std::optional<VarSession> copy = studio.var_sessions.with([&](StudioTable<VarSession>& sessions) {
        auto it = sessions.find(id);
        if (it == sessions.end()) return std::optional<VarSession>();
        change(it.value());
        return std::optional<VarSession>(it->second);
    });
    // An unknown id runs no change and gives the not-found error.
    if (!copy) return Err(session_missing(id));
    return report(*copy);
}

// The mode text is built from the speed's display text, so it follows whatever speed the last
// scrub stored.
Value scrub_report(const VarSession& s) {
    return kamus({
        {"session_id", Value::text(s.session_id)},
        {"current_frame_offset", Value::number(s.frame_offset)},
        {"playback_speed", Value::number(s.playback_speed)},
        {"mode", Value::text(fmt::format("SLOW_MOTION_{}X", number_to_display_string(s.playback_speed)))},
    });
}

Value decision_report(const VarSession& s) {
    // Only the exact status "PROTES_DITERIMA" counts as accepted; any other status, a session
    // never decided included, shows the rejected overlay.
    const bool accepted = s.status == "PROTES_DITERIMA";
    return kamus({
        {"session_id", Value::text(s.session_id)},
        {"status", Value::text(s.status)},
        {"poin_diberikan", Value::number(s.poin)},
        {"keputusan", Value::text(s.keputusan.value_or(std::string()))},
        {"overlay_bug", Value::text(accepted ? "VAR DECISION: CHALLENGE ACCEPTED" : "VAR DECISION: CHALLENGE REJECTED")},
    });
}

Value status_report(const VarSession& s) {
    Value result = kamus({
        {"session_id", Value::text(s.session_id)},
        {"arena_id", Value::text(s.arena_id)},
        {"pemohon", Value::text(s.pemohon)},
        {"alasan", Value::text(s.alasan)},
        {"status", Value::text(s.status)},
        {"frame_offset", Value::number(s.frame_offset)},
        {"playback_speed", Value::number(s.playback_speed)},
        {"poin", Value::number(s.poin)},
    });
    // "keputusan" is added only once a decision exists, after the fixed keys; an undecided session
    // has no such key.
    if (s.keputusan) result.as_map().insert_or_assign("keputusan", Value::text(*s.keputusan));
    return result;
}

}  // namespace

// A session whose id is already stored is replaced whole.
void store_var_session(BroadcastStudio& studio, VarSession session) {
    studio.var_sessions.with([&](StudioTable<VarSession>& sessions) {
        std::string key = session.session_id;
        sessions.insert_or_assign(std::move(key), std::move(session));
    });
}

EvalResult web_studio_var_sesi_buat(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    VarSession session;
    session.arena_id = a.text(2, "gelanggang_a");
    session.pemohon = a.text(3, "SUDUT_MERAH");
    session.alasan = a.text(4, "Tantangan Poin Bantingan");
    if (a.present(5))
        if (auto cameras = text_list_of(args[4]); cameras && !cameras->empty()) session.kamera_sumber = std::move(*cameras);
    if (session.kamera_sumber.empty())
        session.kamera_sumber = {fmt::format("cam_{}_wide", session.arena_id), fmt::format("cam_{}_close", session.arena_id)};
    const std::string studio_id = a.studio_id();
    return studio_call(cx, studio_id, [&](BroadcastStudio& studio) {
        // The id is made inside the studio call, from the prefix "var_<arena>_". The status, speed
        // and frame offset in the result are VarSession's own starting values.
        session.session_id = broadcast_short_id(fmt::format("var_{}_", session.arena_id));
        store_var_session(studio, session);
        return kamus({
            {"studio_id", Value::text(studio_id)},
            {"session_id", Value::text(session.session_id)},
            {"arena_id", Value::text(session.arena_id)},
            {"pemohon", Value::text(session.pemohon)},
            {"alasan", Value::text(session.alasan)},
            {"status", Value::text(session.status)},
            {"playback_speed", Value::number(session.playback_speed)},
            {"frame_offset", Value::number(session.frame_offset)},
            {"kamera_sumber", text_list(session.kamera_sumber)},
        });
    });
}

EvalResult web_studio_var_scrub_frame(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, kSessionRequired, cx.span));
    const StudioArgs a(args);
    const std::string id = a.text(2, "");
    // The delta is truncated toward zero, so 2.7 steps by 2 and -2.7 by -2; a non-number steps by
    // 0.
    const int32_t delta = a.integer<int32_t>(3, 0);
    // The speed is stored on every scrub, so a scrub without argument 4, or with a non-number
    // there, resets it to 0.5.
    const double speed = a.number(4, 0.5);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) -> StepResult {
        return with_session(
            studio, id,
            [&](VarSession& s) {
                s.frame_offset = saturating_add(s.frame_offset, delta);
                s.playback_speed = speed;
            },
            scrub_report);
    });
}

EvalResult web_studio_var_putuskan(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, kSessionRequired, cx.span));
    const StudioArgs a(args);
    const std::string id = a.text(2, "");
    // Only a `boolean` counts, so an absent or non-boolean argument 3 decides the challenge as
    // accepted.
    const bool accepted = a.flag(3, true);
    const int32_t points = a.integer<int32_t>(4, 0);
    // The default decision text follows the outcome chosen above.
    const std::string text = a.text(5, accepted ? "Protes Diterima" : "Protes Ditolak");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) -> StepResult {
        return with_session(
            studio, id,
            [&](VarSession& s) {
                s.status = accepted ? "PROTES_DITERIMA" : "PROTES_DITOLAK";
                s.poin = points;
                s.keputusan = text;
            },
            decision_report);
    });
}

EvalResult web_studio_var_status(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, kSessionRequired, cx.span));
    const StudioArgs a(args);
    const std::string id = a.text(2, "");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) -> StepResult {
        // An empty change turns `with_session` into a locked read that returns a copy.
        return with_session(studio, id, [](VarSession&) {}, status_report);
    });
}

}  // namespace tarvo
