// The deployment settings of the studio model: the ingest hosts that the
// default output and contribution URLs name.  Nothing dials them; they are
// stored in a studio and reported.
#pragma once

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
