// The 116 rows of the top-level command table, in index order.  A row names its
// variant, word and about text, its arguments (shared `ArgSpec` rows below), its
// nested command table and its handler.  An alias row names only the entry it
// repeats: arguments, nested table and handler are that entry's, so the two can
// never drift apart.
#include "cli/client/desktop.hpp"
#include "cli/client/hsm.hpp"
#include "cli/commands/base_command.hpp"
#include "cli/commands/broadcast.hpp"
#include "cli/commands/cli_command.hpp"
#include "cli/commands/cloud.hpp"
#include "cli/commands/dev_tools.hpp"
#include "cli/commands/docdb.hpp"
#include "cli/commands/front_end_tables.hpp"
#include "cli/commands/handlers.hpp"
#include "cli/commands/store.hpp"
#include "cli/frontier/pqc.hpp"
#include "cli/solutions/drive.hpp"
#include "cli/solutions/office.hpp"
#include "cli/solutions/web3.hpp"
#include "cli/solutions/workspace.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::default_text;
using args::default_unsigned;
using args::ValueType;
using K = CliCommandKind;

// Fixes the kind as positional and the short form as 0. The fields are filled in ArgSpec's
// declared order: id, kind, short form, value name, required, default, type.
constexpr ArgSpec positional(std::string_view id, std::string_view value_name, ValueType type, bool required,
                             args::DefaultValue def = {}) {
    return ArgSpec{id, ArgKind::Positional, 0, value_name, required, def, type};
}
// Options built here are never required. A missing value takes `def`, or no value at all when
// `def` is empty.
constexpr ArgSpec option(std::string_view id, char short_form, std::string_view value_name, ValueType type,
                         args::DefaultValue def = {}) {
    return ArgSpec{id, ArgKind::Option, short_form, value_name, false, def, type};
}
// A flag always has type Flag, no default, and is not required. Its value name is still passed
// through as given.
constexpr ArgSpec flag(std::string_view id, char short_form, std::string_view value_name) {
    return ArgSpec{id, ArgKind::Option, short_form, value_name, false, {}, ValueType::Flag};
}

// Run, compile and project commands.
constexpr ArgSpec kBerkas = positional("berkas", "BERKAS", ValueType::Path, true);
// The same `berkas` id as `kBerkas`, but optional, for `uji`, which can run without a file.
constexpr ArgSpec kBerkasOptional = positional("berkas", "BERKAS", ValueType::Path, false);
constexpr ArgSpec kOutput = option("output", 'o', "KELUARAN", ValueType::Path);
// Defaults to ".", so `pasok` with no argument works on the current directory.
constexpr ArgSpec kVendorDir = positional("dir", "DIREKTORI", ValueType::Path, false, default_text("."));
constexpr ArgSpec kPaket = positional("paket", "NAMA_PAKET", ValueType::Text, true);
// Short forms: `-t` for `tulis` and `-p` for `periksa`. Both are used together in `format`'s list,
// so they must differ.
constexpr ArgSpec kTulis = flag("tulis", 't', "TULIS");
constexpr ArgSpec kPeriksa = flag("periksa", 'p', "PERIKSA");
constexpr ArgSpec kStyle = option("style", 's', "GAYA", ValueType::Text);
// Tool and suite commands.
constexpr ArgSpec kMobileFlag = flag("mobile", 'm', "MOBILE");
// Shared by `studio` and `broadcast`, so both default to port 8080.
constexpr ArgSpec kServerPort = option("port", 'p', "PORT", ValueType::U16, default_unsigned(8080));
// Defaults to the loopback address; this is used only by `broadcast`.
constexpr ArgSpec kBind = option("bind", 'b', "BIND", ValueType::Text, default_text("127.0.0.1"));
constexpr ArgSpec kOpen = flag("open", 0, "OPEN");
constexpr ArgSpec kNamaProyek = positional("nama", "NAMA_PROYEK", ValueType::Text, true);
// Data, security, package, cloud and container commands.
constexpr ArgSpec kTarget = positional("target", "BERKAS_ATAU_DIR", ValueType::Path, false);
// Typed as Text rather than Path, with a default directory name.
constexpr ArgSpec kBootstrapDir = option("dir", 'd', "DIR", ValueType::Text, default_text("compiler_self_hosted"));
// Defaults to 8001, the low end of the port range named in the `services` about text.
constexpr ArgSpec kStartPort = option("start_port", 's', "START_PORT", ValueType::U16, default_unsigned(8001));
// The same id, type and "." default as the `dir` of `web deploy`. `handle_deploy` reads it with
// `text("dir")`, so both spellings deploy the same directory by default.
constexpr ArgSpec kDeployDir = positional("dir", "DIR", ValueType::Path, false, default_text("."));
constexpr ArgSpec kProd = flag("prod", 0, "PROD");
constexpr ArgSpec kDocDir = option("dir", 'd', "DIR", ValueType::Path, default_text("."));
constexpr ArgSpec kDocOutput = option("output", 'o', "OUTPUT", ValueType::Path, default_text("target/docs"));
constexpr ArgSpec kServe = flag("serve", 0, "SERVE");
// Defaults to 8090, different from the server ports above.
constexpr ArgSpec kDocPort = option("port", 'p', "PORT", ValueType::U16, default_unsigned(8090));
// Frontier, platform and bridge commands.
constexpr ArgSpec kBab = positional("bab", "BAB", ValueType::U64, false);
constexpr ArgSpec kFirmwareNama = option("nama", 'n', "NAMA", ValueType::Text, default_text("firmware_tarvo"));
constexpr ArgSpec kArch = option("arch", 'a', "ARCH", ValueType::Text, default_text("cortex-m4"));
constexpr ArgSpec kFirmwareOutput = option("output", 'o', "OUTPUT", ValueType::Path, default_text("target/embedded"));
constexpr ArgSpec kProyek = positional("proyek", "NAMA_PROYEK", ValueType::Text, true);
// `bangun-target` defaults to the "android" target when `-t` is not given.
constexpr ArgSpec kBuildTarget = option("target", 't', "TARGET", ValueType::Text, default_text("android"));

// Each array below is the full argument list of one or more rows. Its order is the declared order
// the parsed fields follow; for example, `kArgsBerkasOutput` serves kompilasi, emit, llvm, wasm,
// gpu, ebpf and dok.
constexpr ArgSpec kArgsBerkas[] = {kBerkas};
constexpr ArgSpec kArgsBerkasOutput[] = {kBerkas, kOutput};
constexpr ArgSpec kArgsVendor[] = {kVendorDir, kOutput};
constexpr ArgSpec kArgsPaket[] = {kPaket};
constexpr ArgSpec kArgsUji[] = {kBerkasOptional};
// Short forms within one list must not repeat: here -t, -p and -s are all distinct.
constexpr ArgSpec kArgsFormat[] = {kBerkas, kTulis, kPeriksa, kStyle};
constexpr ArgSpec kArgsKemas[] = {kBerkas, kOutput, kMobileFlag};
constexpr ArgSpec kArgsStudio[] = {kServerPort};
constexpr ArgSpec kArgsBroadcast[] = {kServerPort, kBind, kOpen};
constexpr ArgSpec kArgsNamaProyek[] = {kNamaProyek};
constexpr ArgSpec kArgsSecurity[] = {kTarget};
constexpr ArgSpec kArgsBootstrap[] = {kBootstrapDir};
constexpr ArgSpec kArgsServices[] = {kStartPort};
constexpr ArgSpec kArgsDeploy[] = {kDeployDir, kProd};
constexpr ArgSpec kArgsDoc[] = {kDocDir, kDocOutput, kServe, kDocPort};
constexpr ArgSpec kArgsLearn[] = {kBab};
constexpr ArgSpec kArgsFirmware[] = {kFirmwareNama, kArch, kFirmwareOutput};
constexpr ArgSpec kArgsBangunTarget[] = {kProyek, kBuildTarget};

// An empty list for rows that take no arguments of their own.
constexpr std::span<const ArgSpec> kNoArgs{};

// A plain row with no nested table and no has-subcommand test. If the handler is omitted, it stays
// nullptr, which marks the entry as not handled in this build, as with `bootstrap`, `services` and
// `bangun-target`.
constexpr CliEntry entry(K kind, std::string_view name, std::string_view about, std::span<const ArgSpec> arguments,
                         CliHandler handler = nullptr) {
    return CliEntry{kind, name, about, arguments, nullptr, nullptr, handler, std::nullopt};
}
// The nested table is stored by address, so every `NestedSpec` passed here must have static
// storage. `exists` is given only for families whose nested command is optional: security, studio,
// broadcast and pilar.
constexpr CliEntry family(K kind, std::string_view name, std::string_view about, const args::NestedSpec& nested,
                          std::span<const ArgSpec> arguments = {}, bool (*exists)(std::string_view) = nullptr,
                          CliHandler handler = nullptr) {
    return CliEntry{kind, name, about, arguments, &nested, exists, handler, std::nullopt};
}
// An alias keeps only its kind, word and about text, plus the kind it repeats. Arguments, nested
// table and handler are all left empty and are reached through `cli_primary_entry`.
constexpr CliEntry alias(K kind, std::string_view name, std::string_view about, K repeats) {
    return CliEntry{kind, name, about, {}, nullptr, nullptr, nullptr, repeats};
}

// Rows must stand in the same order as the variants in TARVO_CLI_COMMANDS. Each alias follows the
// entry it repeats. Some families carry no handler, such as mobile, bayar, box, pod and ai, and
// their aliases inherit that. To add a command, put the variant in the same position in the macro,
// add the row here, and raise kCliCommandCount; the checks below reject any mismatch.
constexpr CliEntry kEntries[] = {
    // 0 to 20: running, compiling and emitting, watching, project packages, tests, format, lint, docs.
    entry(K::Jalankan, "jalankan", "Menjalankan berkas kode sumber Tarvo-Lang (.trv)", kArgsBerkas, handle_run_file),
    alias(K::Run, "run", "Menjalankan berkas kode sumber Tarvo-Lang (alias: run)", K::Jalankan),
    entry(K::Kompilasi, "kompilasi", "Mengompilasi berkas Tarvo menjadi executable biner mandiri (.exe)",
          kArgsBerkasOutput, handle_compile_executable),
    alias(K::Build, "build", "Alias untuk kompilasi (build)", K::Kompilasi),
    entry(K::Emit, "emit", "Menghasilkan kode native Rust/C tanpa interpretasi", kArgsBerkasOutput, handle_emit),
    entry(K::Llvm, "llvm", "Menghasilkan LLVM IR (.ll) untuk optimasi Clang/LLVM dan WebAssembly/Bare-metal",
          kArgsBerkasOutput, handle_llvm),
    entry(K::Wasm, "wasm", "Mengompilasi program Tarvo langsung ke biner WebAssembly (.wasm)", kArgsBerkasOutput,
          handle_wasm),
    entry(K::Gpu, "gpu", "Mengompilasi kode program ke WGSL (WebGPU Shading Language) Compute Shader",
          kArgsBerkasOutput, handle_gpu),
    entry(K::Ebpf, "ebpf", "Mengompilasi kode program ke program C / eBPF Kernel Tracing & Probing",
          kArgsBerkasOutput, handle_ebpf),
    entry(K::Tonton, "tonton", "Memantau perubahan berkas dan mengeksekusi ulang secara instan (Live Hot-Reload)",
          kArgsBerkas, handle_watch),
    alias(K::Watch, "watch", "Alias Tonton: watch", K::Tonton),
    entry(K::Publikasi, "publikasi", "Mempublikasikan paket pustaka ke Tarvo Central Registry (registry.tarvo-lang.id)",
          kNoArgs, handle_publish),
    entry(K::Pasang, "pasang", "Mengunduh dan memasang seluruh dependensi dari tarvo.toml", kNoArgs, handle_install),
    entry(K::Pasok, "pasok",
          "Memasok seluruh dependensi ke direktori lokal untuk deployment offline / air-gapped (Vendor)",
          kArgsVendor, handle_vendor),
    alias(K::Vendor, "vendor", "Alias Pasok: vendor", K::Pasok),
    entry(K::Hapus, "hapus", "Menghapus dependensi paket dari proyek", kArgsPaket, handle_remove_dependency),
    entry(K::Uji, "uji", "Menjalankan suite unit test bertanda #[uji] atau berkas uji standar (Integrated Test Runner)",
          kArgsUji, handle_test_suite),
    alias(K::Test, "test", "Alias Uji: test", K::Uji),
    entry(K::Format, "format", "Memformat kode sumber Tarvo sesuai standar indentasi & gaya resmi (Formatter)",
          kArgsFormat, handle_format),
    entry(K::Periksa, "periksa", "Memeriksa potensi galat, unused variable, dan anti-patterns (Linter)", kArgsBerkas,
          handle_lint),
    entry(K::Dok, "dok", "Menghasilkan situs web dokumentasi HTML interaktif dari doc comments (DocGen)",
          kArgsBerkasOutput, handle_docgen),

    // 21 to 52: tools on one source file, the studios, the language server, projects, suites.
    entry(K::Debug, "debug", "Time-Travel / Reversible Debugger dengan rewind & forward execution state", kArgsBerkas,
          handle_debug),
    entry(K::Jit, "jit", "Menjalankan berkas dengan mesin optimasi Just-In-Time (JIT)", kArgsBerkas,
          handle_jit),
    entry(K::Kemas, "kemas", "Memaketkan kode ke Single Standalone Executable atau Mobile Webview App (Bundler)",
          kArgsKemas, handle_bundle),
    alias(K::Bundle, "bundle", "Alias Kemas: bundle", K::Kemas),
    entry(K::TolakUkur, "tolak-ukur", "Mengukur throughput komputasi beresolusi tinggi / ns per operasi (Benchmark)",
          kArgsBerkas, handle_benchmark),
    alias(K::Bench, "bench", "Alias TolakUkur: bench", K::TolakUkur),
    alias(K::Benchmark, "benchmark", "Alias TolakUkur: benchmark", K::TolakUkur),
    entry(K::Ui, "ui", "Merender dan menjalankan aplikasi TarvoUI (Flutter-like) ke HTML5", kArgsBerkas, handle_ui),
    family(K::Studio, "studio",
           "Membuka Tarvo Studio (IDE Mandiri berbasis Desktop / Browser) atau MCR Broadcasting Studio",
           kStudioSubcommands, kArgsStudio, studio_subcommand_exists, handle_studio),
    family(K::Broadcast, "broadcast", "Raverazad Multi-Camera Live Broadcast & MCR Studio (OB Van Launcher)",
           kBroadcastSubcommands, kArgsBroadcast, broadcast_subcommand_exists, handle_broadcast),
    alias(K::Mcr, "mcr", "Alias Broadcast: mcr", K::Broadcast),
    entry(K::Lsp, "lsp", "Menjalankan Language Server Protocol (LSP) untuk editor IDE", kNoArgs, handle_lsp),
    entry(K::Inisialisasi, "inisialisasi", "Inisialisasi proyek baru Tarvo (Tarvo Package Manager)", kArgsNamaProyek,
          handle_project_init),
    alias(K::New, "new", "Alias inisialisasi: new", K::Inisialisasi),
    entry(K::Tambah, "tambah", "Menambahkan modul/paket eksternal ke proyek", kArgsPaket, handle_add_module),
    entry(K::Repl, "repl", "Membuka sesi interaktif REPL", kNoArgs, handle_repl),
    entry(K::Tokens, "tokens", "Menampilkan daftar token dari berkas kode sumber", kArgsBerkas, handle_tokens),
    entry(K::Ast, "ast", "Menampilkan Abstract Syntax Tree (AST) dari berkas kode sumber", kArgsBerkas, handle_ast),
    family(K::Mobile, "mobile", "Manajemen dan Kompilasi Aplikasi Mobile (Android & iOS)", kMobileSubcommands),
    family(K::Desktop, "desktop",
           "Manajemen, Eksekusi, dan Kompilasi Aplikasi Desktop Native (Windows, macOS, Linux)",
           kDesktopSubcommands, kNoArgs, nullptr, handle_desktop),
    family(K::Base, "base", "Mesin Basis Data Mandiri ZovizAvav (B+Tree, WAL, MVCC & SQL Dwibahasa)",
           kBaseSubcommands, kNoArgs, nullptr, handle_base),
    family(K::Bayar, "bayar", "TarvoPay - Gerbang Pembayaran Finansial (QRIS, SNAP BI, ISO 8583, Kartu & FDS)",
           kPaymentSubcommands),
    alias(K::Payment, "payment", "Alias Bayar: payment", K::Bayar),
    family(K::Game3d, "game3d", "TarvoGame3D - Mesin Game 3D PBR, Fisika, glTF, dan Renderer WebGPU",
           kGame3dSubcommands),
    family(K::Web3, "web3", "TarvoWeb3 - Ekosistem Aset Digital, EVM, Smart Contracts, dan Tokenisasi RWA",
           kWeb3Subcommands, kNoArgs, nullptr, handle_web3),
    family(K::Health, "health", "TarvoHealth - Standar Medis HL7 FHIR SatuSehat, DICOM, dan ICD-10",
           kHealthSubcommands),
    alias(K::Fhir, "fhir", "Alias Health: fhir", K::Health),
    family(K::Office, "office", "VivazErarev - Pemrosesan Dokumen DOCX, Spreadsheet XLSX, dan Slide PPTX",
           kOfficeSubcommands, kNoArgs, nullptr, handle_office),
    alias(K::Dokumen, "dokumen", "Alias Office: dokumen", K::Office),
    family(K::Drive, "drive", "TarvoDrive - Penyimpanan Berkas Cloud Raverazad Terenkripsi AES-256",
           kDriveSubcommands, kNoArgs, nullptr, handle_drive),
    family(K::Workspace, "workspace", "Tarvo Workspace - Platform Kolaborasi Enterprise Terintegrasi",
           kWorkspaceSubcommands, kNoArgs, nullptr, handle_workspace),
    family(K::Smartcity, "smartcity",
           "Tarvo SmartCity - Intelijen Geospasial, ISPU, Rekayasa Lalu Lintas & Mikrogrid EBT",
           kSmartcitySubcommands),

    // 53 to 84: data stores, security, profiler and debug adapter, packages, self-hosting,
    // services, cloud, containers, exams, advertising, documentation.
    family(K::Store, "store", "TarvoStore - Mesin Penyimpanan Objek Berkinerja Tinggi (Kompatibel S3 & MinIO)",
           kStoreSubcommands, kNoArgs, nullptr, handle_store),
    alias(K::Minio, "minio", "Alias Store: minio / s3", K::Store),
    family(K::Docdb, "docdb", "TarvoDocDB - Basis Data Dokumen NoSQL Skala Industri (Kompatibel MongoDB)",
           kDocdbSubcommands, kNoArgs, nullptr, handle_docdb),
    alias(K::Mongo, "mongo", "Alias Docdb: mongo / nosql", K::Docdb),
    family(K::Security, "security", "Audit Keamanan Kode Sumber, Pendeteksian Rahasia, SQLi, dan XSS",
           kSecuritySubcommands, kArgsSecurity, security_subcommand_exists),
    alias(K::Audit, "audit", "Alias Security: audit", K::Security),
    entry(K::Profile, "profile", "Menjalankan Memory Profiler dan Detektor Siklus Referensi", kArgsBerkas,
          handle_profile),
    entry(K::Dap, "dap", "Menjalankan server Debug Adapter Protocol (DAP) untuk editor IDE", kNoArgs, handle_dap),
    family(K::Tpkg, "tpkg", "Manajemen dependensi, lockfile, dan verifikasi paket TPKG", kTpkgSubcommands),
    alias(K::Pkg, "pkg", "Alias Tpkg: pkg", K::Tpkg),
    alias(K::Package, "package", "Alias Tpkg: package", K::Tpkg),
    entry(K::Bootstrap, "bootstrap",
          "Menjalankan orkestrator Full Self-Hosting Compiler (Stage-0 -> Stage-1 -> Stage-2)", kArgsBootstrap),
    alias(K::Selfhost, "selfhost", "Alias Bootstrap: selfhost", K::Bootstrap),
    alias(K::SelfHost, "self-host", "Alias Bootstrap: self-host", K::Bootstrap),
    entry(K::Services, "services",
          "Manajemen dan peluncuran terpadu seluruh microservices TarvoOS (Port 8001 - 8010)", kArgsServices),
    alias(K::OsServices, "os-services", "Alias Services: os-services", K::Services),
    family(K::Web, "web",
           "TarvoWeb Cloud & Raverazad Edge Platform (Platform Hosting Serverless Berdaulat seperti Vercel)",
           kCloudSubcommands, kNoArgs, nullptr, handle_cloud),
    alias(K::Cloud, "cloud", "Alias Web: cloud", K::Web),
    entry(K::Deploy, "deploy", "Deploy instan proyek TarvoWeb ke Raverazad Edge (Preview & Production)", kArgsDeploy,
          handle_deploy),
    family(K::Box, "box", "TarvoBox - Mesin Kontainer & Pod Rootless Berdaulat (Setara Podman / Docker)",
           kContainerSubcommands),
    alias(K::Podman, "podman", "Alias Box: podman", K::Box),
    alias(K::Container, "container", "Alias Box: container", K::Box),
    family(K::Pod, "pod", "Orkestrasi Pod Kontainer Mandiri (Kubernetes / Podman Pods Compatible)", kPodSubcommands),
    family(K::K8s, "k8s",
           "TarvoKube - Orkestrasi Kluster Kontainer Multi-Node & Self-Healing (Setara Kubernetes / K3s)",
           kKubeSubcommands),
    alias(K::Kube, "kube", "Alias K8s: kube", K::K8s),
    alias(K::Cluster, "cluster", "Alias K8s: cluster", K::K8s),
    family(K::Ujian, "ujian", "Mesin Sertifikasi Resmi & Evaluasi Otomatis Tarvo-Lang (TQA, TQP, TQE, dll.)",
           kExamSubcommands),
    alias(K::Exam, "exam", "Alias Ujian: exam / cert", K::Ujian),
    family(K::Ad, "ad", "TarvoAd - Raverazad Ad & Overlay Engine (Video & In-App RTB, VAST 4.2 & UU PDP)",
           kAdSubcommands),
    alias(K::Iklan, "iklan", "Alias Ad: iklan", K::Ad),
    entry(K::Doc, "doc", "Generator Dokumentasi API Web Interaktif TarvoDoc", kArgsDoc, handle_doc_site),
    alias(K::Tvdoc, "tvdoc", "Alias Doc: tvdoc", K::Doc),

    // 85 to 115: tutor, firmware, frontier families, multi-target build, pillars, bridges.
    entry(K::Learn, "learn", "Akademi & Kurikulum Pembelajaran Interaktif Tarvo-Lang", kArgsLearn, handle_tutor),
    alias(K::Tutor, "tutor", "Alias Learn: tutor", K::Learn),
    entry(K::Embedded, "embedded",
          "Generator Firmware Bare-Metal & Mikrokontroler (ARM Cortex-M / RISC-V no_std)", kArgsFirmware,
          handle_firmware),
    alias(K::Firmware, "firmware", "Alias Embedded: firmware", K::Embedded),
    family(K::Ai, "ai", "Tarvo AI - Inferensi Raverazad SLM/LLM & Format GGUF Lokal", kAiSubcommands),
    alias(K::Gguf, "gguf", "Alias Ai: gguf", K::Ai),
    family(K::Kripto, "kripto",
           "Tarvo Kripto - Kriptografi Pasca-Kuantum (ML-KEM, ML-DSA) & Zero-Knowledge Proofs", kPqcSubcommands,
           kNoArgs, nullptr, handle_pqc),
    alias(K::Pqc, "pqc", "Alias Kripto: pqc", K::Kripto),
    family(K::Fintech, "fintech",
           "Tarvo Fintech - Infrastruktur Pembayaran Nasional BI-FAST, Resolusi Proxy & ISO 20022",
           kBifastSubcommands),
    alias(K::Bifast, "bifast", "Alias Fintech: bifast", K::Fintech),
    family(K::WasmKomponen, "wasm-komponen", "Tarvo WebAssembly Component Model (Preview 2) & Serverless Edge",
           kWasmComponentSubcommands),
    alias(K::WasmComponent, "wasm-component", "Alias WasmKomponen: wasm-component", K::WasmKomponen),
    family(K::Notebook, "notebook", "Tarvo Interactive Notebook (.tvnb) Sains Data & Laporan Interaktif",
           kNotebookSubcommands),
    alias(K::Buku, "buku", "Alias Notebook: buku", K::Notebook),
    entry(K::BangunTarget, "bangun-target",
          "Bangun Target Multi-Platform Sekali Perintah (Android APK, iOS IPA, WasmEdge, Desktop)",
          kArgsBangunTarget),
    alias(K::BuildTarget, "build-target", "Alias BangunTarget: build-target", K::BangunTarget),
    family(K::Otomotif, "otomotif",
           "Tarvo Otomotif & Sistem Misi-Kritis (CAN Bus 2.0B / CAN-FD, OBD-II Telemetri)",
           kAutomotiveSubcommands),
    alias(K::Automotive, "automotive", "Alias Otomotif: automotive", K::Otomotif),
    family(K::Telekomunikasi, "telekomunikasi",
           "Tarvo Telekomunikasi 5G/6G & Open-RAN Edge (UPF, GTP-U, Network Slicing SLA)", kTelecomSubcommands),
    alias(K::Telecom, "telecom", "Alias Telekomunikasi: telecom", K::Telekomunikasi),
    family(K::Iiot, "iiot",
           "Tarvo Industrial IoT & SCADA (Modbus TCP/RTU, OPC-UA IEC 62541, TSN IEEE 802.1Qbv)",
           kIiotSubcommands),
    alias(K::Scada, "scada", "Alias Iiot: scada", K::Iiot),
    family(K::Kuantum, "kuantum",
           "Tarvo Komputasi Kuantum & Algoritma Hibrida (OpenQASM 3.0, QIR LLVM, State Vector, VQE)",
           kQuantumSubcommands),
    alias(K::Quantum, "quantum", "Alias Kuantum: quantum", K::Kuantum),
    family(K::Pilar, "pilar", "Lima Pilar Kemandirian dari Pustaka Luar (Raverazad Stack Zero-Dependency)",
           kPillarsSubcommands, kNoArgs, pillar_subcommand_exists),
    alias(K::Raverazad, "raverazad", "Alias Pilar: raverazad", K::Pilar),
    family(K::Unikernel, "unikernel", "Generator Citra Unikernel & MicroVM Direct Boot (AWS Firecracker / QEMU)",
           kUnikernelSubcommands),
    family(K::Mcp, "mcp", "Tarvo Model Context Protocol (MCP v2024-11-05) Server & Tools Inspector",
           kMcpSubcommands),
    family(K::Sbom, "sbom", "Tarvo Software Bill of Materials (SBOM) & Supply Chain Security Auditor",
           kSbomSubcommands),
    family(K::Chaos, "chaos", "Tarvo Concurrency & Jepsen Chaos Simulator (Split-Brain & Packet Drops)",
           kChaosSubcommands),
    family(K::Hsm, "hsm", "Tarvo Hardware Security Module (HSM) PKCS#11 v2.40 & Post-Quantum Key Enclave",
           kHsmSubcommands, kNoArgs, nullptr, handle_hsm),
};

// Ties the table's length to kCliCommandCount. The row-order check below then ties each row to a
// variant value.
static_assert(std::size(kEntries) == kCliCommandCount);

// Every row stands at its variant's index, so the index of a kind finds its row.
constexpr bool rows_in_variant_order() {
    // Compares each row's kind value with its position. For example, swapping the `jalankan` and
    // `run` rows puts K::Run at 0, and compilation fails.
    for (size_t i = 0; i < std::size(kEntries); ++i)
        if (static_cast<size_t>(kEntries[i].kind) != i) return false;
    return true;
}
// Because every row sits at its kind's index, a row can be found by using the kind's value as a
// direct index into kEntries, with no search.
static_assert(rows_in_variant_order());

}  // namespace

// A view over the static array, valid for the whole program, in variant order.
std::span<const CliEntry> cli_entries() { return kEntries; }

}  // namespace tarvo
