// The records that the content and officiating builtins keep in a studio.
// The studio holds one section for each of them from its creation on (empty
// tables and lists, no optional value); the content builtins define what a
// record holds.  Only the virtual director starts with values, since every
// studio is created with them.
#pragma once

#include <string>

namespace tarvo {

// VAR review, scoreboard, AI events and direction.
struct VarSession {};
struct Scoreboard {};
struct ReplayClip {};
struct DirectorMesh {};

// The automatic cut's state: the camera chosen at or below the threshold
// distance, the one chosen above it, and the current choice.
struct VirtualDirectorState {
    std::string wide_camera = "arena_a_wide";
    std::string close_camera = "arena_a_close";
    std::string adegan_aktif = "arena_a_wide";
    float close_threshold_meters = 2.0f;
};
VirtualDirectorState default_virtual_director();

// Athlete sensors, pose analytics and volumetric capture.
struct BiometricReading {};
struct BrainwaveReading {};
struct StrikeTelemetry {};
struct BoundaryEvaluation {};
struct GhostHeatmap {};
struct VolumetricFrame {};

// Highlights and their products.
struct HighlightClip {};
struct HighlightPlaylist {};
struct HighlightReel {};
struct SocialReelJob {};
struct ClimaxRecap {};
struct SlowMotionRender {};
struct RecapPackage {};

// Advertising.
struct AdBreak {};
struct Scte35Cue {};
struct LBarAd {};
struct ArMatPlacement {};
struct SponsorMoment {};
struct AdAuditReport {};

// Audience, content protection and commentary.
struct Poll {};
struct ViewerComment {};
struct HeadToHeadGraphic {};
struct ViewerTip {};
struct ForensicWatermark {};
struct StudioTenant {};
struct VoiceCloneTrack {};
struct DialectCommentary {};
struct DubbingTrack {};

}  // namespace tarvo
