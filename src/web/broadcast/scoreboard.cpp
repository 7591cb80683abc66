// The scoreboard and match clock of each arena.  The clock is a flag and a
// number of seconds: nothing counts down by itself.
#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/content_builtins.hpp"
#include "web/broadcast/content_common.hpp"

namespace tarvo {

namespace {

// For example, nama "A", kontingen "B" and poin 3 give "A (B) - 3 Poin".
std::string corner_text(std::string_view nama, std::string_view kontingen, int32_t poin) {
    return fmt::format("{} ({}) - {} Poin", nama, kontingen, poin);
}

// Runs `change` on the arena's scoreboard and gives a copy, or the failure
// for an arena that was never set up.
template <class Change>
Result<Scoreboard, std::string> change_scoreboard(BroadcastStudio& studio, const std::string& arena, Change&& change) {
    // The change runs only when the arena exists. The board is copied while the table's lock is
    // held, so the caller reads a consistent board after the lock is released.
    std::optional<Scoreboard> copy = studio.scoreboards.with([&](StudioTable<Scoreboard>& boards) {
        auto it = boards.find(arena);
        if (it == boards.end()) return std::optional<Scoreboard>();
        change(it.value());
        return std::optional<Scoreboard>(it->second);
    });
    // For an unknown arena, nothing is changed and the error names the arena.
    if (!copy) return Err(fmt::format("Papan skor untuk arena '{}' belum dibuat", arena));
    return std::move(*copy);
}

}  // namespace

// Only arena_id is set; every other field keeps the Scoreboard member defaults.
Scoreboard broadcast_scoreboard_default(std::string arena_id) {
    Scoreboard board;
    board.arena_id = std::move(arena_id);
    return board;
}

// A fresh default board is built on every call, so fields left out of the options are reset rather
// than kept from the arena's previous board. The arena id defaults to "gelanggang_a".
EvalResult web_studio_papan_skor_atur(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    Scoreboard board = broadcast_scoreboard_default(a.text(2, "gelanggang_a"));
    if (const ValueMap* o = a.options(3)) {
        if (auto v = option_text(*o, "kategori")) board.kategori = std::move(*v);
        if (auto v = option_integer<uint32_t>(*o, "babak")) board.babak = *v;
        if (auto v = option_integer<uint32_t>(*o, "waktu_detik")) board.waktu_detik = *v;
        if (auto v = option_text(*o, "nama_merah")) board.nama_merah = std::move(*v);
        if (auto v = option_text(*o, "kontingen_merah")) board.kontingen_merah = std::move(*v);
        if (auto v = option_integer<int32_t>(*o, "poin_merah")) board.poin_merah = *v;
        if (auto v = option_text(*o, "nama_biru")) board.nama_biru = std::move(*v);
        if (auto v = option_text(*o, "kontingen_biru")) board.kontingen_biru = std::move(*v);
        if (auto v = option_integer<int32_t>(*o, "poin_biru")) board.poin_biru = *v;
    }
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // The board is copied into the table rather than moved, because its fields are reported
        // below.
        studio.scoreboards.with([&](StudioTable<Scoreboard>& boards) { boards.insert_or_assign(board.arena_id, board); });
        return kamus({
            {"arena_id", Value::text(board.arena_id)},
            {"kategori", Value::text(board.kategori)},
            {"babak", Value::number(board.babak)},
            {"waktu_sisa_detik", Value::number(board.waktu_detik)},
            {"sudut_merah", Value::text(corner_text(board.nama_merah, board.kontingen_merah, board.poin_merah))},
            {"sudut_biru", Value::text(corner_text(board.nama_biru, board.kontingen_biru, board.poin_biru))},
            {"status", Value::text("papan_skor_aktif")},
        });
    });
}

EvalResult web_studio_papan_skor_tambah_poin(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string arena = a.text(2, "gelanggang_a");
    const std::string corner = a.text(3, "SUDUT_MERAH");
    // The points default to 1 and may be negative, which deducts: red at 5 with points -2 becomes
    // 3.
    const int32_t points = a.integer<int32_t>(4, 1);
    // Any corner text containing "MERAH" after upper-casing counts as red, and every other text
    // counts as blue. So "sudut_merah" is red, while "SUDUT_BIRU" or "x" is blue.
    const bool red = utf8_to_upper(corner).find("MERAH") != std::string::npos;
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) -> StepResult {
        const Scoreboard board = TRY(change_scoreboard(studio, arena, [&](Scoreboard& b) {
            int32_t& side = red ? b.poin_merah : b.poin_biru;
            // saturating_add stops at the int32_t limits instead of wrapping around.
            side = saturating_add(side, points);
        }));
        return kamus({
            {"arena_id", Value::text(board.arena_id)},
            {"sudut_diubah", Value::text(corner)},
            {"delta_poin", Value::number(points)},
            {"poin_merah", Value::number(board.poin_merah)},
            {"poin_biru", Value::number(board.poin_biru)},
            {"skor_terkini", Value::text(fmt::format("🔴 MERAH {} - 🔵 BIRU {}", board.poin_merah, board.poin_biru))},
        });
    });
}

EvalResult web_studio_papan_skor_kontrol_waktu(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string arena = a.text(2, "gelanggang_a");
    const std::string command = a.text(3, "START");
    // Commands are matched case-insensitively. An unknown word changes nothing and is still
    // reported as a success.
    const std::string word = utf8_to_upper(command);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) -> StepResult {
        const Scoreboard board = TRY(change_scoreboard(studio, arena, [&](Scoreboard& b) {
            // START leaves the seconds as they are, and STOP and PAUSE have the same effect. RESET
            // both stops the clock and sets it back to 120 seconds.
            if (word == "START") b.timer_berjalan = true;
            if (word == "STOP" || word == "PAUSE" || word == "RESET") b.timer_berjalan = false;
            if (word == "RESET") b.waktu_detik = 120;
        }));
        return kamus({
            {"arena_id", Value::text(board.arena_id)},
            {"aksi", Value::text(command)},
            {"timer_berjalan", Value::boolean(board.timer_berjalan)},
            {"waktu_sisa_detik", Value::number(board.waktu_detik)},
        });
    });
}

}  // namespace tarvo
