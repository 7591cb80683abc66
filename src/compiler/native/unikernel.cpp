#include "compiler/native/unikernel.hpp"

#include <algorithm>

#include "compiler/native/native_emitter.hpp"

namespace tarvo {

namespace {

constexpr size_t kLinuxBootBlock = 1024;
constexpr size_t kCmdlineAt = 0x240;
constexpr size_t kCmdlineRoom = 128;

// The setup header fields a Linux boot loader reads: the boot sector
// signature, "HdrS", protocol 2.15, loaded high at 1 MiB, and where the
// command line copied into the block lies in memory and how much room it has.
std::vector<uint8_t> linux_boot_block(const std::string& cmdline) {
    std::vector<uint8_t> block(kLinuxBootBlock, 0);
    block[0x1FE] = 0x55;
    block[0x1FF] = 0xAA;
    const char magic[] = {'H', 'd', 'r', 'S'};
    std::copy(std::begin(magic), std::end(magic), block.begin() + 0x202);
    block[0x206] = 0x0F;  // version 2.15
    block[0x207] = 0x02;
    block[0x211] = 1;  // loaded high
    write_u32_at(block, 0x214, kUnikernelLoadAddress);
    write_u32_at(block, 0x228, static_cast<uint32_t>(kUnikernelLoadAddress + kCmdlineAt));
    write_u32_at(block, 0x238, kCmdlineRoom);
    const size_t copied = std::min(cmdline.size(), kCmdlineRoom);
    std::copy_n(cmdline.begin(), copied, block.begin() + kCmdlineAt);
    return block;
}

std::vector<uint8_t> multiboot2_header() {
    std::vector<uint8_t> header;
    constexpr uint32_t kMagic = 0xE85250D6, kArchitecture = 0, kLength = 24;
    append_u32(header, kMagic);
    append_u32(header, kArchitecture);
    append_u32(header, kLength);
    append_u32(header, 0u - (kMagic + kArchitecture + kLength));  // checksum
    append_u16(header, 0);  // end tag: type
    append_u16(header, 0);  // flags
    append_u32(header, 8);  // size
    header.resize(4096, 0x90);
    return header;
}

std::vector<uint8_t> pvh_header() {
    std::vector<uint8_t> header = {'P', 'V', 'H', 0};
    header.resize(512, 0);
    return header;
}

// Waits for COM1's transmitter to be empty and writes 'T'; valid code in 32-
// and 64-bit mode.
void append_serial_stub(std::vector<uint8_t>& out) {
    out.insert(out.end(), {0xB8, 0xF8, 0x03, 0x00, 0x00});  // mov eax,0x3F8
    out.insert(out.end(), {0xBA, 0xFD, 0x03, 0x00, 0x00});  // mov edx,0x3FD (line status)
    out.insert(out.end(), {0xEC});                          // wait: in al,dx
    out.insert(out.end(), {0xA8, 0x20});                    // test al,0x20 (transmitter empty)
    out.insert(out.end(), {0x74, 0xFB});                    // je wait
    out.insert(out.end(), {0xB0, 0x54});                    // mov al,'T'
    out.insert(out.end(), {0xBA, 0xF8, 0x03, 0x00, 0x00});  // mov edx,0x3F8
    out.insert(out.end(), {0xEE});                          // out dx,al
    out.insert(out.end(), 9, 0x90);                         // nop x9
}

}  // namespace

UnikernelImage unikernel_build_image(const UnikernelConfig& config, const std::vector<uint8_t>& payload) {
    UnikernelImage image;
    switch (config.protocol) {
        case BootProtocol::LinuxDirectKernelBoot:
            image.bytes = linux_boot_block(config.cmdline);
            image.boot_estimate_ms = 3.2;
            break;
        case BootProtocol::Multiboot2:
            image.bytes = multiboot2_header();
            image.boot_estimate_ms = 4.5;
            break;
        case BootProtocol::Pvh:
            image.bytes = pvh_header();
            image.boot_estimate_ms = 2.8;
            break;
    }
    append_serial_stub(image.bytes);
    image.bytes.insert(image.bytes.end(), payload.begin(), payload.end());
    image.size = image.bytes.size();
    image.load_address = kUnikernelLoadAddress;
    image.size_mib = static_cast<double>(image.size) / 1048576.0;
    image.arch = config.arch;
    image.protocol = config.protocol;
    return image;
}

}  // namespace tarvo
