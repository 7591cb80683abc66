// Moving cameras: a PTZ camera's pan, tilt, zoom and preset, and a drone or
// wirecam placed in space and checked against a fixed flight box.  Figures
// are held in single precision and every check compares those values; no
// control packet or flight command is sent.
#include <cmath>

#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

namespace {

// Inclusive bounds; a NaN coordinate is outside.
bool inside_flight_box(float x, float y, float z) {
    return std::fabs(x) <= 6.5f && std::fabs(y) <= 6.5f && z >= 1.5f && z <= 15.0f;
}

}  // namespace

EvalResult web_studio_ptz_kontrol(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    PtzCamera camera;
    camera.camera_id = a.text(2, "cam_ptz_1");
    camera.pan_derajat = a.float32(3, 0.0f);
    camera.tilt_derajat = a.float32(4, 0.0f);
    camera.zoom_x = a.float32(5, 1.0f);
    camera.preset_aktif = a.optional_integer<uint8_t>(6);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.ptz_cameras.with(
            [&](StudioTable<PtzCamera>& cameras) { cameras.insert_or_assign(camera.camera_id, camera); });
        ValueMap m;
        m.insert_or_assign("camera_id", Value::text(camera.camera_id));
        m.insert_or_assign("ip_address", Value::text(camera.ip_address));
        m.insert_or_assign("protokol", Value::text("VISCA_OVER_IP_UDP"));
        m.insert_or_assign("pan_derajat", widened(camera.pan_derajat));
        m.insert_or_assign("tilt_derajat", widened(camera.tilt_derajat));
        m.insert_or_assign("zoom_x", widened(camera.zoom_x));
        if (camera.preset_aktif) m.insert_or_assign("preset_aktif", Value::number(*camera.preset_aktif));
        m.insert_or_assign("status", Value::text("PTZ_POSISI_DISESUAIKAN"));
        return Value::map(std::move(m));
    });
}

// A point outside the box is reported through the geofence word, with the
// requested coordinates stored and reported unchanged.
EvalResult web_studio_drone_wirecam_posisi_atur(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    DroneWirecam rig;
    rig.perangkat_id = a.text(2, "drone_fpv_01");
    rig.tipe_perangkat = a.text(3, "DRONE_FPV");
    rig.posisi_x = a.float32(4, 0.0f);
    rig.posisi_y = a.float32(5, 0.0f);
    rig.posisi_z = a.float32(6, 3.5f);
    rig.gimbal_pitch = a.float32(7, -25.0f);
    rig.gimbal_yaw = a.float32(8, 45.0f);
    rig.target_terkunci = a.text(9, "SUDUT_MERAH");
    rig.status_geofence = inside_flight_box(rig.posisi_x, rig.posisi_y, rig.posisi_z)
                              ? "GEOFENCE_SAFE_IN_FLIGHT"
                              : "HOLD_BOUNDARY_LOCK_VIOLATION_PREVENTED";
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.drone_wirecams.with(
            [&](StudioTable<DroneWirecam>& rigs) { rigs.insert_or_assign(rig.perangkat_id, rig); });
        return kamus({
            {"perangkat_id", Value::text(rig.perangkat_id)},
            {"tipe_perangkat", Value::text(rig.tipe_perangkat)},
            {"posisi_x", widened(rig.posisi_x)},
            {"posisi_y", widened(rig.posisi_y)},
            {"posisi_z", widened(rig.posisi_z)},
            {"gimbal_pitch", widened(rig.gimbal_pitch)},
            {"gimbal_yaw", widened(rig.gimbal_yaw)},
            {"kecepatan_mps", widened(rig.kecepatan_mps)},
            {"baterai_pct", Value::number(rig.baterai_pct)},
            {"target_terkunci", Value::text(rig.target_terkunci)},
            {"status_geofence", Value::text(rig.status_geofence)},
            {"status", Value::text("DRONE_WIRECAM_TELEMETRY_TRACKING_ACTIVE")},
        });
    });
}

}  // namespace tarvo
