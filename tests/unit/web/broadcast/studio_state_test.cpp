// The state the studio builtins keep, checked in the record itself where no
// builtin reports it back: creation defaults and replacement, stored source
// kinds, scene layers and overlays, stored settings, saturating counters, and
// the argument reader's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "../../stdlib/builtin_call.hpp"
#include "web/broadcast/builtins.hpp"
#include "web/broadcast/registry.hpp"
#include "web/broadcast/studio_args.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

namespace {

// A fresh studio of that name; gives its id.
std::string fresh_studio(const std::string& name) {
    // The builtin returns a map whose "studio_id" entry holds the id derived from the name.
    EvalResult r = call("web_studio_siaran_buat", {txt(name)});
    EXPECT_TRUE(r.is_ok());
    return std::string(r.value().as_map().find("studio_id")->second.as_text());
}

template <class F>
void inspect(const std::string& id, F&& f) {
    // A failing ASSERT inside the lambda only returns from the lambda. So f is never called with a
    // null studio, and the failure is still recorded.
    studio_registry().with_studio(id, [&](BroadcastStudio* studio) {
        ASSERT_NE(studio, nullptr) << id;
        f(*studio);
    });
}

// Looks up one key of a successful result. On an error or a missing key it records the failure and
// gives an empty Value, so the caller can carry on.
Value entry(const EvalResult& r, const char* key) {
    EXPECT_TRUE(r.is_ok()) << error_of(r);
    if (!r.is_ok()) return Value();
    auto it = r.value().as_map().find(key);
    EXPECT_NE(it, r.value().as_map().end()) << key;
    return it == r.value().as_map().end() ? Value() : it->second;
}

// A call that must succeed, for its effect on the studio.
void run(const char* name, std::vector<Value> args) {
    EvalResult r = call(name, std::move(args));
    EXPECT_TRUE(r.is_ok()) << name << ": " << error_of(r);
}

// Takes an initializer_list, so call sites can write the entries in braces, including an empty {}.
Value kamus_of(std::initializer_list<std::pair<std::string_view, Value>> entries) { return kamus(entries); }

}  // namespace

// The id is the name lower-cased with the space turned into an underscore, and the hub id is that
// id plus "_sig_hub". The timecode starts at 14:00:00:00.
TEST(BroadcastStudioRecord, NewStudioHoldsItsDefaults) {
    const std::string id = fresh_studio("Rekam Baru");
    EXPECT_EQ(id, "studio_rekam_baru");
    inspect(id, [&](BroadcastStudio& s) {
        EXPECT_EQ(s.name, "Rekam Baru");
        EXPECT_TRUE(s.sources.copy().empty());
        EXPECT_TRUE(s.scenes.copy().empty());
        EXPECT_TRUE(s.audio_channels.copy().channels.empty());
        EXPECT_EQ(s.preview_scene.copy(), "adegan_1");
        EXPECT_EQ(s.program_scene.copy(), "adegan_1");
        EXPECT_EQ(s.transition_kind.copy(), TransitionKind::CrossFade);
        EXPECT_EQ(s.transition_duration_ms.copy(), 300u);
        const StreamConfig config = s.stream_config.copy();
        EXPECT_EQ(config.encoder, "H.264 / AV1 Hardware VideoToolbox/NVENC");
        EXPECT_EQ(config.rtmp_url.rfind("rtmp://", 0), 0u);
        EXPECT_TRUE(config.rtmp_url.ends_with("/app/stream_key"));
        EXPECT_EQ(config.rekam_ke_disk, "./rekaman/master_live.mp4");
        EXPECT_TRUE(config.edge_webtransport);
        EXPECT_FALSE(s.dual_egress.copy().has_value());
        EXPECT_EQ(broadcast_timecode_text(s), "14:00:00:00");
        const BondedCellular bond = s.bonded_cellular.copy();
        ASSERT_EQ(bond.modems.size(), 4u);
        EXPECT_EQ(bond.total_bandwidth_mbps, 610.0f);
        EXPECT_EQ(bond.modems[3].nama, "Starlink Mini LEO");
        EXPECT_EQ(bond.modems[3].signal_dbm, -60);
        const SignalingHub hub = s.signaling_hub.copy();
        EXPECT_EQ(hub.id_hub, "studio_rekam_baru_sig_hub");
        EXPECT_EQ(hub.ws_endpoint, "ws://127.0.0.1:8080/broadcast/signaling");
        EXPECT_TRUE(hub.peers.empty());
        const VirtualDirectorState director = s.virtual_director.copy();
        EXPECT_EQ(director.wide_camera, "arena_a_wide");
        EXPECT_EQ(director.close_camera, "arena_a_close");
        EXPECT_EQ(director.adegan_aktif, "arena_a_wide");
        EXPECT_EQ(director.close_threshold_meters, 2.0f);
        EXPECT_TRUE(s.var_sessions.copy().empty());
        EXPECT_TRUE(s.replay_clips.copy().empty());
        EXPECT_FALSE(s.current_lbar.copy().has_value());
        EXPECT_FALSE(s.on_air_comment.copy().has_value());
        EXPECT_TRUE(s.highlight_reels.copy().empty());
    });
}

TEST(BroadcastStudioRecord, RecreatingAStudioStartsItAfresh) {
    // The state is changed first, and the program scene is checked to be "wide", so the reset
    // after recreation can be seen.
    const std::string id = fresh_studio("Ulang");
    run("web_studio_tambah_sumber", {txt(id), txt("A")});
    run("web_studio_adegan_buat", {txt(id), txt("wide"), kamus_of({{"sumber", Value::list({txt("A")})}})});
    run("web_studio_pilih_preview", {txt(id), txt("wide")});
    run("web_studio_transisi_ke_program", {txt(id), txt("cut"), num(5)});
    run("web_studio_dual_egress_konfigurasi", {txt(id)});
    run("web_studio_signaling_peer_daftarkan", {txt(id)});
    inspect(id, [](BroadcastStudio& s) { EXPECT_EQ(s.program_scene.copy(), "wide"); });
    // "ULANG" maps to the same id as "Ulang", so creating it again replaces the record. The name
    // takes the new spelling, and every checked section is back at its default.
    EXPECT_EQ(fresh_studio("ULANG"), id);
    inspect(id, [](BroadcastStudio& s) {
        EXPECT_EQ(s.name, "ULANG");
        EXPECT_TRUE(s.sources.copy().empty());
        EXPECT_TRUE(s.scenes.copy().empty());
        EXPECT_TRUE(s.audio_channels.copy().channels.empty());
        EXPECT_EQ(s.program_scene.copy(), "adegan_1");
        EXPECT_EQ(s.preview_scene.copy(), "adegan_1");
        EXPECT_EQ(s.transition_kind.copy(), TransitionKind::CrossFade);
        EXPECT_EQ(s.transition_duration_ms.copy(), 300u);
        EXPECT_FALSE(s.dual_egress.copy().has_value());
        EXPECT_TRUE(s.signaling_hub.copy().peers.empty());
    });
}

// The "tipe" option is matched without regard to case. " rtmp" with a leading space matches
// nothing, and a number is not text, so both fall back to Camera.
TEST(BroadcastSources, KindFromTheTipeOptionAndAFreshChannel) {
    const std::string id = fresh_studio("Jenis Sumber");
    struct Case {
        Value tipe;
        SourceKind kind;
    };
    const Case cases[] = {
        {txt("RTMP"), SourceKind::Remote},      {txt("whip"), SourceKind::Remote},
        {txt("Remote"), SourceKind::Remote},    {txt("Video"), SourceKind::Media},
        {txt("media"), SourceKind::Media},      {txt("ScreenShare"), SourceKind::Screen},
        {txt("LAYAR"), SourceKind::Screen},     {txt("ndi"), SourceKind::Camera},
        {txt(" rtmp"), SourceKind::Camera},     {num(3), SourceKind::Camera},
    };
    for (const Case& c : cases) {
        // Each call adds "cam1" again under the same key, so each case checks one replaced source.
        run("web_studio_tambah_sumber", {txt(id), txt("cam1"), kamus_of({{"tipe", c.tipe}})});
        inspect(id, [&](BroadcastStudio& s) {
            EXPECT_EQ(s.sources.copy().at("cam1").kind, c.kind) << value_to_display_string(c.tipe);
        });
    }
    // A source's channel is keyed "ch_" plus the source id.
    run("web_studio_audio_atur", {txt(id), txt("ch_cam1"), num(-6.5), Value::boolean(true)});
    run("web_studio_audio_delay_afv", {txt(id), txt("ch_cam1"), num(80), Value::boolean(true)});
    inspect(id, [](BroadcastStudio& s) {
        const AudioChannel ch = s.audio_channels.copy().channels.at("ch_cam1");
        EXPECT_EQ(ch.volume, -6.5);
        EXPECT_TRUE(ch.mute);
        EXPECT_EQ(ch.delay_ms, 80u);
        EXPECT_TRUE(ch.audio_follows_video);
    });
    // Options that are not a map are ignored. Adding "cam1" again replaces both the source and its
    // channel, so the volume, mute, delay and audio-follows-video set above return to their
    // defaults.
    run("web_studio_tambah_sumber", {txt(id), txt("cam1"), txt("bukan kamus")});
    inspect(id, [](BroadcastStudio& s) {
        EXPECT_EQ(s.sources.copy().size(), 1u);
        const BroadcastSource src = s.sources.copy().at("cam1");
        EXPECT_EQ(src.kind, SourceKind::Camera);
        EXPECT_EQ(src.label, "Sumber cam1");
        EXPECT_EQ(src.width, 1920u);
        const AudioMixer mixer = s.audio_channels.copy();
        ASSERT_EQ(mixer.channels.size(), 1u);
        const AudioChannel& ch = mixer.channels.at("ch_cam1");
        EXPECT_EQ(ch.source_id, "cam1");
        EXPECT_EQ(ch.volume, 1.0);
        EXPECT_FALSE(ch.mute);
        EXPECT_EQ(ch.delay_ms, 0u);
        EXPECT_FALSE(ch.audio_follows_video);
    });
}

// Every layout gets three sources, but a layout holds only as many layers as the slots it lists,
// filled in the order of the sources. "solo" keeps only A, and "quad" fills three of its slots.
TEST(BroadcastScenes, LayoutSlotsPlaceTheSourcesInOrder) {
    struct Slot {
        const char* sumber;
        double x, y, lebar, tinggi;
        int32_t z;
    };
    struct Case {
        const char* layout;
        std::vector<Slot> layers;
    };
    const Case cases[] = {
        {"solo", {{"A", 0, 0, 100, 100, 1}}},
        {"pip", {{"A", 0, 0, 100, 100, 1}, {"B", 72, 68, 25, 28, 2}}},
        {"split", {{"A", 0, 0, 50, 100, 1}, {"B", 50, 0, 50, 100, 1}}},
        {"quad", {{"A", 0, 0, 50, 50, 1}, {"B", 50, 0, 50, 50, 1}, {"C", 0, 50, 50, 50, 1}}},
        {"presentation", {{"A", 0, 0, 75, 100, 1}, {"B", 75, 0, 25, 40, 2}}},
    };
    const std::string id = fresh_studio("Tata Letak");
    for (const Case& c : cases) {
        // Each scene is named after its layout, so every layout gets its own entry.
        EvalResult r = call("web_studio_adegan_buat",
                            {txt(id), txt(c.layout),
                             kamus_of({{"layout", txt(c.layout)},
                                       {"sumber", Value::list({txt("A"), txt("B"), txt("C")})}})});
        // jumlah_layer reports 3 for every layout, even where fewer layers are stored.
        EXPECT_EQ(entry(r, "jumlah_layer").as_number(), 3);
        inspect(id, [&](BroadcastStudio& s) {
            const BroadcastScene scene = s.scenes.copy().at(c.layout);
            EXPECT_EQ(scene.nama, c.layout);
            ASSERT_EQ(scene.layers.size(), c.layers.size()) << c.layout;
            for (size_t i = 0; i < c.layers.size(); ++i) {
                const SceneLayer& got = scene.layers[i];
                const Slot& want = c.layers[i];
                EXPECT_EQ(got.sumber, want.sumber) << c.layout << " " << i;
                EXPECT_EQ(got.x, want.x) << c.layout << " " << i;
                EXPECT_EQ(got.y, want.y) << c.layout << " " << i;
                EXPECT_EQ(got.lebar, want.lebar) << c.layout << " " << i;
                EXPECT_EQ(got.tinggi, want.tinggi) << c.layout << " " << i;
                EXPECT_EQ(got.z, want.z) << c.layout << " " << i;
            }
        });
    }
}

// An overlay attaches only to an existing scene, so adding one to "hilang" creates no scene.
// Without options the title is "Judul Siaran". With options the title is taken from them, while
// the position still reads "kiri_bawah".
TEST(BroadcastScenes, OverlaysAppendToAnExistingSceneAndGoWithIt) {
    const std::string id = fresh_studio("Overlay");
    run("web_studio_adegan_buat", {txt(id), txt("wide")});
    run("web_studio_overlay_tambah", {txt(id), txt("wide")});
    run("web_studio_overlay_tambah", {txt(id), txt("wide"), kamus_of({{"judul", txt("Final")}, {"posisi", txt("atas")}})});
    run("web_studio_overlay_tambah", {txt(id), txt("hilang")});
    inspect(id, [](BroadcastStudio& s) {
        const StudioTable<BroadcastScene> scenes = s.scenes.copy();
        EXPECT_EQ(scenes.size(), 1u);
        const BroadcastScene& wide = scenes.at("wide");
        ASSERT_EQ(wide.overlays.size(), 2u);
        EXPECT_EQ(wide.overlays[0].judul, "Judul Siaran");
        EXPECT_EQ(wide.overlays[1].judul, "Final");
        EXPECT_EQ(wide.overlays[1].posisi, "kiri_bawah");
        EXPECT_TRUE(wide.overlays[1].aktif);
        EXPECT_EQ(wide.overlays[0].overlay_id.size(), 9u);
    });
    // Creating the scene again under the same name replaces it, overlays included.
    run("web_studio_adegan_buat", {txt(id), txt("wide")});
    inspect(id, [](BroadcastStudio& s) { EXPECT_TRUE(s.scenes.copy().at("wide").overlays.empty()); });
}

// The card "kartu" keeps its configuration and gains a genlock reference with a 5 ns phase offset.
// Genlock on the unknown card "baru" creates a card with the default model and bus and no ports.
// Chroma-key, HRTF and NDI entries keyed the same are replaced. Both VR calls share one fixed key,
// so the second replaces the first. The two LEO uplinks have different ids and both stay.
TEST(BroadcastDevices, StoredStateOfCardsStagesAndFeeds) {
    const std::string id = fresh_studio("Perangkat");
    run("web_studio_decklink_konfigurasi", {txt(id), txt("kartu"), txt("Model X"), txt("0000:09:00.0")});
    run("web_studio_decklink_genlock_kunci", {txt(id), txt("kartu"), txt("Black Burst")});
    run("web_studio_decklink_genlock_kunci", {txt(id), txt("baru")});
    run("web_studio_webgpu_chromakey_proses", {txt(id), txt("s1"), num(0.2), num(0.3), num(0.4), num(0.1)});
    run("web_studio_webgpu_chromakey_proses", {txt(id), txt("s1"), num(0.2), num(0.3), num(0.4), num(0.6)});
    run("web_studio_audio_spatial_hrtf_hitung", {txt(id), txt("a"), num(1)});
    run("web_studio_audio_spatial_hrtf_hitung", {txt(id), txt("a"), num(2)});
    run("web_studio_leo_satelit_uplink_konfigurasi", {txt(id), txt("L1")});
    run("web_studio_leo_satelit_uplink_konfigurasi", {txt(id), txt("L2")});
    run("web_studio_spatial_vr_ringside_aktifkan", {txt(id), txt("satu")});
    run("web_studio_spatial_vr_ringside_aktifkan", {txt(id), txt("dua")});
    run("web_studio_ndi_sambung", {txt(id), txt("X"), txt("cam")});
    run("web_studio_ndi_sambung", {txt(id), txt("Y"), txt("cam")});
    // With no arguments the stored message is the default text. With arguments, the stored channel
    // is "B".
    run("web_studio_intercom_kirim_pesan", {txt(id)});
    run("web_studio_intercom_kirim_pesan", {txt(id), txt("A"), txt("B"), txt("C")});
    run("web_studio_vertical_reframe_konfigurasi", {txt(id), txt("rtmp://x/app/k"), num(0.25)});
    inspect(id, [](BroadcastStudio& s) {
        const StudioTable<DeckLinkCard> cards = s.decklink_cards.copy();
        const DeckLinkCard& kept = cards.at("kartu");
        EXPECT_EQ(kept.model, "Model X");
        EXPECT_EQ(kept.pci_bus, "0000:09:00.0");
        EXPECT_EQ(kept.ports.size(), 4u);
        EXPECT_EQ(kept.ports[2].arah, "OUTPUT");
        EXPECT_EQ(kept.rujukan_genlock, "Black Burst");
        EXPECT_EQ(kept.offset_fase_ns, 5);
        const DeckLinkCard& made = cards.at("baru");
        EXPECT_EQ(made.model, "DeckLink 8K Pro");
        EXPECT_EQ(made.pci_bus, "0000:03:00.0");
        EXPECT_TRUE(made.ports.empty());

        const StudioTable<ChromaKeyStage> stages = s.chromakey_stages.copy();
        ASSERT_EQ(stages.size(), 1u);
        EXPECT_EQ(stages.at("s1").warna_merah, 0.2f);
        EXPECT_EQ(stages.at("s1").warna_biru, 0.4f);
        EXPECT_EQ(stages.at("s1").ambang_kemiripan, 0.6f);
        const StudioTable<SpatialAudioObject> sound = s.spatial_audio.copy();
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_EQ(sound.at("a").posisi_x, 2.0f);
        EXPECT_EQ(s.leo_uplinks.copy().size(), 2u);
        const StudioTable<SpatialVrFeed> feeds = s.vr_feeds.copy();
        ASSERT_EQ(feeds.size(), 1u);
        EXPECT_EQ(feeds.at("spatial_feed_ringside_8k").perangkat_target, "dua");
        const StudioTable<NdiSession> sessions = s.ndi_sessions.copy();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions.at("cam").nama_sumber, "Y");
        EXPECT_TRUE(s.ndi_sources.copy().empty());
        const std::vector<IntercomMessage> log = s.intercom_log.copy();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].pesan, "Siaga transisi ronde 3");
        EXPECT_EQ(log[1].saluran, "B");
        const VerticalReframe reframe = s.vertical_reframe.copy();
        EXPECT_TRUE(reframe.aktif);
        EXPECT_EQ(reframe.rtmp_target, "rtmp://x/app/k");
        EXPECT_EQ(reframe.posisi_crop_center_x, 0.25f);
        EXPECT_EQ(reframe.lebar_target, 1080u);
    });
}

// Each start call replaces the whole stream configuration, so a later call with fewer options puts
// the earlier URL back to the default.
TEST(BroadcastStreaming, StartReplacesTheWholeConfiguration) {
    const std::string id = fresh_studio("Konfigurasi");
    const std::string default_url = default_stream_config().rtmp_url;
    struct Case {
        Value options;
        std::string url;
        bool edge;
    };
    // Only a boolean sets edge_webtransport, so the text "false" leaves it true. A number for
    // rekam_ke_disk is ignored and the default path stays. A list in place of a map gives all
    // defaults.
    const Case cases[] = {
        {kamus_of({{"rtmp_url", txt("rtmp://a/app/k")}}), "rtmp://a/app/k", true},
        {kamus_of({}), default_url, true},
        {kamus_of({{"edge_webtransport", txt("false")}}), default_url, true},
        {kamus_of({{"edge_webtransport", Value::boolean(false)}, {"rekam_ke_disk", num(5)}}), default_url, false},
        {Value::list({txt("rtmp_url")}), default_url, true},
    };
    for (const Case& c : cases) {
        run("web_studio_mulai_streaming", {txt(id), c.options});
        inspect(id, [&](BroadcastStudio& s) {
            const StreamConfig config = s.stream_config.copy();
            EXPECT_EQ(config.rtmp_url, c.url) << value_to_display_string(c.options);
            EXPECT_EQ(config.edge_webtransport, c.edge) << value_to_display_string(c.options);
        });
    }
    inspect(id, [](BroadcastStudio& s) {
        EXPECT_EQ(s.stream_config.copy().rekam_ke_disk, "./rekaman/master_live.mp4");
    });
}

// Each field is printed with at least two digits and wider values in full, so hour 123 and frame
// 255 are not cut short.
TEST(BroadcastTimecode, FieldsAsStoredWithAtLeastTwoDigits) {
    const std::string id = fresh_studio("Kode Waktu");
    inspect(id, [](BroadcastStudio& s) {
        // The timecode is written directly through its section rather than through a builtin.
        s.timecode.with([](StudioTimecode& tc) { tc = {1, 2, 3, 4}; });
        EXPECT_EQ(broadcast_timecode_text(s), "01:02:03:04");
        s.timecode.with([](StudioTimecode& tc) { tc = {123, 59, 0, 255}; });
        EXPECT_EQ(broadcast_timecode_text(s), "123:59:00:255");
    });
    EXPECT_EQ(entry(call("web_studio_smpte_timecode_ambil", {txt(id)}), "timecode").as_text(), "123:59:00:255");
}

// The model's counters stop at their maximum instead of wrapping to 0.
TEST(BroadcastCounters, SaturateAtTheirMaximum) {
    const std::string id = fresh_studio("Penghitung");
    // Dual egress is configured first so that the optional holds a value before e-> writes into it
    // below.
    run("web_studio_dual_egress_konfigurasi", {txt(id)});
    inspect(id, [](BroadcastStudio& s) {
        s.safety_delay.with([](SafetyDelay& d) { d.total_insiden_dibuang = UINT32_MAX; });
        s.dual_egress.with([](std::optional<DualEgress>& e) { e->total_failover_mulus = UINT32_MAX; });
        s.signaling_hub.with([](SignalingHub& h) {
            h.sesi_webrtc = UINT32_MAX;
            h.total_event_tally = UINT64_MAX;
        });
    });
    // 4294967295 is UINT32_MAX read back as a number.
    EXPECT_EQ(entry(call("web_studio_sensor_dump_picu", {txt(id)}), "total_insiden_dibuang").as_number(), 4294967295.0);
    EXPECT_EQ(entry(call("web_studio_dual_egress_simulasi_failover", {txt(id)}), "total_failover_mulus").as_number(),
              4294967295.0);
    // The peer registers with the session count already at UINT32_MAX, and activation still
    // reports that maximum.
    run("web_studio_signaling_peer_daftarkan", {txt(id)});
    EXPECT_EQ(entry(call("web_studio_signaling_hub_aktifkan", {txt(id)}), "sesi_webrtc").as_number(), 4294967295.0);
    // Broadcasting a tally with the count at UINT64_MAX leaves it there.
    run("web_studio_signaling_tally_siarkan", {txt(id)});
    inspect(id, [](BroadcastStudio& s) {
        EXPECT_EQ(s.safety_delay.copy().total_insiden_dibuang, UINT32_MAX);
        EXPECT_EQ(s.signaling_hub.copy().total_event_tally, UINT64_MAX);
    });
}

// A NaN position counts as outside the geofence, and the reply gives the NaN back as posisi_x. A
// NaN preset becomes 0, matching saturate_to giving 0 for NaN.
TEST(BroadcastCameras, NotANumberIsOutsideTheBoxAndPresetZero) {
    const std::string id = fresh_studio("NaN");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EvalResult rig = call("web_studio_drone_wirecam_posisi_atur", {txt(id), txt("d"), txt("DRONE"), num(nan)});
    EXPECT_EQ(entry(rig, "status_geofence").as_text(), "HOLD_BOUNDARY_LOCK_VIOLATION_PREVENTED");
    EXPECT_TRUE(std::isnan(entry(rig, "posisi_x").as_number()));
    EvalResult ptz = call("web_studio_ptz_kontrol", {txt(id), txt("p"), num(0), num(0), num(1), num(nan)});
    EXPECT_EQ(entry(ptz, "preset_aktif").as_number(), 0);
    inspect(id, [](BroadcastStudio& s) {
        EXPECT_EQ(s.ptz_cameras.copy().at("p").preset_aktif, std::optional<uint8_t>(0));
        // The drone's battery stays at its default of 88.
        EXPECT_EQ(s.drone_wirecams.copy().at("d").baterai_pct, 88);
    });
}

// Positions count from 1, so position k reads args[k-1]. The id comes from the first value's
// "studio_id" entry, with the number shown as the text "7". An empty value reads as "nihil" but
// gives no optional text. Positions past the end give the default.
TEST(BroadcastArguments, ReadingRules) {
    const Value m = kamus_of({{"studio_id", num(7)}, {"x", txt("y")}});
    const Value args[] = {m, Value(), num(-3.9), num(1e12), txt("5"), Value::boolean(true), num(0.1)};
    const StudioArgs a(args);
    EXPECT_EQ(a.studio_id(), "7");
    EXPECT_EQ(a.text(2, "asal"), "nihil");
    EXPECT_EQ(a.optional_text(2), std::nullopt);
    EXPECT_EQ(a.optional_text(5), std::optional<std::string>("5"));
    EXPECT_EQ(a.text(9, "asal"), "asal");
    // -3.9 is truncated to -3 for a signed type and clamped to 0 for an unsigned one, and 1e12
    // clamps to each type's maximum. The text "5" is not parsed, so integer, optional_integer and
    // number fall back to their defaults.
    EXPECT_EQ(a.integer<uint32_t>(3, 9), 0u);
    EXPECT_EQ(a.integer<int32_t>(3, 9), -3);
    EXPECT_EQ(a.integer<uint32_t>(4, 9), 4294967295u);
    EXPECT_EQ(a.integer<uint16_t>(4, 9), 65535);
    EXPECT_EQ(a.integer<uint8_t>(5, 9), 9);
    EXPECT_EQ(a.optional_integer<uint8_t>(5), std::nullopt);
    EXPECT_EQ(a.number(5, 2.5), 2.5);
    // 0.1 is narrowed to float, and its exact value as a double is 0.10000000149011612.
    EXPECT_EQ(a.float32(7, 1.0f), 0.1f);
    EXPECT_EQ(static_cast<double>(a.float32(7, 1.0f)), 0.10000000149011612);
    // A flag is read only from a boolean, so the number at position 3 gives the default.
    EXPECT_TRUE(a.flag(6, false));
    EXPECT_FALSE(a.flag(3, false));
    // options gives null for a value that is not a map.
    EXPECT_EQ(a.options(2), nullptr);
    ASSERT_NE(a.options(1), nullptr);
    EXPECT_EQ(option_text(*a.options(1), "x"), std::optional<std::string>("y"));

    // Without a "studio_id" entry, or with no arguments at all, the id is empty.
    const Value none[] = {kamus_of({{"nama", txt("x")}})};
    EXPECT_EQ(StudioArgs(none).studio_id(), "");
    EXPECT_EQ(StudioArgs(std::span<const Value>()).studio_id(), "");
    // A double below the range clamps to the minimum and NaN becomes 0. Increments of uint8_t stop
    // at 255.
    EXPECT_EQ(saturate_to<int32_t>(-1e20), INT32_MIN);
    EXPECT_EQ(saturate_to<int32_t>(std::nan("")), 0);
    EXPECT_EQ(saturating_increment<uint8_t>(254), 255);
    EXPECT_EQ(saturating_increment<uint8_t>(255), 255);
}

// Builtins on several threads at once, each on its own sources of one studio:
// the registry and section locks keep every insertion.
TEST(BroadcastThreads, CallsFromManyThreadsKeepEverySource) {
    const std::string id = fresh_studio("Banyak Utas");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread names its sources "t<thread>_<i>", so the 4 × 50 names never collide.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const std::string source = "t" + std::to_string(t) + "_" + std::to_string(i);
                const Value args[] = {Value::text(id), Value::text(source)};
                // Each thread calls the builtin directly with its own context, rather than through
                // the call helper.
                CallContext cx(Span{1, 1});
                EvalResult r = web_studio_tambah_sumber(cx, args);
                EXPECT_TRUE(r.is_ok());
            }
        });
    }
    for (std::thread& th : threads) th.join();
    inspect(id, [](BroadcastStudio& s) {
        // 200 sources and 200 channels means no insertion was lost.
        EXPECT_EQ(s.sources.copy().size(), 200u);
        EXPECT_EQ(s.audio_channels.copy().channels.size(), 200u);
    });
}
