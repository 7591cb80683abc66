// `embedded` / `firmware`: the skeleton of a bare-metal firmware package, a linker
// script and a C start-up file, for one of four micro-controller targets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tarvo {

enum class FirmwareTarget : uint8_t { CortexM0, CortexM4, RiscV, Xtensa };

// Lower-cases the name and picks the target; a name it does not know is Cortex-M4.
FirmwareTarget parse_embedded_arch(std::string_view arch);
std::string_view firmware_target_triple(FirmwareTarget target);

std::string embedded_linker_script(uint32_t flash_kib, uint32_t ram_kib);
std::string embedded_startup_text(FirmwareTarget target);

// Writes "<name>.ld" and "startup.c" into `folder` (created with its parents);
// returns the linker script's path, or the operating system's error text.
Result<std::filesystem::path, std::string> embedded_write_firmware(const std::filesystem::path& folder,
                                                                   std::string_view name, FirmwareTarget target);

// The command: checks that the package stays inside `base` (the working folder),
// writes it and prints the outcome.  Returns the exit status.
int run_firmware_command(const std::filesystem::path& base, const std::string& name, const std::string& arch,
                         const std::string& output);

}  // namespace tarvo
