// Sources, preview and program: registering inputs with their audio
// channels, cueing a scene on preview and taking preview to program.  The
// buses are texts of the studio; the transition is recorded, not played.
#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

namespace {

// The type is lower-cased with full Unicode before matching, so "RTMP" and "Whip" both give
// Remote; any other text, the empty one included, gives Camera.
SourceKind source_kind_named(std::string_view tipe) {
    const std::string t = utf8_to_lower(tipe);
    if (t == "rtmp" || t == "whip" || t == "remote") return SourceKind::Remote;
    if (t == "layar" || t == "screenshare") return SourceKind::Screen;
    if (t == "media" || t == "video") return SourceKind::Media;
    return SourceKind::Camera;
}

// Expects a name that is already upper-cased. "SLIDE" maps to SlideLeft, and every unknown name,
// "CROSS_FADE" included, falls back to CrossFade.
TransitionKind transition_kind_named(std::string_view upper_name) {
    if (upper_name == "CUT") return TransitionKind::Cut;
    if (upper_name == "SLIDE") return TransitionKind::SlideLeft;
    if (upper_name == "STINGER") return TransitionKind::Stinger;
    return TransitionKind::CrossFade;
}

// Re-adding a source replaces it and gives it a fresh channel.
void tambah_sumber(BroadcastStudio& studio, BroadcastSource source) {
    // Locks sources and then audio_channels inside it, which is the order this family keeps. A
    // source id "cam1" gives channel "ch_cam1", so re-adding a source overwrites its channel with
    // a freshly built one.
    studio.sources.with([&](StudioTable<BroadcastSource>& sources) {
        // The id is copied before `source` is moved into the table, because the channel below
        // still needs it.
        const std::string id = source.source_id;
        sources.insert_or_assign(id, std::move(source));
        AudioChannel channel;
        channel.channel_id = "ch_" + id;
        channel.source_id = id;
        studio.audio_channels.with([&](AudioMixer& mixer) {
            mixer.channels.insert_or_assign(channel.channel_id, channel);
        });
    });
}

// Cues an existing scene on preview; program is not touched.
Result<Unit, std::string> pilih_preview(BroadcastStudio& studio, const std::string& scene_id) {
    // The scenes lock is held while preview is written, so the scene cannot vanish between the
    // check and the cue; a missing scene leaves preview unchanged.
    const bool found = studio.scenes.with([&](const StudioTable<BroadcastScene>& scenes) {
        if (scenes.count(scene_id) == 0) return false;
        studio.preview_scene.with([&](std::string& preview) { preview = scene_id; });
        return true;
    });
    if (!found) return Err(fmt::format("Scene ID '{}' tidak ditemukan", scene_id));
    return Unit{};
}

// Takes whatever preview holds to program, checking nothing, and gives the
// transition message.  Preview stays where it is: after a take both buses
// name the same scene until the next cue.
std::string transisi_ke_program(BroadcastStudio& studio, TransitionKind kind, uint32_t duration) {
    // Preview is copied and its lock released before program is locked, so this path never holds
    // preview and program together. Program, kind and duration are then written nested in that
    // order.
    const std::string preview = studio.preview_scene.copy();
    return studio.program_scene.with([&](std::string& program) {
        program = preview;
        studio.transition_kind.with([&](TransitionKind& k) {
            k = kind;
            studio.transition_duration_ms.with([&](uint32_t& ms) { ms = duration; });
        });
        return fmt::format("Transisi {} ({} ms) Sukses: Adegan '{}' kini ON AIR di Program",
                           transition_display_name(kind), duration, preview);
    });
}

}  // namespace

EvalResult web_studio_tambah_sumber(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, "Argumen 2 harus ID sumber", cx.span));
    const StudioArgs a(args);
    BroadcastSource source;
    // Argument 2 is read as display text whatever its kind, so a number or `nihil` also becomes an
    // id.
    source.source_id = a.text(2, "");
    source.label = "Sumber " + source.source_id;
    // The options "label" replaces the default "Sumber <id>", and "tipe" is read only when the
    // entry exists; otherwise the kind keeps its default.
    if (const ValueMap* options = a.options(3)) {
        if (auto tipe = option_text(*options, "tipe")) source.kind = source_kind_named(*tipe);
        if (auto label = option_text(*options, "label")) source.label = std::move(*label);
    }
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // The result is built before `tambah_sumber` moves `source` away, since its fields are
        // read here.
        Value result = kamus({
            {"studio_id", Value::text(studio.studio_id)},
            {"source_id", Value::text(source.source_id)},
            {"label", Value::text(source.label)},
            {"status", Value::text("sumber_terpasang")},
        });
        tambah_sumber(studio, std::move(source));
        return result;
    });
}

EvalResult web_studio_pilih_preview(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, "Argumen 2 harus ID adegan", cx.span));
    const StudioArgs a(args);
    std::string scene_id = a.text(2, "");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) -> StepResult {
        // A scene that is not found ends the call with the error from `pilih_preview`, and no
        // result map is built.
        TRY(pilih_preview(studio, scene_id));
        return kamus({
            {"studio_id", Value::text(studio.studio_id)},
            {"preview_scene", Value::text(scene_id)},
            {"tally_preview", Value::text("GREEN_STANDBY")},
        });
    });
}

EvalResult web_studio_transisi_ke_program(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    // A present argument 2 is upper-cased and reported as given even when it is unknown: "wipe" is
    // reported as "WIPE" while CrossFade is recorded.
    const std::string name = a.present(2) ? utf8_to_upper(a.text(2, "")) : "CROSS_FADE";
    const TransitionKind kind = transition_kind_named(name);
    // Argument 3 can be present only when argument 2 is. A non-number gives 300, and saturation
    // turns -5 into 0 and 1.9 into 1.
    const uint32_t duration = a.present(2) ? a.integer<uint32_t>(3, 300) : 300;
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        std::string pesan = transisi_ke_program(studio, kind, duration);
        return kamus({
            {"studio_id", Value::text(studio.studio_id)},
            {"pesan", Value::text(std::move(pesan))},
            {"transisi", Value::text(name)},
            {"durasi_ms", Value::number(duration)},
            {"program_tally", Value::text("RED_LIVE_ON_AIR")},
        });
    });
}

}  // namespace tarvo
