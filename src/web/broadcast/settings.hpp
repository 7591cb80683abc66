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
inline constexpr std::string_view kDefaultRedAthlete = "Rizky Ananda";
inline constexpr std::string_view kDefaultRedAthleteFirstName = "Rizky";
inline constexpr std::string_view kDefaultBlueAthlete = "Dimas Saputra";
// The sample athlete (name and regional code) that the climax recap and
// the recap package name by default.
inline constexpr std::string_view kDefaultAthleteName = "Rizky Ananda (JATIM)";
// The 24-bit mask that the made-up transaction hash of a tip combines with
// the amount.
inline constexpr uint64_t kTipHashMask = 0xA5C3E1;

// The web host of the short-video platform that social reels are
// published to, and the content-delivery host of recap packages.
inline constexpr std::string_view kShortVideoHost = "www.vertikal.example";
inline constexpr std::string_view kPackageCdnHost = "cdn.raverazad.example";
// The product's asset host (the L-bar's right banner) and its main web host
// (the L-bar's QR target).
inline constexpr std::string_view kAssetHost = "aset.raverazad.example";
inline constexpr std::string_view kWebHost = "www.raverazad.example";
// The public domain of the live service; a tenant's default host name is
// "kejurnas." and this domain.
inline constexpr std::string_view kLiveServiceDomain = "live.raverazad.example";

// The commentator personas whose names begin the voice profiles of the
// regional dialects, in the order Javanese, Sundanese, Balinese,
// Minangkabau, Arabic.
inline constexpr std::string_view kDialectPersonas[5] = {"Ki_Dalang_Sasmita", "Kang_Ujang_Sarip", "Ida_Bagus_Wirya",
                                                         "Datuak_Rajo_Bagindo", "Syekh_Faris_Hamdan"};

}  // namespace tarvo::broadcast_settings
