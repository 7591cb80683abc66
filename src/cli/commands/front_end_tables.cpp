// Nested command names of the front ends not yet in this build, in their tables'
// order.  A front end that lands defines its own table (with arguments and about
// texts) in its own file and its entry here goes away.
#include "cli/commands/front_end_tables.hpp"

namespace tarvo {

namespace {

using args::CommandSpec;

constexpr CommandSpec undeclared(std::string_view name) { return CommandSpec{name, {}, {}, nullptr, true}; }

constexpr CommandSpec kMobile[] = {undeclared("inisialisasi"), undeclared("new"),  undeclared("buat"),
                                   undeclared("dev"),          undeclared("jalankan"), undeclared("run"),
                                   undeclared("bangun"),       undeclared("build"), undeclared("periksa"),
                                   undeclared("check")};
constexpr CommandSpec kPayment[] = {undeclared("qris"),           undeclared("validasi-qris"), undeclared("urai-qris"),
                                    undeclared("validasi-kartu"), undeclared("mask-kartu"),    undeclared("fee-split"),
                                    undeclared("status")};
constexpr CommandSpec kGame3d[] = {undeclared("buat"), undeclared("primitif"), undeclared("status")};
constexpr CommandSpec kHealth[] = {undeclared("icd"), undeclared("status"), undeclared("fhir"), undeclared("dicom"),
                                   undeclared("genom")};
constexpr CommandSpec kSmartcity[] = {undeclared("ispu"), undeclared("jarak"), undeclared("lalin"),
                                      undeclared("energi"), undeclared("status")};
constexpr CommandSpec kSecurity[] = {undeclared("scan"), undeclared("secrets"), undeclared("install-hook")};
// Security has three entries, and its spec below is one of the two built with kOptional.
constexpr CommandSpec kTpkg[] = {
    undeclared("init"),   undeclared("new"),     undeclared("add"),       undeclared("publish"),
    undeclared("lock"),   undeclared("verify"),  undeclared("list"),      undeclared("ls"),
    undeclared("vendor"), undeclared("pasok"),   undeclared("search"),    undeclared("cari"),
    undeclared("login"),  undeclared("masuk"),   undeclared("serve-registry"), undeclared("layani-registry"),
    undeclared("audit"),  undeclared("periksa-keamanan"), undeclared("outdated"), undeclared("usang"),
    undeclared("info"),   undeclared("informasi")};
constexpr CommandSpec kContainer[] = {undeclared("run"),  undeclared("build"), undeclared("ps"), undeclared("images"),
                                      undeclared("stop"), undeclared("start"), undeclared("rm"), undeclared("rmi"),
                                      undeclared("logs"), undeclared("exec"),  undeclared("compose")};
constexpr CommandSpec kPod[] = {undeclared("create"), undeclared("start"), undeclared("stop"), undeclared("ps")};
// The pod table and the kube table below hold only English names.
constexpr CommandSpec kKube[] = {undeclared("apply"), undeclared("get"),       undeclared("scale"),
                                 undeclared("nodes"), undeclared("self-heal"), undeclared("autoscale")};
constexpr CommandSpec kExam[] = {undeclared("daftar"),     undeclared("list"),   undeclared("mulai"),
                                 undeclared("nilai"),      undeclared("verifikasi"), undeclared("contoh"),
                                 undeclared("pdf"),        undeclared("modul")};
constexpr CommandSpec kAd[] = {undeclared("lelang"),  undeclared("auction"), undeclared("vast"), undeclared("audit-pdp"),
                               undeclared("privacy"), undeclared("mrc"),     undeclared("status")};
constexpr CommandSpec kAi[] = {undeclared("info"), undeclared("obrol"), undeclared("uji")};
constexpr CommandSpec kBifast[] = {undeclared("transfer"), undeclared("proxy"), undeclared("iso20022")};
constexpr CommandSpec kWasmComponent[] = {undeclared("wit"), undeclared("bangun"), undeclared("uji")};
constexpr CommandSpec kNotebook[] = {undeclared("jalankan"), undeclared("ekspor"), undeclared("baru")};
constexpr CommandSpec kAutomotive[] = {undeclared("can"), undeclared("obd2")};
// One of the two shortest tables, with two entries; kChaos also has two.
constexpr CommandSpec kTelecom[] = {undeclared("upf"), undeclared("gtp"), undeclared("slicing")};
constexpr CommandSpec kIiot[] = {undeclared("modbus"), undeclared("opcua"), undeclared("tsn")};
constexpr CommandSpec kQuantum[] = {undeclared("qasm"), undeclared("qir"), undeclared("simulasi"), undeclared("vqe")};
constexpr CommandSpec kPillars[] = {undeclared("status"), undeclared("uji"), undeclared("elf"), undeclared("test")};
// Both uji and test are listed as separate entries, and its spec is the other one built with
// kOptional.
constexpr CommandSpec kUnikernel[] = {undeclared("bangun"), undeclared("build"), undeclared("info")};
// bangun and build both appear; info has a single spelling.
constexpr CommandSpec kMcp[] = {undeclared("serve"), undeclared("tools"), undeclared("call"), undeclared("info")};
constexpr CommandSpec kSbom[] = {undeclared("audit"), undeclared("lisensi"), undeclared("airgap")};
constexpr CommandSpec kChaos[] = {undeclared("simulate"), undeclared("supervision")};

constexpr bool kRequired = true;
// These are the values for the first field of each NestedSpec below; only kSecurity and kPillars
// use kOptional, and every other table uses kRequired.
constexpr bool kOptional = false;

}  // namespace

const args::NestedSpec kMobileSubcommands{kRequired, kMobile};
// Each exported spec is built from an array in the anonymous namespace above; those arrays have
// static storage, so they exist for the whole run.
const args::NestedSpec kPaymentSubcommands{kRequired, kPayment};
const args::NestedSpec kGame3dSubcommands{kRequired, kGame3d};
const args::NestedSpec kHealthSubcommands{kRequired, kHealth};
const args::NestedSpec kSmartcitySubcommands{kRequired, kSmartcity};
const args::NestedSpec kSecuritySubcommands{kOptional, kSecurity};
const args::NestedSpec kTpkgSubcommands{kRequired, kTpkg};
const args::NestedSpec kContainerSubcommands{kRequired, kContainer};
const args::NestedSpec kPodSubcommands{kRequired, kPod};
const args::NestedSpec kKubeSubcommands{kRequired, kKube};
const args::NestedSpec kExamSubcommands{kRequired, kExam};
const args::NestedSpec kAdSubcommands{kRequired, kAd};
const args::NestedSpec kAiSubcommands{kRequired, kAi};
const args::NestedSpec kBifastSubcommands{kRequired, kBifast};
const args::NestedSpec kWasmComponentSubcommands{kRequired, kWasmComponent};
const args::NestedSpec kNotebookSubcommands{kRequired, kNotebook};
const args::NestedSpec kAutomotiveSubcommands{kRequired, kAutomotive};
const args::NestedSpec kTelecomSubcommands{kRequired, kTelecom};
const args::NestedSpec kIiotSubcommands{kRequired, kIiot};
const args::NestedSpec kQuantumSubcommands{kRequired, kQuantum};
const args::NestedSpec kPillarsSubcommands{kOptional, kPillars};
const args::NestedSpec kUnikernelSubcommands{kRequired, kUnikernel};
const args::NestedSpec kMcpSubcommands{kRequired, kMcp};
const args::NestedSpec kSbomSubcommands{kRequired, kSbom};
const args::NestedSpec kChaosSubcommands{kRequired, kChaos};

}  // namespace tarvo
