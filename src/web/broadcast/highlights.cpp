// Highlight clips, their auto-detection from the recorded takedowns, named
// playlists and the exported reel.  Nothing is written anywhere: the reel's
// texts live in the result and the stored record.
#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/content_builtins.hpp"
#include "web/broadcast/content_common.hpp"
#include "web/broadcast/reel_writers.hpp"

namespace tarvo {

namespace {

// Clips are keyed by clip_id, so storing a clip whose id already exists overwrites that entry.
void store_clip(BroadcastStudio& studio, const HighlightClip& clip) {
    studio.highlight_clips.with([&](StudioTable<HighlightClip>& clips) { clips.insert_or_assign(clip.clip_id, clip); });
}

// Builds the id from the 1-based position, zero-padded to two digits, and the attacker in lower
// case: n 3 with attacker "Merah" gives "hl_ai_03_merah". Confidence is scaled to a percentage
// with one decimal, so 0.874 shows as "87.4%". The source and the 6.5 s duration are fixed
// whatever the timecodes span. A recommendation of 3 points or more rates 5 stars, anything lower
// rates 4.
HighlightClip clip_from_takedown(const ReplayClip& r, size_t n) {
    HighlightClip clip;
    clip.clip_id = fmt::format("hl_ai_{:02}_{}", n, utf8_to_lower(r.penyerang));
    clip.judul = fmt::format("{} {} - Skor {} (AI Confidence: {:.1f}%)", r.tipe_aksi, r.penyerang, r.poin_rekomendasi,
                             r.confidence * 100);
    clip.source_id = "cam_b_close";
    clip.timecode_in = r.mark_in_tc;
    clip.timecode_out = r.mark_out_tc;
    clip.durasi_detik = 6.5;
    clip.bintang_rating = r.poin_rekomendasi >= 3 ? 5 : 4;
    return clip;
}

// Fields are in declaration order: id, title, source, in, out, duration, rating. The three
// durations add up to 20.0 s.
std::vector<HighlightClip> sample_clips() {
    return {
        {"hl_01_bantingan_merah", "Bantingan Telak 3 Poin Sah - Pesilat Sudut Merah", "cam_b_close", "14:03:12:10",
         "14:03:18:40", 6.5, 5},
        {"hl_02_tendangan_serang", "Tendangan Poin Beruntun - Gelanggang B", "cam_a_wide", "14:05:40:00",
         "14:05:45:30", 5.5, 4},
        {"hl_03_jatuhan_tko", "Jatuhan Mutlak Babak Penentuan - Sudut Biru", "cam_b_close", "14:08:22:15",
         "14:08:30:15", 8.0, 5},
    };
}

// One clip per recorded takedown, or the three samples while there is none;
// each is stored as it is made.
std::vector<HighlightClip> highlight_auto_deteksi(BroadcastStudio& studio) {
    // The clip table's lock is taken inside the replay lock, once for each stored clip. Every call
    // stores its clips again. Ids come from record positions, so the same takedown can get a
    // different id once the record list changes.
    return studio.replay_clips.with([&](const std::vector<ReplayClip>& records) {
        std::vector<HighlightClip> clips;
        // With no records the samples are used and the loop below adds nothing. With records
        // present, no samples are included.
        if (records.empty()) clips = sample_clips();
        for (size_t i = 0; i < records.size(); ++i) clips.push_back(clip_from_takedown(records[i], i + 1));
        for (const HighlightClip& clip : clips) store_clip(studio, clip);
        return clips;
    });
}

}  // namespace

// Duration and rating are fixed at 6.5 and 5 whatever timecodes are given. The default id "clip_1"
// overwrites any clip already stored under it.
EvalResult web_studio_highlight_klip_buat(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const HighlightClip clip{a.text(2, "clip_1"), a.text(3, "Highlight Aksi"), a.text(4, "cam_1"),
                             a.text(5, "10:00:00:00"), a.text(6, "10:00:06:15"), 6.5, 5};
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        store_clip(studio, clip);
        return kamus({
            {"clip_id", Value::text(clip.clip_id)},
            {"judul", Value::text(clip.judul)},
            {"source_id", Value::text(clip.source_id)},
            {"timecode_in", Value::text(clip.timecode_in)},
            {"timecode_out", Value::text(clip.timecode_out)},
            {"durasi_detik", Value::number(clip.durasi_detik)},
            {"bintang_rating", Value::number(clip.bintang_rating)},
            {"standar", Value::text("EVS LSM-VIA Replay Bin")},
        });
    });
}

EvalResult web_studio_highlight_auto_deteksi(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // The map keys here (id_klip, id_sumber, timecode_masuk…) differ from those returned when
        // a clip is created by hand.
        std::vector<Value> items;
        for (const HighlightClip& c : highlight_auto_deteksi(studio))
            items.push_back(kamus({
                {"id_klip", Value::text(c.clip_id)},
                {"judul", Value::text(c.judul)},
                {"id_sumber", Value::text(c.source_id)},
                {"timecode_masuk", Value::text(c.timecode_in)},
                {"timecode_keluar", Value::text(c.timecode_out)},
                {"durasi_detik", Value::number(c.durasi_detik)},
                {"bintang_rating", Value::number(c.bintang_rating)},
            }));
        return Value::list(std::move(items));
    });
}

EvalResult web_studio_highlight_playlist_rangkum(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    HighlightPlaylist playlist{a.text(2, "reel_1"), a.text(3, "Highlight Reel"), {}, 0};
    std::vector<std::string> ids;
    // Argument 4 is args[3], since positions count from 1. A value that is not a text list leaves
    // ids empty, and the playlist is then stored with no clips.
    if (a.present(4)) ids = text_list_of(args[3]).value_or(std::vector<std::string>());
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.highlight_clips.with([&](const StudioTable<HighlightClip>& clips) {
            // Ids with no stored clip are skipped without notice. A repeated id is added and timed
            // again: [hl_01_bantingan_merah, hl_01_bantingan_merah] gives 2 clips and 13.0 s. The
            // playlist keeps copies, so later edits to a clip do not reach it.
            for (const std::string& id : ids)
                if (auto it = clips.find(id); it != clips.end()) {
                    playlist.clips.push_back(it->second);
                    playlist.total_durasi_detik += it->second.durasi_detik;
                }
            // The playlist lock is taken while the clip lock is still held. A playlist with the
            // same id is replaced.
            studio.highlight_playlists.with([&](StudioTable<HighlightPlaylist>& lists) {
                lists.insert_or_assign(playlist.playlist_id, playlist);
            });
        });
        return kamus({
            {"playlist_id", Value::text(playlist.playlist_id)},
            {"judul", Value::text(playlist.judul)},
            {"jumlah_klip", Value::number(static_cast<double>(playlist.clips.size()))},
            {"total_durasi_detik", Value::number(playlist.total_durasi_detik)},
            {"status", Value::text("SIAP_DITAYANGKAN_EVS_REEL")},
        });
    });
}

// Argument 4 is accepted and never read; the transition is argument 5.
EvalResult web_studio_highlight_reel_ekspor(CallContext& cx, std::span<const Value> args) {
    // reel starts from HighlightReel's own initial values, and the duration below is added onto
    // them.
    const StudioArgs a(args);
    HighlightReel reel;
    reel.reel_id = a.text(2, "reel_silat_highlights_01");
    reel.judul = a.text(3, "Highlights Babak Final Pencak Silat");
    const std::string transition = a.text(5, "STINGER_WIPE_3D");
    const std::string music = a.text(6, "epic_tournament_theme.wav");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // Re-runs the detection, which stores its clips again. With no takedowns recorded, the
        // reel holds the three samples: 3 clips and 20.0 s.
        const std::vector<HighlightClip> clips = highlight_auto_deteksi(studio);
        reel.total_klip = clips.size();
        for (const HighlightClip& c : clips) reel.durasi_total_detik += c.durasi_detik;
        // Title, transition and music go to the EDL and XMEML writers. The HLS writer receives
        // only the clips.
        const ReelTexts texts{reel.judul, transition, music};
        reel.edl_cmx3600 = write_reel_edl(clips, texts);
        reel.fcpxml_xml = write_reel_xmeml(clips, texts);
        reel.m3u8_playlist = write_reel_hls(clips);
        studio.highlight_reels.with([&](StudioTable<HighlightReel>& reels) { reels.insert_or_assign(reel.reel_id, reel); });
        return kamus({
            {"id_reel", Value::text(reel.reel_id)},
            {"judul", Value::text(reel.judul)},
            {"total_klip", Value::number(static_cast<double>(reel.total_klip))},
            {"durasi_total_detik", Value::number(reel.durasi_total_detik)},
            {"edl_cmx3600", Value::text(reel.edl_cmx3600)},
            {"fcpxml_xml", Value::text(reel.fcpxml_xml)},
            {"m3u8_playlist", Value::text(reel.m3u8_playlist)},
        });
    });
}

}  // namespace tarvo
