// The deployment settings of the studio model: the ingest hosts that the
// default output and contribution URLs name.  Nothing dials them; they are
// stored in a studio and reported.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvo::broadcast_settings {

// The programme's RTMP ingest: rtmp://HOST/app/stream_key.
inline constexpr std::string_view kRtmpIngestHost = "ingest.raverazad.example";
// The vertical (9:16) copy's ingest on a short-video platform:
// rtmp://HOST/app/STREAM_KEY.
inline constexpr std::string_view kVerticalIngestHost = "live-push.vertikal.example";
inline constexpr std::string_view kVerticalStreamKey = "KUNCI_STREAM_VERTIKAL";
// The two SRT contribution paths of dual egress: srt://HOST:9000.
inline constexpr std::string_view kSrtPrimaryHost = "primary-ingest.raverazad.example";
inline constexpr std::string_view kSrtBackupHost = "backup-ingest.raverazad.example";

}  // namespace tarvo::broadcast_settings

namespace tarvo::broadcast_settings {

// The athletes of the default head-to-head graphic, one per corner; the
// default tip message cheers the red one by first name.
inline constexpr std::string_view kDefaultRedAthlete = "Rizky Pratama";
inline constexpr std::string_view kDefaultRedAthleteFirstName = "Rizky";
inline constexpr std::string_view kDefaultBlueAthlete = "Dimas Saputra";
// The 24-bit mask that the made-up transaction hash of a tip combines with
// the amount.
inline constexpr uint64_t kTipHashMask = 0xA5C3E1;

}  // namespace tarvo::broadcast_settings
