// Synthesized commentary: dubbing into another language, the cloned
// commentator voice and regional dialects.  No audio is produced: a fixed
// sentence of each table stands for it.
#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/content_builtins.hpp"
#include "web/broadcast/content_common.hpp"
#include "web/broadcast/settings.hpp"

namespace tarvo {

namespace {

// One row of a fixed reply table: the upper-case code, and optionally the full name, that a
// request is compared with, and the sentence reported in place of synthesized audio.
struct LanguageLine {
    std::string_view code;
    std::string_view name;
    std::string_view text;
};

// The dubbing handler matches on either field, so "EN" and "ENGLISH" both pick the first sentence.
constexpr LanguageLine kDubbing[] = {
    {"EN", "ENGLISH", "Spectacular sweep and clean takedown executed! Three points awarded to Red Corner!"},
    {"AR", "ARABIC", "Isqaat raye' wa-nazif jiddan min al-zawiyah al-hamra (+3 niqat shar'iyyah)!"},
    {"ZH", "MANDARIN", "Hong fang xuan shou wan mei shuai dao dui shou, huo de san fen!"},
    {"FR", "FRENCH", "Projection spectaculaire et nette du coin rouge! Trois points accordés!"},
    {"JA", "JAPANESE", "Aka koonaa no migotona nagewaza ga kimarimashita! 3-ten kakutoku!"},
};

// The name fields are empty and the voice-clone handler compares only the code, so any language
// outside these three keeps the default English translation.
constexpr LanguageLine kVoiceClone[] = {
    {"EN", "", "Incredible clean takedown executed in round 2! Full PERSILAT points awarded!"},
    {"AR", "", "إسقاط رائع ونظيف في الجولة الثانية! نقاط كاملة!"},
    {"FR", "", "Incroyable projection propre au deuxième round! Points complets accordés!"},
};

// A dialect row: `other` is a second accepted code (empty means none), and `suffix` is appended to
// the persona at the same index to form the voice profile.
struct DialectLine {
    std::string_view code;
    std::string_view other;
    std::string_view text;
    std::string_view suffix;
};

constexpr DialectLine kDialects[] = {
    {"JAWA", "JAWA_KRAMA", "Bantingan kalawau saestu sae sanget, Sudut Abrit pikantuk poin jangkep tiga!", "_Neural_Clone"},
    {"SUNDA", "", "Bantingan telak pisan euy! Sudut Beureum kenging tilu poin mutlak ti wasit!", "_Studio_Dub_Voice"},
    {"BALI", "", "Becik pisan bantinganne punika! Sudut Bang ngamolihang tetiga poin!", "_Neural_Voice"},
    {"MINANG", "", "Gagah bana bantingannyo! Sudut Merah mandapek tigo poin dari dewan juri!", "_Kaba_Voice_Synth"},
    {"AR", "ARABIC", "Isqaat mudhhish wa-najiha bi-kulli ma'na li-z-zawiyah al-hamra (+3 niqat)!", "_Voice_Dub"},
};
// Rows and personas are paired by index, so both arrays must keep the same order; this check stops
// the build if their lengths differ.
static_assert(std::size(kDialects) == std::size(broadcast_settings::kDialectPersonas));

}  // namespace

// Argument 4's text reaches the reply only when the target matches no kDubbing row.
EvalResult web_studio_dubbing_multibahasa_sintesis(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    DubbingTrack t;
    t.source_language = a.text(2, "ID");
    const std::string target = a.text(3, "EN");
    const std::string text = a.text(4, "Sapuan spektakuler dan bantingan telak!");
    t.emotion = a.text(5, "HIGH_EXCITEMENT");
    // The target is upper-cased only for matching; the fallback text and the voice id keep the
    // caller's spelling, so "en" matches "EN" while an unmatched "xx" gives "[xx] <text>".
    t.target_language = utf8_to_upper(target);
    t.dubbed_text = fmt::format("[{}] {}", target, text);
    // There is no break, so every row is checked and a later match would overwrite an earlier one;
    // with these rows a target matches at most one.
    for (const LanguageLine& row : kDubbing)
        if (t.target_language == row.code || t.target_language == row.name) t.dubbed_text = row.text;
    // Both parts are lower-cased: target "EN" from source "ID" gives "neural_clone_en_id".
    t.voice_id = fmt::format("neural_clone_{}_{}", utf8_to_lower(target), utf8_to_lower(t.source_language));
    // Every field is settled before studio_call, so the registry lock covers only the append and
    // the reply map.
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // Each call appends a new track; this handler does not replace an earlier one.
        studio.dubbing_tracks.with([&](std::vector<DubbingTrack>& tracks) { tracks.push_back(t); });
        return kamus({
            {"bahasa_sumber", Value::text(t.source_language)},
            {"bahasa_target", Value::text(t.target_language)},
            {"emosi_tanding", Value::text(t.emotion)},
            {"id_suara_klon", Value::text(t.voice_id)},
            {"teks_audio_dubbing", Value::text(t.dubbed_text)},
            {"latensi_ms", Value::number(t.latency_ms)},
            {"offset_lip_sync_ms", Value::number(t.lip_sync_offset_ms)},
            {"status", Value::text(t.status)},
        });
    });
}

// The reply sentence always comes from kVoiceClone or the fixed default; the text argument only
// feeds the track id.
EvalResult web_studio_ai_voice_clone_komentator_proses(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string text = a.text(2, "Bantingan spektakuler di ronde kedua!");
    const std::string language = a.text(3, "EN");
    VoiceCloneTrack t;
    t.language = utf8_to_upper(language);
    // The suffix is the text's byte length, not a counter, so "Halo" in "en" gives
    // "vc_track_en_4", and any other 4-byte text in "en" gives the same id.
    t.track_id = fmt::format("vc_track_{}_{}", utf8_to_lower(language), text.size());
    // Reply for any language not listed in kVoiceClone.
    t.translation = "Sensational takedown in round 2!";
    for (const LanguageLine& row : kVoiceClone)
        if (t.language == row.code) t.translation = row.text;
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.voice_clone_tracks.with([&](std::vector<VoiceCloneTrack>& tracks) { tracks.push_back(t); });
        return kamus({
            {"track_id", Value::text(t.track_id)},
            {"bahasa", Value::text(t.language)},
            {"terjemahan", Value::text(t.translation)},
            {"latensi_ms", Value::number(t.latency_ms)},
            {"on_air", Value::boolean(t.on_air)},
            {"status", Value::text("AI_VOICE_CLONE_STREAMING")},
        });
    });
}

EvalResult web_studio_komentator_dialek_nusantara_sintesis(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    DialectCommentary c;
    c.source_text = a.text(2, "Bantingan sah sudut merah!");
    const std::string dialect = a.text(3, "JAWA_KRAMA");
    // Upper-cased for matching; the fallback text below keeps the caller's spelling.
    c.dialect_code = utf8_to_upper(dialect);
    c.synthesized_text = fmt::format("[{}] {}", dialect, c.source_text);
    c.voice_profile = "Universal_Broadcaster_Clone";
    for (size_t i = 0; i < std::size(kDialects); ++i) {
        const DialectLine& row = kDialects[i];
        // The emptiness test keeps rows with no second code from matching an empty dialect; the
        // default "JAWA_KRAMA" matches the first row through its second code.
        if (c.dialect_code == row.code || (!row.other.empty() && c.dialect_code == row.other)) {
            c.synthesized_text = row.text;
            // The persona at the same index plus this row's suffix; an unmatched dialect keeps
            // Universal_Broadcaster_Clone.
            c.voice_profile = std::string(broadcast_settings::kDialectPersonas[i]) + std::string(row.suffix);
        }
    }
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // Appended unconditionally, like the other two handlers; an unknown studio fails inside
        // studio_call before this runs.
        studio.dialect_commentaries.with([&](std::vector<DialectCommentary>& lines) { lines.push_back(c); });
        return kamus({
            {"kode_dialek", Value::text(c.dialect_code)},
            {"teks_asli", Value::text(c.source_text)},
            {"audio_sintesis_dialek", Value::text(c.synthesized_text)},
            {"profil_suara_klon", Value::text(c.voice_profile)},
            {"latensi_ms", Value::number(c.latency_ms)},
            {"on_air", Value::boolean(c.on_air)},
            {"status", Value::text("NUSANTARA_DIALECT_AI_COMMENTARY_BROADCASTING")},
        });
    });
}

}  // namespace tarvo
