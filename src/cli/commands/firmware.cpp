// The firmware generator.  All four targets share one memory map (FLASH at
// 0x08000000, RAM at 0x20000000, stack top 0x20010000) and one start-up file;
// only the triple that the start-up file and the console name differs.
//
// The start-up file copies .data from its load image in FLASH; the linker script
// publishes that address as `_sidata` and the start-up file declares it where it
// takes it.
#include "cli/commands/firmware.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/generated_files.hpp"
#include "cli/commands/handlers.hpp"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// Region sizes in KiB, written into the LENGTH fields of FLASH and RAM as 512K and 128K; every
// target gets the same values.
constexpr uint32_t kFlashKib = 512;
constexpr uint32_t kRamKib = 128;

// Every failure of this command goes to stderr with the same lead-in.
void print_failure(const std::string& error) {
    fmt::print(stderr, "❌ Gagal membangun paket firmware: {}\n", error);
}

}  // namespace

FirmwareTarget parse_embedded_arch(std::string_view arch) {
    // Only ASCII letters are lower-cased and aliases must match exactly: "STM32F0" becomes
    // "stm32f0" and picks Cortex-M0, while "cortex-m4", "arm" or an empty name all fall through to
    // Cortex-M4.
    std::string lower(arch);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "m0" || lower == "cortex-m0" || lower == "stm32f0") return FirmwareTarget::CortexM0;
    if (lower == "rv32" || lower == "riscv" || lower == "esp32-c3") return FirmwareTarget::RiscV;
    if (lower == "esp32" || lower == "xtensa") return FirmwareTarget::Xtensa;
    return FirmwareTarget::CortexM4;
}

std::string_view firmware_target_triple(FirmwareTarget target) {
    // The returned views refer to string literals, so they stay valid for the whole run; the
    // trailing return is reached only by a value outside the four enumerators.
    switch (target) {
        case FirmwareTarget::CortexM0: return "thumbv6m-none-eabi";
        case FirmwareTarget::CortexM4: return "thumbv7em-none-eabihf";
        case FirmwareTarget::RiscV: return "riscv32imac-unknown-none-elf";
        case FirmwareTarget::Xtensa: return "xtensa-esp32-none-elf";
    }
    return "thumbv7em-none-eabihf";
}

std::string embedded_linker_script(uint32_t flash_kib, uint32_t ram_kib) {
    // fmt turns each doubled brace into one, leaving two placeholders filled in order, so (512,
    // 128) gives LENGTH = 512K for FLASH and 128K for RAM. _sdata, _edata, _sbss and _ebss bound
    // the start-up file's word loops, ALIGN(4) keeps those bounds on word boundaries, and KEEP
    // holds the vector table when unused sections are collected.
    return fmt::format(
        "/* Tarvo-Lang Auto-Generated Bare-Metal Linker Script */\n"
        "MEMORY\n"
        "{{\n"
        "    FLASH (rx) : ORIGIN = 0x08000000, LENGTH = {}K\n"
        "    RAM   (rwx): ORIGIN = 0x20000000, LENGTH = {}K\n"
        "}}\n"
        "\n"
        "ENTRY(Reset_Handler)\n"
        "\n"
        "SECTIONS\n"
        "{{\n"
        "    .isr_vector :\n"
        "    {{\n"
        "        . = ALIGN(4);\n"
        "        KEEP(*(.isr_vector))\n"
        "        . = ALIGN(4);\n"
        "    }} > FLASH\n"
        "\n"
        "    .text :\n"
        "    {{\n"
        "        . = ALIGN(4);\n"
        "        *(.text)\n"
        "        *(.text*)\n"
        "        *(.rodata)\n"
        "        *(.rodata*)\n"
        "        . = ALIGN(4);\n"
        "    }} > FLASH\n"
        "\n"
        "    _sidata = LOADADDR(.data);\n"
        "    .data :\n"
        "    {{\n"
        "        . = ALIGN(4);\n"
        "        _sdata = .;\n"
        "        *(.data)\n"
        "        *(.data*)\n"
        "        . = ALIGN(4);\n"
        "        _edata = .;\n"
        "    }} > RAM AT > FLASH\n"
        "\n"
        "    .bss :\n"
        "    {{\n"
        "        . = ALIGN(4);\n"
        "        _sbss = .;\n"
        "        *(.bss)\n"
        "        *(.bss*)\n"
        "        . = ALIGN(4);\n"
        "        _ebss = .;\n"
        "    }} > RAM\n"
        "}}\n",
        flash_kib, ram_kib);
}

std::string embedded_startup_text(FirmwareTarget target) {
    // The only placeholder is the triple, which appears in the header comment alone, so every
    // target gets the same C code. Reset_Handler copies words from _sidata up to _edata,
    // zero-fills .bss, calls main_tarvo and spins if it returns; the table's first entry is the
    // initial stack pointer and the second is the reset handler.
    return fmt::format(
        "// Tarvo-Lang Embedded Startup File\n"
        "// Target: {}\n"
        "#include <stdint.h>\n"
        "\n"
        "extern uint32_t _sdata, _edata, _sbss, _ebss;\n"
        "extern void main_tarvo(void);\n"
        "\n"
        "void Default_Handler(void) {{ while(1); }}\n"
        "void Reset_Handler(void) {{\n"
        "    // Inisialisasi segmen .data dari FLASH ke SRAM\n"
        "    extern uint32_t _sidata; uint32_t *pSrc = &_sidata;\n"
        "    uint32_t *pDest = &_sdata;\n"
        "    while(pDest < &_edata) {{\n"
        "        *pDest++ = *pSrc++;\n"
        "    }}\n"
        "\n"
        "    // Zero-fill segmen .bss\n"
        "    uint32_t *pBss = &_sbss;\n"
        "    while(pBss < &_ebss) {{\n"
        "        *pBss++ = 0;\n"
        "    }}\n"
        "\n"
        "    // Panggil fungsi utama Tarvo-Lang\n"
        "    main_tarvo();\n"
        "    while(1);\n"
        "}}\n"
        "\n"
        "__attribute__((section(\".isr_vector\")))\n"
        "void (* const g_pfnVectors[])(void) = {{\n"
        "    (void (*)(void))((uint32_t)0x20010000), // Initial Stack Pointer\n"
        "    Reset_Handler,                          // Reset Handler\n"
        "    Default_Handler,                        // NMI Handler\n"
        "    Default_Handler,                        // HardFault Handler\n"
        "}};\n",
        firmware_target_triple(target));
}

Result<fs::path, std::string> embedded_write_firmware(const fs::path& folder, std::string_view name,
                                                      FirmwareTarget target) {
    // The error_code overload turns a failed create into an Err instead of an exception. The
    // script is written before startup.c, so a failure on the second write leaves the script in
    // place.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Err(ec.message());
    fs::path script = folder / (std::string(name) + ".ld");
    TRY(write_text_file(script, embedded_linker_script(kFlashKib, kRamKib)));
    TRY(write_text_file(folder / "startup.c", embedded_startup_text(target)));
    return script;
}

int run_firmware_command(const fs::path& base, const std::string& name, const std::string& arch,
                         const std::string& output) {
    // The checks run before anything is written: first the output folder, then the name.
    if (auto problem = path_outside_folder(base, output)) {
        print_failure(fmt::format(
            "folder keluaran '{}' tidak valid: {} (paket firmware hanya dapat ditulis di dalam direktori kerja).",
            output, *problem));
        return 1;
    }
    // Only an empty name or one containing '/' is refused, so "blinky" passes and "fw/blinky" does
    // not.
    if (name.empty() || name.find('/') != std::string::npos) {
        print_failure(fmt::format("nama firmware '{}' tidak valid: harus berupa nama berkas yang tidak kosong tanpa '/'.",
                                  name));
        return 1;
    }
    FirmwareTarget target = parse_embedded_arch(arch);
    auto written = embedded_write_firmware(base / output, name, target);
    if (written.is_err()) {
        print_failure(written.error());
        return 0;
    }
    // The path is rebuilt from the output text as given, so output "build" with name "blinky"
    // prints build/blinky.ld rather than the full path.
    const fs::path script = fs::path(output) / (name + ".ld");
    fmt::print("{}\n", paint_for(stdout, "✨ Paket Firmware Bare-Metal Berhasil Dibuat!", TextStyle{Colour::BrightGreen, true}));
    fmt::print("🎯 Target Arch   : {}\n",
               paint_for(stdout, firmware_target_triple(target), TextStyle{Colour::BrightYellow, true}));
    fmt::print("📁 Output Dir    : {}\n", paint_for(stdout, output, TextStyle{Colour::BrightCyan}));
    fmt::print("📜 Linker Script : {}\n", paint_for(stdout, script.string(), TextStyle{Colour::BrightWhite}));
    return 0;
}

int handle_firmware(const CliCommand& command, const Cli&) {
    std::error_code ec;
    // The working folder is the base the output must stay inside, and the three option values are
    // read by id.
    fs::path base = fs::current_path(ec);
    if (ec) {
        print_failure(ec.message());
        return 0;
    }
    return run_firmware_command(base, command.text("nama"), command.text("arch"), command.text("output"));
}

}  // namespace tarvo
