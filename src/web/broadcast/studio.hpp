// `BroadcastStudio`: the whole state of one studio, its id and name and one
// separately locked section per part of the model.
//
// Locking.  A builtin reaches a studio only with the registry lock held
// (registry.hpp) and then takes the mutex of each section it needs, for as long
// as it reads or changes that section, always in the order its family gives.
// A section is created with its studio and never replaced; only its value
// changes.  Since every builtin holds the registry lock for its whole call,
// the section mutexes keep each section consistent on its own, which is what
// lets a family take several in a fixed order without any cycle.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "web/broadcast/content_records.hpp"
#include "web/broadcast/records.hpp"

namespace tarvo {

// One section: a value behind a mutex of its own.
template <class T>
class Section {
public:
    Section() = default;
    explicit Section(T initial) : value_(std::move(initial)) {}
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    // Runs `f` on the value with the mutex held and gives back what `f`
    // returns, which must not refer into the value.
    template <class F>
    auto with(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }
    T copy() {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    std::mutex mutex_;
    T value_{};
};

class BroadcastStudio {
public:
    // A studio with every section at its creation value.
    BroadcastStudio(std::string id, std::string name);

    const std::string studio_id;
    const std::string name;

    // The sections in the order of the model; the content and officiating
    // ones are those of the content builtins.
    Section<StudioTable<BroadcastSource>> sources;
    Section<StudioTable<BroadcastScene>> scenes;
    Section<AudioMixer> audio_channels;
    Section<std::string> preview_scene{"adegan_1"};
    Section<std::string> program_scene{"adegan_1"};
    Section<TransitionKind> transition_kind{TransitionKind::CrossFade};
    Section<uint32_t> transition_duration_ms{300};
    Section<StreamConfig> stream_config{default_stream_config()};
    Section<StreamTelemetry> telemetry;
    Section<StudioTable<VarSession>> var_sessions;
    Section<StudioTable<Scoreboard>> scoreboards;
    Section<std::optional<ViewerComment>> on_air_comment;
    Section<StudioTimecode> timecode;
    Section<LoudnessReading> loudness;
    Section<StudioTable<HighlightClip>> highlight_clips;
    Section<StudioTable<HighlightPlaylist>> highlight_playlists;
    Section<std::optional<DualEgress>> dual_egress;
    Section<StudioTable<PtzCamera>> ptz_cameras;
    Section<std::vector<Scte35Cue>> scte35_cues;
    Section<std::vector<ReplayClip>> replay_clips;
    Section<VirtualDirectorState> virtual_director{default_virtual_director()};
    Section<std::vector<StrikeTelemetry>> strike_log;
    Section<std::vector<BoundaryEvaluation>> boundary_evaluations;
    Section<VerticalReframe> vertical_reframe;
    Section<std::optional<HeadToHeadGraphic>> head_to_head_graphic;
    Section<std::vector<IntercomMessage>> intercom_log;
    Section<std::vector<SocialReelJob>> social_reel_jobs;
    Section<std::vector<VolumetricFrame>> volumetric_frames;
    Section<std::vector<BiometricReading>> biometric_readings;
    Section<std::vector<VoiceCloneTrack>> voice_clone_tracks;
    Section<StudioTable<ForensicWatermark>> forensic_watermarks;
    Section<StudioTable<Poll>> polls;
    Section<P2pMeshTelemetry> p2p_mesh;
    Section<std::vector<AdBreak>> ad_breaks;
    Section<std::optional<LBarAd>> current_lbar;
    Section<StudioTable<ArMatPlacement>> ar_mat_placements;
    Section<StudioTable<SponsorMoment>> sponsor_moments;
    Section<StudioTable<AdAuditReport>> ad_audit_reports;
    Section<SafetyDelay> safety_delay;
    Section<std::vector<ClimaxRecap>> climax_recaps;
    Section<StudioTable<SlowMotionRender>> slow_motion_renders;
    Section<StudioTable<GhostHeatmap>> ghost_heatmaps;
    Section<StudioTable<StudioTenant>> tenants;
    Section<StudioTable<SpatialVrFeed>> vr_feeds;
    Section<StudioTable<DroneWirecam>> drone_wirecams;
    Section<StudioTable<BrainwaveReading>> brainwave_readings;
    Section<std::vector<DialectCommentary>> dialect_commentaries;
    Section<std::vector<ViewerTip>> viewer_tips;
    Section<StudioTable<LedWallStage>> icvfx_stages;
    Section<StudioTable<RecapPackage>> recap_packages;
    Section<BondedCellular> bonded_cellular{default_bonded_cellular()};
    Section<StudioTable<ChromaKeyStage>> chromakey_stages;
    Section<StudioTable<SpatialAudioObject>> spatial_audio;
    Section<StudioTable<LeoUplink>> leo_uplinks;
    Section<StudioTable<DirectorMesh>> director_meshes;
    Section<std::vector<DubbingTrack>> dubbing_tracks;
    Section<SignalingHub> signaling_hub;
    Section<StudioTable<NdiSource>> ndi_sources;
    Section<StudioTable<NdiSession>> ndi_sessions;
    Section<StudioTable<DeckLinkCard>> decklink_cards;
    Section<StudioTable<HighlightReel>> highlight_reels;
};

// "studio_" + the name lower-cased (full Unicode) with every ASCII space
// replaced by "_"; nothing else changes.
std::string broadcast_studio_id(std::string_view name);

// A new studio for (id, name); used only by `web_studio_siaran_buat`.
std::shared_ptr<BroadcastStudio> new_broadcast_studio(std::string id, std::string name);

// The studio's timecode as HH:MM:SS:FF, each field with at least two digits,
// read under the timecode's lock; the fields as stored, no frame arithmetic.
std::string broadcast_timecode_text(BroadcastStudio& studio);

}  // namespace tarvo
