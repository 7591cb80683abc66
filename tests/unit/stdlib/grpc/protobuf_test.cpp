// The protobuf encoder read back by an independent decoder (`protoc
// --decode_raw`), and the varint reader's limits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../../child_process.hpp"
#include "../builtin_call.hpp"
#include "stdlib/grpc/protobuf.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

namespace {

// What `protoc --decode_raw` makes of `bytes`, or nothing when it is missing.
std::optional<std::string> decode_raw(const std::string& bytes) {
    // Without an executable protoc the helper returns nothing, and the test that calls it skips.
    if (access("/usr/bin/protoc", X_OK) != 0) return std::nullopt;
    char path[] = "/tmp/tarvo_protobuf_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::nullopt;
    // Only the unique name from mkstemp is needed: the bytes are written through an ofstream by
    // path and then given to protoc as its standard input.
    close(fd);
    std::ofstream(path, std::ios::binary) << bytes;
    std::string out = run_child({"/usr/bin/protoc", "--decode_raw"}, {.input_file = path}).out;
    std::remove(path);
    return out;
}

Value map_of(std::initializer_list<std::pair<const char*, Value>> entries) {
    ValueMap m;
    // insert_or_assign lets a repeated key replace the earlier value instead of being ignored.
    for (const auto& [k, v] : entries) m.insert_or_assign(k, v);
    return Value::map(std::move(m));
}

}  // namespace

TEST(Protobuf, ProtocReadsWhatTheEncoderWrites) {
    struct Case {
        Value value;
        const char* decoded;
    };
    // The expected decodings show how values are encoded. Map fields are numbered by sorted key
    // (aktif 1, nama 2, umur 3; p 1, r 2, s 3). A nihil value such as r uses up its number but
    // writes nothing. 1.5 is written as a fixed64 double and -1 as the varint 2^64 - 1. List
    // elements become repeated text fields, even numbers.
    const Case cases[] = {
        {map_of({{"nama", txt("ab")}, {"umur", num(5)}, {"aktif", Value::boolean(true)}}), "1: 1\n2: \"ab\"\n3: 5\n"},
        {num(1.5), "1: 0x3ff8000000000000\n"},
        {num(-1), "1: 18446744073709551615\n"},
        {Value::list({num(1), txt("a")}), "1: \"1\"\n1: \"a\"\n"},
        {map_of({{"p", map_of({{"q", num(1)}})}, {"r", Value()}, {"s", num(300)}}), "1 {\n  1: 1\n}\n3: 300\n"},
    };
    for (const Case& c : cases) {
        Result<std::string, ControlFlow> bytes = protobuf_encode_message(c.value, Span{1, 1});
        ASSERT_TRUE(bytes.is_ok());
        std::optional<std::string> decoded = decode_raw(bytes.value());
        // GTEST_SKIP ends the whole test, so a missing protoc skips it at the first case.
        if (!decoded) GTEST_SKIP() << "protoc tidak terpasang (paket protobuf-compiler)";
        EXPECT_EQ(*decoded, c.decoded) << value_to_display_string(c.value);
    }
}

TEST(Protobuf, VarintReaderStopsAtTheBufferAndAtSixtyFourBits) {
    struct Case {
        std::string bytes;
        const char* shown;
    };
    // 0x96 0x01 gives 0x16 + (1 << 7) = 150. Nine 0xFF bytes fill 63 bits, and a tenth byte of
    // 0x01 sets bit 63, giving 2^64 - 1. Ten 0xFF bytes still continue past the tenth byte. A
    // buffer that ends mid-varint, or is empty, fails, and the leading space is part of that
    // message.
    const Case cases[] = {
        {std::string("\x96\x01", 2), "150"},
        {std::string(9, '\xFF') + "\x01", "18446744073709551615"},
        {std::string(9, '\xFF') + "\x03", "18446744073709551615"},  // the tenth byte's high bits are dropped
        {std::string(10, '\xFF'), "Varint Protobuf melebihi 64-bit"},
        {std::string(9, '\xFF'), " Akhir buffer tak terduga saat membaca Varint Protobuf"},
        {std::string(), " Akhir buffer tak terduga saat membaca Varint Protobuf"},
    };
    for (const Case& c : cases) {
        size_t pos = 0;
        Result<uint64_t, std::string> v = protobuf_read_varint(c.bytes, pos);
        EXPECT_EQ(v.is_ok() ? std::to_string(v.value()) : v.error(), c.shown);
    }
}

TEST(Protobuf, LengthsThatWouldOverflowTheEndAreCut) {
    // A length of 2^64 - 1 after one byte of data.
    const std::string bytes = std::string("\x0A") + std::string(9, '\xFF') + "\x01" + "x";
    Result<Value, std::string> r = protobuf_decode_message(bytes);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error(), "Buffer Protobuf terpotong pada field length-delimited");
}
