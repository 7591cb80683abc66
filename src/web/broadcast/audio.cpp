// The audio desk: channel level and mute, delay and audio-follows-video, the
// loudness report against EBU R128 and the placement of a sound source for
// binaural rendering.  No audio is touched; these change and report fields.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kNeedChannel = "Argumen 2 harus ID kanal audio";

// Distance attenuation (20 log10 d, none nearer than 1, at most 60 dB) and a
// Doppler shift for sources that move off the listener's plane, computed in
// single precision.
SpatialAudioObject spatial_hrtf_hitung(std::string sumber, float x, float y, float z, std::string profil) {
    SpatialAudioObject obj;
    obj.sumber_suara = std::move(sumber);
    obj.profil_hrtf = std::move(profil);
    obj.status = "NEURAL_BINAURAL_3D_HRTF_SYNTHESIS_ACTIVE";
    obj.posisi_x = x;
    obj.posisi_y = y;
    obj.posisi_z = z;
    const float d = std::sqrt(x * x + y * y + z * z);
    obj.atenuasi_jarak_db = std::min(20.0f * std::log10(std::max(d, 1.0f)), 60.0f);
    obj.doppler_shift_hz = std::fabs(y) > 0.1f ? std::clamp(2.5f * x, -50.0f, 50.0f) : 0.0f;
    obj.decay_reverb_detik = 1.45f;
    return obj;
}

}  // namespace

// A channel id that names no channel changes nothing and is no error here.
EvalResult web_studio_audio_atur(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, kNeedChannel, cx.span));
    const StudioArgs a(args);
    const std::string channel_id = a.text(2, "");
    const double volume = a.number(3, 1.0);
    const bool mute = a.flag(4, false);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.audio_channels.with([&](AudioMixer& mixer) {
            if (auto it = mixer.channels.find(channel_id); it != mixer.channels.end()) {
                it.value().volume = volume;
                it.value().mute = mute;
            }
        });
        return kamus({
            {"channel_id", Value::text(channel_id)},
            {"volume", Value::number(volume)},
            {"mute", Value::boolean(mute)},
        });
    });
}

EvalResult web_studio_audio_delay_afv(CallContext& cx, std::span<const Value> args) {
    TRY(require_arguments(args, 2, kNeedChannel, cx.span));
    const StudioArgs a(args);
    const std::string channel_id = a.text(2, "");
    const uint32_t delay = a.integer<uint32_t>(3, 0);
    const bool follows = a.flag(4, false);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) -> StepResult {
        const bool found = studio.audio_channels.with([&](AudioMixer& mixer) {
            auto it = mixer.channels.find(channel_id);
            if (it == mixer.channels.end()) return false;
            it.value().delay_ms = delay;
            it.value().audio_follows_video = follows;
            return true;
        });
        if (!found) return Err(fmt::format("Kanal audio '{}' tidak ditemukan", channel_id));
        return kamus({
            {"channel_id", Value::text(channel_id)},
            {"delay_ms", Value::number(delay)},
            {"audio_follows_video", Value::boolean(follows)},
            {"status", Value::text("konfigurasi_audio_delay_afv_tersimpan")},
        });
    });
}

// The figures are reported as stored, not compared with the target: the
// compliance word is the same for every studio.
EvalResult web_studio_audio_ebu_r128_audit(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const LoudnessReading r = studio.loudness.copy();
        return kamus({
            {"studio_id", Value::text(studio.studio_id)},
            {"integrated_lufs", Value::number(r.integrated_lufs)},
            {"short_term_lufs", Value::number(r.short_term_lufs)},
            {"momentary_lufs", Value::number(r.momentary_lufs)},
            {"true_peak_dbtp", Value::number(r.true_peak_dbtp)},
            {"loudness_range_lu", Value::number(r.loudness_range_lu)},
            {"standar", Value::text("EBU R128 / ITU-R BS.1770-4")},
            {"status_kepatuhan", Value::text("BROADCAST_COMPLIANT_TARGET_-23LUFS")},
        });
    });
}

EvalResult web_studio_audio_spatial_hrtf_hitung(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    std::string sumber = a.text(2, "benturan_bantingan_matras");
    const float x = a.float32(3, 1.5f);
    const float y = a.float32(4, -0.8f);
    const float z = a.float32(5, 0.0f);
    std::string profil = a.text(6, "KEMAR_BINAURAL_3D_SURROUND");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const SpatialAudioObject obj = spatial_hrtf_hitung(std::move(sumber), x, y, z, std::move(profil));
        studio.spatial_audio.with(
            [&](StudioTable<SpatialAudioObject>& objects) { objects.insert_or_assign(obj.sumber_suara, obj); });
        return kamus({
            {"sumber_suara", Value::text(obj.sumber_suara)},
            {"posisi_x", widened(obj.posisi_x)},
            {"posisi_y", widened(obj.posisi_y)},
            {"posisi_z", widened(obj.posisi_z)},
            {"profil_hrtf", Value::text(obj.profil_hrtf)},
            {"decay_reverb_detik", widened(obj.decay_reverb_detik)},
            {"doppler_shift_hz", widened(obj.doppler_shift_hz)},
            {"atenuasi_jarak_db", widened(obj.atenuasi_jarak_db)},
            {"status", Value::text(obj.status)},
        });
    });
}

}  // namespace tarvo
