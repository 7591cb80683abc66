// Boot images: the three protocol headers, the serial stub and the report.
#include <gtest/gtest.h>

#include "compiler/native/unikernel.hpp"
#include "native_test_support.hpp"

namespace tarvo {
namespace unikernel_test {

using native_test::hex;
using native_test::read_le;

// Checks the boot images built around a payload: for PVH, Multiboot2 and Linux direct boot, the
// image is a protocol header, then the same 32-byte stub in kStub, then the payload unchanged. The
// report fields must agree with the bytes. build fills a fixed config and a patterned payload, so
// any image offset can be traced back to a payload index.
const char* const kStub =
    "B8 F8 03 00 00 BA FD 03 00 00 EC A8 20 74 FB B0 54 BA F8 03 00 00 EE 90 90 90 90 90 90 90 90 90";

UnikernelImage build(BootProtocol protocol, size_t payload_size, std::string cmdline = "") {
    UnikernelConfig config;
    config.protocol = protocol;
    config.cmdline = std::move(cmdline);
    config.arch = 1;
    std::vector<uint8_t> payload(payload_size);
    // Byte i is i*7+1 cut to a byte: payload[0] is 1, and the last of 100 bytes is 99*7+1 = 694,
    // stored as 182.
    for (size_t i = 0; i < payload_size; ++i) payload[i] = static_cast<uint8_t>(i * 7 + 1);
    return unikernel_build_image(config, payload);
}

TEST(Unikernel, PvhWithEmptyPayload) {
    const UnikernelImage image = build(BootProtocol::Pvh, 0);
    // 544 = a 512-byte PVH header + the 32-byte stub + no payload.
    ASSERT_EQ(image.bytes.size(), 544u);
    EXPECT_EQ(hex(image.bytes, 0, 4), "50 56 48 00");
    for (size_t i = 4; i < 512; ++i) ASSERT_EQ(image.bytes[i], 0) << i;
    EXPECT_EQ(hex(image.bytes, 512), kStub);
}

TEST(Unikernel, Multiboot2) {
    const UnikernelImage image = build(BootProtocol::Multiboot2, 100);
    // The Multiboot2 header is padded to a whole 4096-byte page, so the stub starts at 4096 and
    // the payload at 4128.
    ASSERT_EQ(image.bytes.size(), 4096u + 32 + 100);
    EXPECT_EQ(hex(image.bytes, 0, 4), "D6 50 52 E8");
    EXPECT_EQ(read_le(image.bytes, 4, 4), 0u);
    EXPECT_EQ(read_le(image.bytes, 8, 4), 24u);
    EXPECT_EQ(read_le(image.bytes, 12, 4), 0x17ADAF12u);
    // The magic, the header length 24 and the checksum must add to zero modulo 2^32, which is why
    // the sum is cut to uint32_t.
    EXPECT_EQ(static_cast<uint32_t>(0xE85250D6u + 24 + read_le(image.bytes, 12, 4)), 0u);
    EXPECT_EQ(hex(image.bytes, 16, 8), "00 00 00 00 08 00 00 00");  // end tag
    for (size_t i = 24; i < 4096; ++i) ASSERT_EQ(image.bytes[i], 0x90) << i;
    EXPECT_EQ(hex(image.bytes, 4096, 32), kStub);
    EXPECT_EQ(image.bytes[4128], 1);  // the payload follows unchanged
    EXPECT_EQ(image.bytes.back(), static_cast<uint8_t>(99 * 7 + 1));
}

TEST(Unikernel, LinuxDirectBoot) {
    std::string cmdline;
    for (int i = 0; i < 300; ++i) cmdline += static_cast<char>('a' + i % 26);
    const UnikernelImage image = build(BootProtocol::LinuxDirectKernelBoot, 10, cmdline);
    // 300 command-line characters still give a 1024-byte header, because only the first 128 are
    // copied in.
    ASSERT_EQ(image.bytes.size(), 1024u + 32 + 10);
    EXPECT_EQ(hex(image.bytes, 0x1FE, 2), "55 AA");
    EXPECT_EQ(std::string(image.bytes.begin() + 0x202, image.bytes.begin() + 0x206), "HdrS");
    EXPECT_EQ(read_le(image.bytes, 0x206, 2), 0x020Fu);
    EXPECT_EQ(image.bytes[0x211], 1);
    // The load address 0x100000 plus the command line's image offset 0x240 gives the 0x100240
    // checked next.
    EXPECT_EQ(read_le(image.bytes, 0x214, 4), 0x100000u);
    EXPECT_EQ(read_le(image.bytes, 0x228, 4), 0x100240u);  // where the copied command line lies
    EXPECT_EQ(read_le(image.bytes, 0x238, 4), 128u);       // and the room it has
    EXPECT_EQ(std::string(image.bytes.begin() + 0x240, image.bytes.begin() + 0x2C0), cmdline.substr(0, 128));
    for (size_t i = 0x2C0; i < 1024; ++i) ASSERT_EQ(image.bytes[i], 0) << i;
    EXPECT_EQ(hex(image.bytes, 1024, 32), kStub);
}

TEST(Unikernel, Report) {
    struct Case {
        BootProtocol protocol;
        double estimate;
    };
    for (const Case& c : {Case{BootProtocol::LinuxDirectKernelBoot, 3.2}, Case{BootProtocol::Multiboot2, 4.5},
                          Case{BootProtocol::Pvh, 2.8}}) {
        const UnikernelImage image = build(c.protocol, 5);
        EXPECT_EQ(image.boot_estimate_ms, c.estimate);
        EXPECT_EQ(image.size, image.bytes.size());
        EXPECT_EQ(image.load_address, 0x100000u);
        EXPECT_EQ(image.arch, 1);
        EXPECT_EQ(image.protocol, c.protocol);
    }
    const UnikernelImage mib = build(BootProtocol::Pvh, 1048576);
    // size_mib is the whole image, 512 + 32 + 1048576 bytes, divided by 1048576, so slightly above
    // 1.
    EXPECT_EQ(mib.size_mib, (512.0 + 32 + 1048576) / 1048576);
}

}  // namespace unikernel_test
}  // namespace tarvo
