/*
 * Builds the module catalogue reply from twelve fixed categories of eight file names each. Each
 * module's text is read from the relative folder "modul" or, when the file is absent, replaced by
 * a generated stub program. Any other ".trv" files found in that folder are then appended under an
 * extra category. The catalogue is a compile-time table, also handed to other code by reference.
 * The totals count the categories and modules actually listed.
 */
#include "studio/modules.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "studio/paths.hpp"
#include "studio/request.hpp"

namespace tarvo {

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Heading for .trv files in the folder that are not in the catalogue; it is listed only when at
// least one such file exists.
constexpr std::string_view kExtraCategory = "Modul Tambahan Lainnya";

// Twelve categories of exactly eight names each, 96 entries in all. Each name is looked up in
// "modul" relative to the process's current directory.
constexpr std::array<StudioModuleCategory, 12> kCatalog = {{
    {"AI & Machine Learning",
     {"ai_rag_stack.trv", "ai_federasi.trv", "vektor_hnsw.trv", "ai_vision_cnn.trv", "ai_nlp_tokenizer.trv",
      "ai_recommender.trv", "ai_genetik_algoritma.trv", "ai_neuromorphic_snn.trv"}},
    {"Sistem Operasi & Hypervisor",
     {"tarvo_os.trv", "hypervisor_kvm_xen.trv", "interrupt_idt_apic.trv", "resource_cgroup_v2.trv",
      "wasmtime_wasmer_runtime.trv", "sgx_enclave_simulasi.trv", "hsm_pkcs11_emulasi.trv", "os_memory_paging.trv"}},
    {"Database & Penyimpanan Data",
     {"tarvodb.trv", "database_driver.trv", "pgwire_server.trv", "protokol_postgres.trv", "secondary_index_doc.trv",
      "sql_text_engine.trv", "data_engineering.trv", "db_timeseries_influx.trv"}},
    {"Fintech & Perbankan",
     {"blockchain.trv", "fintech_iso20022_xml.trv", "fintech_settlement.trv", "protokol_fintech_iso8583.trv",
      "identitas_terdesentralisasi_did.trv", "quantum_post_quantum_kem.trv", "privasi_keamanan.trv",
      "fintech_trade_swift.trv"}},
    {"IoT & Edge Computing",
     {"edge_iot.trv", "scada_opcua_modbus_tcp.trv", "baterai_bms_canopen.trv", "smartgrid_iec61850_goose.trv",
      "ev_charging_ocpp_iso15118.trv", "logistik_gs1_epcis.trv", "sdr_vita49_radio_transport.trv",
      "iot_sigfox_lorawan.trv"}},
    {"Otomotif & Transportasi",
     {"otomotif_canbus_uds.trv", "otomotif_v2x_cits_cam.trv", "kereta_etcs_euroradio.trv", "maritim_ais_nmea0183.trv",
      "avionika_arinc429_nav.trv", "antariksa_spacepackets_ecss.trv", "energi_turbin_angin_iec61400.trv",
      "transportasi_metro_cbctc.trv"}},
    {"GPGPU & Komputasi Paralel",
     {"cuda_ffi_runtime.trv", "opencl_wrapper_platform.trv", "fpga_bitstream_config.trv", "dsp_dan_multimedia.trv",
      "scheduler_heterogen.trv", "kompiler.trv", "emiter_mesin.trv", "gpu_tensor_op.trv"}},
    {"Cloud & DevOps",
     {"cloud_devops_arsip.trv", "cloud_iac_terraform_spec.trv", "observability_k8s.trv", "microservice_stack.trv",
      "event_streaming_bus.trv", "paket_manajer_resolver.trv", "mesh_libp2p_style.trv",
      "cloud_serverless_knative.trv"}},
    {"Kesehatan & Medis",
     {"medis_dicom_imaging.trv", "standar_kesehatan_hl7_fhir.trv", "bioinformatika_pdb_protein.trv",
      "bioinformatika_sam_bam_vcf.trv", "nuklir_mcnp_neutronics.trv", "keamanan_siber_forensik.trv",
      "medis_genomik_vcf.trv", "medis_ehr_fhir_pasien.trv"}},
    {"Sistem Terdistribusi",
     {"sistem_terdistribusi.trv", "async_runtime.trv", "streaming_io.trv", "codec_protobuf_graphql.trv",
      "deret_waktu_rollup.trv", "pencarian_teks.trv", "autentikasi_enterprise.trv", "distribusi_raft_consensus.trv"}},
    {"Geospasial & Sains Data",
     {"geospasial_cog_geotiff.trv", "geofisika_segy_seismik.trv", "spasial_sql.trv", "spasial_dan_robotika.trv",
      "konstruksi_ifc_bim_step.trv", "formal_dan_sains_komputasi.trv", "robotika_cdr_ros2_dds.trv",
      "sains_klimat_netcdf.trv"}},
    {"Telekomunikasi & Jaringan",
     {"telco_5g_diameter_gtp.trv", "protokol_jaringan_bgp_srv6.trv", "jaringan_sdn_p4.trv",
      "keamanan_jaringan_suricata.trv", "telemetri_opentelemetry.trv", "aplikasi_multiplatform_mobile_app.trv",
      "flutter.trv", "telco_5g_nr_sdu.trv"}},
}};

// A failed read gives empty text, so a module that exists but cannot be read is still reported
// present, with no content.
std::string module_text(const fs::path& path) {
    std::string text, error;
    return read_utf8_file(path.string(), text, error) ? text : std::string();
}

// Linear search over all 96 names, used to keep catalogue files out of the extra category.
bool in_catalog(std::string_view name) {
    for (const StudioModuleCategory& c : kCatalog)
        for (std::string_view m : c.modules)
            if (m == name) return true;
    return false;
}

}  // namespace

// Returns a reference to the static table, so every call sees the same storage.
const std::array<StudioModuleCategory, 12>& studio_modul_catalog() { return kCatalog; }

std::string studio_module_stub(std::string_view name, std::string_view category) {
    // {0} appears twice, so the module name shows in both the header and the printed message;
    // doubled braces emit literal braces for the function body.
    return fmt::format(
        "// Modul: {0}\n// Kategori: {1}\n// Dibuat: Otomatis stub Tarvo Studio\n\nfungsi utama() {{\n"
        "    cetak(\"Modul {0} siap digunakan!\");\n}}\n\nutama();\n",
        name, category);
}

std::string studio_api_modul() {
    const fs::path folder("modul");
    ordered_json categories = ordered_json::array();
    size_t count = 0;
    for (const StudioModuleCategory& category : kCatalog) {
        ordered_json modules = ordered_json::array();
        for (std::string_view name : category.modules) {
            const fs::path path = folder / name;
            std::error_code error;
            // Because status takes an error code, a path that cannot be inspected counts as absent
            // and gets a stub.
            const bool present = fs::exists(fs::status(path, error));
            modules.push_back({{"nama", name},
                               {"path", fmt::format("modul/{}", name)},
                               {"konten", present ? module_text(path) : studio_module_stub(name, category.kategori)},
                               {"ada", present}});
            // The count includes stubs, so even with no "modul" folder at all total_modul is 96.
            ++count;
        }
        categories.push_back({{"kategori", category.kategori}, {"jumlah", modules.size()}, {"modul", modules}});
    }
    ordered_json extra = ordered_json::array();
    std::error_code error;
    // A missing "modul" folder ends this scan at once, leaving no extra category.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The extension test is case-sensitive and uses the text after the last dot, so "a.TRV"
        // and "x.trv.bak" are skipped, as are names that are not valid UTF-8.
        if (name.empty() || !utf8_is_valid(name) || in_catalog(name) || studio_extension(name) != "trv") continue;
        extra.push_back(
            {{"nama", name}, {"path", "modul/" + name}, {"konten", module_text(it->path())}, {"ada", true}});
        ++count;
    }
    if (!extra.empty()) categories.push_back({{"kategori", kExtraCategory}, {"jumlah", extra.size()}, {"modul", extra}});
    // This is 12, or 13 when extra files were found.
    const size_t total_categories = categories.size();
    return studio_reply({{"sukses", true},
                         {"total_kategori", total_categories},
                         {"total_modul", count},
                         {"kategori", std::move(categories)}});
}

}  // namespace tarvo
