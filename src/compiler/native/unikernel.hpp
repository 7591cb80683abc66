// A single-file boot image for a micro virtual machine: the header of the
// chosen boot protocol, a 32-byte entry stub that writes one character to the
// first serial port, and the caller's payload.  The report gives the size,
// the load address and an estimated boot time per protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

enum class BootProtocol : uint8_t { LinuxDirectKernelBoot = 0, Multiboot2 = 1, Pvh = 2 };

struct UnikernelConfig {
    std::string cmdline;  // read by LinuxDirectKernelBoot only
    uint8_t arch = 0;  // 0 x86-64, 1 AArch64, copied into the report
    // Passed through by the callers for the virtual machine; the image does
    // not depend on them.
    uint64_t memory_mib = 64;
    bool serial_console = true;
    bool reboot_on_panic = true;
    bool quiet = true;
    bool minimal_runtime = true;
    BootProtocol protocol = BootProtocol::LinuxDirectKernelBoot;
};

struct UnikernelImage {
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    uint64_t load_address = 0;
    double boot_estimate_ms = 0;
    double size_mib = 0;
    uint8_t arch = 0;
    BootProtocol protocol = BootProtocol::LinuxDirectKernelBoot;
};

inline constexpr uint64_t kUnikernelLoadAddress = 0x100000;

// Never fails; an empty payload is allowed.
UnikernelImage unikernel_build_image(const UnikernelConfig& config, const std::vector<uint8_t>& payload);

}  // namespace tarvo
