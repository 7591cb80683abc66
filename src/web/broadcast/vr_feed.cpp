// The spatial VR feed from the ringside: a fixed stereoscopic 180-degree 8K
// picture whose target devices and field of view the caller chooses.  The
// feed id is fixed, so the studio keeps one feed, the last one switched on.
#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

EvalResult web_studio_spatial_vr_ringside_aktifkan(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    SpatialVrFeed feed;
    feed.perangkat_target = a.text(2, "APPLE_VISION_PRO_META_QUEST");
    feed.fov_derajat = a.integer<uint16_t>(3, 180);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.vr_feeds.with([&](StudioTable<SpatialVrFeed>& feeds) { feeds.insert_or_assign(feed.feed_id, feed); });
        return kamus({
            {"feed_id", Value::text(feed.feed_id)},
            {"perangkat_target", Value::text(feed.perangkat_target)},
            {"resolusi_vr", Value::text(feed.resolusi_vr)},
            {"fov_derajat", Value::number(feed.fov_derajat)},
            {"bitrate_mbps", widened(feed.bitrate_mbps)},
            {"live_3d_spatial", Value::boolean(feed.live_3d_spatial)},
            {"perspektif", Value::text("RINGSIDE_COURTSIDE_VIP_SEAT")},
            {"status", Value::text("SPATIAL_VR_180_STREAMING_ON_AIR")},
        });
    });
}

}  // namespace tarvo
