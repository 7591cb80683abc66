// The top-level command table: every entry parses its documented arguments into
// the documented values and defaults, aliases share their entry's handler and
// arguments, and the definition lists, groups and renders the entries as the
// command line documents them.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/commands/base_command.hpp"
#include "cli/commands/broadcast.hpp"
#include "cli/commands/cli_command.hpp"
#include "cli/commands/cloud.hpp"
#include "cli/commands/docdb.hpp"
#include "cli/commands/store.hpp"
#include "cli/solutions/drive.hpp"
#include "cli/solutions/web3.hpp"
#include "cli/solutions/workspace.hpp"
#include "cli/commands/dev_tools.hpp"
#include "cli/client/desktop.hpp"
#include "cli/client/hsm.hpp"
#include "cli/commands/handlers.hpp"
#include "cli/solutions/office.hpp"
#include "cli/frontier/pqc.hpp"

using namespace tarvo;
using K = CliCommandKind;

namespace {

using Fields = std::vector<std::pair<std::string, CliFieldValue>>;

// Short builders for the field values used in kCases: P for text, B for flags, U for unsigned
// numbers. kAbsent is a default-constructed value, used for optional fields that were not given.
CliFieldValue P(const char* s) { return std::string(s); }
CliFieldValue B(bool b) { return b; }
CliFieldValue U(uint64_t u) { return u; }
const CliFieldValue kAbsent{};

// Puts the program name in front of the words, matching the argv the driver hands over.
std::vector<std::string> argv_of(const std::vector<std::string>& words) {
    std::vector<std::string> argv{"tarvo"};
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

// Parsed as the driver parses: against the definition built for the line.
Result<Cli, std::string> parse(const std::vector<std::string>& words) {
    // cli_definition_for(argv) builds a definition suited to this line.
    // TheLinesOwnDefinitionAnswersAsTheWholeOne checks that its answers match those of the whole
    // definition.
    auto argv = argv_of(words);
    auto m = args::parse_command_line(cli_definition_for(argv), argv);
    // Two failure layers are flattened to text: the parser's usage errors and the errors raised
    // while reading matches into a Cli.
    if (m.is_err()) return Err(m.error().text);
    auto cli = cli_from_matches(m.release_value());
    if (cli.is_err()) return Err(cli.error().message);
    return cli.release_value();
}

// Returns the parser's exit for a line expected to stop. A line that parses returns status -1, so
// any test expecting 0 or 2 fails on it.
args::Exit parse_exit(const std::vector<std::string>& words) {
    auto argv = argv_of(words);
    auto m = args::parse_command_line(cli_definition_for(argv), argv);
    if (m.is_ok()) return args::Exit{"(parsed)", -1};
    return m.release_error();
}

// Joins the words with single spaces, for trace labels only.
std::string join(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// One command line with the kind it must read as, every field as an id and value pair in declared
// order, and the name of the nested command when the line gives one.
struct ParseCase {
    std::vector<std::string> words;
    K kind;
    Fields fields;                      // every field, in declared order
    std::optional<std::string> nested = std::nullopt;  // the nested command's name
};

// One or more command lines for every entry, including each alias spelling.
const std::vector<ParseCase> kCases = {
    {{"jalankan", "a.trv"}, K::Jalankan, {{"berkas", P("a.trv")}}},
    {{"run", "a.trv"}, K::Run, {{"berkas", P("a.trv")}}},
    {{"kompilasi", "a.trv"}, K::Kompilasi, {{"berkas", P("a.trv")}, {"output", kAbsent}}},
    {{"kompilasi", "a.trv", "-o", "app"}, K::Kompilasi, {{"berkas", P("a.trv")}, {"output", P("app")}}},
    {{"build", "--output", "app", "a.trv"}, K::Build, {{"berkas", P("a.trv")}, {"output", P("app")}}},
    {{"emit", "a.trv", "-oout.rs"}, K::Emit, {{"berkas", P("a.trv")}, {"output", P("out.rs")}}},
    {{"llvm", "a.trv"}, K::Llvm, {{"berkas", P("a.trv")}, {"output", kAbsent}}},
    {{"wasm", "a.trv", "--output=w.wasm"}, K::Wasm, {{"berkas", P("a.trv")}, {"output", P("w.wasm")}}},
    {{"gpu", "a.trv", "-o=k.wgsl"}, K::Gpu, {{"berkas", P("a.trv")}, {"output", P("k.wgsl")}}},
    {{"ebpf", "a.trv"}, K::Ebpf, {{"berkas", P("a.trv")}, {"output", kAbsent}}},
    {{"tonton", "a.trv"}, K::Tonton, {{"berkas", P("a.trv")}}},
    {{"watch", "a.trv"}, K::Watch, {{"berkas", P("a.trv")}}},
    {{"publikasi"}, K::Publikasi, {}},
    {{"pasang"}, K::Pasang, {}},
    {{"pasok"}, K::Pasok, {{"dir", P(".")}, {"output", kAbsent}}},
    {{"vendor", "proyek", "-o", "simpan"}, K::Vendor, {{"dir", P("proyek")}, {"output", P("simpan")}}},
    {{"hapus", "json"}, K::Hapus, {{"paket", P("json")}}},
    {{"uji"}, K::Uji, {{"berkas", kAbsent}}},
    {{"test", "t.trv"}, K::Test, {{"berkas", P("t.trv")}}},
    {{"format", "a.trv"},
     K::Format,
     {{"berkas", P("a.trv")}, {"tulis", B(false)}, {"periksa", B(false)}, {"style", kAbsent}}},
    {{"format", "a.trv", "-t", "--periksa", "-s", "inggris"},
     K::Format,
     {{"berkas", P("a.trv")}, {"tulis", B(true)}, {"periksa", B(true)}, {"style", P("inggris")}}},
    {{"format", "-tp", "a.trv"},
     K::Format,
     {{"berkas", P("a.trv")}, {"tulis", B(true)}, {"periksa", B(true)}, {"style", kAbsent}}},
    {{"periksa", "a.trv"}, K::Periksa, {{"berkas", P("a.trv")}}},
    {{"dok", "a.trv", "-o", "situs"}, K::Dok, {{"berkas", P("a.trv")}, {"output", P("situs")}}},
    {{"debug", "a.trv"}, K::Debug, {{"berkas", P("a.trv")}}},
    {{"jit", "a.trv"}, K::Jit, {{"berkas", P("a.trv")}}},
    {{"kemas", "app.trv"}, K::Kemas, {{"berkas", P("app.trv")}, {"output", kAbsent}, {"mobile", B(false)}}},
    {{"bundle", "app.trv", "-o", "out", "-m"},
     K::Bundle,
     {{"berkas", P("app.trv")}, {"output", P("out")}, {"mobile", B(true)}}},
    {{"tolak-ukur", "b.trv"}, K::TolakUkur, {{"berkas", P("b.trv")}}},
    {{"bench", "b.trv"}, K::Bench, {{"berkas", P("b.trv")}}},
    {{"benchmark", "b.trv"}, K::Benchmark, {{"berkas", P("b.trv")}}},
    {{"ui", "a.trv"}, K::Ui, {{"berkas", P("a.trv")}}},
    {{"studio"}, K::Studio, {{"port", U(8080)}}},
    {{"studio", "-p", "3000", "ide"}, K::Studio, {{"port", U(3000)}}, "ide"},
    {{"studio", "mcr"}, K::Studio, {{"port", U(8080)}}, "mcr"},
    {{"broadcast", "--bind", "127.0.0.1", "--open"},
     K::Broadcast,
     {{"port", U(8080)}, {"bind", P("127.0.0.1")}, {"open", B(true)}}},
    {{"mcr", "--bind", "127.0.0.1", "--open"},
     K::Mcr,
     {{"port", U(8080)}, {"bind", P("127.0.0.1")}, {"open", B(true)}}},
    {{"broadcast", "-p", "0", "kamera"},
     K::Broadcast,
     {{"port", U(0)}, {"bind", P("127.0.0.1")}, {"open", B(false)}},
     "kamera"},
    {{"lsp"}, K::Lsp, {}},
    {{"inisialisasi", "toko"}, K::Inisialisasi, {{"nama", P("toko")}}},
    {{"new", "toko"}, K::New, {{"nama", P("toko")}}},
    {{"tambah", "http"}, K::Tambah, {{"paket", P("http")}}},
    {{"repl"}, K::Repl, {}},
    {{"tokens", "a.trv"}, K::Tokens, {{"berkas", P("a.trv")}}},
    {{"ast", "a.trv"}, K::Ast, {{"berkas", P("a.trv")}}},
    {{"mobile", "inisialisasi", "x"}, K::Mobile, {}, "inisialisasi"},
    {{"desktop", "run"}, K::Desktop, {}, "run"},
    {{"base", "inisialisasi"}, K::Base, {}, "inisialisasi"},
    {{"bayar", "fee-split"}, K::Bayar, {}, "fee-split"},
    {{"payment", "fee-split"}, K::Payment, {}, "fee-split"},
    {{"game3d", "primitif"}, K::Game3d, {}, "primitif"},
    {{"web3", "keccak", "abc"}, K::Web3, {}, "keccak"},
    {{"health", "fhir"}, K::Health, {}, "fhir"},
    {{"fhir", "fhir"}, K::Fhir, {}, "fhir"},
    {{"office", "convert", "a.md"}, K::Office, {}, "convert"},
    {{"dokumen", "status"}, K::Dokumen, {}, "status"},
    {{"drive", "inisialisasi"}, K::Drive, {}, "inisialisasi"},
    {{"workspace", "dev"}, K::Workspace, {}, "dev"},
    {{"smartcity", "jarak"}, K::Smartcity, {}, "jarak"},
    {{"store", "presign", "foto", "a.png"}, K::Store, {}, "presign"},
    {{"minio", "status"}, K::Minio, {}, "status"},
    {{"docdb", "cari", "pengguna"}, K::Docdb, {}, "cari"},
    {{"mongo", "status"}, K::Mongo, {}, "status"},
    {{"security"}, K::Security, {{"target", kAbsent}}},
    {{"security", "sumber"}, K::Security, {{"target", P("sumber")}}},
    {{"security", "scan"}, K::Security, {{"target", kAbsent}}, "scan"},
    {{"audit", "secrets"}, K::Audit, {{"target", kAbsent}}, "secrets"},
    {{"profile", "a.trv"}, K::Profile, {{"berkas", P("a.trv")}}},
    {{"dap"}, K::Dap, {}},
    {{"tpkg", "add"}, K::Tpkg, {}, "add"},
    {{"pkg", "add"}, K::Pkg, {}, "add"},
    {{"package", "serve-registry"}, K::Package, {}, "serve-registry"},
    {{"bootstrap"}, K::Bootstrap, {{"dir", P("compiler_self_hosted")}}},
    {{"selfhost", "-d", "tahap"}, K::Selfhost, {{"dir", P("tahap")}}},
    {{"self-host", "--dir", "tahap"}, K::SelfHost, {{"dir", P("tahap")}}},
    {{"services"}, K::Services, {{"start_port", U(8001)}}},
    {{"os-services", "--start-port", "9000"}, K::OsServices, {{"start_port", U(9000)}}},
    {{"services", "-s", "0"}, K::Services, {{"start_port", U(0)}}},
    {{"web", "deploy"}, K::Web, {}, "deploy"},
    {{"cloud", "env", "ls"}, K::Cloud, {}, "env"},
    {{"deploy"}, K::Deploy, {{"dir", P(".")}, {"prod", B(false)}}},
    {{"deploy", "situs", "--prod"}, K::Deploy, {{"dir", P("situs")}, {"prod", B(true)}}},
    {{"deploy", "--prod", "situs"}, K::Deploy, {{"dir", P("situs")}, {"prod", B(true)}}},
    {{"box", "ps"}, K::Box, {}, "ps"},
    {{"podman", "ps"}, K::Podman, {}, "ps"},
    {{"container", "compose"}, K::Container, {}, "compose"},
    {{"pod", "create"}, K::Pod, {}, "create"},
    {{"k8s", "apply"}, K::K8s, {}, "apply"},
    {{"kube", "self-heal"}, K::Kube, {}, "self-heal"},
    {{"cluster", "nodes"}, K::Cluster, {}, "nodes"},
    {{"ujian", "daftar"}, K::Ujian, {}, "daftar"},
    {{"exam", "modul"}, K::Exam, {}, "modul"},
    {{"ad", "lelang"}, K::Ad, {}, "lelang"},
    {{"iklan", "mrc"}, K::Iklan, {}, "mrc"},
    {{"doc"}, K::Doc, {{"dir", P(".")}, {"output", P("target/docs")}, {"serve", B(false)}, {"port", U(8090)}}},
    {{"tvdoc", "-d", "src", "-o", "keluar", "--serve", "-p", "9000"},
     K::Tvdoc,
     {{"dir", P("src")}, {"output", P("keluar")}, {"serve", B(true)}, {"port", U(9000)}}},
    {{"learn"}, K::Learn, {{"bab", kAbsent}}},
    {{"learn", "3"}, K::Learn, {{"bab", U(3)}}},
    {{"learn", "+7"}, K::Learn, {{"bab", U(7)}}},
    {{"learn", "007"}, K::Learn, {{"bab", U(7)}}},
    {{"learn", "18446744073709551615"}, K::Learn, {{"bab", U(18446744073709551615ull)}}},
    {{"tutor", "3"}, K::Tutor, {{"bab", U(3)}}},
    {{"embedded"},
     K::Embedded,
     {{"nama", P("firmware_tarvo")}, {"arch", P("cortex-m4")}, {"output", P("target/embedded")}}},
    {{"embedded", "--nama", "alat", "--arch", "esp32", "--output", "keluar"},
     K::Embedded,
     {{"nama", P("alat")}, {"arch", P("esp32")}, {"output", P("keluar")}}},
    {{"firmware", "-n", "alat", "-a", "esp32", "-o", "keluar"},
     K::Firmware,
     {{"nama", P("alat")}, {"arch", P("esp32")}, {"output", P("keluar")}}},
    {{"ai", "info", "model.gguf"}, K::Ai, {}, "info"},
    {{"gguf", "info", "model.gguf"}, K::Gguf, {}, "info"},
    {{"kripto", "kyber"}, K::Kripto, {}, "kyber"},
    {{"pqc", "zkp"}, K::Pqc, {}, "zkp"},
    {{"fintech", "transfer"}, K::Fintech, {}, "transfer"},
    {{"bifast", "iso20022"}, K::Bifast, {}, "iso20022"},
    {{"wasm-komponen", "wit"}, K::WasmKomponen, {}, "wit"},
    {{"wasm-component", "uji"}, K::WasmComponent, {}, "uji"},
    {{"notebook", "jalankan"}, K::Notebook, {}, "jalankan"},
    {{"buku", "baru"}, K::Buku, {}, "baru"},
    {{"bangun-target", "toko"}, K::BangunTarget, {{"proyek", P("toko")}, {"target", P("android")}}},
    {{"build-target", "toko", "-t", "ios"}, K::BuildTarget, {{"proyek", P("toko")}, {"target", P("ios")}}},
    {{"otomotif", "can"}, K::Otomotif, {}, "can"},
    {{"automotive", "obd2"}, K::Automotive, {}, "obd2"},
    {{"telekomunikasi", "gtp"}, K::Telekomunikasi, {}, "gtp"},
    {{"telecom", "slicing"}, K::Telecom, {}, "slicing"},
    {{"iiot", "modbus"}, K::Iiot, {}, "modbus"},
    {{"scada", "tsn"}, K::Scada, {}, "tsn"},
    {{"kuantum", "vqe"}, K::Kuantum, {}, "vqe"},
    {{"quantum", "qasm"}, K::Quantum, {}, "qasm"},
    {{"pilar"}, K::Pilar, {}},
    {{"pilar", "uji"}, K::Pilar, {}, "uji"},
    {{"raverazad", "status"}, K::Raverazad, {}, "status"},
    {{"unikernel", "build"}, K::Unikernel, {}, "build"},
    {{"mcp", "serve"}, K::Mcp, {}, "serve"},
    {{"sbom", "airgap"}, K::Sbom, {}, "airgap"},
    {{"chaos", "simulate"}, K::Chaos, {}, "simulate"},
    {{"hsm", "hybrid-kem"}, K::Hsm, {}, "hybrid-kem"},
};

}  // namespace

// Fields are compared by position, id and value together, so reordering an entry's fields fails
// here. covered must reach kCliCommandCount, so every new entry needs at least one case in kCases.
TEST(CommandTable, EveryEntryReadsBackItsArgumentsAndDefaults) {
    std::set<K> covered;
    for (const auto& c : kCases) {
        SCOPED_TRACE(join(c.words));
        auto cli = parse(c.words);
        ASSERT_TRUE(cli.is_ok()) << cli.error();
        ASSERT_TRUE(cli.value().command.has_value());
        const CliCommand& cmd = *cli.value().command;
        EXPECT_EQ(cmd.kind, c.kind);
        // The sizes are asserted before indexing, so a missing field cannot lead to reading past
        // the end.
        ASSERT_EQ(cmd.fields.size(), c.fields.size());
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(cmd.fields[i].id, c.fields[i].first);
            EXPECT_EQ(cmd.fields[i].value, c.fields[i].second) << "field " << c.fields[i].first;
        }
        // A command without a nested part must show no nested name. A command with one must show
        // the name the line gave.
        EXPECT_EQ(cmd.nested ? std::optional<std::string>(cmd.nested->name) : std::nullopt, c.nested);
        covered.insert(c.kind);
    }
    EXPECT_EQ(covered.size(), kCliCommandCount);
}

TEST(CommandTable, AliasesRepeatTheirEntry) {
    // The alias groups as the command line documents them, first spelling first.
    const std::vector<std::vector<K>> groups = {
        {K::Jalankan, K::Run},         {K::Kompilasi, K::Build},       {K::Tonton, K::Watch},
        {K::Pasok, K::Vendor},         {K::Uji, K::Test},              {K::Kemas, K::Bundle},
        {K::TolakUkur, K::Bench, K::Benchmark},                        {K::Broadcast, K::Mcr},
        {K::Inisialisasi, K::New},     {K::Bayar, K::Payment},         {K::Health, K::Fhir},
        {K::Office, K::Dokumen},       {K::Store, K::Minio},           {K::Docdb, K::Mongo},
        {K::Security, K::Audit},       {K::Tpkg, K::Pkg, K::Package},  {K::Bootstrap, K::Selfhost, K::SelfHost},
        {K::Services, K::OsServices},  {K::Web, K::Cloud},             {K::Box, K::Podman, K::Container},
        {K::K8s, K::Kube, K::Cluster}, {K::Ujian, K::Exam},            {K::Ad, K::Iklan},
        {K::Doc, K::Tvdoc},            {K::Learn, K::Tutor},           {K::Embedded, K::Firmware},
        {K::Ai, K::Gguf},              {K::Kripto, K::Pqc},            {K::Fintech, K::Bifast},
        {K::WasmKomponen, K::WasmComponent},                           {K::Notebook, K::Buku},
        {K::BangunTarget, K::BuildTarget},                             {K::Otomotif, K::Automotive},
        {K::Telekomunikasi, K::Telecom},                               {K::Iiot, K::Scada},
        {K::Kuantum, K::Quantum},      {K::Pilar, K::Raverazad},
    };
    // Holds every non-first spelling, checked at the end against the entries' repeats field.
    std::set<K> aliases;
    for (const auto& g : groups) {
        // cli_primary_entry of the first spelling must be that entry itself.
        const CliEntry& first = cli_primary_entry(g[0]);
        EXPECT_EQ(first.kind, g[0]) << cli_entry(g[0]).name;
        for (size_t i = 1; i < g.size(); ++i) {
            SCOPED_TRACE(std::string(cli_entry(g[i]).name));
            aliases.insert(g[i]);
            // An alias kind must come directly after the spelling before it in the enum, e.g.
            // TolakUkur, Bench, Benchmark are consecutive values.
            EXPECT_EQ(static_cast<size_t>(g[i]), static_cast<size_t>(g[i - 1]) + 1) << "not directly after";
            const CliEntry& p = cli_primary_entry(g[i]);
            EXPECT_EQ(p.kind, g[0]);
            EXPECT_EQ(p.handler, first.handler);
            EXPECT_EQ(p.nested, first.nested);
            // The argument arrays are compared by data pointer, so an alias must share its
            // primary's table, not hold an equal copy.
            EXPECT_EQ(p.args.data(), first.args.data());
        }
    }
    // repeats must be set on exactly the alias spellings and on no first spelling.
    for (const auto& e : cli_entries())
        EXPECT_EQ(e.repeats.has_value(), aliases.count(e.kind) == 1) << e.name;
}

TEST(CommandTable, OnlyBuiltSubsystemsHaveHandlers) {
    // Every entry's primary handler must be the one listed here, or null when its primary is not
    // listed. Aliases are checked through cli_primary_entry, so Run resolves to Jalankan and
    // therefore to handle_run_file.
    const std::vector<std::pair<K, CliHandler>> built = {
        {K::Jalankan, handle_run_file}, {K::Tokens, handle_tokens},       {K::Ast, handle_ast},
        {K::Repl, handle_repl},         {K::Inisialisasi, handle_project_init}, {K::Dap, handle_dap},
        {K::Embedded, handle_firmware}, {K::Profile, handle_profile},  {K::Dok, handle_docgen},
        {K::Doc, handle_doc_site},      {K::TolakUkur, handle_benchmark}, {K::Tonton, handle_watch},
        {K::Pasok, handle_vendor},      {K::Tambah, handle_add_module}, {K::Hapus, handle_remove_dependency},
        {K::Pasang, handle_install},    {K::Publikasi, handle_publish}, {K::Kripto, handle_pqc},
        {K::Hsm, handle_hsm},           {K::Jit, handle_jit},
        {K::Uji, handle_test_suite},    {K::Format, handle_format},     {K::Periksa, handle_lint},
        {K::Debug, handle_debug},       {K::Lsp, handle_lsp},           {K::Learn, handle_tutor},
        {K::Kompilasi, handle_compile_executable}, {K::Emit, handle_emit}, {K::Llvm, handle_llvm},
        {K::Wasm, handle_wasm},         {K::Gpu, handle_gpu},           {K::Ebpf, handle_ebpf},
        {K::Kemas, handle_bundle},      {K::Ui, handle_ui},
        {K::Desktop, handle_desktop},   {K::Web3, handle_web3},
        {K::Broadcast, handle_broadcast}, {K::Studio, handle_studio},
        {K::Store, handle_store},       {K::Docdb, handle_docdb},
        {K::Web, handle_cloud},         {K::Deploy, handle_deploy},
        {K::Drive, handle_drive},       {K::Workspace, handle_workspace},
        {K::Base, handle_base},         {K::Office, handle_office},
    };
    for (const auto& e : cli_entries()) {
        CliHandler expected = nullptr;
        for (const auto& [kind, handler] : built)
            if (cli_primary_entry(e.kind).kind == kind) expected = handler;
        EXPECT_EQ(cli_primary_entry(e.kind).handler, expected) << e.name;
    }
}

TEST(CommandTable, NamesVariantsAndGroups) {
    // The top-level definition lists one subcommand per entry, in enum order.
    args::Command def = cli_definition();
    ASSERT_EQ(def.subcommands.size(), kCliCommandCount);
    // Commands that take no arguments at all, which therefore get neither arguments nor an
    // argument group.
    const std::set<K> unit_variants = {K::Publikasi, K::Pasang, K::Lsp, K::Repl, K::Dap};
    for (size_t i = 0; i < kCliCommandCount; ++i) {
        const CliEntry& e = cli_entries()[i];
        const args::Command& sub = def.subcommands[i];
        SCOPED_TRACE(std::string(e.name));
        EXPECT_EQ(static_cast<size_t>(e.kind), i);
        EXPECT_EQ(sub.name, e.name);
        EXPECT_EQ(sub.about, e.about);
        // The variant name derived from the command word must equal the name recorded for its
        // kind.
        EXPECT_EQ(cli_variant_name(e.name), cli_command_kind_name(e.kind));
        if (unit_variants.count(e.kind)) {
            EXPECT_TRUE(sub.groups.empty());
            EXPECT_TRUE(sub.args.empty());
            continue;
        }
        ASSERT_EQ(sub.groups.size(), 1u);
        // Each other command has exactly one group, named after its variant and holding all its
        // argument ids in declaration order.
        EXPECT_EQ(sub.groups[0].id, cli_command_kind_name(e.kind));
        std::vector<std::string> ids;
        for (const auto& a : sub.args) ids.push_back(std::string(a.spec.id));
        EXPECT_EQ(sub.groups[0].members, ids);
    }
    ASSERT_EQ(def.groups.size(), 1u);
    EXPECT_EQ(def.groups[0].id, "Cli");
    // The top level has one group, Cli, holding its own berkas positional and the --profil option.
    EXPECT_EQ(def.groups[0].members, (std::vector<std::string>{"berkas", "profil"}));
    EXPECT_EQ(def.version, "0.1.0");
}

TEST(CommandTable, VariantNameRule) {
    // Each hyphen-separated part gets a capital first letter and the parts are joined. Digits stay
    // as they are, so "k8s" gives "K8s" and "os-services" gives "OsServices".
    EXPECT_EQ(cli_variant_name("jalankan"), "Jalankan");
    EXPECT_EQ(cli_variant_name("tolak-ukur"), "TolakUkur");
    EXPECT_EQ(cli_variant_name("self-host"), "SelfHost");
    EXPECT_EQ(cli_variant_name("game3d"), "Game3d");
    EXPECT_EQ(cli_variant_name("k8s"), "K8s");
    EXPECT_EQ(cli_variant_name("os-services"), "OsServices");
}

TEST(CommandTable, HasSubcommandTests) {
    // Lookups are exact and case-sensitive: "Scan" and "RUN" fail, and neither a prefix
    // ("install", "stat") nor an extended word ("tests") is accepted.
    for (const char* n : {"scan", "secrets", "install-hook"}) EXPECT_TRUE(security_subcommand_exists(n)) << n;
    for (const char* n : {"Scan", "secret", "install", ""}) EXPECT_FALSE(security_subcommand_exists(n)) << n;
    for (const char* n : {"run", "mcr", "ide"}) EXPECT_TRUE(studio_subcommand_exists(n)) << n;
    for (const char* n : {"RUN", "studio"}) EXPECT_FALSE(studio_subcommand_exists(n)) << n;
    for (const char* n : {"status", "uji", "test", "elf"}) EXPECT_TRUE(pillar_subcommand_exists(n)) << n;
    for (const char* n : {"stat", "tests"}) EXPECT_FALSE(pillar_subcommand_exists(n)) << n;
    for (const char* n : {"run", "kamera", "var"}) EXPECT_TRUE(broadcast_subcommand_exists(n)) << n;
    for (const char* n : {"ide", "Var"}) EXPECT_FALSE(broadcast_subcommand_exists(n)) << n;
}

TEST(CommandTable, TopLevelRoads) {
    struct Road {
        std::vector<std::string> words;
        std::optional<K> command;
        std::optional<std::string> berkas, profil;
    };
    // An unknown first word, even a case variant such as "Run", is read as the berkas positional
    // with no command instead of being an error. A berkas given before a command is kept alongside
    // it, and "--" lets a word beginning with a dash be berkas.
    const std::vector<Road> roads = {
        {{}, std::nullopt, std::nullopt, std::nullopt},
        {{"--profil", "dev"}, std::nullopt, std::nullopt, "dev"},
        {{"a.trv", "--profil", "dev"}, std::nullopt, "a.trv", "dev"},
        {{"nosuchcmd"}, std::nullopt, "nosuchcmd", std::nullopt},
        {{"Run"}, std::nullopt, "Run", std::nullopt},
        {{"s3"}, std::nullopt, "s3", std::nullopt},
        {{"nosql"}, std::nullopt, "nosql", std::nullopt},
        {{"cert"}, std::nullopt, "cert", std::nullopt},
        {{"test"}, K::Test, std::nullopt, std::nullopt},
        {{"x.trv", "jalankan", "y.trv"}, K::Jalankan, "x.trv", std::nullopt},
        {{"--", "-aneh.trv"}, std::nullopt, "-aneh.trv", std::nullopt},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(join(r.words));
        auto cli = parse(r.words);
        ASSERT_TRUE(cli.is_ok()) << cli.error();
        EXPECT_EQ(cli.value().command ? std::optional<K>(cli.value().command->kind) : std::nullopt, r.command);
        EXPECT_EQ(cli.value().berkas, r.berkas);
        EXPECT_EQ(cli.value().profil, r.profil);
    }
}

TEST(CommandTable, UsageErrorsEndWithStatusTwo) {
    struct Bad {
        std::vector<std::string> words;
        std::string expected;  // a piece of the error text
    };
    // Some rows are less obvious: an empty berkas counts as a missing value, not an invalid one.
    // "-1" for learn is refused as a value for its U64 positional, not as an unknown option.
    // "--start_port" is unknown but gets a tip with the hyphenated spelling. "-o" is unknown to
    // broadcast because that command has no such option.
    const std::vector<Bad> cases = {
        {{"kompilasi"}, "error: the following required arguments were not provided:\n  <BERKAS>\n"},
        {{"jalankan"}, "<BERKAS>"},
        {{"periksa"}, "<BERKAS>"},
        {{"kemas"}, "<BERKAS>"},
        {{"profile"}, "<BERKAS>"},
        {{"hapus"}, "<NAMA_PAKET>"},
        {{"tambah"}, "<NAMA_PAKET>"},
        {{"new"}, "<NAMA_PROYEK>"},
        {{"bangun-target"}, "<NAMA_PROYEK>"},
        {{"publikasi", "x"}, "unexpected argument 'x' found"},
        {{"pasang", "x"}, "unexpected argument 'x' found"},
        {{"lsp", "extra"}, "unexpected argument 'extra' found"},
        {{"repl", "extra"}, "unexpected argument 'extra' found"},
        {{"dap", "x"}, "unexpected argument 'x' found"},
        {{"profile", "a.trv", "b.trv"}, "unexpected argument 'b.trv' found"},
        {{"deploy", "a", "b"}, "unexpected argument 'b' found"},
        {{"security", "a", "b"}, "unexpected argument 'b' found"},
        {{"learn", "1", "2"}, "unexpected argument '2' found"},
        {{"kompilasi", "f.trv", "-o", "a", "-o", "b"}, "the argument '--output <KELUARAN>' cannot be used multiple times"},
        {{"embedded", "-a", "x", "-a", "y"}, "the argument '--arch <ARCH>' cannot be used multiple times"},
        {{"format", "-t", "-t", "f.trv"}, "the argument '--tulis' cannot be used multiple times"},
        {{"kompilasi", "f.trv", "--output"}, "a value is required for '--output <KELUARAN>' but none was supplied"},
        {{"embedded", "--arch"}, "a value is required for '--arch <ARCH>'"},
        {{"broadcast", "-o"}, "unexpected argument '-o' found"},
        {{"--profil"}, "a value is required for '--profil <PROFIL>'"},
        {{"format", "--tulis=x", "a.trv"}, "unexpected value 'x' for '--tulis' found"},
        {{"broadcast", "-p", "65536"}, "invalid value '65536' for '--port <PORT>': 65536 is not in 0..=65535"},
        {{"broadcast", "-p", "abc"}, "invalid value 'abc' for '--port <PORT>'"},
        {{"services", "--start-port", "65536"}, "invalid value '65536' for '--start-port <START_PORT>'"},
        {{"services", "--start-port", "-1"}, "invalid value '-1' for '--start-port <START_PORT>'"},
        {{"services", "--start_port", "9"}, "tip: a similar argument exists: '--start-port'"},
        {{"doc", "-p", "x"}, "invalid value 'x' for '--port <PORT>'"},
        {{"learn", "x"}, "invalid value 'x' for '[BAB]'"},
        {{"learn", "-1"}, "invalid value '-1' for '[BAB]'"},
        {{"learn", "18446744073709551616"}, "number too large to fit in target type"},
        {{"ai", "bogus"}, "error: unrecognized subcommand 'bogus'"},
        {{"kuantum", "vq"}, "tip: a similar subcommand exists: 'vqe'"},
        {{"help", "nosuch"}, "unrecognized subcommand 'nosuch'"},
        {{"a.trv", "b.trv"}, "unexpected argument 'b.trv' found"},
        {{"jalankan", ""}, "a value is required for '<BERKAS>'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(join(c.words));
        args::Exit exit = parse_exit(c.words);
        EXPECT_EQ(exit.status, 2);
        // Only a piece of each message is matched, but the tarvo usage line and the closing hint
        // must both be present.
        EXPECT_NE(exit.text.find(c.expected), std::string::npos) << exit.text;
        EXPECT_NE(exit.text.find("\nUsage: tarvo"), std::string::npos) << exit.text;
        EXPECT_TRUE(exit.text.ends_with("For more information, try '--help'.\n")) << exit.text;
    }
}

TEST(CommandTable, RequiredNestedCommandGivenAlonePrintsHelpAsError) {
    // Commands whose nested part is required: given alone, each prints its about text and a
    // `<COMMAND>` usage line as an error with status 2.
    for (const char* name : {"mobile", "desktop", "base", "bayar", "payment", "game3d", "web3", "health", "fhir",
                             "office", "dokumen", "drive", "workspace", "smartcity", "store", "minio", "docdb",
                             "mongo", "tpkg", "pkg", "package", "web", "cloud", "box", "podman", "container", "pod",
                             "k8s", "kube", "cluster", "ujian", "exam", "ad", "iklan", "ai", "gguf", "kripto", "pqc",
                             "fintech", "bifast", "wasm-komponen", "wasm-component", "notebook", "buku", "otomotif",
                             "automotive", "telekomunikasi", "telecom", "iiot", "scada", "kuantum", "quantum",
                             "unikernel", "mcp", "sbom", "chaos", "hsm"}) {
        SCOPED_TRACE(name);
        args::Exit exit = parse_exit({name});
        EXPECT_EQ(exit.status, 2);
        EXPECT_TRUE(exit.text.starts_with(std::string(find_cli_entry(name)->about) + "\n\nUsage: tarvo " + name +
                                          " <COMMAND>\n"))
            << exit.text;
    }
    // These commands have an optional nested part, so alone they parse and the command has no
    // nested value.
    for (const char* name : {"studio", "broadcast", "mcr", "security", "audit", "pilar", "raverazad"}) {
        auto cli = parse({name});
        ASSERT_TRUE(cli.is_ok()) << name;
        EXPECT_FALSE(cli.value().command->nested.has_value()) << name;
    }
}

TEST(CommandTable, TheLinesOwnDefinitionAnswersAsTheWholeOne) {
    // The lines cover help at every depth, typos whose suggestion depends on knowing every
    // candidate, a range error, a second positional and -V. Lines that parse are compared only on
    // success; lines that fail must match in both status and text.
    const std::vector<std::vector<std::string>> lines = {
        {}, {"--help"}, {"help"}, {"help", "jit"}, {"help", "broadcast", "run"}, {"jit", "--help"}, {"mcr", "-h"},
        {"a.trv", "b.trv"}, {"help", "jitt"}, {"kuantum", "vq"}, {"broadcast", "run", "--port", "70000"}, {"-V"},
    };
    const args::Command whole = cli_definition();
    for (const auto& words : lines) {
        SCOPED_TRACE(join(words));
        const auto argv = argv_of(words);
        auto expected = args::parse_command_line(whole, argv);
        auto got = args::parse_command_line(cli_definition_for(argv), argv);
        ASSERT_EQ(got.is_ok(), expected.is_ok());
        if (expected.is_ok()) continue;
        EXPECT_EQ(got.error().status, expected.error().status);
        EXPECT_EQ(got.error().text, expected.error().text);
    }
}

TEST(CommandTable, HelpAndVersion) {
    args::Exit version = parse_exit({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.text, "tarvo 0.1.0\n");
    EXPECT_EQ(parse_exit({"--version"}).text, "tarvo 0.1.0\n");

    // The top-level help lists the entries in index order, then `help`.
    args::Exit help = parse_exit({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.text.starts_with(
        "Interpreter dan Kompiler Bahasa Pemrograman Tarvo-Lang\n\nUsage: tarvo [OPTIONS] [BERKAS] [COMMAND]\n"));
    // Skips "Commands:\n", which is 10 characters, to start at the first listed command.
    std::istringstream lines(help.text.substr(help.text.find("Commands:\n") + 10));
    std::vector<std::string> listed;
    // Reading stops at the first empty line, which ends the Commands section.
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        // Each line starts with two spaces and the name runs to the next space, e.g. "  jalankan
        // ..." yields "jalankan".
        std::string name = line.substr(2, line.find(' ', 2) - 2);
        listed.push_back(name);
        // help has no entry of its own, so find_cli_entry is not asked for it.
        if (name != "help") {
            EXPECT_NE(line.find(find_cli_entry(name)->about), std::string::npos) << line;
        }
    }
    std::vector<std::string> expected;
    for (const auto& e : cli_entries()) expected.emplace_back(e.name);
    expected.push_back("help");
    EXPECT_EQ(listed, expected);
    EXPECT_NE(help.text.find("  [BERKAS]  "), std::string::npos);
    EXPECT_NE(help.text.find("      --profil <PROFIL>  Profil aktif untuk membatasi fungsi dengan atribut "
                             "#[profil(\"...\")]\n"),
              std::string::npos);
    // The help subcommand and -h must give exactly the same text as --help.
    EXPECT_EQ(parse_exit({"help"}).text, help.text);
    EXPECT_EQ(parse_exit({"-h"}).text, help.text);
}

TEST(CommandTable, EntryHelpShowsFormsValueNamesAndDefaults) {
    struct HelpCase {
        std::vector<std::string> words;
        std::vector<std::string> lines;  // whole lines of the help screen
    };
    const std::vector<HelpCase> cases = {
        {{"pasok", "--help"},
         {"Usage: tarvo pasok [OPTIONS] [DIREKTORI]", "  [DIREKTORI]              [default: .]",
          "  -o, --output <KELUARAN>"}},
        {{"format", "-h"}, {"  -t, --tulis", "  -p, --periksa", "  -s, --style <GAYA>"}},
        {{"kemas", "--help"}, {"  -o, --output <KELUARAN>", "  -m, --mobile"}},
        {{"broadcast", "--help"},
         {"  -p, --port <PORT>  [default: 8080]", "  -b, --bind <BIND>  [default: 127.0.0.1]", "      --open",
          "  run     Jalankan MCR Broadcasting Studio & Live Signaling Server (OB Van Launcher)",
          "  kamera  Buka halaman kamera smartphone langsung di browser",
          "  var     Buka halaman tablet dewan wasit VAR langsung di browser"}},
        {{"doc", "--help"},
         {"  -d, --dir <DIR>        [default: .]", "  -o, --output <OUTPUT>  [default: target/docs]",
          "      --serve", "  -p, --port <PORT>      [default: 8090]"}},
        {{"deploy", "--help"}, {"  [DIR]       [default: .]", "      --prod"}},
        {{"security", "--help"},
         {"Usage: tarvo security [BERKAS_ATAU_DIR] [COMMAND]", "  scan", "  secrets", "  install-hook"}},
        {{"embedded", "--help"},
         {"  -n, --nama <NAMA>      [default: firmware_tarvo]", "  -a, --arch <ARCH>      [default: cortex-m4]",
          "  -o, --output <OUTPUT>  [default: target/embedded]"}},
        {{"help", "bangun-target"},
         {"Usage: tarvo bangun-target [OPTIONS] <NAMA_PROYEK>", "  -t, --target <TARGET>  [default: android]"}},
        {{"help", "services"}, {"  -s, --start-port <START_PORT>  [default: 8001]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(join(c.words));
        args::Exit exit = parse_exit(c.words);
        EXPECT_EQ(exit.status, 0);
        for (const auto& line : c.lines)
            EXPECT_NE(("\n" + exit.text).find("\n" + line + "\n"), std::string::npos) << line << "\n" << exit.text;
    }
}

TEST(CommandTable, ReadingStepErrors) {
    // The matches here are built by hand, in shapes the parser never produces, to reach the
    // reader's own messages.
    args::Matches none;
    auto missing = cli_command_from_matches(none);
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error().message, "a subcommand is required but one was not provided");

    args::Matches unknown;
    // A subcommand name with no entry fails at the reading step with its own text, not a usage
    // error.
    unknown.set_subcommand("bogus", args::Matches{});
    auto bogus = cli_command_from_matches(unknown);
    ASSERT_TRUE(bogus.is_err());
    EXPECT_EQ(bogus.error().message, "the subcommand 'bogus' wasn't recognized");

    // A plain field whose value is absent stops the reading at that field.
    args::Matches empty_compile;
    empty_compile.set_subcommand("kompilasi", args::Matches{});
    auto no_file = cli_command_from_matches(empty_compile);
    ASSERT_TRUE(no_file.is_err());
    EXPECT_EQ(no_file.error().message, "the following required argument was not provided: berkas");

    args::Command def = cli_definition();
    // usage_error wraps a reading error in the top-level usage format, with the same layout as a
    // parser error and the same closing hint.
    EXPECT_EQ(args::usage_error(def, def.name, no_file.error()).text,
              "error: the following required argument was not provided: berkas\n\n"
              "Usage: tarvo [OPTIONS] [BERKAS] [COMMAND]\n\n"
              "For more information, try '--help'.\n");
}
