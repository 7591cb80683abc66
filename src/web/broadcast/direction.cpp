// AI direction: the director crew of a moment of the match, and the
// distance-driven automatic cut between the wide and the close camera.
#include <fmt/format.h>

#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/content_builtins.hpp"
#include "web/broadcast/content_common.hpp"

namespace tarvo {

// The mesh is built before the studio lock is taken. Argument 3 only supplies the suffix of the
// lead agent's name: the default gives "Agent_Lead_TAKEDOWN_CLIMAX_CLOSEUP". The four agents are
// fixed whatever is passed. The consensus protocol, cut count, confidence and status are never set
// here, so they keep DirectorMesh's own initial values.
EvalResult web_studio_ai_director_mesh_orkestrasi(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    DirectorMesh mesh;
    mesh.mesh_id = a.text(2, "director_mesh_silat_01");
    mesh.agen_pemimpin_aktif = "Agent_Lead_" + a.text(3, "TAKEDOWN_CLIMAX_CLOSEUP");
    mesh.daftar_agen = {"Agent_Replay_LSM", "Agent_Audio_DSP", "Agent_Scoreboard_AI", "Agent_Safety_Compliance"};
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // A mesh with the same id replaces the earlier one whole. The reply is built from the
        // local copy, not from the stored entry.
        studio.director_meshes.with([&](StudioTable<DirectorMesh>& meshes) { meshes.insert_or_assign(mesh.mesh_id, mesh); });
        return kamus({
            {"mesh_id", Value::text(mesh.mesh_id)},
            {"daftar_agen", text_list(mesh.daftar_agen)},
            {"protokol_konsensus", Value::text(mesh.protokol_konsensus)},
            {"total_keputusan_cut", Value::number(mesh.total_keputusan_cut)},
            {"skor_keyakinan_pct", widened(mesh.skor_keyakinan_pct)},
            {"agen_pemimpin_aktif", Value::text(mesh.agen_pemimpin_aktif)},
            {"status", Value::text(mesh.status)},
        });
    });
}

// Lock order: the virtual director, then the programme selection.
EvalResult web_studio_ai_virtual_director_evaluasi(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    // The fighters' distance in metres defaults to 2.5 when argument 2 is absent.
    const float distance = a.float32(2, 2.5f);
    const std::string studio_id = a.studio_id();
    return studio_call(cx, studio_id, [&](BroadcastStudio& studio) {
        bool cut = false;
        const std::string chosen = studio.virtual_director.with([&](VirtualDirectorState& d) {
            // The test is inclusive: with a threshold of 3.0, a distance of 2.5 or exactly 3.0
            // picks the close camera and 3.5 picks the wide one.
            const std::string& candidate = d.close_threshold_meters >= distance ? d.close_camera : d.wide_camera;
            // The programme bus is written, and a cut reported, only when the choice differs from
            // the active scene. Repeated calls at the same distance hold the camera and leave the
            // programme untouched.
            if (candidate != d.adegan_aktif) {
                d.adegan_aktif = candidate;
                studio.program_scene.with([&](std::string& program) { program = candidate; });
                cut = true;
            }
            // Returns a copy of the active scene, so the reply can be built after the director
            // lock is released.
            return d.adegan_aktif;
        });
        return kamus({
            {"studio_id", Value::text(studio_id)},
            {"jarak_pesilat_meter", widened(distance)},
            {"adegan_aktif", Value::text(chosen)},
            {"terjadi_perpindahan", Value::boolean(cut)},
            {"status", Value::text(cut ? "AI_AUTO_CUT_SWITCHED" : "AI_CAMERA_HELD")},
        });
    });
}

}  // namespace tarvo
