// The content builtins in the studio module: their registration places, the
// call frame's order of checks, and the volumetric orbit text read by
// python3's json module, an independent JSON reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../child_process.hpp"
#include "../../stdlib/builtin_call.hpp"
#include "runtime/module_def.hpp"
#include "web/broadcast/studio_args.hpp"

namespace tarvo {
extern const ModuleDef kBroadcastModule;
}

using namespace tarvo;
using namespace tarvo::testing_support;

TEST(BroadcastContent, RowsTakeTheirRegistrationPlaces) {
    const struct {
        size_t position;
        const char* name;
    } places[] = {
        {13, "web_studio_var_sesi_buat"},
        {14, "web_studio_var_scrub_frame"},
        {15, "web_studio_var_putuskan"},
        {16, "web_studio_var_status"},
        {17, "web_studio_papan_skor_atur"},
        {18, "web_studio_papan_skor_tambah_poin"},
        {19, "web_studio_papan_skor_kontrol_waktu"},
        {21, "web_studio_tampilkan_komentar_penonton"},
        {24, "web_studio_highlight_klip_buat"},
        {25, "web_studio_highlight_playlist_rangkum"},
        {29, "web_studio_scte35_iklan_injeksi"},
        {30, "web_studio_ai_deteksi_bantingan"},
        {31, "web_studio_ai_takedown_daftar"},
        {32, "web_studio_ai_auto_var_picu"},
        {33, "web_studio_ai_render_skeleton_overlay"},
        {34, "web_studio_ai_mediapipe_33_topologi_ambil"},
        {35, "web_studio_ai_virtual_director_evaluasi"},
        {36, "web_studio_ai_kecepatan_serangan_hitung"},
        {37, "web_studio_ai_garis_batas_matras_evaluasi"},
        {39, "web_studio_grafis_h2h_tampilkan"},
        {41, "web_studio_social_reel_auto_publish"},
        {42, "web_studio_spatial_3d_volumetric_proses"},
        {43, "web_studio_biometrik_atlet_rekam"},
        {44, "web_studio_ai_voice_clone_komentator_proses"},
        {45, "web_studio_forensik_watermark_buat"},
        {46, "web_studio_forensik_kill_switch_picu"},
        {47, "web_studio_interaktif_polling_buka"},
        {48, "web_studio_interaktif_polling_vote"},
        {50, "web_studio_iklan_ssai_injeksi"},
        {51, "web_studio_iklan_lbar_tampilkan"},
        {52, "web_studio_iklan_lbar_tutup"},
        {53, "web_studio_iklan_ar_matras_pasang"},
        {54, "web_studio_iklan_sponsor_momen_atur"},
        {55, "web_studio_iklan_audit_laporan_buat"},
        {57, "web_studio_akustik_climax_dan_recap_buat"},
        {58, "web_studio_neural_slowmo_960fps_proses"},
        {59, "web_studio_taktikal_ghost_heatmap_analisis"},
        {60, "web_studio_saas_tenant_rbac_daftarkan"},
        {63, "web_studio_bci_gelombang_otak_rekam"},
        {64, "web_studio_komentator_dialek_nusantara_sintesis"},
        {65, "web_studio_saweria_onchain_tip_terima"},
        {66, "web_studio_saweria_leaderboard_ambil"},
        {68, "web_studio_symphony_paket_rekap_buat"},
        {74, "web_studio_ai_director_mesh_orkestrasi"},
        {75, "web_studio_dubbing_multibahasa_sintesis"},
        {86, "web_studio_highlight_auto_deteksi"},
        {87, "web_studio_highlight_reel_ekspor"},
    };
    ASSERT_EQ(kBroadcastModule.builtins.size(), 87u);
    for (const auto& p : places) EXPECT_EQ(kBroadcastModule.builtins[p.position - 1].name, p.name) << p.position;
}

TEST(BroadcastContent, RequiredArgumentComesBeforeTheStudioLookup) {
    const struct {
        const char* name;
        const char* message;
    } required[] = {
        {"web_studio_var_scrub_frame", "Argumen 2 harus ID sesi VAR"},
        {"web_studio_var_putuskan", "Argumen 2 harus ID sesi VAR"},
        {"web_studio_var_status", "Argumen 2 harus ID sesi VAR"},
        {"web_studio_ai_auto_var_picu", "Argumen 2 harus ID event AI takedown"},
        {"web_studio_ai_render_skeleton_overlay", "Argumen 2 harus ID event AI takedown"},
    };
    for (const auto& r : required) {
        EvalResult none = call(r.name, {});
        ASSERT_FALSE(none.is_ok());
        EXPECT_NE(error_of(none).find(r.message), std::string::npos) << r.name;
        EvalResult missing_studio = call(r.name, {txt("tidak_ada_studio"), txt("x")});
        EXPECT_NE(error_of(missing_studio).find("Studio 'tidak_ada_studio' tidak ditemukan"), std::string::npos);
    }
    EXPECT_NE(error_of(call("web_studio_papan_skor_atur", {})).find("Studio '' tidak ditemukan"), std::string::npos);
    EXPECT_NE(error_of(call("web_studio_papan_skor_atur", {kamus({{"nama", txt("x")}})})).find("Studio '' tidak ditemukan"),
              std::string::npos);
    EXPECT_TRUE(call("web_studio_ai_mediapipe_33_topologi_ambil", {txt("tidak_ada_studio")}).is_ok());

    // The studio's result map and the number 7 name studios as their ids do.
    EvalResult made = call("web_studio_siaran_buat", {num(7)});
    ASSERT_TRUE(made.is_ok());
    EXPECT_TRUE(call("web_studio_papan_skor_atur", {made.value()}).is_ok());
    EvalResult by_number = call("web_studio_papan_skor_tambah_poin", {txt("studio_7")});
    EXPECT_EQ(shown(by_number).find("<galat"), std::string::npos) << shown(by_number);
}

TEST(BroadcastContent, PythonJsonReadsTheOrbitText) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 tidak terpasang";
    EvalResult studio = call("web_studio_siaran_buat", {txt("Orbit")});
    ASSERT_TRUE(studio.is_ok());
    EvalResult frame = call("web_studio_spatial_3d_volumetric_proses", {studio.value()});
    ASSERT_TRUE(frame.is_ok());
    const std::string orbit(frame.value().as_map().find("orbit_kamera_3d")->second.as_text());
    EXPECT_EQ(orbit.size(), 73u);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tarvo_orbit_" + std::to_string(getpid()) + ".json");
    std::ofstream(file, std::ios::binary) << orbit;
    const testing_support::ChildRun python = testing_support::run_child(
        {"/usr/bin/python3", "-c",
         "import json,sys; d=json.load(open(sys.argv[1])); "
         "print(list(d), d[\"orbit_radius_m\"], d[\"elevation_deg\"], d[\"azimuth_range\"])",
         file.string()});
    EXPECT_EQ(python.status, 0);
    std::filesystem::remove(file);
    EXPECT_EQ(python.out, "['orbit_radius_m', 'elevation_deg', 'azimuth_range'] 4.5 25.0 [0, 360]\n");
}
