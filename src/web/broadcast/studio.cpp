// Creation of a studio and the defaults its sections start from.
#include "web/broadcast/studio.hpp"

#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "web/broadcast/settings.hpp"

namespace tarvo {

// An unknown kind shows as "CrossFade".
std::string_view transition_display_name(TransitionKind kind) {
    switch (kind) {
        case TransitionKind::Cut: return "Cut";
        case TransitionKind::CrossFade: return "CrossFade";
        case TransitionKind::SlideLeft: return "SlideLeft";
        case TransitionKind::Stinger: return "Stinger";
    }
    return "CrossFade";
}

// Fields not set here keep the StreamConfig defaults. The RTMP URL is built from the ingest host
// setting.
StreamConfig default_stream_config() {
    StreamConfig config;
    config.encoder = "H.264 / AV1 Hardware VideoToolbox/NVENC";
    config.rtmp_url = fmt::format("rtmp://{}/app/stream_key", broadcast_settings::kRtmpIngestHost);
    config.rekam_ke_disk = "./rekaman/master_live.mp4";
    return config;
}

// Four modems, each with its final flag set to true.
BondedCellular default_bonded_cellular() {
    BondedCellular bond;
    bond.modems = {
        {"Telkomsel 5G Sub-6", 185.0f, 0.1f, -68, true},
        {"Indosat Ooredoo 5G", 140.0f, 0.2f, -72, true},
        {"XL Axiata 4G LTE", 65.0f, 0.4f, -75, true},
        {"Starlink Mini LEO", 220.0f, 0.05f, -60, true},
    };
    return bond;
}

VirtualDirectorState default_virtual_director() { return VirtualDirectorState{}; }

BroadcastStudio::BroadcastStudio(std::string id, std::string name_)
    : studio_id(std::move(id)), name(std::move(name_)) {
    // The hub id is derived from the studio id, so "studio_x" gives "studio_x_sig_hub".
    signaling_hub.with([&](SignalingHub& hub) { hub.id_hub = studio_id + "_sig_hub"; });
}

// Only ASCII spaces are replaced; other whitespace and punctuation are kept. "Arena Utama" gives
// "studio_arena_utama". Names that differ only in case give the same id.
std::string broadcast_studio_id(std::string_view name) {
    std::string id = "studio_" + utf8_to_lower(name);
    for (char& c : id)
        if (c == ' ') c = '_';
    return id;
}

std::shared_ptr<BroadcastStudio> new_broadcast_studio(std::string id, std::string name) {
    return std::make_shared<BroadcastStudio>(std::move(id), std::move(name));
}

std::string broadcast_timecode_text(BroadcastStudio& studio) {
    // The timecode is copied so that formatting works on a snapshot. Each field is padded to two
    // digits, so 1, 2, 3, 4 gives "01:02:03:04", and values above 99 print wider.
    const StudioTimecode tc = studio.timecode.copy();
    return fmt::format("{:02}:{:02}:{:02}:{:02}", tc.hours, tc.minutes, tc.seconds, tc.frames);
}

}  // namespace tarvo
