// NDI video over IP: the sources a scan finds (a fixed table of four that the
// studio keeps from its first scan on) and the connection of a source to a
// camera input.  No socket is opened; the wall clock names the session.
#include <chrono>

#include <fmt/format.h>

#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

namespace {

const NdiSource kDefaultNdiSources[] = {
    {"OBVAN_ARENA_A (CAM1_WIDE_1080P)", "192.168.1.110", 5961, "1080p59.94", 59.94, "SpeedHQ_UYVY_422", false},
    {"OBVAN_ARENA_A (CAM2_CLOSE_SLOWMO)", "192.168.1.111", 5962, "1080p120.00", 120.0, "SpeedHQ_UYVY_422", false},
    {"OBVAN_ARENA_A (CAM3_PTZ_OVERHEAD)", "192.168.1.112", 5963, "2160p59.94", 59.94, "Rec2020_HDR10", true},
    {"CHYRON_GRAPHICS_01 (ALPHA_KEY)", "192.168.1.120", 5964, "1080p59.94", 59.94, "RGBA_8BIT_FILL_KEY", false},
};

// Whole seconds since the Unix epoch; 0 for a clock before it.
int64_t unix_seconds() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return s < 0 ? 0 : s;
}

Value ndi_source_kamus(const NdiSource& s) {
    return kamus({
        {"nama_sumber", Value::text(s.nama_sumber)},
        {"alamat_ip", Value::text(s.alamat_ip)},
        {"port", Value::number(s.port)},
        {"format_video", Value::text(s.format_video)},
        {"framerate", Value::number(s.framerate)},
        {"ruang_warna", Value::text(s.ruang_warna)},
        {"mendukung_ptz", Value::boolean(s.mendukung_ptz)},
    });
}

}  // namespace

EvalResult web_studio_ndi_scan(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const StudioTable<NdiSource> found = studio.ndi_sources.with([](StudioTable<NdiSource>& sources) {
            if (sources.empty())
                for (const NdiSource& s : kDefaultNdiSources) sources.insert_or_assign(s.nama_sumber, s);
            return sources;
        });
        std::vector<Value> list;
        list.reserve(found.size());
        for (const auto& [name, source] : found) list.push_back(ndi_source_kamus(source));
        return Value::list(std::move(list));
    });
}

// The source need not have been scanned and the target need not exist.
EvalResult web_studio_ndi_sambung(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    NdiSession session;
    session.nama_sumber = a.text(2, "OBVAN_ARENA_A (CAM1_WIDE_1080P)");
    session.target_kamera = a.text(3, "cam_a_wide");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        session.id_sesi = fmt::format("ndi_sess_{}_{}", session.target_kamera, unix_seconds());
        studio.ndi_sessions.with(
            [&](StudioTable<NdiSession>& sessions) { sessions.insert_or_assign(session.target_kamera, session); });
        return kamus({
            {"id_sesi", Value::text(session.id_sesi)},
            {"nama_sumber", Value::text(session.nama_sumber)},
            {"target_kamera", Value::text(session.target_kamera)},
            {"bitrate_mbps", Value::number(session.bitrate_mbps)},
            {"latensi_ms", Value::number(session.latensi_ms)},
            {"status_tally", Value::text(session.status_tally)},
            {"aktif", Value::boolean(session.aktif)},
        });
    });
}

}  // namespace tarvo
