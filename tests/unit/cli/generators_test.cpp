// The generator commands that write files (new projects, firmware packages) and
// the debug adapter's capabilities: exact file contents, and that nothing is
// written outside the working folder whatever name the command line gives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/commands/dap.hpp"
#include "cli/commands/firmware.hpp"
#include "base/generated_files.hpp"
#include "cli/commands/project_init.hpp"

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

// A fresh folder holding `work` (the working folder) beside `luar` (outside it).
class TempFolders : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing XXXXXX in place through pattern.data(), so afterwards pattern
    // names the created folder. ASSERT_NE ends the test inside SetUp when creation fails, before
    // any of the paths below are used.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvo-gen-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        work_ = root_ / "work";
        outside_ = root_ / "luar";
        fs::create_directories(work_);
        fs::create_directories(outside_);
    }
    // Deletes the whole temporary tree after each test. std::filesystem::remove_all removes a
    // symbolic link itself rather than what it points to, so the links that tests plant toward
    // `luar` do not lead cleanup anywhere else.
    void TearDown() override { fs::remove_all(root_); }

    // Binary mode keeps the bytes exact for the equality checks. A missing file leaves the stream
    // with nothing to copy, so read returns an empty string instead of failing.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Counts only the direct entries of dir, links included, without recursing. The refusal tests
    // use it to prove that a refused command created nothing at all.
    static size_t entries(const fs::path& dir) {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path root_, work_, outside_;
};

using ProjectInit = TempFolders;
using Firmware = TempFolders;
using PathGuard = TempFolders;

}  // namespace

TEST_F(ProjectInit, WritesManifestAndMainProgram) {
    // A plain name creates work_/demo with the manifest and sumber/utama.trv, and the command
    // returns 0. Both files are compared byte for byte.
    EXPECT_EQ(run_project_init_command(work_, "demo"), 0);
    EXPECT_EQ(read(work_ / "demo" / "tarvo.toml"),
              "[paket]\n"
              "nama = \"demo\"\n"
              "versi = \"0.1.0\"\n"
              "penulis = [\"Pengembang Tarvo\"]\n"
              "edisi = \"2026\"\n"
              "deskripsi = \"Proyek Aplikasi Tarvo-Lang Tangguh\"\n"
              "\n"
              "[dependensi]\n"
              "# Tambahkan dependensi modul di sini\n"
              "# tarvochain = \"1.0.0\"\n"
              "# tarvodocs = \"0.5.0\"\n");
    const std::string rule = "// " + std::string(58, '=');
    EXPECT_EQ(read(work_ / "demo" / "sumber" / "utama.trv"),
              rule + "\n// Berkas Utama Proyek: demo\n// Dibuat secara otomatis oleh Tarvo Package Manager (TPKG)\n" +
                  rule +
                  "\n\nfungsi utama() {\n    cetak(\"🇮🇩 Halo dari Proyek demo\", \"!\");\n"
                  "    misal status = Ok(\"Aplikasi Berhasil Berjalan\");\n"
                  "    cetak(\"Status Proyek:\", buka(status));\n}\n\nutama();\n");
}

TEST_F(ProjectInit, ExistingPathIsLeftAlone) {
    // The second run still returns 0 but writes nothing. The user's tarvo.toml keeps its text, and
    // a name already taken by a regular file stays a regular file.
    EXPECT_EQ(run_project_init_command(work_, "demo"), 0);
    std::ofstream(work_ / "demo" / "tarvo.toml") << "milik pengguna\n";
    EXPECT_EQ(run_project_init_command(work_, "demo"), 0);
    EXPECT_EQ(read(work_ / "demo" / "tarvo.toml"), "milik pengguna\n");

    std::ofstream(work_ / "berkas") << "x";
    EXPECT_EQ(run_project_init_command(work_, "berkas"), 0);
    EXPECT_TRUE(fs::is_regular_file(work_ / "berkas"));
}

TEST_F(ProjectInit, NestedNameStaysInside) {
    // A slash in the name becomes nested folders a/b, while the manifest records the name exactly
    // as given, slash included.
    EXPECT_EQ(run_project_init_command(work_, "a/b"), 0);
    EXPECT_TRUE(fs::is_regular_file(work_ / "a" / "b" / "sumber" / "utama.trv"));
    EXPECT_NE(read(work_ / "a" / "b" / "tarvo.toml").find("nama = \"a/b\"\n"), std::string::npos);
}

// The first four names reach outside through parent steps, an absolute path or the link to
// outside_. The empty name and the quote, backslash and newline names would otherwise end up
// inside the quoted nama value of tarvo.toml. Each of them must return 1.
TEST_F(ProjectInit, RefusesNamesThatLeaveTheWorkingFolderOrBreakTheFiles) {
    fs::create_directory_symlink(outside_, work_ / "tautan");
    const std::vector<std::string> refused = {
        "../luar/p", "a/../../luar/p", (outside_ / "p").string(), "tautan/p", "", "kutip\"x", "garis\\x", "baris\nx",
    };
    for (const auto& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run_project_init_command(work_, name), 1);
    }
    EXPECT_EQ(entries(outside_), 0u);
    // work_ holding nothing but the link shows that no refused name left behind even an empty
    // folder.
    EXPECT_EQ(entries(work_), 1u);  // only the link
}

TEST_F(Firmware, DefaultPackage) {
    // The linker script takes its file name from the package name. The 512 and 128 passed to
    // embedded_linker_script come back as the 512K FLASH and 128K RAM lines checked in a later
    // test.
    EXPECT_EQ(run_firmware_command(work_, "firmware_tarvo", "cortex-m4", "target/embedded"), 0);
    const fs::path dir = work_ / "target" / "embedded";
    EXPECT_EQ(read(dir / "firmware_tarvo.ld"), embedded_linker_script(512, 128));
    EXPECT_EQ(read(dir / "startup.c"), embedded_startup_text(FirmwareTarget::CortexM4));
    EXPECT_NE(read(dir / "startup.c").find("// Target: thumbv7em-none-eabihf\n"), std::string::npos);

    // Running again replaces both files.
    std::ofstream(dir / "startup.c") << "lama";
    // A second run with another architecture overwrites the existing startup.c, here switching it
    // to the Xtensa text.
    EXPECT_EQ(run_firmware_command(work_, "firmware_tarvo", "esp32", "target/embedded"), 0);
    EXPECT_EQ(read(dir / "startup.c"), embedded_startup_text(FirmwareTarget::Xtensa));
}

TEST_F(Firmware, ArchitectureNames) {
    const std::vector<std::pair<std::string, FirmwareTarget>> cases = {
        {"m0", FirmwareTarget::CortexM0},       {"Cortex-M0", FirmwareTarget::CortexM0},
        {"STM32F0", FirmwareTarget::CortexM0},  {"cortex-m4", FirmwareTarget::CortexM4},
        {"cortex-m7", FirmwareTarget::CortexM4}, {"", FirmwareTarget::CortexM4},
        {"rv32", FirmwareTarget::RiscV},        {"RISCV", FirmwareTarget::RiscV},
        {"ESP32-C3", FirmwareTarget::RiscV},    {"esp32", FirmwareTarget::Xtensa},
        {"Xtensa", FirmwareTarget::Xtensa},
    };
    // The pairs show that names are matched regardless of case. Both "cortex-m7" and the empty
    // string fall to CortexM4, the same target that DefaultPackage expects for "cortex-m4".
    for (const auto& [arch, target] : cases) EXPECT_EQ(parse_embedded_arch(arch), target) << arch;
    EXPECT_EQ(firmware_target_triple(FirmwareTarget::CortexM0), "thumbv6m-none-eabi");
    EXPECT_EQ(firmware_target_triple(FirmwareTarget::RiscV), "riscv32imac-unknown-none-elf");
    EXPECT_EQ(firmware_target_triple(FirmwareTarget::Xtensa), "xtensa-esp32-none-elf");
}

TEST_F(Firmware, TargetsDifferOnlyInTheTripleLine) {
    std::string m4 = embedded_startup_text(FirmwareTarget::CortexM4);
    for (auto t : {FirmwareTarget::CortexM0, FirmwareTarget::RiscV, FirmwareTarget::Xtensa}) {
        std::string other = embedded_startup_text(t);
        std::string triple(firmware_target_triple(t));
        // Replacing the first occurrence of each target's triple with the Cortex-M4 triple must
        // give back the M4 text exactly, so the triple is the only part of the start-up file that
        // differs between targets.
        EXPECT_EQ(other.replace(other.find(triple), triple.size(), "thumbv7em-none-eabihf"), m4);
    }
    // The start-up file takes .data's FLASH image from the symbol the script defines.
    std::string script = embedded_linker_script(512, 128);
    EXPECT_NE(script.find("    FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 512K\n"), std::string::npos);
    EXPECT_NE(script.find("    RAM   (rwx): ORIGIN = 0x20000000, LENGTH = 128K\n"), std::string::npos);
    // The script defines _sidata as the load address of .data just before the .data section, and
    // the start-up code copies from that same symbol.
    EXPECT_NE(script.find("    _sidata = LOADADDR(.data);\n    .data :\n"), std::string::npos);
    EXPECT_NE(m4.find("uint32_t *pSrc = &_sidata;"), std::string::npos);
    EXPECT_NE(m4.find("    (void (*)(void))((uint32_t)0x20010000), // Initial Stack Pointer\n"), std::string::npos);
}

TEST_F(Firmware, RefusesFoldersOutsideAndNamesWithSlashes) {
    fs::create_directory_symlink(outside_, work_ / "tautan");
    // "a/../.." resolves to root_, the parent of work_, so it is refused like the other outside
    // paths.
    for (const auto& output : std::vector<std::string>{"../luar", (outside_ / "fw").string(), "tautan/fw", "a/../.."}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(run_firmware_command(work_, "firmware_tarvo", "cortex-m4", output), 1);
    }
    // The package name also becomes a file name, so a name with slashes or an empty name is
    // refused. Because work_/fw is still missing afterwards, the name check runs before the output
    // folder is created.
    EXPECT_EQ(run_firmware_command(work_, "../../luar/x", "cortex-m4", "fw"), 1);
    EXPECT_EQ(run_firmware_command(work_, "", "cortex-m4", "fw"), 1);
    EXPECT_EQ(entries(outside_), 0u);
    EXPECT_FALSE(fs::exists(work_ / "fw"));
}

TEST_F(Firmware, LinksPlantedInTheOutputFolderAreNotWrittenThrough) {
    // A cloned repository can carry links where the generated files go.
    const fs::path dir = work_ / "target" / "embedded";
    fs::create_directories(dir);
    std::ofstream(outside_ / "korban") << "milik pengguna";
    fs::create_symlink(outside_ / "korban", dir / "startup.c");
    fs::create_symlink(outside_ / "baru", dir / "firmware_tarvo.ld");

    // Called directly, the writer refuses both planted links and names symbolic links in its error
    // message.
    auto written = embedded_write_firmware(dir, "firmware_tarvo", FirmwareTarget::CortexM4);
    ASSERT_TRUE(written.is_err());
    EXPECT_NE(written.error().find("tautan simbolik"), std::string::npos) << written.error();
    // The command still exits 0 while reporting the failure. korban keeps its text and baru is
    // never created, so neither link was followed.
    EXPECT_EQ(run_firmware_command(work_, "firmware_tarvo", "cortex-m4", "target/embedded"), 0);
    EXPECT_EQ(read(outside_ / "korban"), "milik pengguna");
    EXPECT_FALSE(fs::exists(outside_ / "baru"));
}

TEST_F(Firmware, WriteFailureIsReportedNotFatal) {
    std::ofstream(work_ / "bukan-folder") << "x";
    // The output path is a regular file, so no folder can be made there. The command still exits
    // 0, and only the direct writer call returns an error with a non-empty message.
    EXPECT_EQ(run_firmware_command(work_, "fw", "cortex-m4", "bukan-folder"), 0);
    auto written = embedded_write_firmware(work_ / "bukan-folder", "fw", FirmwareTarget::CortexM4);
    ASSERT_TRUE(written.is_err());
    EXPECT_FALSE(written.error().empty());
}

TEST_F(PathGuard, InsideAndOutside) {
    fs::create_directory_symlink(outside_, work_ / "tautan");
    fs::create_directories(work_ / "ada");
    fs::create_directory_symlink(work_ / "ada", work_ / "tautan-dalam");
    // A value from path_outside_folder means the path is refused. Links are resolved rather than
    // refused outright, so tautan-dalam/x passes even though x does not exist, and "." passes
    // because it is the folder itself.
    for (const char* ok : {"proyek", "a/b/c", "./x", "ada", "tautan-dalam/x", "."})
        EXPECT_FALSE(path_outside_folder(work_, ok).has_value()) << ok;
    // The empty name is refused, and so is tautan, because the link points outside.
    for (const char* bad : {"", "..", "../x", "a/../../x", "/etc", "tautan", "tautan/x"})
        EXPECT_TRUE(path_outside_folder(work_, bad).has_value()) << bad;
}

TEST(Dap, CapabilitiesInOrder) {
    // nlohmann::json's default object sorts its keys, and this expected text is not in
    // alphabetical order. The comparison therefore passes only if the returned object keeps the
    // order in which the capabilities were inserted.
    EXPECT_EQ(dap_initialize_capabilities().dump(),
              "{\"supportsConfigurationDoneRequest\":true,\"supportsFunctionBreakpoints\":true,"
              "\"supportsConditionalBreakpoints\":true,\"supportsEvaluateForHovers\":true,"
              "\"supportsStepBack\":true,\"supportsSetVariable\":true,\"supportsRestartFrame\":true}");
}
