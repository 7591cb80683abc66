// The audience on air: two-option polls with weighted votes, the viewer
// comment on the programme, the head-to-head graphic and viewer tips with
// their corner leaderboard.  No payment service is reached: a tip's hash is
// made up from its amount.
#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/content_builtins.hpp"
#include "web/broadcast/content_common.hpp"
#include "web/broadcast/settings.hpp"

namespace tarvo {

namespace {

// The share of `part` in `total`, in per cent; division first.
double share_pct(uint32_t part, uint32_t total) {
    // A zero total gives 0 instead of dividing by zero; 3 votes out of 4 give 75.
    return total == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(total) * 100;
}

std::string h2h_corner(std::string_view name, std::string_view contingent, float win_rate) {
    // fmt prints the float in its shortest form, so a win rate of 62.5 shows as "62.5".
    return fmt::format("{} ({}) - WinRate {}%", name, contingent, win_rate);
}

// The tip hash below is built from this whole-number form of the amount.
uint64_t amount_bits(double amount) { return saturate_to<uint64_t>(amount); }

}  // namespace

// Each call opens a separate poll under a new id, stored keyed by that id.
EvalResult web_studio_interaktif_polling_buka(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    Poll poll;
    poll.question = a.text(2, "Polling VAR Penonton");
    poll.option_a = a.text(3, "Sah (+3)");
    poll.option_b = a.text(4, "Batal");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        poll.id = broadcast_short_id("poll_");
        studio.polls.with([&](StudioTable<Poll>& polls) { polls.insert_or_assign(poll.id, poll); });
        return kamus({
            {"poll_id", Value::text(poll.id)},
            {"pertanyaan", Value::text(poll.question)},
            {"pilihan_a", Value::text(poll.option_a)},
            {"pilihan_b", Value::text(poll.option_b)},
            {"aktif", Value::boolean(poll.active)},
            {"status", Value::text("POLLING_AUDIENCE_OPEN")},
        });
    });
}

// Counters stay at 4294967295 rather than wrapping to a small count.
EvalResult web_studio_interaktif_polling_vote(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string poll_id = a.text(2, "");
    // After uppercasing, "SAH", "1" and "A" vote for option A. Any other text, such as "b",
    // "batal" or "2", votes for B.
    const std::string choice = utf8_to_upper(a.text(3, "A"));
    const bool option_a = choice == "SAH" || choice == "1" || choice == "A";
    const uint32_t weight = a.integer<uint32_t>(4, 1);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) -> StepResult {
        // The counters are updated and the poll copied under one lock, so the reported counts
        // belong to this vote. The percentages are worked out after the lock is released.
        std::optional<Poll> copy = studio.polls.with([&](StudioTable<Poll>& polls) {
            auto it = polls.find(poll_id);
            if (it == polls.end()) return std::optional<Poll>();
            Poll& p = it.value();
            uint32_t& side = option_a ? p.votes_a : p.votes_b;
            side = saturating_add(side, weight);
            p.total_votes = saturating_add(p.total_votes, weight);
            return std::optional<Poll>(p);
        });
        // An unknown poll id changes nothing and is reported as an error.
        if (!copy) return Err(fmt::format("Polling '{}' tidak ditemukan", poll_id));
        return kamus({
            {"poll_id", Value::text(copy->id)},
            {"votes_a", Value::number(copy->votes_a)},
            {"votes_b", Value::number(copy->votes_b)},
            {"total_votes", Value::number(copy->total_votes)},
            {"persentase_a", Value::number(share_pct(copy->votes_a, copy->total_votes))},
            {"persentase_b", Value::number(share_pct(copy->votes_b, copy->total_votes))},
            {"status", Value::text("POLL_VOTE_REGISTERED")},
        });
    });
}

// The studio has a single on-air comment slot; each call replaces it.
EvalResult web_studio_tampilkan_komentar_penonton(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    ViewerComment comment{a.text(2, "PenontonOnline"), a.text(3, "YouTube Live"), a.text(4, "Keren pertandingannya!"),
                          true};
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        Value result = kamus({
            {"pengirim", Value::text(comment.sender)},
            {"platform", Value::text(comment.platform)},
            {"komentar", Value::text(comment.text)},
            {"overlay_status", Value::text("TAMPIL_DI_PROGRAM_ON_AIR")},
        });
        // The result is built first because the move empties `comment`.
        studio.on_air_comment.with([&](std::optional<ViewerComment>& slot) { slot = std::move(comment); });
        return result;
    });
}

// Names default from the settings. Contingents and win rates keep HeadToHeadGraphic's initial
// values unless options at argument 2 set the contingents; the win rates are never set here.
EvalResult web_studio_grafis_h2h_tampilkan(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    HeadToHeadGraphic g;
    g.red_name = broadcast_settings::kDefaultRedAthlete;
    g.blue_name = broadcast_settings::kDefaultBlueAthlete;
    if (const ValueMap* o = a.options(2)) {
        if (auto v = option_text(*o, "nama_merah")) g.red_name = std::move(*v);
        if (auto v = option_text(*o, "kontingen_merah")) g.red_contingent = std::move(*v);
        if (auto v = option_text(*o, "nama_biru")) g.blue_name = std::move(*v);
        if (auto v = option_text(*o, "kontingen_biru")) g.blue_contingent = std::move(*v);
    }
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // Assigned by copy because `g` is still read to build the result.
        studio.head_to_head_graphic.with([&](std::optional<HeadToHeadGraphic>& slot) { slot = g; });
        return kamus({
            {"overlay_id", Value::text(g.id)},
            {"sudut_merah", Value::text(h2h_corner(g.red_name, g.red_contingent, g.red_win_rate))},
            {"sudut_biru", Value::text(h2h_corner(g.blue_name, g.blue_contingent, g.blue_win_rate))},
            {"render_engine", Value::text("HTML5_3D_WEBGL_VIZRT_CLASS")},
            {"status", Value::text("GRAFIS_H2H_ON_AIR")},
        });
    });
}

EvalResult web_studio_saweria_onchain_tip_terima(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    ViewerTip tip;
    tip.sender = a.text(2, "Sultan_Silat_Nusantara");
    tip.corner = a.text(3, "SUDUT_MERAH");
    tip.amount_idr = a.number(4, 250000);
    tip.message = a.text(
        5, fmt::format("Semangat Mas {} bawa pulang emas!", broadcast_settings::kDefaultRedAthleteFirstName));
    // The hash is the amount XOR the settings mask in hex, so two tips of the same amount get the
    // same hash.
    tip.tx_hash = fmt::format("0x_tarvo_tip_{:x}_verified", amount_bits(tip.amount_idr) ^ broadcast_settings::kTipHashMask);
    const std::string corner_lower = utf8_to_lower(tip.corner);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.viewer_tips.with([&](std::vector<ViewerTip>& tips) {
            // The number is the tip count across all corners, taken under the same lock as the
            // append. The third tip overall, if it backs red, becomes "tip_sudut_merah_3".
            tip.id = fmt::format("tip_{}_{}", corner_lower, tips.size() + 1);
            tips.push_back(tip);
        });
        return kamus({
            {"donasi_id", Value::text(tip.id)},
            {"pengirim", Value::text(tip.sender)},
            {"sudut_didukung", Value::text(tip.corner)},
            {"jumlah_idr", Value::number(tip.amount_idr)},
            {"pesan", Value::text(tip.message)},
            {"tx_hash", Value::text(tip.tx_hash)},
            {"banner_on_air", Value::text(tip.banner_status)},
            {"status", Value::text("ONCHAIN_TIP_DONATION_VERIFIED")},
        });
    });
}

EvalResult web_studio_saweria_leaderboard_ambil(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        double red = 0, blue = 0;
        size_t count = 0;
        studio.viewer_tips.with([&](const std::vector<ViewerTip>& tips) {
            // Only the exact text "SUDUT_MERAH" counts for red; any other corner text adds to
            // blue.
            for (const ViewerTip& t : tips) (t.corner == "SUDUT_MERAH" ? red : blue) += t.amount_idr;
            count = tips.size();
        });
        return kamus({
            {"total_donasi_merah_idr", Value::number(red)},
            {"total_donasi_biru_idr", Value::number(blue)},
            {"total_transaksi", Value::number(static_cast<double>(count))},
            {"sudut_terpopuler", Value::text(red >= blue ? "🔴 SUDUT MERAH MEMIMPIN" : "🔵 SUDUT BIRU MEMIMPIN")},
            {"status", Value::text("TIP_LEADERBOARD_LIVE_AGGREGATED")},
        });
    });
}

}  // namespace tarvo
