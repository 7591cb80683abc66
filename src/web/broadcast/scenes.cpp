// Scenes and overlays: a scene places sources in the slots of its layout's
// template; overlays are appended to an existing scene.  Nothing is drawn.
#include <array>

#include "base/unicode_case.hpp"
#include "base/uuid.hpp"
#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

namespace {

// One placement in a layout template: x, y, lebar and tinggi on a 0 to 100 scale, and z, which is
// copied unchanged into the layer; in the picture-in-picture and presentation templates the
// smaller slot carries z 2 and the main area z 1.
struct LayoutSlot {
    double x, y, lebar, tinggi;
    int32_t z;
};

// The arrays are static, so the returned span stays valid after the call. The slot count caps how
// many sources become layers: Solo 1, PictureInPicture 2, SplitHorizontal 2, QuadGrid 4,
// Presentation 2.
std::span<const LayoutSlot> layout_template(SceneLayout layout) {
    static constexpr LayoutSlot kSolo[] = {{0, 0, 100, 100, 1}};
    static constexpr LayoutSlot kPip[] = {{0, 0, 100, 100, 1}, {72, 68, 25, 28, 2}};
    static constexpr LayoutSlot kSplit[] = {{0, 0, 50, 100, 1}, {50, 0, 50, 100, 1}};
    static constexpr LayoutSlot kQuad[] = {{0, 0, 50, 50, 1}, {50, 0, 50, 50, 1}, {0, 50, 50, 50, 1}, {50, 50, 50, 50, 1}};
    static constexpr LayoutSlot kPresentation[] = {{0, 0, 75, 100, 1}, {75, 0, 25, 40, 2}};
    switch (layout) {
        case SceneLayout::Solo: return kSolo;
        case SceneLayout::PictureInPicture: return kPip;
        case SceneLayout::SplitHorizontal: return kSplit;
        case SceneLayout::QuadGrid: return kQuad;
        case SceneLayout::Presentation: return kPresentation;
    }
    // Reached only for a value outside the named enumerators, which then gets the single
    // full-frame slot.
    return kSolo;
}

// The name is upper-cased first, so "pip", "Pip" and "PIP" all pick PictureInPicture. Any name
// left unmatched, including "SOLO", an empty name or a misspelling, gives Solo with no error.
SceneLayout layout_named(std::string_view name) {
    const std::string upper = utf8_to_upper(name);
    if (upper == "PIP" || upper == "PICTURE_IN_PICTURE") return SceneLayout::PictureInPicture;
    if (upper == "SPLIT" || upper == "SPLIT_50_50") return SceneLayout::SplitHorizontal;
    if (upper == "QUAD" || upper == "QUAD_GRID") return SceneLayout::QuadGrid;
    if (upper == "PRESENTATION") return SceneLayout::Presentation;
    return SceneLayout::Solo;
}

// The keys that name one source each, in slot order, when no "sumber" list
// is given.
constexpr std::string_view kNamedSourceKeys[] = {"kiri", "kanan", "kamera_aktif", "latar_belakang", "pip_sudut"};

// A "sumber" list takes precedence over the named keys, and each of its items becomes display text
// whatever its type. A "sumber" entry that is not a list falls through to the named keys. A
// missing key is skipped, so later keys move up a slot: with only "kanan" and "pip_sudut" given,
// they fill slots 0 and 1.
std::vector<std::string> scene_sources(const ValueMap& options) {
    std::vector<std::string> sources;
    if (auto it = options.find("sumber"); it != options.end() && it->second.is_list()) {
        for (const Value& item : it->second.as_list()) sources.push_back(value_to_display_string(item));
        return sources;
    }
    for (std::string_view key : kNamedSourceKeys)
        if (auto name = option_text(options, key)) sources.push_back(std::move(*name));
    return sources;
}

}  // namespace

std::string_view scene_layout_name(SceneLayout layout) {
    switch (layout) {
        case SceneLayout::Solo: return "Solo";
        case SceneLayout::PictureInPicture: return "PictureInPicture";
        case SceneLayout::SplitHorizontal: return "SplitHorizontal";
        case SceneLayout::QuadGrid: return "QuadGrid";
        case SceneLayout::Presentation: return "Presentation";
    }
    return "Solo";
}

// scene_id copies the id and nama takes it by move. Because members are initialised in declaration
// order, this keeps scene_id whole only while scene_id is declared before nama.
BroadcastScene::BroadcastScene(std::string id, SceneLayout layout_) : scene_id(id), nama(std::move(id)), layout(layout_) {}

// Clearing first means a second call replaces the layers instead of appending to them. Source i is
// paired with slot i up to the shorter of the two lists. For example, QuadGrid with 5 sources
// gives 4 layers, and PictureInPicture with 1 source gives one full-frame layer.
void BroadcastScene::set_layers(const std::vector<std::string>& sources) {
    layers.clear();
    const std::span<const LayoutSlot> slots = layout_template(layout);
    for (size_t i = 0; i < sources.size() && i < slots.size(); ++i) {
        const LayoutSlot& s = slots[i];
        layers.push_back({sources[i], s.x, s.y, s.lebar, s.tinggi, s.z});
    }
}

// The scene id is argument 2 and the options are argument 3. Without options, the scene is Solo
// with no layers.
EvalResult web_studio_adegan_buat(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, "Argumen 2 harus ID adegan", cx.span));
    const StudioArgs a(args);
    const std::string scene_id = a.text(2, "");
    SceneLayout layout = SceneLayout::Solo;
    std::vector<std::string> sources;
    if (const ValueMap* options = a.options(3)) {
        if (auto name = option_text(*options, "layout")) layout = layout_named(*name);
        sources = scene_sources(*options);
    }
    // The count reports the sources named, not the layers the template kept.
    const double named = static_cast<double>(sources.size());
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // Storing the scene with insert_or_assign replaces any scene of the same id whole, which
        // also discards the overlays appended to that scene.
        BroadcastScene scene(scene_id, layout);
        scene.set_layers(sources);
        studio.scenes.with([&](StudioTable<BroadcastScene>& scenes) { scenes.insert_or_assign(scene_id, std::move(scene)); });
        return kamus({
            {"studio_id", Value::text(studio.studio_id)},
            {"scene_id", Value::text(scene_id)},
            {"layout", Value::text(scene_layout_name(layout))},
            {"jumlah_layer", Value::number(named)},
            {"status", Value::text("adegan_siap")},
        });
    });
}

// An overlay for a scene the studio lacks is dropped without a word; the
// result reports it all the same.
EvalResult web_studio_overlay_tambah(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, "Argumen 2 harus ID adegan", cx.span));
    const StudioArgs a(args);
    const std::string scene_id = a.text(2, "");
    SceneOverlay overlay;
    if (const ValueMap* options = a.options(3)) {
        if (auto tipe = option_text(*options, "tipe")) overlay.tipe = std::move(*tipe);
        if (auto judul = option_text(*options, "judul")) overlay.judul = std::move(*judul);
        if (auto subjudul = option_text(*options, "subjudul")) overlay.subjudul = std::move(*subjudul);
    }
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // The id is "ov_" followed by uuid_v4_hex_prefix(6). Repeated calls append further
        // overlays, and none is deduplicated.
        overlay.overlay_id = "ov_" + uuid_v4_hex_prefix(6);
        // The result is built before the overlay is moved into the scene, because the move below
        // leaves the overlay's strings unusable for reporting.
        Value result = kamus({
            {"overlay_id", Value::text(overlay.overlay_id)},
            {"tipe", Value::text(overlay.tipe)},
            {"judul", Value::text(overlay.judul)},
            {"subjudul", Value::text(overlay.subjudul)},
            {"status", Value::text("overlay_aktif")},
        });
        studio.scenes.with([&](StudioTable<BroadcastScene>& scenes) {
            if (auto it = scenes.find(scene_id); it != scenes.end()) it.value().overlays.push_back(std::move(overlay));
        });
        return result;
    });
}

}  // namespace tarvo
